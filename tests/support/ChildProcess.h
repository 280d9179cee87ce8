#pragma once
// Programs under test run as child processes: a private X server for the
// windowed ones, and the program itself with its output going to files.
//
// Each XServer is its own Xvfb (it picks a free display number itself), so
// tests run in parallel without seeing each other's windows and never open
// windows on the desktop of whoever runs the tests.

#include <string>
#include <vector>

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb; returns an empty string or why it could not.
    std::string start();
    const std::string& displayName() const { return name; }

private:
    int pid = -1;
    std::string name; // ":N"
};

class ChildProcess {
public:
    struct Launch {
        std::vector<std::string> argv;        // argv[0] is the program's path
        std::vector<std::string> environment; // "NAME=value" added to the test's own (later ones win)
        std::string workDir;                  // the child's working folder
        std::string outPath;                  // standard output goes here ...
        // ... or to a pipe, as in `program | grep`; pipedOutput() reads it.
        bool outputToPipe = false;
        std::string errPath; // standard error goes here
    };

    ChildProcess() = default;
    ~ChildProcess(); // kills the child if it is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program; returns an empty string or why it could not. A
    // program that cannot be executed ends at once with status 127 (126 when
    // the working folder cannot be entered).
    std::string start(const Launch& launch);

    bool isRunning();

    // Sends `signal` to the child, as a user's Ctrl-C (SIGINT) or kill
    // (SIGTERM) does; waitForExit then tells when it has gone.
    void sendSignal(int signal);

    // Waits `seconds` and tells whether the child is still running then; it
    // is left running.
    bool staysRunningFor(double seconds);

    // The exit status, or -1 when the child was still running after
    // `seconds` (it is then killed) or died from a signal.
    int waitForExit(double seconds);

    // With outputToPipe: what has come through the pipe so far; complete
    // once the child has ended.
    std::string pipedOutput();

private:
    int pid = -1;
    int status = -1;
    int outPipe = -1;  // the read end, with outputToPipe
    std::string piped; // what has been read from it so far
};
