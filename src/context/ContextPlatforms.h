#pragma once
// The platform side of HeadlessContext: one set of handles, EGL's or GLX's,
// and how each platform makes, switches and releases its context.

#include <verglas/context/HeadlessContext.h>

#include <memory>
#include <string>

// Xlib's own declaration, so that this header does not bring in Xlib's macros
// (None, Bool, Status...).
typedef struct _XDisplay Display;

namespace verglas {

struct HeadlessContext::Impl {
    ContextPlatform platform = ContextPlatform::none;

    // EGL
    void* eglDisplay = nullptr; // EGLDisplay
    void* eglContext = nullptr; // EGLContext
    void* eglSurface = nullptr; // EGLSurface of the default framebuffer, if any

    // GLX
    Display* xDisplay = nullptr;
    void* glxContext = nullptr;   // GLXContext
    unsigned long glxPbuffer = 0; // GLXPbuffer of the default framebuffer, if any

    // Each returns the context made current, or null with the reason in
    // `why`; nothing is left behind on failure.
    static std::unique_ptr<Impl> createEgl(const HeadlessContextOptions& options, std::string& why);
    static std::unique_ptr<Impl> createGlx(const HeadlessContextOptions& options, std::string& why);

    bool makeCurrent() { return platform == ContextPlatform::glx ? makeCurrentGlx() : makeCurrentEgl(); }
    ~Impl()
    {
        releaseEgl();
        releaseGlx();
    }

private:
    bool makeCurrentEgl();
    bool makeCurrentGlx();
    void releaseEgl();
    void releaseGlx();
};

} // namespace verglas
