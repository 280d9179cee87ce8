// A lit, textured cube turning about its vertical axis, drawn with the
// framework: its shaders come from one composite file and its texture from a
// PNG file, both found beside the executable; the geometry sits in buffer
// objects behind a vertex array, the texture is read through a sampler, the
// camera and the turn are Mat4 builders, and one directional light shades
// each face by its normal.
//
//   cube                        opens a window and animates; Esc, q or Q quits
//   cube --frames N             draws N frames of the animation (the
//                               animation's clock advances 1/60 s a frame,
//                               whatever the real time) and exits
//   cube --frames N --save F    ... and saves the last frame as F, a PNG when
//                               the name ends in .png, TGA for .tga
//   cube --headless             draws without a window or an X server, on a
//                               headless context into a framebuffer object,
//                               and saves the last frame (--save F, cube.png
//                               by default); --frames defaults to 1
//   cube --angle DEGREES        a fixed turn instead of the animation
//   cube --no-cull              draws the back faces too
//   cube --no-depth-test        draws without the depth test
//
// The last two show what culling and the depth test do (the end-to-end test
// uses them). Exit status: 0 on success, 1 for a bad command line, 2 when the
// GL, the shader file, the texture file or a GL call fails, 3 when the
// picture cannot be saved, 4 when there is no display to open a window on
// (and no --headless).

#include "CubeScene.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <verglas/context/HeadlessContext.h>
#include <verglas/gl/GlErrors.h>
#include <verglas/gl/Screenshot.h>
#include <verglas/textures/Framebuffer.h>
#include <verglas/textures/Texture.h>
#include <verglas/util/StringUtils.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

using namespace verglas;

namespace {

constexpr const char* programName = "cube";
constexpr int initialWidth = 640;
constexpr int initialHeight = 480;
constexpr float startYaw = 30.0f;         // degrees: the top and two sides show
constexpr float degreesPerSecond = 40.0f; // the animation's speed
constexpr float secondsPerFrame = 1.0f / 60.0f;

struct Options {
    int frames = 0; // 0: run until the user quits (1 with --headless)
    bool headless = false;
    std::string saveFile;
    std::optional<float> angle;
    CubeScene::Settings settings;
};

enum ExitStatus { success = 0, badCommandLine = 1, setUpFailed = 2, saveFailed = 3, noDisplay = 4 };

void printUsage()
{
    std::fprintf(stderr,
                 "usage: %s [--headless] [--frames N] [--save FILE.png|FILE.tga] [--angle DEGREES] [--no-cull] "
                 "[--no-depth-test]\n",
                 programName);
}

void printError(const std::string& text)
{
    std::fprintf(stderr, "%s: error: %s\n", programName, text.c_str());
}

// The value after an option, or null (after saying why) when there is none.
const char* valueOf(int& i, int argc, char** argv)
{
    if (i + 1 >= argc) {
        printError(std::string(argv[i]) + " needs a value");
        return nullptr;
    }
    return argv[++i];
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--frames") {
            const char* value = valueOf(i, argc, argv);
            if (value == nullptr)
                return false;
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(value, &end, 10);
            if (end == value || *end != '\0' || errno != 0 || frames < 1 || frames > 1000000) {
                printError(std::string("--frames takes a whole number from 1 to 1000000, not '") + value + "'");
                return false;
            }
            options.frames = static_cast<int>(frames);
        } else if (option == "--save") {
            const char* value = valueOf(i, argc, argv);
            if (value == nullptr)
                return false;
            options.saveFile = value;
        } else if (option == "--angle") {
            const char* value = valueOf(i, argc, argv);
            if (value == nullptr)
                return false;
            char* end = nullptr;
            const float angle = std::strtof(value, &end);
            if (end == value || *end != '\0' || !(angle >= -3600.0f && angle <= 3600.0f)) {
                printError(std::string("--angle takes degrees from -3600 to 3600, not '") + value + "'");
                return false;
            }
            options.angle = angle;
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--no-cull") {
            options.settings.cullBackFaces = false;
        } else if (option == "--no-depth-test") {
            options.settings.depthTest = false;
        } else {
            printError("unknown option '" + option + "'");
            return false;
        }
    }
    if (options.headless) {
        if (options.frames == 0)
            options.frames = 1;
        if (options.saveFile.empty())
            options.saveFile = "cube.png";
    }
    if (!options.saveFile.empty()) {
        if (options.frames == 0) {
            printError("--save needs --frames: the picture is the last of the frames drawn");
            return false;
        }
        // The framework writes PNG or TGA by the name; a name promising
        // another format would only mislead whoever opens the file.
        const std::string name = toLower(getFileName(options.saveFile));
        const auto endsWith = [&name](const char* suffix) {
            return name.size() > 4 && name.compare(name.size() - 4, 4, suffix) == 0;
        };
        if (!endsWith(".png") && !endsWith(".tga")) {
            printError("the picture is written as PNG or TGA: give a file name ending in .png or .tga, not '" +
                       options.saveFile + "'");
            return false;
        }
    }
    return true;
}

