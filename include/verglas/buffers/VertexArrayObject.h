#pragma once
// An owning wrapper of one GL vertex array object. The constructor makes no
// GL call; destroy() and the destructor delete only a non-zero name. Before
// any context (hasGlContext) create() leaves the name 0 and bind() and
// unbind() do nothing. Not copyable; movable, the moved-from object holding
// nothing.

#include <GL/glew.h>

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

class VertexArrayObject {
public:
    VertexArrayObject() = default;
    ~VertexArrayObject();

    VertexArrayObject(const VertexArrayObject&) = delete;
    VertexArrayObject& operator=(const VertexArrayObject&) = delete;
    VertexArrayObject(VertexArrayObject&& other) noexcept;
    VertexArrayObject& operator=(VertexArrayObject&& other) noexcept;

    // Generates a new name without looking at one already held.
    void create();
    void destroy();

    void bind();
    void unbind();
    // Names the vertex array in debug messages and debuggers
    // (glObjectLabel). It must exist, so after the first bind(). False, with
    // no GL call, without a name or without the entry point.
    bool setLabel(const std::string& label);

    GLuint getId() const { return id; }

private:
    GLuint id = 0; // 0 when the object holds no name
};

} // namespace verglas
#pragma GCC visibility pop
