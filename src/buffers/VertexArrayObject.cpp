#include <verglas/buffers/VertexArrayObject.h>

#include <verglas/debug/DebugGroup.h>
#include <verglas/gl/GlQueries.h>

#include <utility>

namespace verglas {

VertexArrayObject::~VertexArrayObject()
{
    destroy();
}

VertexArrayObject::VertexArrayObject(VertexArrayObject&& other) noexcept : id(std::exchange(other.id, 0u)) {}

VertexArrayObject& VertexArrayObject::operator=(VertexArrayObject&& other) noexcept
{
    if (this != &other) {
        destroy();
        id = std::exchange(other.id, 0u);
    }
    return *this;
}

// Before any context (hasGlContext) there is no entry point to call: create
// leaves the id 0 and bind and unbind do nothing.
void VertexArrayObject::create()
{
    if (hasGlContext())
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
    if (hasGlContext())
        glBindVertexArray(id);
}

void VertexArrayObject::unbind()
{
    if (hasGlContext())
        glBindVertexArray(0);
}

bool VertexArrayObject::setLabel(const std::string& label)
{
    return setObjectLabel(GL_VERTEX_ARRAY, id, label);
}

} // namespace verglas
