#pragma once
// One message of GL debug output, its names and its two text forms.
//
// The block format is the one every reporter of this library prints by
// default (and the demo prints), seven lines whatever the message's type:
//
//   -----------------------------------------------------------------------------------  (83 hyphens)
//   Error:
//   \tSource: <source name>
//   \tType: <type name>
//   \tId: <id, printed as a signed decimal>
//   \tSeverity: <severity name>
//   \tMessage: <text up to its terminating zero>
//
// The line format, for programs built on the library, is one line a message
// with the names of GL 4.3 and KHR_debug (the type first, the id unsigned):
//
//   GL <type> [<source>] #<id> <severity>: <text>
//   GL error [API] #1 high: GL_INVALID_ENUM in glEnable(0xffffffff)
//   GL push group [application] #0 notification: shadow pass
//
// A value outside the GL's names prints as hex ("0x1234"). A line end at
// the end of the text is left out, and one inside it is followed by a tab,
// so that the lines of one message stay together.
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

// The names of GL 4.3 and KHR_debug, in lower case but for "API": "API",
// "window system", "shader compiler", "third party", "application", "other";
// "error", "deprecated behavior", "undefined behavior", "portability",
// "performance", "other", "marker", "push group", "pop group"; "high",
// "medium", "low", "notification". Null for any other value.
const char* debugSourceGlName(GLenum source);
const char* debugTypeGlName(GLenum type);
const char* debugSeverityGlName(GLenum severity);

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
void appendDebugBlock(std::string& out, GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text);
std::string formatDebugMessage(const DebugMessage& message);

// The line above, without a line end, appended to `out`.
void appendDebugLine(std::string& out, GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text);
// The line with its line end.
std::string formatDebugLine(const DebugMessage& message);

// Writes the block to `out` in one write, so the blocks of two threads do not
// interleave. Errors of the stream are left in its error flag.
void writeDebugBlock(std::FILE* out, GLenum source, GLenum type, GLuint id, GLenum severity, const char* text);

} // namespace verglas
#pragma GCC visibility pop
