#pragma once
// Getting the driver's debug messages to a receiver of this library.
//
//   verglas::DebugReporter reporter(options);      // prints (DebugReporter.h)
//   verglas::DebugOutput output(reporter);         // installs it on the current context
//   ...                                            // until `output` goes out of scope
//
// debugOutputCallback is the one callback for every receiver: its user
// parameter is the DebugSink, or null for the stateless default (every
// message as a block on standard output, see DebugMessage.h), which is what
// a program gets by installing it itself with a null user parameter.

#include <GL/glew.h>

#include <verglas/debug/DebugFilter.h>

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

// Installs a sink as the current context's debug callback for the object's
// lifetime and puts back what was there before (callback, user parameter,
// the synchronous and output switches; the driver's filter, when the sink
// had one, goes back to the GL's initial state). On the core path GL_DEBUG_OUTPUT is switched on, which a
// context made without the debug flag has off. With DebugApi::none, or an
// entry point the loader did not resolve, it does nothing (api() says none).
// Not copyable or movable: the GL holds its address.
class DebugOutput {
public:
    explicit DebugOutput(DebugSink& sink, DebugApi api = availableDebugApi());
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    DebugApi api() const { return api_; }

private:
    DebugApi api_;
    bool filtered_ = false;
    bool wasSynchronous_ = false;
    bool wasOutput_ = false;
    GLDEBUGPROC previousCallback_ = nullptr;
    const void* previousUserParam_ = nullptr;
};

// Whether a debugger (any tracer) is attached to this process, from the
// TracerPid line of /proc/self/status; false when that cannot be read.
bool debuggerAttached();

// Raises SIGTRAP when debuggerAttached(), so the debugger stops where the
// call is; returns whether it did. Without a debugger SIGTRAP would end the
// process, so nothing happens.
bool breakIfDebuggerAttached();

} // namespace verglas
#pragma GCC visibility pop
