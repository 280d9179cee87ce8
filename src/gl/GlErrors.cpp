/*
 * Turns GL error codes and framebuffer status codes into names for messages. A null result means
 * that nothing is wrong, so callers must test for it before using the string; a code without a
 * case gives "UNKNOWN ERROR".
 */
#include <verglas/gl/GlErrors.h>

#include <verglas/gl/GlQueries.h>

#include <cstdio>

namespace verglas {

const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_NO_ERROR:
        return nullptr;
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "UNKNOWN ERROR";
    }
}

// glGetError clears the flag it returns, so each call uses up an error, and a second call may give
// null or another pending one.
const char* getGlErrorString()
{
    return glErrorName(glGetError());
}

const char* getFramebufferStatusString()
{
    // Before any context the query cannot be made: it has failed.
    if (!hasGlContext())
        return "UNKNOWN ERROR";
    // GL_FRAMEBUFFER stands for the draw framebuffer here; a separately bound read framebuffer is
    // not checked.
    return framebufferStatusName(glCheckFramebufferStatus(GL_FRAMEBUFFER));
}

const char* framebufferStatusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE:
        return nullptr;
    case GL_FRAMEBUFFER_UNDEFINED:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    // A failed status query returns 0, which ends up here and not as complete.
    default:
        return "UNKNOWN ERROR";
    }
}

// Reports and uses up at most one pending error, and prints nothing when there is none.
void printGlError(const char* label)
{
    if (const char* name = getGlErrorString())
        std::printf("%s - OpenGL error: %s\n", label, name);
}

} // namespace verglas
