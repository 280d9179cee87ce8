// The GLX side of HeadlessContext, the fallback: a context on the X server
// of $DISPLAY, current without a drawable (GLX_ARB_create_context allows
// that for 3.0 and later) unless a default framebuffer is asked for (then a
// pbuffer of that size). No window is made.
#include "ContextPlatforms.h"

#include <GL/glx.h>

#include <cstdlib>
#include <string>

namespace verglas {

namespace {

// glXCreateContextAttribsARB reports an unsupported request as an X error;
// it is caught instead of letting Xlib end the process.
bool xErrorSeen = false;
unsigned char xErrorCode = 0;
int recordXError(Display*, XErrorEvent* event)
{
    // The first says what went wrong; others may follow from it.
    if (!xErrorSeen)
        xErrorCode = event->error_code;
    xErrorSeen = true;
    return 0;
}

} // namespace

std::unique_ptr<HeadlessContext::Impl> HeadlessContext::Impl::createGlx(const HeadlessContextOptions& options,
                                                                        std::string& why)
{
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == '\0') {
        why = "DISPLAY is not set";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->platform = ContextPlatform::glx;
    impl->xDisplay = XOpenDisplay(nullptr);
    Display* display = impl->xDisplay;
    if (display == nullptr) {
        why = std::string("cannot open the X display ") + displayName;
        return nullptr;
    }
    int errorBase = 0;
    int eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        why = std::string("the X server ") + displayName + " has no GLX extension";
        return nullptr;
    }

    // RGB without alpha: Mesa's software path fails to put an RGBA pbuffer
    // on a 24-bit X server (BadMatch from XShmPutImage, measured on Xvfb).
    // glXChooseFBConfig sorts deeper colour first, so the exact sizes are
    // picked from its list.
    const int fbAttributes[] = {GLX_DRAWABLE_TYPE,
                                GLX_PBUFFER_BIT,
                                GLX_RENDER_TYPE,
                                GLX_RGBA_BIT,
                                GLX_RED_SIZE,
                                8,
                                GLX_GREEN_SIZE,
                                8,
                                GLX_BLUE_SIZE,
                                8,
                                GLX_DEPTH_SIZE,
                                24,
                                GLX_STENCIL_SIZE,
                                8,
                                None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), fbAttributes, &count);
    GLXFBConfig config = nullptr;
    for (int i = 0; i < count && config == nullptr; ++i) {
        auto attribute = [&](int name) {
            int value = -1;
            glXGetFBConfigAttrib(display, configs[i], name, &value);
            return value;
        };
        if (attribute(GLX_RED_SIZE) == 8 && attribute(GLX_GREEN_SIZE) == 8 && attribute(GLX_BLUE_SIZE) == 8 &&
            attribute(GLX_ALPHA_SIZE) == 0)
            config = configs[i];
    }
    if (configs != nullptr)
        XFree(configs);
    if (config == nullptr) {
        why = "no GLX configuration with RGB8, depth 24 and stencil 8 for a pbuffer";
        return nullptr;
    }

    using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    auto createContextAttribs = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (createContextAttribs == nullptr) {
        why = "the GLX implementation cannot create versioned contexts (GLX_ARB_create_context)";
        return nullptr;
    }
    int flags = GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB;
    if (options.debug)
        flags |= GLX_CONTEXT_DEBUG_BIT_ARB;
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                     3,
                                     GLX_CONTEXT_MINOR_VERSION_ARB,
                                     3,
                                     GLX_CONTEXT_PROFILE_MASK_ARB,
                                     GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                     GLX_CONTEXT_FLAGS_ARB,
                                     flags,
                                     None};
    XSync(display, False);
    xErrorSeen = false;
    auto previousHandler = XSetErrorHandler(recordXError);
    GLXContext context = createContextAttribs(display, config, nullptr, True, contextAttributes);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    impl->glxContext = context;
    if (context == nullptr || xErrorSeen) {
        why = "the driver refused an OpenGL 3.3 core-profile context";
        return nullptr;
    }
    if (options.framebufferWidth > 0 && options.framebufferHeight > 0) {
        const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, options.framebufferWidth, GLX_PBUFFER_HEIGHT,
                                         options.framebufferHeight, None};
        // A size the server cannot give is an X error (BadAlloc), which
        // Xlib's default handler answers by ending the process.
        XSync(display, False);
        xErrorSeen = false;
        previousHandler = XSetErrorHandler(recordXError);
        GLXPbuffer pbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
        XSync(display, False);
        XSetErrorHandler(previousHandler);
        if (xErrorSeen) {
            // The id names nothing on the server: destroying it would be
            // another X error.
            char text[128] = {};
            XGetErrorText(display, xErrorCode, text, sizeof text);
            why = "the X server cannot make the " + std::to_string(options.framebufferWidth) + " x " +
                  std::to_string(options.framebufferHeight) + " pbuffer of the default framebuffer (" + text + ")";
            return nullptr;
        }
        impl->glxPbuffer = pbuffer;
        if (impl->glxPbuffer == 0) {
            why = "cannot create the pbuffer of the default framebuffer";
            return nullptr;
        }
    }
    if (!impl->makeCurrent()) {
        why = "cannot make the GLX context current";
        return nullptr;
    }
    return impl;
}

bool HeadlessContext::Impl::makeCurrentGlx()
{
    return glXMakeContextCurrent(xDisplay, glxPbuffer, glxPbuffer, static_cast<GLXContext>(glxContext));
}

void HeadlessContext::Impl::releaseGlx()
{
    if (xDisplay == nullptr)
        return;
    if (glxContext != nullptr) {
        // Another context current on this thread stays current.
        if (glXGetCurrentContext() == glxContext)
            glXMakeContextCurrent(xDisplay, None, None, nullptr);
        glXDestroyContext(xDisplay, static_cast<GLXContext>(glxContext));
    }
    if (glxPbuffer != 0)
        glXDestroyPbuffer(xDisplay, glxPbuffer);
    XCloseDisplay(xDisplay);
    xDisplay = nullptr;
    glxContext = nullptr;
    glxPbuffer = 0;
}

} // namespace verglas