// The folder of the running executable, from the link the kernel keeps for
// it; empty when it cannot be read.
std::string executableFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : getPath(self.string());
}

Options options;
CubeScene scene;
int framesDrawn = 0;
int exitStatus = success;
// Set once the scene is released: the main loop may still deliver a timer
// or a redisplay in the round that ends it, after a quit key or a close.
bool finished = false;

float currentYaw()
{
    if (options.angle)
        return *options.angle;
    const float seconds = options.frames > 0 ? static_cast<float>(framesDrawn) * secondsPerFrame
                                             : static_cast<float>(glutGet(GLUT_ELAPSED_TIME)) / 1000.0f;
    return startYaw + degreesPerSecond * seconds;
}

// Ends the main loop with the given status once the scene's GL objects are
// deleted, while the context is still current.
void finish(int status)
{
    exitStatus = status;
    finished = true;
    scene.release();
    glutLeaveMainLoop();
}

void display()
{
    if (finished)
        return;
    scene.draw(currentYaw());
    ++framesDrawn;
    if (const char* error = getGlErrorString()) {
        printError(std::string("OpenGL error ") + error + " in frame " + std::to_string(framesDrawn));
        finish(setUpFailed);
        return;
    }
    if (options.frames > 0 && framesDrawn == options.frames) {
        int status = success;
        if (!options.saveFile.empty()) {
            const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
            // From the back buffer, before the swap: saveScreenshot() reads the
            // front buffer, and what a front buffer holds after a swap is the
            // driver's business (Mesa's software rasteriser under Xvfb gives
            // black there). The back buffer holds the frame until the swap.
            if (saveColorBuffer(options.saveFile.c_str(), width, height, GL_BACK)) {
                std::printf("saved frame %d (%d x %d) as %s\n", framesDrawn, width, height, options.saveFile.c_str());
            } else {
                printError("cannot write " + options.saveFile);
                status = saveFailed;
            }
        }
        glutSwapBuffers();
        finish(status);
        return;
    }
    glutSwapBuffers();
    // A run of a given number of frames draws them back to back; the window
    // redraws at about 60 frames a second of real time (tick()).
    if (options.frames > 0)
        glutPostRedisplay();
}

void tick(int /*value*/)
{
    if (finished)
        return;
    glutPostRedisplay();
    glutTimerFunc(16, tick, 0);
}

void reshape(int width, int height)
{
    scene.resize(width, height);
}

void keyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == 27 || key == 'q' || key == 'Q')
        finish(success);
}

// Whether the command line asks for the headless mode (an option, not the
// value of one).
bool wantsHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--frames" || option == "--save" || option == "--angle")
            ++i;
        else if (option == "--headless")
            return true;
    }
    return false;
}

// Empty when a window can be opened: the display the window-system library
// would use (its -display option, $DISPLAY otherwise) answers. Otherwise
// why not; asked first because that library exits with status 1, the
// status of a bad command line, when it finds no display.
std::string displayProblem(int argc, char** argv)
{
    const char* name = std::getenv("DISPLAY");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0)
            name = argv[i + 1];
    if (name == nullptr || *name == '\0')
        return "DISPLAY is not set";
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return std::string("cannot open display '") + name + "'";
    XCloseDisplay(display);
    return std::string();
}

// The shader and the texture beside the executable; false (after saying
// why) when the shader is not there. A missing texture is the scene's to
// report, with the reader's reason.
bool findFiles(std::string& shaderFile, std::string& textureFile)
{
    const std::string folder = executableFolder();
    shaderFile = buildFileName(folder, "cube.glsl");
    textureFile = buildFileName(folder, "cube-texture.png");
    if (folder.empty() || !fileExists(shaderFile)) {
        printError("cannot find the shader file cube.glsl beside the executable (looked for '" + shaderFile + "')");
        return false;
    }
    return true;
}

