#include "DemoProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Exec with the test's environment plus `extra` ("NAME=value", later ones win).
[[noreturn]] void execWith(const std::vector<std::string>& argv, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const std::string& setting : extra) {
        const std::string key = setting.substr(0, setting.find('=') + 1);
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, key.size(), key) == 0 ? env.erase(it) : it + 1;
        env.push_back(setting);
    }
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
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

XServer::~XServer()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string XServer::start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  "-noreset"},
                 {});
    }
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(pid, nullptr, 0);
        pid = -1;
        return "Xvfb did not start (is it installed? scripts/test installs it)";
    }
    name = ":" + number;
    return {};
}

DemoProcess::DemoProcess(const XServer& s) : server(s) {}

DemoProcess::~DemoProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (connection != nullptr)
        XCloseDisplay(connection);
    if (outPipe >= 0)
        close(outPipe);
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
    int pipeEnds[2] = {-1, -1};
    if (options.standardOutputToPipe) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return "cannot make a pipe";
        outPipe = pipeEnds[0];
    }

    std::vector<std::string> environment = options.environment;
    environment.push_back("DISPLAY=" + server.displayName());
    if (options.preloadInterposer)
        environment.push_back(std::string("LD_PRELOAD=") + GL_INTERPOSER_PATH);

    pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        if (chdir(runDir.c_str()) != 0)
            _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = pipeEnds[1] >= 0 ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execWith({DEMO_PATH}, environment);
    }
    // Only the demo holds the write end, so the pipe ends when the demo does.
    if (pipeEnds[1] >= 0) {
        close(pipeEnds[1]);
        fcntl(outPipe, F_SETFL, O_NONBLOCK);
    }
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

DemoProcess::Picture DemoProcess::capture()
{
    Picture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection, demoWindow, &attributes))
        return picture;
    const std::string raw = workDir->file("capture.rgb");
    const std::string command = "DISPLAY=" + server.displayName() + " import -window " +
                                std::to_string(demoWindow) + " -depth 8 'rgb:" + raw + "' 2>&1";
    if (std::system(command.c_str()) != 0)
        return picture;
    const std::string bytes = readFile(raw);
    if (bytes.size() != static_cast<size_t>(attributes.width) * attributes.height * 3)
        return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
}

bool DemoProcess::isRunning()
{
    if (pid <= 0)
        return false;
    int raw = 0;
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == 0)
        return true;
    status = done == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid = -1;
    return false;
}

bool DemoProcess::staysRunningFor(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (isRunning() && Clock::now() < deadline)
        pause(0.02);
    return isRunning();
}

int DemoProcess::waitForExit(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (isRunning()) {
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            status = -1;
            break;
        }
        pause(0.02);
    }
    return status;
}

std::string DemoProcess::standardOutput()
{
    if (outPipe < 0)
        return readFile(outPath);
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(outPipe, chunk, sizeof chunk);
        if (got > 0)
            piped.append(chunk, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // nothing more for now (EAGAIN), or the demo has gone (0)
    }
    return piped;
}

void DemoProcess::sendSignal(int signal)
{
    if (pid > 0)
        kill(pid, signal);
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
