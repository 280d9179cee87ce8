#pragma once
// Describing one vertex attribute of the bound vertex array. Needs a current
// context on the calling thread.

#include <GL/glew.h>

#pragma GCC visibility push(default)
namespace verglas {

// Describes attribute `index` from the buffer bound to GL_ARRAY_BUFFER
// (`offset` in bytes into it, `stride` bytes between vertices, 0 for tightly
// packed) in the bound vertex array, and enables it.
void setVertexAttribPointer(GLuint index, int components, GLsizei stride, GLintptr offset, GLenum type,
                            bool normalized);

} // namespace verglas
#pragma GCC visibility pop
