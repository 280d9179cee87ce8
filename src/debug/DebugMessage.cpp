#include <verglas/debug/DebugMessage.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace verglas {

namespace {

// A name padded to a fixed size, so that the block is put together with
// copies of known length (which the compiler turns into a few moves) instead
// of a call per piece; the padding is zeros, so the text is also a C string.
struct Name {
    char text[24];
    std::size_t length;
};

template <std::size_t N>
constexpr Name name(const char (&literal)[N])
{
    static_assert(N <= sizeof(Name::text), "names fit their padding");
    Name n{};
    for (std::size_t i = 0; i + 1 < N; ++i)
        n.text[i] = literal[i];
    n.length = N - 1;
    return n;
}

// Indexed by the value minus the table's first enum; the enums of each
// group are consecutive.
constexpr Name sourceNames[] = {
    name("API"),             // GL_DEBUG_SOURCE_API_ARB
    name("Window system"),   // GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB
    name("Shader compiler"), // GL_DEBUG_SOURCE_SHADER_COMPILER_ARB
    name("Third party"),     // GL_DEBUG_SOURCE_THIRD_PARTY_ARB
    name("Application"),     // GL_DEBUG_SOURCE_APPLICATION_ARB
    name("Other"),           // GL_DEBUG_SOURCE_OTHER_ARB
};
constexpr Name unknownSource = name("Source unknown");

constexpr Name typeNames[] = {
    name("Error"),                // GL_DEBUG_TYPE_ERROR_ARB
    name("Deprecated behaviour"), // GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB
    name("Undefined behaviour"),  // GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB
    name("Portability"),          // GL_DEBUG_TYPE_PORTABILITY_ARB
    name("Performance"),          // GL_DEBUG_TYPE_PERFORMANCE_ARB
    name("Type other"),           // GL_DEBUG_TYPE_OTHER_ARB
};
constexpr Name unknownType = name("Type unknown");

constexpr Name high = name("High");
constexpr Name medium = name("Medium");
constexpr Name low = name("Low");
constexpr Name unknownSeverity = name("Severity unknown");

static_assert(GL_DEBUG_SOURCE_OTHER_ARB - GL_DEBUG_SOURCE_API_ARB == 5, "source enums are consecutive");
static_assert(GL_DEBUG_TYPE_OTHER_ARB - GL_DEBUG_TYPE_ERROR_ARB == 5, "type enums are consecutive");
// The core names of GL 4.3 have the same values, so one table serves both.
static_assert(GL_DEBUG_SOURCE_API == GL_DEBUG_SOURCE_API_ARB && GL_DEBUG_TYPE_ERROR == GL_DEBUG_TYPE_ERROR_ARB &&
                  GL_DEBUG_SEVERITY_HIGH == GL_DEBUG_SEVERITY_HIGH_ARB,
              "core and ARB debug enums agree");

// The unsigned difference wraps for values below the first enum, so one
// comparison rejects them as well as those above the table.
template <size_t N>
const Name& lookUp(const Name (&names)[N], GLenum value, GLenum first, const Name& fallback)
{
    const GLenum index = value - first;
    return index < N ? names[index] : fallback;
}

const Name& sourceName(GLenum source)
{
    return lookUp(sourceNames, source, GL_DEBUG_SOURCE_API_ARB, unknownSource);
}

const Name& typeName(GLenum type)
{
    return lookUp(typeNames, type, GL_DEBUG_TYPE_ERROR_ARB, unknownType);
}

const Name& severityName(GLenum severity)
{
    if (severity == GL_DEBUG_SEVERITY_HIGH_ARB)
        return high;
    if (severity == GL_DEBUG_SEVERITY_MEDIUM_ARB)
        return medium;
    if (severity == GL_DEBUG_SEVERITY_LOW_ARB)
        return low;
    return unknownSeverity;
}

// The block's fixed pieces around the five values; the first starts with
// the separator, 83 hyphens.
constexpr char head[] = "-----------------------------------------------------------------------------------\n"
                        "Error:\n\tSource: ";
static_assert(sizeof head - 1 == 84 + 16, "the separator is 83 hyphens and a newline");
constexpr char typeLabel[] = "\n\tType: ";
constexpr char idLabel[] = "\n\tId: ";
constexpr char severityLabel[] = "\n\tSeverity: ";
constexpr char messageLabel[] = "\n\tMessage: ";
constexpr std::size_t idDigits = 11; // "-2147483648"
// Room for everything but the text, names at their padded size.
constexpr std::size_t fixedRoom = sizeof head + sizeof typeLabel + sizeof idLabel + sizeof severityLabel +
                                  sizeof messageLabel + 3 * sizeof(Name::text) + idDigits + 1;

template <std::size_t N>
char* putFixed(char* p, const char (&piece)[N])
{
    std::memcpy(p, piece, N - 1);
    return p + N - 1;
}

// The whole padded name is copied (a fixed size) and only its length kept.
char* putName(char* p, const Name& n)
{
    std::memcpy(p, n.text, sizeof n.text);
    return p + n.length;
}

// Fills `p`, which has room for fixedRoom plus the text; returns the end.
char* fill(char* p, GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text)
{
    p = putFixed(p, head);
    p = putName(p, sourceName(source));
    p = putFixed(p, typeLabel);
    p = putName(p, typeName(type));
    p = putFixed(p, idLabel);
    // Ids of 2^31 and above print negative, as a signed int.
    p = std::to_chars(p, p + idDigits, static_cast<int>(id)).ptr;
    p = putFixed(p, severityLabel);
    p = putName(p, severityName(severity));
    p = putFixed(p, messageLabel);
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '\n';
    return p;
}

} // namespace

