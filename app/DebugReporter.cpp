#include "app/DebugReporter.h"

#include <cstdio>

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

// The unsigned difference wraps for values below the first enum, so one
// comparison rejects them as well as those above the table.
template <size_t N>
const char* lookUp(const char* const (&names)[N], GLenum value, GLenum first, const char* fallback)
{
    const GLenum index = value - first;
    return index < N ? names[index] : fallback;
}

const char separator[] = "-----------------------------------------------------------------------------------";
static_assert(sizeof separator == 84, "the separator is 83 hyphens");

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

void GLAPIENTRY debugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity,
                                    GLsizei /*length*/, const GLchar* message, const GLvoid* /*userParam*/)
{
    std::printf("%s\n", separator);
    // Ids of 2^31 and above print negative, as a signed int.
    std::printf("Error:\n\tSource: %s\n\tType: %s\n\tId: %d\n\tSeverity: %s\n\tMessage: %s\n",
                debugSourceName(source), debugTypeName(type), static_cast<int>(id),
                debugSeverityName(severity), message);
}
