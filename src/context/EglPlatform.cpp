// The EGL side of HeadlessContext: Mesa's surfaceless platform, a context
// without a config and without a surface unless a default framebuffer is
// asked for (then a pbuffer of that size).
#include "ContextPlatforms.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <string>

namespace verglas {

namespace {

const char* eglErrorName(EGLint error)
{
    switch (error) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        return "an unknown EGL error";
    }
}

// eglGetError reports and clears the error of this thread's latest EGL call, so this has to run
// right after the call that failed, before any other EGL call, clean-up included.
std::string failed(const char* what)
{
    return std::string(what) + " (" + eglErrorName(eglGetError()) + ")";
}

// Whether the space-separated extension list holds `name` as a whole word.
bool hasExtension(const char* list, const char* name)
{
    // eglQueryString gives null on failure, which here counts as no extensions.
    if (list == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        // Only a match bounded by spaces or the ends of the list counts: "EGL_KHR_foo" inside
        // "EGL_KHR_foo_bar" is passed over and the search goes on behind it.
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

// The surfaceless display is one per process: eglGetPlatformDisplayEXT gives
// every caller the same handle, and one eglTerminate would end the contexts
// of every HeadlessContext alive. It is therefore initialised once and
// terminated with the last context that uses it.
std::mutex displayMutex;
// Guarded by `displayMutex`; one for each successful acquireDisplay not yet paired with a
// releaseDisplay.
int displayUsers = 0;

// Returns the shared display and takes one share in it, or gives EGL_NO_DISPLAY with the reason in
// `why` and takes none. The caller owes one releaseDisplay for each success.
EGLDisplay acquireDisplay(std::string& why)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        why = "the EGL library has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        why = "the EGL library lacks eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        why = failed("no surfaceless EGL display");
        return EGL_NO_DISPLAY;
    }
    // The lock covers the count and eglInitialize together, so another thread cannot see a display
    // counted but not yet initialised, nor terminate it between the test and the increment.
    std::lock_guard<std::mutex> lock(displayMutex);
    if (displayUsers == 0) {
        EGLint major = 0;
        EGLint minor = 0;
        // A failure returns before the increment, so the count stays 0 and the next caller tries
        // again.
        if (!eglInitialize(display, &major, &minor)) {
            why = failed("eglInitialize failed on the surfaceless display");
            return EGL_NO_DISPLAY;
        }
    }
    ++displayUsers;
    return display;
}

void releaseDisplay(EGLDisplay display)
{
    // Held through eglTerminate, so that an acquireDisplay on another thread waits and then
    // initialises the display anew instead of counting on one about to end.
    std::lock_guard<std::mutex> lock(displayMutex);
    if (--displayUsers == 0) {
        eglTerminate(display);
        // Frees this thread's EGL state; nothing of ours is current any more.
        eglReleaseThread();
    }
}

} // namespace

// Stores each handle in `impl` as soon as it exists. An early return then destroys `impl`, whose
// destructor runs releaseEgl on whatever was set by then, so no failure path needs clean-up of its
// own.
std::unique_ptr<HeadlessContext::Impl> HeadlessContext::Impl::createEgl(const HeadlessContextOptions& options,
                                                                        std::string& why)
{
    auto impl = std::make_unique<Impl>();
    EGLDisplay display = acquireDisplay(why);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    impl->platform = ContextPlatform::eglSurfaceless;
    // From here on `impl` holds the share in the display. Before this, releaseEgl sees a null
    // display and leaves the count alone.
    impl->eglDisplay = display;

    // Both sizes must be positive; 640 x 0, for instance, gives a context without a default
    // framebuffer.
    const bool withFramebuffer = options.framebufferWidth > 0 && options.framebufferHeight > 0;
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!withFramebuffer && !hasExtension(displayExtensions, "EGL_KHR_surfaceless_context")) {
        why = "the EGL display cannot make a context current without a surface (EGL_KHR_surfaceless_context)";
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        why = failed("the EGL display offers no desktop OpenGL");
        return nullptr;
    }

    // Stays like this without a framebuffer; eglCreateContext accepts it only with
    // EGL_KHR_no_config_context, which the else branch below checks.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (withFramebuffer) {
        // The colour, depth and stencil sizes are minimums for eglChooseConfig, so the
        // configuration may have more bits.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT,
                                           EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_BIT,
                                           EGL_RED_SIZE,
                                           8,
                                           EGL_GREEN_SIZE,
                                           8,
                                           EGL_BLUE_SIZE,
                                           8,
                                           EGL_ALPHA_SIZE,
                                           8,
                                           EGL_DEPTH_SIZE,
                                           24,
                                           EGL_STENCIL_SIZE,
                                           8,
                                           EGL_NONE};
        EGLint count = 0;
        // Finding no match is a success with a count of 0, so both are tested; the message names
        // no EGL error because there may be none.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
            why = "no EGL configuration with RGBA8, depth 24 and stencil 8 for a pbuffer";
            return nullptr;
        }
        const EGLint surfaceAttributes[] = {EGL_WIDTH, options.framebufferWidth, EGL_HEIGHT, options.framebufferHeight,
                                            EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE) {
            why = failed("cannot create the pbuffer of the default framebuffer");
            return nullptr;
        }
        impl->eglSurface = surface;
    } else if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
        why = "the EGL display cannot make a context without a configuration (EGL_KHR_no_config_context)";
        return nullptr;
    }

    EGLint flags = EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR;
    if (options.debug)
        flags |= EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION_KHR,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION_KHR,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR,
                                        EGL_CONTEXT_FLAGS_KHR,
                                        flags,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        why = failed("the driver refused an OpenGL 3.3 core-profile context");
        return nullptr;
    }
    // Stored before makeCurrent, which reads it from `impl`, and so that releaseEgl destroys it if
    // that call fails.
    impl->eglContext = context;
    if (!impl->makeCurrent()) {
        // The message is built before `impl` goes away, as the EGL calls of its release would
        // replace the error.
        why = failed("cannot make the EGL context current");
        return nullptr;
    }
    return impl;
}

// The context and surface need the display still initialised to be destroyed, so the share in it
// goes last. ~Impl calls this for a GLX context too, where the null display makes it do nothing.
void HeadlessContext::Impl::releaseEgl()
{
    if (eglDisplay == nullptr)
        return;
    EGLDisplay display = eglDisplay;
    if (eglContext != nullptr) {
        // Another context current on this thread stays current.
        if (eglGetCurrentContext() == eglContext)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, eglContext);
    }
    if (eglSurface != nullptr)
        eglDestroySurface(display, eglSurface);
    releaseDisplay(display);
    // With the display null again, a second call does nothing and cannot drop the share twice.
    eglDisplay = eglContext = eglSurface = nullptr;
}

bool HeadlessContext::Impl::makeCurrentEgl()
{
    // The same surface serves for drawing and reading; without a default framebuffer both are
    // EGL_NO_SURFACE.
    EGLSurface surface = eglSurface != nullptr ? eglSurface : EGL_NO_SURFACE;
    // The bound API is per thread: another thread's bind says nothing about
    // this one.
    return eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(eglDisplay, surface, surface, eglContext);
}

} // namespace verglas
