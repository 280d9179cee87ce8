#pragma once
// The demo's view of what the driver reports through GL_ARB_debug_output.
//
// debugOutputCallback prints every message as one seven-line block on
// standard output, whatever its type:
//
//   -----------------------------------------------------------------------------------  (83 hyphens)
//   Error:
//   \tSource: <source name>
//   \tType: <type name>
//   \tId: <id, printed as a signed decimal>
//   \tSeverity: <severity name>
//   \tMessage: <text up to its terminating zero>
//
// The reporter keeps no state and takes no lock: synchronous debug output is
// never enabled, so the driver may call it late or from a thread of its own.
// The separator and the body are two writes, so the blocks of two concurrent
// messages may interleave between them.

#include <GL/glew.h>

// Fixed English names; never null. Values outside the tables give
// "Source unknown", "Type unknown" and "Severity unknown".
const char* debugSourceName(GLenum source);
const char* debugTypeName(GLenum type);
const char* debugSeverityName(GLenum severity);

// Matches GLDEBUGPROCARB. The length and the user parameter are not used.
void GLAPIENTRY debugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity,
                                    GLsizei length, const GLchar* message, const GLvoid* userParam);
