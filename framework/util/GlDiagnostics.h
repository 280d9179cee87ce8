#pragma once
// Naming what went wrong in the GL, and saving what the window shows.
// Every function needs a current context on the calling thread.

#include <GL/glew.h>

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

// When an error is pending, reads it and prints "<label> - OpenGL error:
// <name>" on standard output; otherwise prints nothing.
void printGlError(const char* label);

// Saves the lower-left width x height pixels of the front buffer as an RGB
// TGA file (TgaWriter), rows unskewed whatever the width. The front buffer
// stays selected for reading (glReadBuffer) afterwards; the caller's pixel
// pack state (alignment, row length, skips, pack buffer) is restored.
// Returns false when the size is not positive, too large to allocate, or the
// file cannot be written.
//
// What the front buffer holds is the driver's business. Mesa's software
// rasteriser under Xvfb, for one, gives black for the front buffer of a
// double-buffered window after a swap, although the window shows the
// picture and the back buffer still holds it. On such a driver either draw
// the picture into the front buffer (glDrawBuffer(GL_FRONT), then glFinish)
// before saving, or read the back buffer yourself before swapping.
bool saveScreenshot(const char* fileName, int width, int height);
