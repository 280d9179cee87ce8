#include <verglas/debug/DebugOutput.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

#include <verglas/debug/DebugMessage.h>
#include <verglas/debug/DebugMessageRewrite.h>

#include "DebugDispatch.h"

namespace verglas {

namespace {

thread_local const ScopedDebugMessageRewrite* innermostRewrite = nullptr;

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
    if (sink->filter.allows(source, type, id, severity) || (sink->wantsGroups && detail::isGroupType(type))) {
        // What a rewrite in scope makes of the text is what the sink gets.
        std::string text;
        const ScopedDebugMessageRewrite* rewrite = ScopedDebugMessageRewrite::current();
        if (rewrite != nullptr && rewrite->apply(source, type, id, severity, message, text))
            message = text.c_str();
        sink->receive(source, type, id, severity, message);
    }
    // A stack captured for the message is cut below this function's frame
    // (captureStack); an optimised build would otherwise make the call
    // above a jump that leaves no frame of this function on the stack.
    asm volatile("");
}

ScopedDebugMessageRewrite::ScopedDebugMessageRewrite(Rewrite rewrite)
    : rewrite_(std::move(rewrite)), outer_(innermostRewrite)
{
    innermostRewrite = this;
}

ScopedDebugMessageRewrite::~ScopedDebugMessageRewrite()
{
    innermostRewrite = outer_;
}

const ScopedDebugMessageRewrite* ScopedDebugMessageRewrite::current()
{
    return innermostRewrite;
}

bool ScopedDebugMessageRewrite::apply(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view message,
                                      std::string& text) const
{
    return rewrite_ && rewrite_(source, type, id, severity, message, text);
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

// One context's stack of DebugOutputs and what was there before the first.
// The GL's user parameter is the hook, never a sink, so that the GL never
// holds the address of a sink whose DebugOutput may be gone: a message is
// handed to the newest sink alive at the time it arrives.
struct detail::DebugHook {
    struct Entry {
        const DebugOutput* owner;
        DebugSink* sink;
        bool arb;
        // What the sink asked of the driver when it was installed, applied
        // again when one above it goes.
        DebugFilter filter;
        bool wantsGroups;
        bool synchronous;
        bool setRules; // applied a filter or the group rules to the driver
    };

    std::vector<Entry> stack; // oldest first
    // What the first DebugOutput found.
    GLDEBUGPROC previousCallback = nullptr;
    const void* previousUserParam = nullptr;
    bool arb = false; // the entry point the first one installed through
    bool wasSynchronous = false;
    bool outputKnown = false; // wasOutput was read (on the core path only)
    bool wasOutput = false;
    bool rulesChanged = false;
};

namespace {

// Every hook ever installed and not put away. A hook stays while the GL of
// its context may still call with it, which is until the last DebugOutput
// of the stack is destroyed on that context; one left behind on a context
// that is gone is a few bytes.
struct Registry {
    std::recursive_mutex mutex;
    std::vector<std::unique_ptr<detail::DebugHook>> hooks;

    detail::DebugHook* find(const void* userParam)
    {
        for (const auto& h : hooks)
            if (h.get() == userParam)
                return h.get();
        return nullptr;
    }
};

Registry& registry()
{
    // Never destroyed: a driver thread may still deliver at exit.
    static Registry* r = new Registry;
    return *r;
}

// The callback and user parameter the current context holds (nulls without
// a context).
std::pair<GLDEBUGPROC, const void*> installedCallback()
{
    // The ARB names of the pointer queries have the core values.
    static_assert(GL_DEBUG_CALLBACK_FUNCTION == GL_DEBUG_CALLBACK_FUNCTION_ARB &&
                      GL_DEBUG_CALLBACK_USER_PARAM == GL_DEBUG_CALLBACK_USER_PARAM_ARB,
                  "core and ARB debug enums agree");
    void* function = nullptr;
    void* userParam = nullptr;
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &function);
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &userParam);
    // A function pointer comes back through void*; POSIX guarantees that the
    // round trip keeps it.
    GLDEBUGPROC callback = nullptr;
    std::memcpy(&callback, &function, sizeof function);
    return {callback, userParam};
}

void enableGroupMessages()
{
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

// Sets the driver's rules that a sink asks for, on top of those in place;
// whether it made any call.
bool applyRules(const DebugFilter& filter, bool wantsGroups, bool arb)
{
    bool set = false;
    if (!filter.empty()) {
        filter.applyToDriver(arb);
        set = true;
    }
    if (wantsGroups && !arb) {
        // The pushes and pops are generated whatever the filter says.
        enableGroupMessages();
        set = true;
    }
    return set;
}

void setSynchronous(bool on)
{
    static_assert(GL_DEBUG_OUTPUT_SYNCHRONOUS == GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB, "core and ARB debug enums agree");
    if (on)
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    else
        glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
}

// The reset goes through the core entry point where the loader has it (it
// serves an ARB installation as well), the ARB one otherwise.
bool resetThroughArb()
{
    return glDebugMessageControl == nullptr;
}

} // namespace

namespace detail {

void GLAPIENTRY dispatchDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* userParam)
{
    Registry& r = registry();
    // Held while the sink receives, so that a DebugOutput destroyed on
    // another thread waits for this delivery; recursive, for a sink whose
    // receive() raises a message of its own.
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    const detail::DebugHook* hook = r.find(userParam);
    if (hook == nullptr || hook->stack.empty())
        return;
    debugOutputCallback(source, type, id, severity, length, message, hook->stack.back().sink);
}

} // namespace detail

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

    const auto [callback, userParam] = installedCallback();
    const bool synchronous = glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS) == GL_TRUE;
    // GL_DEBUG_OUTPUT is a GL 4.3 / KHR_debug switch, unknown to a context
    // with the ARB extension only; on by default only in a debug context.
    const bool output = !arb && glIsEnabled(GL_DEBUG_OUTPUT) == GL_TRUE;

    detail::DebugHook* hook = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> lock(r.mutex);
        // A hook this context holds (its stack, or one left empty by a
        // DebugOutput destroyed elsewhere) is taken up again.
        if (callback == &detail::dispatchDebugMessage)
            hook = r.find(userParam);
        if (hook == nullptr) {
            r.hooks.push_back(std::make_unique<detail::DebugHook>());
            hook = r.hooks.back().get();
            hook->previousCallback = callback;
            hook->previousUserParam = userParam;
            hook->arb = arb;
            hook->wasSynchronous = synchronous;
        }
        if (!arb && !hook->outputKnown) {
            hook->outputKnown = true;
            hook->wasOutput = output;
        }
        hook->stack.push_back({this, &sink, arb, sink.filter, sink.wantsGroups, sink.synchronous, false});
    }
    hook_ = hook;

    // The GL calls are made outside the lock: a message they raise comes
    // back through the dispatch, which takes it.
    const bool setRules = applyRules(sink.filter, sink.wantsGroups, arb);
    if (sink.synchronous)
        setSynchronous(true);
    if (arb) {
        glDebugMessageCallbackARB(&detail::dispatchDebugMessage, hook);
    } else {
        glDebugMessageCallback(&detail::dispatchDebugMessage, hook);
        glEnable(GL_DEBUG_OUTPUT);
    }
    if (setRules) {
        std::lock_guard<std::recursive_mutex> lock(registry().mutex);
        hook->rulesChanged = true;
        for (detail::DebugHook::Entry& e : hook->stack)
            if (e.owner == this)
                e.setRules = true;
    }
}

