#pragma once
// A real GL context for test and benchmark programs: an OpenGL 3.3
// core-profile, forward-compatible debug context on a mapped double-buffered
// window with a depth buffer, made current on the calling thread, with GLEW
// initialised (glewExperimental set, as the demo does).

#include <string>

// Xlib's own declarations, so that this header does not drag Xlib's macros
// (None, Bool, Status...) into its includers.
typedef struct _XDisplay Display;
typedef unsigned long Window;

class GlContext {
public:
    GlContext() = default;
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Opens $DISPLAY and creates the window and context. Returns an empty
    // string on success, otherwise why it failed (nothing is left current).
    std::string create(int width, int height, const char* title);
    void destroy();

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    unsigned long colormap_ = 0;
    void* context_ = nullptr; // GLXContext
};
