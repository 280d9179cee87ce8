#pragma once
// Naming what went wrong in the GL. glErrorName makes no GL call; the others
// need a current context on the calling thread.

#include <GL/glew.h>

#pragma GCC visibility push(default)
namespace verglas {

// The name of a GL error code: null for GL_NO_ERROR; "GL_INVALID_ENUM",
// "GL_INVALID_VALUE", "GL_INVALID_OPERATION", "GL_OUT_OF_MEMORY",
// "GL_INVALID_FRAMEBUFFER_OPERATION"; "UNKNOWN ERROR" for anything else
// (GL_STACK_OVERFLOW and GL_STACK_UNDERFLOW included). Makes no GL call.
const char* glErrorName(GLenum error);

// Reads one pending error (glGetError) and returns its name as above: one
// call consumes one error.
const char* getGlErrorString();

// The completeness of the framebuffer bound to GL_FRAMEBUFFER: null when
// complete, otherwise the status's name ("GL_FRAMEBUFFER_UNDEFINED",
// "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT", ...), "UNKNOWN ERROR" for any other
// value, including 0 (the query itself failed).
const char* getFramebufferStatusString();

// The name of a framebuffer status as above (null for
// GL_FRAMEBUFFER_COMPLETE, "UNKNOWN ERROR" for 0 and unknown values); makes
// no GL call.
const char* framebufferStatusName(GLenum status);

// When an error is pending, reads it and prints "<label> - OpenGL error:
// <name>" on standard output; otherwise prints nothing.
void printGlError(const char* label);

} // namespace verglas
#pragma GCC visibility pop