// Draws the frames into a framebuffer object (colour texture and depth
// renderbuffer of the window's size) on a headless context and saves the
// last: the same picture as the window's, with no X server.
int runHeadless()
{
    std::string shaderFile, textureFile;
    if (!findFiles(shaderFile, textureFile))
        return setUpFailed;
    HeadlessContext context{HeadlessContextOptions()};
    if (!context) {
        printError("no headless OpenGL 3.3 context: " + context.failure());
        return setUpFailed;
    }
    int status = success;
    {
        Texture2D color;
        Renderbuffer depth;
        Framebuffer framebuffer;
        if (!color.setStorage(TextureFormat::RGBA8, initialWidth, initialHeight, 1) ||
            !depth.setStorage(TextureFormat::Depth24, initialWidth, initialHeight) ||
            !framebuffer.attach(FramebufferAttachment::color(0), color) ||
            !framebuffer.attach(FramebufferAttachment::depth(), depth)) {
            printError("cannot make the offscreen framebuffer: " + color.error() + depth.error() +
                       framebuffer.error());
            return setUpFailed;
        }
        const FramebufferStatus complete = framebuffer.check();
        if (!complete) {
            printError("the offscreen framebuffer is incomplete: " + complete.message);
            return setUpFailed;
        }
        framebuffer.bind();

        std::string error;
        if (!scene.setUp(shaderFile, textureFile, options.settings, error)) {
            printError(error);
            return setUpFailed;
        }
        scene.resize(initialWidth, initialHeight);
        while (framesDrawn < options.frames) {
            scene.draw(currentYaw());
            ++framesDrawn;
            if (const char* glError = getGlErrorString()) {
                printError(std::string("OpenGL error ") + glError + " in frame " + std::to_string(framesDrawn));
                scene.release();
                return setUpFailed;
            }
        }
        if (saveColorBuffer(options.saveFile.c_str(), initialWidth, initialHeight, GL_COLOR_ATTACHMENT0)) {
            std::printf("saved frame %d (%d x %d) as %s\n", framesDrawn, initialWidth, initialHeight,
                        options.saveFile.c_str());
        } else {
            printError("cannot write " + options.saveFile);
            status = saveFailed;
        }
        scene.release();
        Framebuffer::bindDefault();
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // The headless mode needs no window system, so the window-system
    // library (which exits without a display) is not started for it.
    if (wantsHeadless(argc, argv)) {
        if (!parseOptions(argc, argv, options)) {
            printUsage();
            return badCommandLine;
        }
        return runHeadless();
    }
    const std::string noWindow = displayProblem(argc, argv);
    if (!noWindow.empty()) {
        printError("no display to open a window on (" + noWindow + "); run with --headless to draw without one");
        return noDisplay;
    }

    // The window-system library takes its own options (-display, ...) first.
    glutInit(&argc, argv);
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return badCommandLine;
    }

    std::string shaderFile, textureFile;
    if (!findFiles(shaderFile, textureFile))
        return setUpFailed;

    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(initialWidth, initialHeight);
    glutInitContextVersion(3, 3);
    glutInitContextFlags(GLUT_FORWARD_COMPATIBLE);
    glutInitContextProfile(GLUT_CORE_PROFILE);
    // The main loop returns on a quit key or a window close, so the scene is
    // released and the status reported by main().
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutCreateWindow("verglas cube");

    glewExperimental = GL_TRUE; // core profiles list no extensions
    if (glewInit() != GLEW_OK || !GLEW_VERSION_3_3) {
        printError("OpenGL 3.3 is not available");
        return setUpFailed;
    }
    // glewInit's own probing may leave an error that is not ours (the GL
    // keeps at most one of each kind).
    for (int i = 0; i < 8 && getGlErrorString() != nullptr; ++i) {
    }

    std::string error;
    if (!scene.setUp(shaderFile, textureFile, options.settings, error)) {
        printError(error);
        return setUpFailed;
    }

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    // A window close by the user ends the main loop (the status stays what
    // it is); the context is still current during this call.
    glutCloseFunc([] {
        finished = true;
        scene.release();
    });
    if (options.frames == 0)
        glutTimerFunc(16, tick, 0);

    glutMainLoop();
    return exitStatus;
}