DebugOutput::~DebugOutput()
{
    if (hook_ == nullptr)
        return;
    // Whether the current context still holds this stack's hook: only then
    // is any GL state this object's to change.
    const auto [callback, userParam] = installedCallback();
    const bool ours = callback == &detail::dispatchDebugMessage && userParam == hook_;

    detail::DebugHook::Entry gone{};
    std::vector<detail::DebugHook::Entry> left;
    detail::DebugHook previous;
    bool hookWasSynchronous = false;
    bool rulesChanged = false;
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> lock(r.mutex);
        std::vector<detail::DebugHook::Entry>& stack = hook_->stack;
        for (auto e = stack.begin(); e != stack.end(); ++e) {
            if (e->owner == this) {
                gone = *e;
                stack.erase(e);
                break;
            }
        }
        if (!ours)
            return; // an empty stack's hook stays for the GL that may hold it
        left = stack;
        hookWasSynchronous = hook_->wasSynchronous;
        rulesChanged = hook_->rulesChanged;
        if (left.empty()) {
            previous.previousCallback = hook_->previousCallback;
            previous.previousUserParam = hook_->previousUserParam;
            previous.arb = hook_->arb;
            previous.wasSynchronous = hook_->wasSynchronous;
            previous.outputKnown = hook_->outputKnown;
            previous.wasOutput = hook_->wasOutput;
            // The GL below gets the previous callback back; a delivery
            // that comes late finds no hook and stops.
            for (auto h = r.hooks.begin(); h != r.hooks.end(); ++h) {
                if (h->get() == hook_) {
                    r.hooks.erase(h);
                    break;
                }
            }
        }
    }

    if (left.empty()) {
        if (previous.arb)
            glDebugMessageCallbackARB(previous.previousCallback, previous.previousUserParam);
        else
            glDebugMessageCallback(previous.previousCallback, previous.previousUserParam);
        if (previous.outputKnown && !previous.wasOutput)
            glDisable(GL_DEBUG_OUTPUT);
        if (!previous.wasSynchronous)
            setSynchronous(false);
        if (rulesChanged)
            DebugFilter::resetDriver(resetThroughArb());
        return;
    }
    // The sinks left get the rules they asked for, as if the one gone had
    // never been there.
    if (gone.setRules) {
        DebugFilter::resetDriver(resetThroughArb());
        for (const detail::DebugHook::Entry& e : left)
            applyRules(e.filter, e.wantsGroups, e.arb);
    }
    if (gone.synchronous) {
        bool wanted = false;
        for (const detail::DebugHook::Entry& e : left)
            wanted = wanted || e.synchronous;
        setSynchronous(wanted || hookWasSynchronous);
    }
}

