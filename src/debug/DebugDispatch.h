#pragma once
// Private to the debug library: the callback DebugOutput installs, which
// hands each message to the newest sink of the context's stack through
// debugOutputCallback. A stack captured for a message is cut below the
// outermost of the two.

#include <GL/glew.h>

namespace verglas::detail {

void GLAPIENTRY dispatchDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* userParam);

} // namespace verglas::detail
