#include <verglas/debug/DebugGroup.h>

#include <algorithm>
#include <vector>

namespace verglas {

ScopedDebugGroup::ScopedDebugGroup(const char* name, GLuint id)
    : pushed_(glPushDebugGroup != nullptr && glPopDebugGroup != nullptr)
{
    if (pushed_)
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, id, -1, name);
}

ScopedDebugGroup::~ScopedDebugGroup()
{
    if (pushed_)
        glPopDebugGroup();
}

bool objectLabelsSupported()
{
    return glObjectLabel != nullptr && glGetObjectLabel != nullptr;
}

bool setObjectLabel(GLenum identifier, GLuint name, std::string_view label)
{
    if (name == 0 || !objectLabelsSupported())
        return false;
    // The limit counts the terminating zero.
    GLint maxLength = 0;
    glGetIntegerv(GL_MAX_LABEL_LENGTH, &maxLength);
    const auto room = static_cast<std::size_t>(std::max(maxLength - 1, 0));
    const std::string_view kept = label.substr(0, std::min(label.size(), room));
    glObjectLabel(identifier, name, static_cast<GLsizei>(kept.size()), kept.data());
    return true;
}

std::string objectLabel(GLenum identifier, GLuint name)
{
    if (name == 0 || !objectLabelsSupported())
        return {};
    GLint maxLength = 0;
    glGetIntegerv(GL_MAX_LABEL_LENGTH, &maxLength);
    std::vector<char> text(static_cast<std::size_t>(std::max(maxLength, 1)));
    GLsizei length = 0;
    glGetObjectLabel(identifier, name, static_cast<GLsizei>(text.size()), &length, text.data());
    return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
}

} // namespace verglas