namespace {

// The process that traces this one, 0 without one or when it cannot be read.
long tracerPid()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return 0;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1)
            break;
    }
    std::fclose(status);
    return tracer;
}

// Tracers that log and pass every signal on instead of stopping the program:
// a SIGTRAP under them would end it.
bool isLoggingTracer(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return false;
    char name[32] = {};
    const bool read = std::fgets(name, sizeof name, file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    name[std::strcspn(name, "\n")] = '\0';
    return std::strcmp(name, "strace") == 0 || std::strcmp(name, "ltrace") == 0;
}

void ignoreSignal(int) {}

} // namespace

bool debuggerAttached()
{
    const long tracer = tracerPid();
    return tracer != 0 && !isLoggingTracer(tracer);
}

bool breakIfDebuggerAttached()
{
    if (!debuggerAttached())
        return false;
    // A debugger stops the program at the signal and does not pass it on. A
    // tracer that does pass it on (one not known above), or a debugger that
    // detached meanwhile, must not end the program: while it is raised,
    // SIGTRAP is ignored where the program left it at its default.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    struct sigaction previous {};
    const bool byDefault = ::sigaction(SIGTRAP, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
                           previous.sa_handler == SIG_DFL;
    if (byDefault) {
        struct sigaction ignore {};
        ignore.sa_handler = &ignoreSignal;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGTRAP, &ignore, nullptr);
    }
    std::raise(SIGTRAP);
    if (byDefault)
        ::sigaction(SIGTRAP, &previous, nullptr);
    return true;
}

} // namespace verglas
