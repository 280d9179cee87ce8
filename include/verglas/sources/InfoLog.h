#pragma once
// A GL shader or program info log taken apart into messages, without any GL.
// Drivers write their logs for people; this reads the forms they use so that
// a message can be pointed back at the line of the file it came from
// (Diagnostics.h does that).
//
// The forms read, one message a line ("S" a source-string index, "L" a line,
// "C" a column, all decimal):
//  - Mesa:   "S:L(C): error: text", "S:L(C): warning: text", and the
//            preprocessor's "S:L(C): preprocessor error: text" (and warning);
//  - NVIDIA: "S(L) : error C1008: text", "S(L) : warning C7050: text",
//            "fatal error" too; the code stays at the front of the text
//            ("C1008: text") because it is what people search for;
//  - AMD, Intel on Windows, Apple: "ERROR: S:L: text", "WARNING: S:L: text";
//  - without a place (link logs): "error: text", "warning: text", "ERROR:
//    text", and so on; the severity word is read whatever its case.
// A line 0 ("0:0(0): error: ...") means no place, as does a column 0.
//
// What is not a message:
//  - blank lines, and the closing summary "ERROR: N compilation errors.  No
//    code generated.";
//  - NVIDIA's block headers in link logs ("Vertex info", "Fragment info",
//    ...) and the dashes under them: they give the stage of the messages
//    that follow instead (InfoLogMessage::stage);
//  - a line of a single "." after a message: Mesa's linker ends some warnings
//    with "\n." (so the next warning starts with ".warning: "); the dot goes
//    back to the end of the message it finishes.
// A line that fits no form is kept as a note without a place, never dropped.
//
// Continuations. Mesa follows a "no matching function" error with one line
// per candidate overload (measured: 53 lines for texture()), each repeating
// the place and severity with the text indented:
//     0:5(6): error: no matching function for call to `texture(...)'; candidates are:
//     0:5(6): error:    vec4 texture(sampler1D, float)
// A line with the same place as the message before it and indented text is
// read as a note belonging to that message (text without the indent), so a
// log with one error counts one error.

#include <verglas/sources/ShaderStage.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

enum class Severity : int { error = 0, warning, note };

// "error", "warning" or "note", the words of GCC's message form.
const char* severityName(Severity severity);

struct InfoLogMessage {
    Severity severity = Severity::error;
    // The source-string index of the place (0 when the form has none).
    int32_t source = 0;
    // 1-based line and column as the driver counts them; 0 when the form has
    // none (a column is 0 in every form but Mesa's). A line is read up to
    // 4294967295, as Mesa prints its unsigned numbers.
    int64_t line = 0;
    int32_t column = 0;
    // Written by the preprocessor ("preprocessor error: ..."), which counts
    // lines after a #line its own way (Diagnostics.h).
    bool preprocessor = false;
    // The stage named by the NVIDIA block header above the message, if any.
    std::optional<CompositeStage> stage;
    // A continuation of the message before it (a Mesa candidate line); its
    // severity is then note.
    bool continuation = false;
    std::string text;
};

// The messages of `log` in its order.
std::vector<InfoLogMessage> parseInfoLog(std::string_view log);

} // namespace verglas
#pragma GCC visibility pop
