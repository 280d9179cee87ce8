#pragma once
// A current OpenGL context without a window: for tests, benchmarks, command-
// line tools and a CI machine without an X server.
//
// The context is OpenGL 3.3 or later, core profile, forward-compatible, made
// current on the calling thread, with GLEW initialised on it (glewExperimental
// set). The platforms are tried in this order:
//  1. EGL on Mesa's surfaceless platform: no display server at all;
//  2. GLX on the X server named by $DISPLAY, as the fallback where EGL or its
//     surfaceless platform is missing.
// By default the context has no default framebuffer: framebuffer 0 is
// incomplete (GL_FRAMEBUFFER_UNDEFINED) and drawing goes to framebuffer
// objects. Asked for one, it gets an off-screen, single-buffered default
// framebuffer of the size given (8 bits a colour channel, alpha on EGL only,
// 24-bit depth, 8-bit stencil), whose front buffer is read and drawn as a
// window's would be.
//
// GLEW keeps one set of entry points per process; they are loaded again on
// each context this class makes.

#include <memory>
#include <string>

#pragma GCC visibility push(default)
namespace verglas {

enum class ContextPlatform { none, eglSurfaceless, glx };

// "EGL surfaceless", "GLX" or "none".
const char* contextPlatformName(ContextPlatform platform);

struct HeadlessContextOptions {
    // A debug context (GL_CONTEXT_FLAG_DEBUG_BIT): the driver's debug
    // messages reach a callback installed with glDebugMessageCallback.
    bool debug = false;
    // The size of the default framebuffer; 0 x 0 (or either one 0): none.
    // A negative size, or one the GL cannot give whole (larger than its
    // GL_MAX_VIEWPORT_DIMS, or than the X server's pbuffers), is refused:
    // no context, and failure() says why, where a driver would clamp it
    // silently or end the process.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    // Which platforms may be tried (in the order above).
    bool allowEgl = true;
    bool allowGlx = true;
};

class HeadlessContext {
public:
    // Holds no context; failure() says so.
    HeadlessContext() noexcept;
    // Makes the context and makes it current. On failure nothing of it is
    // left current, and failure() tells why each platform tried could not
    // give one.
    explicit HeadlessContext(const HeadlessContextOptions& options);
    ~HeadlessContext(); // releases the context (not current any more if it was)

    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
    // The context moves with its handles; the moved-from object holds none.
    // A context that was current stays current.
    HeadlessContext(HeadlessContext&& other) noexcept;
    HeadlessContext& operator=(HeadlessContext&& other) noexcept;

    bool isValid() const { return impl_ != nullptr; }
    explicit operator bool() const { return isValid(); }

    // The platform that gave the context; none when there is no context.
    ContextPlatform platform() const;

    // Empty when there is a context.
    const std::string& failure() const { return failure_; }

    // Makes this context current on the calling thread (after another one
    // was); false when there is none or the platform refused.
    bool makeCurrent();

    // Releases the context now; the object then holds none.
    void reset();

private:
    struct Impl; // the platform's handles (src/context/ContextPlatforms.h)
    std::unique_ptr<Impl> impl_;
    std::string failure_;
};

} // namespace verglas
#pragma GCC visibility pop
