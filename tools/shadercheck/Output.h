#pragma once
// What shadercheck writes: a message as a JSON object (nlohmann-json), a
// file that cannot be read as one, and a dependency file in Make's form.

#include <verglas/composite/Diagnostics.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace shadercheck {

// {"file", "line", "column", "severity", "stage", "continuation", "text",
// "includedFrom"} in that order; null for a missing line, column, stage;
// includedFrom lists {"file", "line"} from the file that includes this one
// out to the file that was built, as GCC's "In file included from" lines.
// A compile message of a compute shader has no composite stage: `computeFile`
// names the file whose placed messages are the compute stage's.
nlohmann::ordered_json jsonDiagnostic(const verglas::Diagnostic& diagnostic, const std::string& computeFile = {});

// An unreadable file as an error object of the same form, with
// "unreadable": true.
nlohmann::ordered_json jsonUnreadable(const std::string& file, const std::string& why);

// One line of JSON text, without a line feed: invalid UTF-8 is written as
// U+FFFD, so the text is always valid JSON.
std::string jsonLine(const nlohmann::ordered_json& value);

// The text form of messages: each in GCC's form, after the "In file included
// from" lines where its chain changes, each line ending in a line feed;
// control bytes escaped.
std::string textDiagnostics(const std::vector<verglas::Diagnostic>& diagnostics);

// A Make rule "target: dependency ..." with Make's escapes (a blank as "\ ",
// "$" as "$$", "#" as "\#"), one dependency a line continued with
// backslashes.
std::string makeDependencies(const std::string& target, const std::vector<std::string>& dependencies);

} // namespace shadercheck
