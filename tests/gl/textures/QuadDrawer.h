#pragma once
// Draws a quad over the whole viewport for the texture and framebuffer
// tests: texture coordinates run from uvMin at the lower-left corner to
// uvMax at the upper right, and the fragment stage is the test's own (it
// receives `in vec2 uv`). No vertex buffer: the corners come from
// gl_VertexID.

#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/math/Vec.h>
#include <verglas/shaders/ShaderProgram.h>

#include <string>

class QuadDrawer {
public:
    // Builds the program; false (with the log in `error`) when it fails.
    bool setUp(const std::string& fragmentSource, std::string& error);
    // Draws with the program bound, its uniforms as the caller set them.
    void draw(verglas::Vec2 uvMin = {0, 0}, verglas::Vec2 uvMax = {1, 1});
    verglas::ShaderProgram& program() { return shader; }

private:
    verglas::ShaderProgram shader;
    verglas::VertexArrayObject vertexArray;
};

// A fragment stage that shows the texture on unit 0.
extern const char* const sampleFragment;
