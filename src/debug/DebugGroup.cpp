#include <verglas/debug/DebugGroup.h>

#include <algorithm>
#include <string>
#include <vector>

namespace verglas {

ScopedDebugGroup::ScopedDebugGroup(const char* name, GLuint id) : pushed_(false)
{
    if (glPushDebugGroup == nullptr || glPopDebugGroup == nullptr)
        return;
    // The limit counts the terminating zero; a longer name would make the
    // push fail, so it is cut to fit as a label is.
    GLint maxLength = 0;
    glGetIntegerv(GL_MAX_DEBUG_MESSAGE_LENGTH, &maxLength);
    const std::string_view text = name != nullptr ? std::string_view(name) : std::string_view();
    const auto room = static_cast<std::size_t>(std::max(maxLength - 1, 0));
    // A copy, so that the cut name ends in a zero: the driver hands the
    // callback the caller's pointer, and the callback reads to the zero.
    const std::string kept(text.substr(0, std::min(text.size(), room)));
    // The push may still fail (a full stack, for which the GL reports
    // GL_STACK_OVERFLOW); the depth says whether it happened, and a pop
    // without its push would close the caller's group.
    GLint before = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &before);
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, id, static_cast<GLsizei>(kept.size()), kept.data());
    GLint after = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &after);
    pushed_ = after == before + 1;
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
