/*
 * Turns diagnostics and file names into the text that shadercheck prints or saves. An unreadable
 * file is first made into a Diagnostic and goes through the same JSON builder, so both kinds of
 * object share one set of keys. Nothing here writes to a stream: the caller prints the result, and
 * adds the line feed after a JSON line.
 */
#include "Output.h"

#include <verglas/shaders/ShaderCheck.h>

using namespace verglas;

namespace shadercheck {

nlohmann::ordered_json jsonDiagnostic(const Diagnostic& d, const std::string& computeFile)
{
    nlohmann::ordered_json j;
    j["file"] = d.file;
    j["line"] = d.line > 0 ? nlohmann::ordered_json(d.line) : nlohmann::ordered_json();
    j["column"] = d.line > 0 && d.column > 0 ? nlohmann::ordered_json(d.column) : nlohmann::ordered_json();
    j["severity"] = severityName(d.severity);
    j["stage"] = d.stage ? nlohmann::ordered_json(compositeSectionName(*d.stage)) : nlohmann::ordered_json();
    // Assigning "stage" again replaces the null but keeps the key's place. The last step of
    // includedFrom is the file that was built, so an error in a file that a.comp includes is
    // "compute" too.
    if (!d.stage && d.line > 0 && !computeFile.empty() &&
        (d.file == computeFile || (!d.includedFrom.empty() && d.includedFrom.back().file == computeFile)))
        j["stage"] = shaderStageName(ShaderStage::compute);
    j["continuation"] = d.continuation;
    j["text"] = d.text;
    j["includedFrom"] = nlohmann::ordered_json::array();
    for (const IncludeStep& step : d.includedFrom)
        j["includedFrom"].push_back(nlohmann::ordered_json{{"file", step.file}, {"line", step.line}});
    return j;
}

nlohmann::ordered_json jsonUnreadable(const std::string& file, const std::string& why)
{
    Diagnostic d;
    d.file = file;
    d.text = "cannot read the file: " + why;
    nlohmann::ordered_json j = jsonDiagnostic(d);
    j["unreadable"] = true;
    return j;
}

std::string jsonLine(const nlohmann::ordered_json& value)
{
    // An indent of -1 keeps the value on one line; with the library's default error handler,
    // invalid UTF-8 would throw instead.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string textDiagnostics(const std::vector<Diagnostic>& diagnostics)
{
    return formatCheckDiagnostics(diagnostics);
}

namespace {

std::string makeEscaped(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '#')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

std::string makeDependencies(const std::string& target, const std::vector<std::string>& dependencies)
{
    std::string out = makeEscaped(target) + ":";
    for (const std::string& d : dependencies)
        out += " \\\n  " + makeEscaped(d);
    out += "\n";
    return out;
}

} // namespace shadercheck
