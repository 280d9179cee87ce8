#include <verglas/gl/VertexAttrib.h>

#include <verglas/gl/GlQueries.h>

namespace verglas {

void setVertexAttribPointer(GLuint index, int components, GLsizei stride, GLintptr offset, GLenum type,
                            bool normalized)
{
    if (!hasGlContext())
        return;
    // The offset travels as the pointer argument: a byte offset into the
    // buffer bound to GL_ARRAY_BUFFER.
    glVertexAttribPointer(index, components, type, normalized ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(index);
}

} // namespace verglas
