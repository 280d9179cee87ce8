/*
 * Puts a test's fragment stage behind a built-in vertex stage and draws four vertices with it;
 * setUp must succeed in a current GL context before draw is called.
 */
#include "QuadDrawer.h"

#include <GL/glew.h>

const char* const sampleFragment = R"(#version 330 core
uniform sampler2D image;
in vec2 uv;
out vec4 color;
void main() { color = texture(image, uv); }
)";

bool QuadDrawer::setUp(const std::string& fragmentSource, std::string& error)
{
    // gl_VertexID 0 to 3 gives the corners (0,0), (1,0), (0,1) and (1,1), the order a triangle
    // strip needs. Vertex 2 becomes position (-1, 1) with uv (uvMin.x, uvMax.y).
    const std::string text = "--vertex\n"
                             "#version 330 core\n"
                             "uniform vec2 uvMin;\n"
                             "uniform vec2 uvMax;\n"
                             "out vec2 uv;\n"
                             "void main()\n"
                             "{\n"
                             "    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                             "    uv = mix(uvMin, uvMax, corner);\n"
                             "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                             "}\n"
                             "--fragment\n" +
                             fragmentSource;
    if (!shader.loadCompositeFromString(text, "quad.glsl")) {
        error = shader.getLog();
        return false;
    }
    // The core profile draws nothing without a vertex array bound, even one with no attributes.
    vertexArray.create();
    return true;
}

void QuadDrawer::draw(verglas::Vec2 uvMin, verglas::Vec2 uvMax)
{
    shader.bind();
    shader.setUniformVector("uvMin", uvMin);
    shader.setUniformVector("uvMax", uvMax);
    vertexArray.bind();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    vertexArray.unbind();
    shader.unbind();
}
