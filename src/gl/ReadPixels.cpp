/*
 * Reads pixels back from the GL, raw into the caller's memory or into an Image. Colour and depth
 * reads into an Image share one path: readIntoImage makes the image, readPixels checks the
 * arguments and issues the read, and the rows are then flipped. readPixels on its own leaves the
 * rows in the GL's order, bottom first. Without a GL context, or with a side of zero or less, the
 * answer is false or an empty Image.
 */
#include <verglas/gl/ReadPixels.h>

#include <verglas/gl/GlQueries.h>
#include <verglas/gl/PixelStore.h>

namespace verglas {

namespace {

// Selects a read buffer for one read and puts the caller's back.
class ScopedReadBuffer {
public:
    explicit ScopedReadBuffer(GLenum buffer)
    {
        if (buffer == GL_NONE)
            return;
        glGetIntegerv(GL_READ_BUFFER, &saved);
        changed = static_cast<GLenum>(saved) != buffer;
        if (changed)
            glReadBuffer(buffer);
    }
    ~ScopedReadBuffer()
    {
        if (changed)
            glReadBuffer(static_cast<GLenum>(saved));
    }
    ScopedReadBuffer(const ScopedReadBuffer&) = delete;
    ScopedReadBuffer& operator=(const ScopedReadBuffer&) = delete;

private:
    GLint saved = GL_NONE;
    // Stays false for GL_NONE and for a buffer that is already selected; the destructor then
    // leaves the GL alone.
    bool changed = false;
};

Image readIntoImage(GLenum readBuffer, int x, int y, int width, int height, PixelFormat format, int channels,
                    ImageComponent component)
{
    if (!hasGlContext() || width <= 0 || height <= 0)
        return Image();
    // Zeroed by the constructor: what the GL does not write stays black.
    Image image(width, height, channels, component);
    if (image.empty())
        return image;
    // A refused read gives an empty image, not the zeroed one, which would pass for a black
    // picture.
    if (!readPixels(readBuffer, x, y, width, height, format, imagePixelType(component), image.data(),
                    image.byteSize()))
        return Image();
    image.flipVertically();
    return image;
}

} // namespace

bool readPixels(GLenum readBuffer, int x, int y, int width, int height, PixelFormat format, PixelType type,
                void* pixels, std::size_t size)
{
    if (!hasGlContext() || width <= 0 || height <= 0 || pixels == nullptr)
        return false;
    const std::size_t pixel = pixelSize(format, type);
    if (pixel == 0)
        return false;
    // Both sides are below 2^31, so the product fits a 64-bit size_t.
    static_assert(sizeof(std::size_t) >= 8, "the size computation assumes a 64-bit size_t");
    // Each division rounds down, so a buffer one byte short fails: 10 x 4 pixels of 3 bytes need
    // 120, and 119 / 3 / 10 gives 3, below 4.
    if (size / pixel / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return false;
    // The read buffer matters to colour reads only; GL_NONE switches the selection off for depth
    // and stencil.
    ScopedReadBuffer selected(isDepthOrStencilPixelFormat(format) ? GLenum(GL_NONE) : readBuffer);
    ScopedPackState packState;
    glReadPixels(x, y, width, height, static_cast<GLenum>(format), static_cast<GLenum>(type), pixels);
    return true;
}

Image readColorBuffer(GLenum readBuffer, int x, int y, int width, int height, int channels, ImageComponent component)
{
    if (channels < 1 || channels > 4)
        return Image();
    return readIntoImage(readBuffer, x, y, width, height, imagePixelFormat(channels), channels, component);
}

Image readDepthBuffer(int x, int y, int width, int height)
{
    return readIntoImage(GL_NONE, x, y, width, height, PixelFormat::DepthComponent, 1, ImageComponent::Float);
}

} // namespace verglas
