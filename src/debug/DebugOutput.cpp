#include <verglas/debug/DebugOutput.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <verglas/debug/DebugMessage.h>

namespace verglas {

namespace {

bool isGroupType(GLenum type)
{
    return type == GL_DEBUG_TYPE_PUSH_GROUP || type == GL_DEBUG_TYPE_POP_GROUP;
}

} // namespace

void GLAPIENTRY debugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei /*length*/,
                                    const GLchar* message, const void* userParam)
{
    // The GL hands over a constant pointer; the sink is the caller's own
    // object, given to DebugOutput as non-constant.
    auto* sink = static_cast<DebugSink*>(const_cast<void*>(userParam));
    if (sink == nullptr) {
        writeDebugBlock(stdout, source, type, id, severity, message);
        return;
    }
    if (sink->filter.allows(source, type, id, severity) || (sink->wantsGroups && isGroupType(type)))
        sink->receive(source, type, id, severity, message);
    // A stack captured for the message is cut below this function's frame
    // (captureStack); an optimised build would otherwise make the call
    // above a jump that leaves no frame of this function on the stack.
    asm volatile("");
}

DebugApi availableDebugApi()
{
    if ((GLEW_VERSION_4_3 || GLEW_KHR_debug) && glDebugMessageCallback != nullptr)
        return DebugApi::core;
    if (GLEW_ARB_debug_output && glDebugMessageCallbackARB != nullptr)
        return DebugApi::arb;
    return DebugApi::none;
}

const char* debugApiName(DebugApi api)
{
    switch (api) {
    case DebugApi::core:
        return "glDebugMessageCallback";
    case DebugApi::arb:
        return "glDebugMessageCallbackARB";
    case DebugApi::none:
        break;
    }
    return "none";
}

DebugOutput::DebugOutput(DebugSink& sink, DebugApi api) : api_(api)
{
    // An entry point the loader did not resolve (no context yet, or an API
    // asked for that the context lacks) is no installation at all.
    if ((api_ == DebugApi::core && glDebugMessageCallback == nullptr) ||
        (api_ == DebugApi::arb && glDebugMessageCallbackARB == nullptr))
        api_ = DebugApi::none;
    if (api_ == DebugApi::none)
        return;
    const bool arb = api_ == DebugApi::arb;
    // The ARB names of the pointer queries and the switch have the core
    // values.
    static_assert(GL_DEBUG_CALLBACK_FUNCTION == GL_DEBUG_CALLBACK_FUNCTION_ARB &&
                      GL_DEBUG_OUTPUT_SYNCHRONOUS == GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB,
                  "core and ARB debug enums agree");
    void* previous = nullptr;
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &previous);
    // A function pointer comes back through void*; POSIX guarantees that
    // the round trip keeps it.
    std::memcpy(&previousCallback_, &previous, sizeof previous);
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &previous);
    previousUserParam_ = previous;
    wasSynchronous_ = glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS) == GL_TRUE;

    if (!sink.filter.empty()) {
        sink.filter.applyToDriver(arb);
        filtered_ = true;
    }
    if (sink.wantsGroups && !arb) {
        // The pushes and pops are generated whatever the filter says.
        glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        filtered_ = true;
    }
    if (sink.synchronous)
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    if (arb) {
        glDebugMessageCallbackARB(debugOutputCallback, &sink);
    } else {
        // On by default only in a context made with the debug flag.
        wasOutput_ = glIsEnabled(GL_DEBUG_OUTPUT) == GL_TRUE;
        glDebugMessageCallback(debugOutputCallback, &sink);
        glEnable(GL_DEBUG_OUTPUT);
    }
}

DebugOutput::~DebugOutput()
{
    if (api_ == DebugApi::none)
        return;
    const bool arb = api_ == DebugApi::arb;
    if (arb) {
        glDebugMessageCallbackARB(previousCallback_, previousUserParam_);
    } else {
        glDebugMessageCallback(previousCallback_, previousUserParam_);
        if (!wasOutput_)
            glDisable(GL_DEBUG_OUTPUT);
    }
    if (!wasSynchronous_)
        glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    if (filtered_)
        DebugFilter::resetDriver(arb);
}

bool debuggerAttached()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1)
            break;
    }
    std::fclose(status);
    return tracer != 0;
}

bool breakIfDebuggerAttached()
{
    if (!debuggerAttached())
        return false;
    std::raise(SIGTRAP);
    return true;
}

} // namespace verglas
