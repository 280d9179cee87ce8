// Draws one triangle with verglas on a headless context and checks the
// picture read back from the framebuffer: the shader program from a
// composite file, a buffer and a vertex array, a Mat4 transform uploaded
// as a uniform. Exit status 0 when the picture is right.

#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/context/HeadlessContext.h>
#include <verglas/math/Mat4.h>
#include <verglas/shaders/ShaderProgram.h>

#include <GL/glew.h>

#include <cstdio>
#include <vector>

// Only include/ is on a user's include path: none of the libraries' private
// headers, nor the source tree above them, is reachable.
#if __has_include(<MathInternal.h>) || __has_include(<FileWriting.h>) || \
    __has_include(<src/util/FileWriting.h>) || __has_include(<math/Mat4.h>)
#error "a private header or the source tree is on the include path"
#endif

using namespace verglas;

namespace {

constexpr int size = 64;

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

} // namespace

int main()
{
    HeadlessContextOptions options;
    options.framebufferWidth = size;
    options.framebufferHeight = size;
    HeadlessContext context(options);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", context.failure().c_str());
        return 1;
    }

    ShaderProgram program;
    if (!program.loadComposite(SCENE_FILE)) {
        std::fprintf(stderr, "%s", program.getLog().c_str());
        return 1;
    }
    // The lower-left half of the square (-1, -1)..(1, 1), scaled by a half
    // and moved right by a half: corners at pixels (32, 16), (64, 16) and
    // (32, 48). A matrix uploaded transposed would move the translation
    // into w and draw elsewhere.
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    VertexArrayObject vertexArray;
    BufferObject vertices;
    vertexArray.create();
    vertexArray.bind();
    vertices.create();
    vertices.bind(GL_ARRAY_BUFFER);
    vertices.setData(sizeof triangle, triangle, GL_STATIC_DRAW);
    program.bind();
    program.setAttrPtr("position", 2, 2 * sizeof(float), 0, GL_FLOAT, false);
    program.setUniformMatrix("transform", Mat4::translate(Vec3(0.5f, 0, 0)) * Mat4::scale(Vec3(0.5f, 0.5f, 1)));
    program.setUniformVector("color", Vec4(1, 0, 0, 1));

    glViewport(0, 0, size, size);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<Rgb> pixels(size * size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    vertexArray.unbind();
    program.unbind();

    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    int redCount = 0;
    bool right = true;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgb p = pixels[y * size + x];
            redCount += p == red;
            // Pixel centres clearly inside or outside the triangle.
            const float cx = x + 0.5f - 32, cy = y + 0.5f - 16;
            const bool inside = cx > 1 && cy > 1 && cx + cy < 31;
            const bool outside = cx < -1 || cy < -1 || cy > 33 || cx + cy > 33;
            if ((inside && !(p == red)) || (outside && !(p == blue)) || !(p == red || p == blue)) {
                if (right)
                    std::fprintf(stderr, "pixel (%d, %d) is (%d, %d, %d)\n", x, y, p.r, p.g, p.b);
                right = false;
            }
        }
    }
    const GLenum error = glGetError();
    std::printf("%s: %d red pixels of %d, GL error 0x%x\n", contextPlatformName(context.platform()), redCount,
                size * size, error);
    return right && redCount > 0 && error == GL_NO_ERROR ? 0 : 1;
}
