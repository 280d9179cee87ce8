#pragma once
// End-to-end test support: the demo binary run as a child process on a
// private X server (ChildProcess.h), driven the way a user and a window
// manager drive it.

#include "ChildProcess.h"
#include "Picture.h"
#include "ScratchDir.h"
#include "WindowDriver.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The 1.glsl that ships with the demo.
std::string shippedShaderPath();

class DemoProcess {
public:
    struct Options {
        std::vector<std::string> environment; // "NAME=value" added to the test's own
        // Copied as 1.glsl into the demo's fresh working folder; empty: the
        // folder has no 1.glsl.
        std::string shaderFile = shippedShaderPath();
        bool preloadInterposer = false; // LD_PRELOAD the GL interposer
        // Called with the demo's working folder once 1.glsl is in place (or
        // not), to make of it what a case needs; null: nothing.
        void (*prepareWorkingDir)(const std::string& dir) = nullptr;
        // Standard output goes to a pipe, as in `demo | grep`, instead of a
        // file; standardOutput() is then what has come through the pipe.
        bool standardOutputToPipe = false;
    };

    explicit DemoProcess(const XServer& server);
    ~DemoProcess() = default; // kills the demo if it is still running
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    // Starts the demo; returns an empty string or why it could not.
    std::string start(const Options& options);

    // Waits until the demo's window is mapped and viewable; 0 on timeout or
    // when the demo ended first.
    Window waitForWindow(double seconds);

    // The window, driven as a user would (WindowDriver.h).
    void pressKey(unsigned long keysym, bool shift = false) { window.pressKey(keysym, shift); }
    void requestClose() { window.requestClose(); }
    void resize(int width, int height) { window.resize(width, height); }
    Picture capture() { return window.capture(workDir->file("capture.ppm")); }
    Picture captureWhen(const std::function<bool(const Picture&)>& ready, double seconds)
    {
        return window.captureWhen(workDir->file("capture.ppm"), ready, seconds);
    }

    bool isRunning();

    // Sends `signal` to the demo, as a user's Ctrl-C (SIGINT) or kill
    // (SIGTERM) does; waitForExit then tells when it has gone.
    void sendSignal(int signal);

    // Waits `seconds` and tells whether the demo is still running then; it is
    // left running.
    bool staysRunningFor(double seconds);

    // The exit status, or -1 when the demo was still running after `seconds`
    // (it is then killed) or died from a signal.
    int waitForExit(double seconds);

    // What the demo wrote; complete once it has ended.
    std::string standardOutput();
    std::string standardError() const;

private:
    const XServer& server;
    WindowDriver window;
    // The demo's output files and its working folder; removed after the
    // demo has ended (members go in reverse order).
    std::optional<ScratchDir> workDir;
    ChildProcess process;
    std::string outPath;
    std::string errPath;
    bool outputToPipe = false;
};

// Splits the demo's output into its debug-report blocks and its other lines,
// in order, and reports any text that breaks the block layout.
struct DebugBlock {
    std::string source;
    std::string type;
    std::string id;
    std::string severity;
    std::string message;
};

struct DemoOutput {
    std::vector<DebugBlock> blocksBeforeVersion;
    std::vector<std::string> linesBeforeVersion; // lines that are not part of a block
    std::string glslVersionLine;                 // "GLSL Version: ..." or empty
    std::string afterVersion;                    // everything after that line
    std::string layoutError;                     // empty when the text parsed
};
DemoOutput parseDemoOutput(const std::string& text);
