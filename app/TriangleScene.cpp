#include "app/TriangleScene.h"

#include <GL/glew.h>

#include <cstdio>

#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/math/Mat4.h>
#include <verglas/shaders/ShaderProgram.h>

using namespace verglas;

namespace {

// Built before main and destroyed at exit in the reverse order; their
// constructors make no GL call, so they may exist before the context does.
// After a quit key the context is still current and their GL objects are
// deleted; after a window close there is no context and the deletions have
// no effect.
ShaderProgram triangleProgram;
VertexArrayObject triangleVertexArray;
BufferObject triangleBuffer;

// Position (x, y, z in eye space, on the plane z = -2) then colour (red,
// green, blue), interleaved: 24 bytes a vertex, 72 in all.
const float triangleVertices[] = {
    -1.0f, -1.0f, -2.0f, 1.0f, 0.0f, 0.0f, // lower left, red
    0.0f,  1.0f,  -2.0f, 0.0f, 1.0f, 0.0f, // top centre, green
    1.0f,  -1.0f, -2.0f, 0.0f, 0.0f, 1.0f, // lower right, blue
};
static_assert(sizeof triangleVertices == 72, "three vertices of six floats");

constexpr GLsizei vertexStride = 6 * sizeof(float);
constexpr GLint colorOffset = 3 * sizeof(float);

} // namespace

bool setUpTriangleScene()
{
    if (!triangleProgram.loadComposite("1.glsl")) {
        std::printf("Error building program: %s\n", triangleProgram.getLog().c_str());
        return false;
    }
    triangleProgram.bind();

    triangleVertexArray.create();
    triangleVertexArray.bind();

    triangleBuffer.create();
    triangleBuffer.bind(GL_ARRAY_BUFFER);
    triangleBuffer.setData(sizeof triangleVertices, triangleVertices, GL_STATIC_DRAW);

    // An attribute that the program does not use is skipped; nothing is
    // reported, the picture just lacks it.
    triangleProgram.setAttrPtr("position", 3, vertexStride, 0, GL_FLOAT, false);
    triangleProgram.setAttrPtr("color", 3, vertexStride, colorOffset, GL_FLOAT, false);

    triangleBuffer.unbind();
    triangleVertexArray.unbind();
    triangleProgram.unbind();
    return true;
}

void drawTriangleScene()
{
    triangleProgram.bind();
    triangleVertexArray.bind();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    triangleVertexArray.unbind();
    triangleProgram.unbind();
}

void updateTriangleProjection(int width, int height)
{
    // A height of 0 is not special-cased: the aspect ratio is then not finite
    // and the projection goes up as computed.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 projection = Mat4::perspective(60.0f, aspect, 0.5f, 5.0f);
    triangleProgram.bind();
    triangleProgram.setUniformMatrix("proj", projection);
    triangleProgram.unbind();
}
