#include <verglas/gl/Screenshot.h>

#include <verglas/gl/GlQueries.h>
#include <verglas/util/TgaWriter.h>

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace verglas {

namespace {

// The pixel pack state that a tightly packed read into client memory needs
// changed, saved on construction and put back on destruction.
class PackStateForClientRead {
public:
    PackStateForClientRead()
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        // With a pack buffer bound the destination would be an offset into
        // that buffer, not our memory.
        if (packBuffer != 0)
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }

    ~PackStateForClientRead()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        if (packBuffer != 0)
            glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    }

    PackStateForClientRead(const PackStateForClientRead&) = delete;
    PackStateForClientRead& operator=(const PackStateForClientRead&) = delete;

private:
    GLint alignment = 4;
    GLint rowLength = 0;
    GLint skipPixels = 0;
    GLint skipRows = 0;
    GLint packBuffer = 0;
};

} // namespace

bool saveScreenshot(const char* fileName, int width, int height)
{
    return saveColorBuffer(fileName, width, height, GL_FRONT);
}

bool saveColorBuffer(const char* fileName, int width, int height, GLenum readBuffer)
{
    if (width <= 0 || height <= 0 || fileName == nullptr || !hasGlContext())
        return false;
    // width x 3 x height in size_t cannot overflow for positive ints on a
    // 64-bit target, but the allocation may still be refused.
    const size_t size = static_cast<size_t>(width) * 3u * static_cast<size_t>(height);
    static_assert(sizeof(size_t) >= 8, "the size computation assumes a 64-bit size_t");
    // Zeroed: the GL writes only the pixels that lie inside the framebuffer,
    // and what it leaves must not be whatever the memory held before.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]());
    if (!pixels)
        return false;

    glReadBuffer(readBuffer);
    {
        PackStateForClientRead packState;
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.get());
    }
    return TgaWriter().write(pixels.get(), width, height, 3, fileName);
}

} // namespace verglas
