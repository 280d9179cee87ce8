#include <verglas/buffers/BufferObject.h>

#include <verglas/debug/DebugGroup.h>
#include <verglas/gl/GlQueries.h>
#include <verglas/gl/VertexAttrib.h>

#include <utility>

namespace verglas {

BufferObject::~BufferObject()
{
    destroy();
}

BufferObject::BufferObject(BufferObject&& other) noexcept
    : id(std::exchange(other.id, 0u)), target(std::exchange(other.target, 0u)), ok(std::exchange(other.ok, false))
{
}

BufferObject& BufferObject::operator=(BufferObject&& other) noexcept
{
    if (this != &other) {
        destroy();
        id = std::exchange(other.id, 0u);
        target = std::exchange(other.target, 0u);
        ok = std::exchange(other.ok, false);
    }
    return *this;
}

bool BufferObject::create()
{
    id = 0;
    // Before any context there is no entry point to call (hasGlContext); the
    // other calls then do nothing, or answer false or null.
    if (!hasGlContext()) {
        ok = false;
        return false;
    }
    // The ARB entry point where the loader has it; it is the same function
    // as the core one, which serves where it has not.
    if (glGenBuffersARB != nullptr)
        glGenBuffersARB(1, &id);
    else
        glGenBuffers(1, &id);
    // glIsBuffer would answer false here on a conforming GL: a generated
    // name becomes a buffer only at its first bind. What the caller can use
    // is whether a name was generated at all.
    ok = id != 0;
    return ok;
}

void BufferObject::destroy()
{
    if (id != 0)
        glDeleteBuffers(1, &id);
    id = 0;
    ok = false;
    target = 0;
}

void BufferObject::bind(GLenum newTarget)
{
    target = newTarget;
    if (hasGlContext())
        glBindBuffer(target, id);
}

void BufferObject::unbind()
{
    if (hasGlContext())
        glBindBuffer(target, 0);
}

void BufferObject::setData(GLsizeiptr size, const void* data, GLenum usage)
{
    if (hasGlContext())
        glBufferData(target, size, data, usage);
}

void BufferObject::setSubData(GLintptr offset, GLsizeiptr size, const void* data)
{
    if (hasGlContext())
        glBufferSubData(target, offset, size, data);
}

void BufferObject::getSubData(GLintptr offset, GLsizeiptr size, void* data)
{
    if (hasGlContext())
        glGetBufferSubData(target, offset, size, data);
}

void* BufferObject::map(GLenum access)
{
    return hasGlContext() ? glMapBuffer(target, access) : nullptr;
}

bool BufferObject::unmap()
{
    return hasGlContext() && glUnmapBuffer(target) == GL_TRUE;
}

void BufferObject::setAttrPtr(GLuint index, int components, GLsizei stride, GLintptr offset, GLenum type,
                              bool normalized)
{
    setVertexAttribPointer(index, components, stride, offset, type, normalized);
}

void BufferObject::bindBase(GLenum newTarget, GLuint index)
{
    target = newTarget;
    if (hasGlContext())
        glBindBufferBase(target, index, id);
}

void BufferObject::bindRange(GLenum newTarget, GLuint index, GLintptr offset, GLsizeiptr size)
{
    target = newTarget;
    if (hasGlContext())
        glBindBufferRange(target, index, id, offset, size);
}

bool BufferObject::isSupported()
{
    return GLEW_ARB_vertex_buffer_object != 0;
}

bool BufferObject::setLabel(const std::string& label)
{
    return setObjectLabel(GL_BUFFER, id, label);
}

} // namespace verglas
