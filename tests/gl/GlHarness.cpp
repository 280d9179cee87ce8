#include "GlHarness.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

struct Context {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
    std::string failure; // empty when the context is usable
    std::filesystem::path shaderCacheDir;
};

Context& theContext()
{
    static Context context;
    return context;
}

// Debug messages may arrive on a driver thread; the mutex keeps the record
// consistent.
std::mutex messagesMutex;
std::vector<GlDebugMessage> messages;

void GLAPIENTRY recordDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                   const GLchar* text, const void*)
{
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages.push_back({source, type, id, severity,
                        length >= 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text)});
}

bool inCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

// glXCreateContextAttribsARB reports an unsupported request as an X error;
// catch it instead of letting Xlib end the process.
bool xErrorSeen = false;
int recordXError(Display*, XErrorEvent*)
{
    xErrorSeen = true;
    return 0;
}

std::string createContext(Context& c)
{
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == '\0')
        return "DISPLAY is not set (run the tests through scripts/test, which starts Xvfb)";
    c.display = XOpenDisplay(nullptr);
    if (c.display == nullptr)
        return std::string("cannot open X display ") + displayName;

    const int fbAttributes[] = {
        GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24,
        GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(c.display, DefaultScreen(c.display), fbAttributes, &count);
    if (configs == nullptr || count == 0)
        return "no double-buffered RGB framebuffer configuration with a depth buffer";
    GLXFBConfig config = configs[0];
    XFree(configs);

    XVisualInfo* visual = glXGetVisualFromFBConfig(c.display, config);
    if (visual == nullptr)
        return "no X visual for the framebuffer configuration";
    Window root = RootWindow(c.display, visual->screen);
    c.colormap = XCreateColormap(c.display, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = c.colormap;
    attributes.event_mask = StructureNotifyMask;
    c.window = XCreateWindow(c.display, root, 0, 0, GlTest::windowWidth, GlTest::windowHeight, 0,
                             visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &attributes);
    XFree(visual);
    XStoreName(c.display, c.window, "GL test harness");
    XMapWindow(c.display, c.window);
    for (XEvent event;;) {
        XNextEvent(c.display, &event);
        if (event.type == MapNotify && event.xmap.window == c.window)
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
    XSync(c.display, False);
    auto previousHandler = XSetErrorHandler(recordXError);
    c.context = createContextAttribs(c.display, config, nullptr, True, contextAttributes);
    XSync(c.display, False);
    XSetErrorHandler(previousHandler);
    if (c.context == nullptr || xErrorSeen)
        return "the driver refused an OpenGL 3.3 core-profile debug context";
    if (!glXMakeCurrent(c.display, c.window, c.context))
        return "cannot make the GL context current";

    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK)
        return std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(glewStatus));
    if (!GLEW_VERSION_3_3)
        return "the context does not offer OpenGL 3.3";
    // Whatever the loader left pending is not a test's business.
    drainGlErrors();
    if (GLEW_ARB_debug_output)
        glDebugMessageCallbackARB(recordDebugMessage, nullptr);
    return {};
}

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Context& c = theContext();
        // Keep Mesa's shader cache (which program binaries need) away from the
        // user's home, in a folder of this run; a caller's choice wins.
        if (std::getenv("MESA_SHADER_CACHE_DIR") == nullptr) {
            char pattern[] = "/tmp/gl-test-shader-cache-XXXXXX";
            if (mkdtemp(pattern) != nullptr) {
                c.shaderCacheDir = pattern;
                setenv("MESA_SHADER_CACHE_DIR", pattern, 1);
            }
        }
        c.failure = createContext(c);
        if (!c.failure.empty())
            std::fprintf(stderr, "GL test harness: %s\n", c.failure.c_str());
    }

    void TearDown() override
    {
        Context& c = theContext();
        if (c.display != nullptr) {
            glXMakeCurrent(c.display, None, nullptr);
            if (c.context != nullptr)
                glXDestroyContext(c.display, c.context);
            if (c.window != 0)
                XDestroyWindow(c.display, c.window);
            if (c.colormap != 0)
                XFreeColormap(c.display, c.colormap);
            XCloseDisplay(c.display);
        }
        if (!c.shaderCacheDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(c.shaderCacheDir, ignored);
        }
        c = Context{};
    }
};

} // namespace

Display* GlTest::display()
{
    return theContext().display;
}

Window GlTest::window()
{
    return theContext().window;
}

const std::vector<GlDebugMessage>& GlTest::debugMessages()
{
    return messages;
}

void GlTest::SetUp()
{
    const Context& c = theContext();
    if (!c.failure.empty()) {
        if (inCi()) {
            FAIL() << "no GL context (CI is set, so GL tests may not be skipped): " << c.failure;
        } else {
            GTEST_SKIP() << "no GL context: " << c.failure;
        }
    }
    drainGlErrors();
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages.clear();
}

void GlTest::TearDown()
{
    if (theContext().failure.empty()) {
        EXPECT_NO_GL_ERROR() << "the test left GL errors pending";
    }
}

std::vector<GLenum> drainGlErrors()
{
    std::vector<GLenum> errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 64; e = glGetError())
        errors.push_back(e);
    return errors;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);
    return RUN_ALL_TESTS();
}
