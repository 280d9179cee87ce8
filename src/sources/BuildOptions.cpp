/*
 * Checks that a define of the form NAME or NAME=value can be put into GLSL source as one line, and
 * says why when it cannot.
 */
#include <verglas/sources/BuildOptions.h>

namespace verglas {

namespace {

bool identifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool validDefine(std::string_view define, std::string* why)
{
    // Gives every refusal the same exit: the reason is stored if the caller passed a `why`, which
    // may be null.
    auto refuse = [&](std::string text) {
        if (why != nullptr)
            *why = std::move(text);
        return false;
    };
    const std::size_t eq = define.find('=');
    // Without '=' `eq` is npos and the name is the whole text.
    const std::string_view name = define.substr(0, eq);
    const std::string quoted = "\"" + std::string(define) + "\"";
    if (name.empty())
        return refuse("the define " + quoted + " has no name");
    if (name.front() >= '0' && name.front() <= '9')
        return refuse("the define " + quoted + ": a name does not start with a digit");
    for (char c : name)
        if (!identifierChar(c))
            return refuse("the define " + quoted + ": \"" + std::string(name) + "\" is not a GLSL name");
    if (name.compare(0, 3, "GL_") == 0 || name.find("__") != std::string_view::npos)
        return refuse("the define " + quoted + ": the name \"" + std::string(name) +
                      "\" is reserved (GL_ prefix or a double underscore)");
    // A line break would end the directive and turn the rest into source. An empty value, as in
    // "A=", is accepted.
    if (eq != std::string_view::npos && define.find_first_of("\n\r", eq) != std::string_view::npos)
        return refuse("the define " + quoted + ": a value is one line");
    return true;
}

} // namespace verglas
