/*
 * Opens a window on the X display that DISPLAY names and makes an OpenGL 3.3 core-profile debug
 * context current in it, with GLEW loaded. create goes through steps that depend on each other:
 * framebuffer configuration, matching visual, mapped window, context, then GLEW. It returns an
 * empty string on success, or the reason at the first step that fails. What was made by then stays
 * in the members until destroy, which the destructor also calls, releases it.
 */
#include "GlContext.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <cstdlib>

namespace {

// glXCreateContextAttribsARB reports an unsupported request as an X error;
// catch it instead of letting Xlib end the process.
bool xErrorSeen = false;
int recordXError(Display*, XErrorEvent*)
{
    xErrorSeen = true;
    return 0;
}

} // namespace

GlContext::~GlContext()
{
    destroy();
}

std::string GlContext::create(int width, int height, const char* title)
{
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == '\0')
        return "DISPLAY is not set (run through scripts/test, which starts Xvfb)";
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr)
        return std::string("cannot open X display ") + displayName;

    const int fbAttributes[] = {
        GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24,
        GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), fbAttributes, &count);
    if (configs == nullptr || count == 0)
        return "no double-buffered RGB framebuffer configuration with a depth buffer";
    GLXFBConfig config = configs[0];
    // Frees only the array; the config handle copied out of it stays valid.
    XFree(configs);

    XVisualInfo* visual = glXGetVisualFromFBConfig(display_, config);
    if (visual == nullptr)
        return "no X visual for the framebuffer configuration";
    ::Window root = RootWindow(display_, visual->screen);
    // The chosen visual may differ from the root window's, so the window needs a colormap made for
    // that visual.
    colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    // Without this mask no MapNotify would be delivered and the loop below would wait forever.
    attributes.event_mask = StructureNotifyMask;
    window_ = XCreateWindow(display_, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &attributes);
    XFree(visual);
    XStoreName(display_, window_, title);
    XMapWindow(display_, window_);
    for (XEvent event;;) {
        XNextEvent(display_, &event);
        if (event.type == MapNotify && event.xmap.window == window_)
            break;
    }

    using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    auto createContextAttribs = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (createContextAttribs == nullptr)
        return "the GLX implementation cannot create versioned contexts";
    const int contextAttributes[] = {
        GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
        GLX_CONTEXT_FLAGS_ARB, GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB | GLX_CONTEXT_DEBUG_BIT_ARB,
        GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    // Brings in errors of earlier requests while the old handler is still set, so they are not
    // blamed on the context creation.
    XSync(display_, False);
    xErrorSeen = false;
    auto previousHandler = XSetErrorHandler(recordXError);
    GLXContext context = createContextAttribs(display_, config, nullptr, True, contextAttributes);
    // X errors arrive asynchronously; this round trip delivers those of the creation before the
    // old handler is put back.
    XSync(display_, False);
    XSetErrorHandler(previousHandler);
    // Stored before the check, so destroy also frees a context that came together with an X error.
    context_ = context;
    if (context == nullptr || xErrorSeen)
        return "the driver refused an OpenGL 3.3 core-profile debug context";
    if (!glXMakeCurrent(display_, window_, context))
        return "cannot make the GL context current";

    glewExperimental = GL_TRUE;
    // Loads the GL entry points, which needs the context made current just above.
    const GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK)
        return std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(glewStatus));
    if (!GLEW_VERSION_3_3)
        return "the context does not offer OpenGL 3.3";
    return {};
}

void GlContext::destroy()
{
    if (display_ == nullptr)
        return;
    // GLX puts off destroying a context while it is current, so it is released first; the display
    // connection closes last because the other calls use it.
    glXMakeCurrent(display_, None, nullptr);
    if (context_ != nullptr)
        glXDestroyContext(display_, static_cast<GLXContext>(context_));
    if (window_ != 0)
        XDestroyWindow(display_, window_);
    if (colormap_ != 0)
        XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
    display_ = nullptr;
    window_ = 0;
    colormap_ = 0;
    context_ = nullptr;
}
