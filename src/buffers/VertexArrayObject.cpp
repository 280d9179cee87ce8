#include <verglas/buffers/VertexArrayObject.h>

#include <utility>

namespace verglas {

VertexArrayObject::~VertexArrayObject()
{
    destroy();
}

VertexArrayObject::VertexArrayObject(VertexArrayObject&& other) noexcept : id(std::exchange(other.id, 0u))
{
}

VertexArrayObject& VertexArrayObject::operator=(VertexArrayObject&& other) noexcept
{
    if (this != &other) {
        destroy();
        id = std::exchange(other.id, 0u);
    }
    return *this;
}

void VertexArrayObject::create()
{
    glGenVertexArrays(1, &id);
}

void VertexArrayObject::destroy()
{
    if (id != 0)
        glDeleteVertexArrays(1, &id);
    id = 0;
}

void VertexArrayObject::bind()
{
    glBindVertexArray(id);
}

void VertexArrayObject::unbind()
{
    glBindVertexArray(0);
}

} // namespace verglas
