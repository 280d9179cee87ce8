#pragma once
// Getting the driver's debug messages to a receiver of this library.
//
//   verglas::DebugReporter reporter(options);      // prints (DebugReporter.h)
//   verglas::DebugOutput output(reporter);         // installs it on the current context
//   ...                                            // until `output` goes out of scope
//
// debugOutputCallback is what hands a message to a receiver: its user
// parameter is the DebugSink, or null for the stateless default (every
// message as a block on standard output, see DebugMessage.h), which is what
// a program gets by installing it itself with a null user parameter.
// DebugOutput installs a callback of its own in front of it, whose user
// parameter is the context's stack of DebugOutputs (see below), so that the
// GL never holds the address of a sink.

#include <GL/glew.h>

#include <verglas/debug/DebugFilter.h>

// The DebugOutputs of one context (DebugOutput.cpp); not exported, so
// neither is what the library makes of it.
namespace verglas::detail {
struct DebugHook;
} // namespace verglas::detail

#pragma GCC visibility push(default)
namespace verglas {

// What receives the messages: a reporter that prints them, a recorder that
// keeps them. The filter is evaluated by the callback before receive() and
// applied to the driver by DebugOutput; `synchronous` asks DebugOutput for
// GL_DEBUG_OUTPUT_SYNCHRONOUS, so that receive() runs inside the GL call
// that raised the message, on its thread.
class DebugSink {
public:
    virtual ~DebugSink() = default;
    // `text` ends in a zero; its length is taken from there, never from the
    // driver's length argument.
    virtual void receive(GLenum source, GLenum type, GLuint id, GLenum severity, const char* text) = 0;

    DebugFilter filter;
    bool synchronous = false;
    // Group pushes and pops reach receive() whatever the filter says (the
    // driver is told to generate them), for a receiver that keeps the stack.
    bool wantsGroups = false;
};

// Matches GLDEBUGPROC and GLDEBUGPROCARB. The length is not used.
void GLAPIENTRY debugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* message, const void* userParam);

enum class DebugApi {
    none, // no debug output in this context
    core, // GL 4.3 or GL_KHR_debug: glDebugMessageCallback, groups, labels
    arb,  // GL_ARB_debug_output only: glDebugMessageCallbackARB
};

// What the current context offers, as the loader reports it.
DebugApi availableDebugApi();
const char* debugApiName(DebugApi api);

// Installs a sink as the current context's debug receiver for the object's
// lifetime. The DebugOutputs of one context form a stack: the newest one alive
// receives the messages. When one goes, in whatever order, the newest left
// receives again, with the driver's rules of the sinks left back in place
// (the driver is reset to the GL's initial rules and each remaining filter
// applied again, oldest first) and the synchronous switch as they want it.
// When the last one goes, what the first one found is put back: the
// callback, its user parameter, the synchronous and output switches; the
// driver's rules, when a sink had a filter or wanted groups, go back to the
// GL's initial state (everything on but the low severity). On the core path
// GL_DEBUG_OUTPUT is switched on, which a context made without the debug flag
// has off. With DebugApi::none, or an entry point the loader did not
// resolve, it does nothing (api() says none).
//
// The GL is changed only where the stack is still installed: a destructor
// that finds another context current (or another callback installed in the
// meantime, or no context at all) changes no GL state and only leaves the
// stack. Messages of its context then go to the newest DebugOutput left, and
// nowhere once there is none; a DebugOutput made later on that context puts
// things right again. No sink is ever called after its DebugOutput is gone.
// Messages are handed to the sink under a lock, so that a destructor on one
// thread waits for a delivery on another.
// Not copyable or movable: the stack holds its address.
class DebugOutput {
public:
    explicit DebugOutput(DebugSink& sink, DebugApi api = availableDebugApi());
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    DebugApi api() const { return api_; }

private:
    DebugApi api_;
    detail::DebugHook* hook_ = nullptr; // the stack it is on; null when nothing was installed
};

// Whether a debugger is attached to this process: a tracer (the TracerPid
// line of /proc/self/status) that is not strace or ltrace, which trace
// without stopping; false when that cannot be read.
bool debuggerAttached();

// Raises SIGTRAP when debuggerAttached(), so the debugger stops where the
// call is; returns whether it did. Without a debugger SIGTRAP would end the
// process, so nothing happens; and while it is raised a SIGTRAP the program
// left at its default is ignored, so that a tracer that passes the signal on
// does not end the program either.
bool breakIfDebuggerAttached();

} // namespace verglas
#pragma GCC visibility pop
