#pragma once
// One message of GL debug output, its names and its text form.
//
// The block format is the one every reporter of this library prints by
// default, seven lines whatever the message's type:
//
//   -----------------------------------------------------------------------------------  (83 hyphens)
//   Error:
//   \tSource: <source name>
//   \tType: <type name>
//   \tId: <id, printed as a signed decimal>
//   \tSeverity: <severity name>
//   \tMessage: <text up to its terminating zero>
//
// Nothing here makes a GL call.

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)
namespace verglas {

// Fixed English names; never null. The tables cover the enums of
// GL_ARB_debug_output; anything else (the notification severity and the
// marker and group types of GL 4.3 included) gives "Source unknown", "Type
// unknown" and "Severity unknown".
const char* debugSourceName(GLenum source);
const char* debugTypeName(GLenum type);
const char* debugSeverityName(GLenum severity);

struct DebugMessage {
    GLenum source = 0;
    GLenum type = 0;
    GLuint id = 0;
    GLenum severity = 0;
    std::string text;

    // What glGetError would also report: an error raised by a GL call.
    bool isGlError() const { return source == GL_DEBUG_SOURCE_API && type == GL_DEBUG_TYPE_ERROR; }
    bool operator==(const DebugMessage& o) const
    {
        return source == o.source && type == o.type && id == o.id && severity == o.severity && text == o.text;
    }
    bool operator!=(const DebugMessage& o) const { return !(*this == o); }
};

// The block above, appended to `out`.
void appendDebugBlock(std::string& out, GLenum source, GLenum type, GLuint id, GLenum severity,
                      std::string_view text);
std::string formatDebugMessage(const DebugMessage& message);

// Writes the block to `out` in one write, so the blocks of two threads do not
// interleave. Errors of the stream are left in its error flag.
void writeDebugBlock(std::FILE* out, GLenum source, GLenum type, GLuint id, GLenum severity, const char* text);

} // namespace verglas
#pragma GCC visibility pop
