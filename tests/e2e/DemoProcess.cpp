#include "DemoProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The demo's window may vanish between two requests (it quit, or crashed);
// that must fail the test that asked, not end the test program as Xlib's
// default handler would.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

bool hasTitle(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name != nullptr) {
        match = std::strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

} // namespace

DemoProcess::DemoProcess(const XServer& s) : server(s) {}

DemoProcess::~DemoProcess()
{
    if (connection != nullptr)
        XCloseDisplay(connection);
}

std::string DemoProcess::start(const Options& options)
{
    workDir.emplace("demo-e2e-");
    if (!workDir->ok())
        return "cannot make a temporary folder";
    outPath = workDir->file("stdout.txt");
    errPath = workDir->file("stderr.txt");
    const std::string runDir = workDir->file("run");
    std::filesystem::create_directory(runDir);
    if (!options.shaderFile.empty())
        std::filesystem::copy_file(options.shaderFile, runDir + "/1.glsl");
    if (options.prepareWorkingDir != nullptr)
        options.prepareWorkingDir(runDir);

    std::vector<std::string> environment = options.environment;
    environment.push_back("DISPLAY=" + server.displayName());
    if (options.preloadInterposer)
        environment.push_back(std::string("LD_PRELOAD=") + GL_INTERPOSER_PATH);

    outputToPipe = options.standardOutputToPipe;
    ChildProcess::Launch launch;
    launch.argv = {DEMO_PATH};
    launch.environment = environment;
    launch.workDir = runDir;
    launch.outPath = outPath;
    launch.outputToPipe = outputToPipe;
    launch.errPath = errPath;
    const std::string why = process.start(launch);
    if (!why.empty())
        return why;
    connection = XOpenDisplay(server.displayName().c_str());
    if (connection == nullptr)
        return "cannot connect to " + server.displayName();
    XSetErrorHandler(ignoreXError);
    return {};
}

Window DemoProcess::waitForWindow(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline && isRunning()) {
        Window root = DefaultRootWindow(connection), parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && demoWindow == 0; ++i) {
                XWindowAttributes attributes;
                if (hasTitle(connection, children[i], "OpenGL ARB_debug_error") &&
                    XGetWindowAttributes(connection, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    demoWindow = children[i];
            }
            if (children != nullptr)
                XFree(children);
        }
        if (demoWindow != 0) {
            // Without a window manager the window sits where the library
            // asked, at (-1, -1), one pixel row and column off the screen;
            // place it on the screen, as a window manager would.
            XMoveWindow(connection, demoWindow, 0, 0);
            XSync(connection, False);
            // Let the first reshape and display run before anyone looks.
            pause(0.3);
            return demoWindow;
        }
        pause(0.05);
    }
    return 0;
}

void DemoProcess::pressKey(unsigned long keysym, bool shift)
{
    XSetInputFocus(connection, demoWindow, RevertToPointerRoot, CurrentTime);
    const KeyCode shiftCode = XKeysymToKeycode(connection, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(connection, keysym);
    if (shift)
        XTestFakeKeyEvent(connection, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(connection, shiftCode, False, CurrentTime);
    XSync(connection, False);
}

void DemoProcess::requestClose()
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = demoWindow;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection, demoWindow, False, NoEventMask, &event);
    XSync(connection, False);
}

void DemoProcess::resize(int width, int height)
{
    XResizeWindow(connection, demoWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(connection, False);
    // The demo repaints on its own event loop's time.
    pause(0.5);
}

Picture DemoProcess::capture()
{
    const std::string ppm = workDir->file("capture.ppm");
    std::string why;
    return pictureFromCommand("DISPLAY=" + server.displayName() + " import -window " + std::to_string(demoWindow) +
                                  " -depth 8 'ppm:" + ppm + "'",
                              ppm, why);
}

bool DemoProcess::isRunning()
{
    return process.isRunning();
}

bool DemoProcess::staysRunningFor(double seconds)
{
    return process.staysRunningFor(seconds);
}

int DemoProcess::waitForExit(double seconds)
{
    return process.waitForExit(seconds);
}

std::string DemoProcess::standardOutput()
{
    return outputToPipe ? process.pipedOutput() : readFile(outPath);
}

void DemoProcess::sendSignal(int signal)
{
    process.sendSignal(signal);
}

std::string DemoProcess::standardError() const
{
    return readFile(errPath);
}

std::string shippedShaderPath()
{
    return DEMO_SHADER_PATH;
}

DemoOutput parseDemoOutput(const std::string& text)
{
    DemoOutput out;
    const std::string separator(83, '-');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    const char* const labels[] = {"\tSource: ", "\tType: ", "\tId: ", "\tSeverity: ", "\tMessage: "};
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("GLSL Version: ", 0) == 0) {
            out.glslVersionLine = line;
            break;
        }
        if (line != separator) {
            out.linesBeforeVersion.push_back(line);
            continue;
        }
        if (i + 6 >= lines.size() || lines[i + 1] != "Error:") {
            out.layoutError = "a separator not followed by a complete block at line " + std::to_string(i + 1);
            return out;
        }
        std::string fields[5];
        for (int f = 0; f < 5; ++f) {
            const std::string& field = lines[i + 2 + static_cast<size_t>(f)];
            if (field.rfind(labels[f], 0) != 0) {
                out.layoutError = "line " + std::to_string(i + 3 + static_cast<size_t>(f)) + " should start with '" +
                                  labels[f] + "': " + field;
                return out;
            }
            fields[f] = field.substr(std::strlen(labels[f]));
        }
        out.blocksBeforeVersion.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        i += 6;
    }
    if (!out.glslVersionLine.empty()) {
        // What follows the version line's own line feed (none when it ends
        // the text without one).
        size_t consumed = 0;
        for (size_t k = 0; k <= i; ++k)
            consumed += lines[k].size() + 1;
        if (consumed <= text.size())
            out.afterVersion = text.substr(consumed);
    }
    return out;
}