const char* debugSourceName(GLenum source)
{
    return sourceName(source).text;
}

const char* debugTypeName(GLenum type)
{
    return typeName(type).text;
}

const char* debugSeverityName(GLenum severity)
{
    return severityName(severity).text;
}

void appendDebugBlock(std::string& out, GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text)
{
    const std::size_t old = out.size();
    out.resize(old + fixedRoom + text.size());
    char* end = fill(&out[old], source, type, id, severity, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string formatDebugMessage(const DebugMessage& message)
{
    std::string out;
    appendDebugBlock(out, message.source, message.type, message.id, message.severity, message.text);
    return out;
}

namespace {

const char* const glSourceNames[] = {"API", "window system", "shader compiler", "third party", "application", "other"};
const char* const glTypeNames[] = {"error",       "deprecated behavior", "undefined behavior",
                                   "portability", "performance",         "other"};

template <std::size_t N>
const char* lookUpGl(const char* const (&names)[N], GLenum value, GLenum first)
{
    const GLenum index = value - first;
    return index < N ? names[index] : nullptr;
}

void appendName(std::string& out, const char* name, GLenum value)
{
    if (name != nullptr) {
        out += name;
        return;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", value);
    out += hex;
}

} // namespace

const char* debugSourceGlName(GLenum source)
{
    return lookUpGl(glSourceNames, source, GL_DEBUG_SOURCE_API);
}

const char* debugTypeGlName(GLenum type)
{
    switch (type) {
    case GL_DEBUG_TYPE_MARKER:
        return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP:
        return "push group";
    case GL_DEBUG_TYPE_POP_GROUP:
        return "pop group";
    default:
        return lookUpGl(glTypeNames, type, GL_DEBUG_TYPE_ERROR);
    }
}

const char* debugSeverityGlName(GLenum severity)
{
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH:
        return "high";
    case GL_DEBUG_SEVERITY_MEDIUM:
        return "medium";
    case GL_DEBUG_SEVERITY_LOW:
        return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION:
        return "notification";
    default:
        return nullptr;
    }
}

void appendDebugLine(std::string& out, GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text)
{
    out += "GL ";
    appendName(out, debugTypeGlName(type), type);
    out += " [";
    appendName(out, debugSourceGlName(source), source);
    out += "] #";
    out += std::to_string(id);
    out += ' ';
    appendName(out, debugSeverityGlName(severity), severity);
    out += ": ";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += '\t';
    }
}

std::string formatDebugLine(const DebugMessage& message)
{
    std::string out;
    appendDebugLine(out, message.source, message.type, message.id, message.severity, message.text);
    out += '\n';
    return out;
}

void writeDebugBlock(std::FILE* out, GLenum source, GLenum type, GLuint id, GLenum severity, const char* text)
{
    const std::string_view body(text);
    // Driver messages are short; a long one (a shader log) takes the heap.
    char local[1024];
    std::unique_ptr<char[]> heap;
    char* buffer = local;
    if (fixedRoom + body.size() > sizeof local) {
        heap.reset(new char[fixedRoom + body.size()]);
        buffer = heap.get();
    }
    const char* end = fill(buffer, source, type, id, severity, body);
    std::fwrite(buffer, 1, static_cast<std::size_t>(end - buffer), out);
}

} // namespace verglas
