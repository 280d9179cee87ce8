#pragma once
// Debug groups and object labels: what makes a message say where in a frame
// and on which object it happened. Both need GL 4.3 or GL_KHR_debug and do
// nothing without it (the entry points are looked at, not the version, and
// nothing is called before the loader has resolved them).

#include <GL/glew.h>

#include <string>
#include <string_view>

#pragma GCC visibility push(default)
namespace verglas {

// Pushes an application debug group on construction and pops it on
// destruction. The push and pop reach the debug callback as messages of the
// group types, with the group's name as their text (DebugReporter keeps the
// stack from them). A name longer than the GL's GL_MAX_DEBUG_MESSAGE_LENGTH
// is cut to fit; a null name is an empty one. A push the GL refuses (a full
// group stack, GL_MAX_DEBUG_GROUP_STACK_DEPTH, which it reports as
// GL_STACK_OVERFLOW) is not popped, so the caller's group stays open.
// Not copyable or movable: the pop must match the push.
class ScopedDebugGroup {
public:
    explicit ScopedDebugGroup(const char* name, GLuint id = 0);
    ~ScopedDebugGroup();
    ScopedDebugGroup(const ScopedDebugGroup&) = delete;
    ScopedDebugGroup& operator=(const ScopedDebugGroup&) = delete;

    // Whether the group was pushed (and so is popped at the end).
    bool pushed() const { return pushed_; }

private:
    bool pushed_;
};

// Whether the context's loader resolved glObjectLabel.
bool objectLabelsSupported();

// Labels object `name` of kind `identifier` (GL_BUFFER, GL_PROGRAM,
// GL_VERTEX_ARRAY, ...) for debug messages and debuggers. The object must
// exist: a buffer or vertex array name from glGen* becomes one at its first
// bind. A label longer than the GL's GL_MAX_LABEL_LENGTH is cut to fit.
// False, with no GL call, without the entry point or for name 0.
bool setObjectLabel(GLenum identifier, GLuint name, std::string_view label);

// The label read back through glGetObjectLabel; empty without one.
std::string objectLabel(GLenum identifier, GLuint name);

} // namespace verglas
#pragma GCC visibility pop
