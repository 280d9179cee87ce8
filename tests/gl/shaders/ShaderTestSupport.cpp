/*
 * Reads a shader's source and a program's attached shaders back from the GL, changes the working
 * directory for a scope, and draws a triangle offscreen so that its middle pixel can be read.
 * OffscreenTriangle binds its framebuffer on construction, and drawing relies on that binding
 * still being there. Its attributes have to be described between bindForAttributes and
 * unbindAttributes before drawAndReadCentre, as the constructor only fills the buffer.
 */
#include "ShaderTestSupport.h"

#include <cstddef>

namespace shadertest {

std::string shaderSource(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The length counts the closing null, so 0 means there is no source.
    if (length < 1)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderSource(shader, length, &written, text.data());
    // `written` leaves out the null: 10 characters give length 11 and are cut back to 10.
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::vector<GLuint> attachedShaders(GLuint program)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    std::vector<GLuint> shaders(static_cast<std::size_t>(count));
    GLsizei written = 0;
    if (count > 0)
        glGetAttachedShaders(program, count, &written, shaders.data());
    // With no shaders the query is skipped, `written` stays 0 and the result is empty.
    shaders.resize(static_cast<std::size_t>(written));
    return shaders;
}

WorkingDir::WorkingDir(const std::filesystem::path& dir) : previous(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

WorkingDir::~WorkingDir()
{
    // The error_code overload keeps a failed change of folder from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

OffscreenTriangle::OffscreenTriangle(const float rgb[3])
{
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, size, size);

    const float vertices[18] = {
        -0.9f,  -0.9f,  0.0f,   rgb[0], rgb[1], rgb[2], 0.0f,   0.9f,   0.0f,
        rgb[0], rgb[1], rgb[2], 0.9f,   -0.9f,  0.0f,   rgb[0], rgb[1], rgb[2],
    };
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

OffscreenTriangle::~OffscreenTriangle()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

void OffscreenTriangle::bindForAttributes()
{
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
}

void OffscreenTriangle::unbindAttributes()
{
    // The vertex array remembers each attribute's buffer, so this unbinding loses nothing.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

std::vector<unsigned char> OffscreenTriangle::drawAndReadCentre()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    std::vector<unsigned char> pixel(4, 0);
    glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

} // namespace shadertest
