#include <verglas/debug/DebugMessage.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace verglas {

namespace {

// Indexed by the value minus the table's first enum; the enums of each
// group are consecutive.
const char* const sourceNames[] = {
    "API",             // GL_DEBUG_SOURCE_API_ARB
    "Window system",   // GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB
    "Shader compiler", // GL_DEBUG_SOURCE_SHADER_COMPILER_ARB
    "Third party",     // GL_DEBUG_SOURCE_THIRD_PARTY_ARB
    "Application",     // GL_DEBUG_SOURCE_APPLICATION_ARB
    "Other",           // GL_DEBUG_SOURCE_OTHER_ARB
};

const char* const typeNames[] = {
    "Error",                // GL_DEBUG_TYPE_ERROR_ARB
    "Deprecated behaviour", // GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB
    "Undefined behaviour",  // GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB
    "Portability",          // GL_DEBUG_TYPE_PORTABILITY_ARB
    "Performance",          // GL_DEBUG_TYPE_PERFORMANCE_ARB
    "Type other",           // GL_DEBUG_TYPE_OTHER_ARB
};

static_assert(GL_DEBUG_SOURCE_OTHER_ARB - GL_DEBUG_SOURCE_API_ARB == 5, "source enums are consecutive");
static_assert(GL_DEBUG_TYPE_OTHER_ARB - GL_DEBUG_TYPE_ERROR_ARB == 5, "type enums are consecutive");
// The core names of GL 4.3 have the same values, so one table serves both.
static_assert(GL_DEBUG_SOURCE_API == GL_DEBUG_SOURCE_API_ARB && GL_DEBUG_TYPE_ERROR == GL_DEBUG_TYPE_ERROR_ARB &&
                  GL_DEBUG_SEVERITY_HIGH == GL_DEBUG_SEVERITY_HIGH_ARB,
              "core and ARB debug enums agree");

// The unsigned difference wraps for values below the first enum, so one
// comparison rejects them as well as those above the table.
template <size_t N>
const char* lookUp(const char* const (&names)[N], GLenum value, GLenum first, const char* fallback)
{
    const GLenum index = value - first;
    return index < N ? names[index] : fallback;
}

constexpr char separator[] = "-----------------------------------------------------------------------------------\n";
static_assert(sizeof separator == 85, "the separator is 83 hyphens and a newline");

// The block's fixed pieces around the five values.
constexpr std::string_view head = "Error:\n\tSource: ";
constexpr std::string_view typeLabel = "\n\tType: ";
constexpr std::string_view idLabel = "\n\tId: ";
constexpr std::string_view severityLabel = "\n\tSeverity: ";
constexpr std::string_view messageLabel = "\n\tMessage: ";
constexpr std::size_t fixedLength = sizeof separator - 1 + head.size() + typeLabel.size() + idLabel.size() +
                                    severityLabel.size() + messageLabel.size() + 1;
constexpr std::size_t idDigits = 11; // "-2147483648"

// Fills `p`, which has room for fixedLength + idDigits + the three names and
// the text; returns the end.
char* fill(char* p, const char* source, const char* type, GLuint id, const char* severity, std::string_view text)
{
    auto put = [&p](std::string_view s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    put(std::string_view(separator, sizeof separator - 1));
    put(head);
    put(source);
    put(typeLabel);
    put(type);
    put(idLabel);
    // Ids of 2^31 and above print negative, as a signed int.
    p = std::to_chars(p, p + idDigits, static_cast<int>(id)).ptr;
    put(severityLabel);
    put(severity);
    put(messageLabel);
    put(text);
    *p++ = '\n';
    return p;
}

std::size_t blockLength(const char* source, const char* type, const char* severity, std::size_t textLength)
{
    return fixedLength + idDigits + std::strlen(source) + std::strlen(type) + std::strlen(severity) + textLength;
}

} // namespace

const char* debugSourceName(GLenum source)
{
    return lookUp(sourceNames, source, GL_DEBUG_SOURCE_API_ARB, "Source unknown");
}

const char* debugTypeName(GLenum type)
{
    return lookUp(typeNames, type, GL_DEBUG_TYPE_ERROR_ARB, "Type unknown");
}

const char* debugSeverityName(GLenum severity)
{
    if (severity == GL_DEBUG_SEVERITY_HIGH_ARB)
        return "High";
    if (severity == GL_DEBUG_SEVERITY_MEDIUM_ARB)
        return "Medium";
    if (severity == GL_DEBUG_SEVERITY_LOW_ARB)
        return "Low";
    return "Severity unknown";
}

void appendDebugBlock(std::string& out, GLenum source, GLenum type, GLuint id, GLenum severity,
                      std::string_view text)
{
    const char* s = debugSourceName(source);
    const char* t = debugTypeName(type);
    const char* v = debugSeverityName(severity);
    const std::size_t old = out.size();
    out.resize(old + blockLength(s, t, v, text.size()));
    char* end = fill(&out[old], s, t, id, v, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string formatDebugMessage(const DebugMessage& message)
{
    std::string out;
    appendDebugBlock(out, message.source, message.type, message.id, message.severity, message.text);
    return out;
}

void writeDebugBlock(std::FILE* out, GLenum source, GLenum type, GLuint id, GLenum severity, const char* text)
{
    const char* s = debugSourceName(source);
    const char* t = debugTypeName(type);
    const char* v = debugSeverityName(severity);
    const std::string_view body(text);
    const std::size_t length = blockLength(s, t, v, body.size());
    // Driver messages are short; a long one (a shader log) takes the heap.
    char local[1024];
    std::vector<char> heap;
    char* buffer = local;
    if (length > sizeof local) {
        heap.resize(length);
        buffer = heap.data();
    }
    const char* end = fill(buffer, s, t, id, v, body);
    std::fwrite(buffer, 1, static_cast<std::size_t>(end - buffer), out);
}

} // namespace verglas
