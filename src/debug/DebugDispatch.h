#pragma once
// Private to the debug library: the callback DebugOutput installs, which
// hands each message to the newest sink of the context's stack through
// debugOutputCallback. A stack captured for a message is cut below the
// outermost of the two. Also the one test for a group message that the
// callback and the reporter share.

#include <GL/glew.h>

namespace verglas::detail {

// The pushes and pops of debug groups, which a sink may ask for whatever its
// filter says.
inline bool isGroupType(GLenum type)
{
    return type == GL_DEBUG_TYPE_PUSH_GROUP || type == GL_DEBUG_TYPE_POP_GROUP;
}

void GLAPIENTRY dispatchDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* userParam);

} // namespace verglas::detail
