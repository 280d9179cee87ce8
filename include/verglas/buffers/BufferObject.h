#pragma once
// An owning wrapper of one GL buffer object.
//
// The object remembers the target of its last bind(), bindBase() or
// bindRange(); the data, mapping and unbind calls use that stored target and
// do NOT bind the buffer first, so they act on whatever buffer is bound to
// that target at the time (this one only if it was bound last).
//
// The constructor makes no GL call, so objects may be made before a context
// exists (as globals); destroy() and the destructor delete only a non-zero
// name, so an object that never held one makes no GL call at all. Called
// before the extension loader was ever initialised on a context
// (hasGlContext), the other operations make no GL call either: create(),
// unmap() answer false, map() null, the rest do nothing. GL errors are not
// checked: they stay in the GL's error state for the caller.
// Not copyable (a copy would delete the same name twice); movable, the
// moved-from object holding nothing.

#include <GL/glew.h>

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

class BufferObject {
public:
    BufferObject() = default;
    ~BufferObject();

    BufferObject(const BufferObject&) = delete;
    BufferObject& operator=(const BufferObject&) = delete;
    BufferObject(BufferObject&& other) noexcept;
    BufferObject& operator=(BufferObject&& other) noexcept;

    // Generates a new name (without looking at a name already held, which
    // then stays alive without an owner). True, also stored in `ok`, when a
    // name was generated. The name becomes a buffer object at its first bind.
    bool create();
    // Deletes the name when there is one; id, target and ok are reset.
    void destroy();

    void bind(GLenum newTarget);
    // Binds 0 to the stored target; on a never-bound buffer that is target 0,
    // which the GL rejects with GL_INVALID_ENUM.
    void unbind();

    void setData(GLsizeiptr size, const void* data, GLenum usage);
    void setSubData(GLintptr offset, GLsizeiptr size, const void* data);
    void getSubData(GLintptr offset, GLsizeiptr size, void* data);
    // The GL's pointer, null when mapping fails.
    void* map(GLenum access);
    // False when the GL reports that the store was corrupted while mapped.
    bool unmap();

    // Describes attribute `index` from the buffer bound to GL_ARRAY_BUFFER
    // (offset in bytes into it) in the bound vertex array, and enables it.
    // Uses no member of the object: the same as setVertexAttribPointer
    // (verglas/gl/VertexAttrib.h).
    static void setAttrPtr(GLuint index, int components, GLsizei stride, GLintptr offset, GLenum type,
                           bool normalized);

    // Both store the target before calling the GL, whatever the GL then does.
    void bindBase(GLenum newTarget, GLuint index);
    void bindRange(GLenum newTarget, GLuint index, GLintptr offset, GLsizeiptr size);

    static bool isSupported();

    // Names the buffer in debug messages and debuggers (glObjectLabel). The
    // buffer must exist, so after the first bind(). False, with no GL call,
    // without a name or without the entry point.
    bool setLabel(const std::string& label);

    GLuint getId() const { return id; }
    GLenum getTarget() const { return target; }
    bool isOk() const { return ok; }

private:
    GLuint id = 0;     // 0 when the object holds no name
    GLenum target = 0; // the target of the last bind, bindBase or bindRange
    bool ok = false;   // the answer of the last create
};

} // namespace verglas
#pragma GCC visibility pop
