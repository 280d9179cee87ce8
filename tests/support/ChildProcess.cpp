/*
 * Forks and execs an Xvfb server or a program under test, both through execWith, which builds the
 * child's environment and never returns. In ChildProcess a positive pid means a child that has not
 * been reaped yet; reaping sets it to -1, so later signals cannot reach an unrelated process that
 * got the same id. isRunning reaps without blocking and records the exit status, and
 * staysRunningFor and waitForExit poll it until their deadline.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
        // The key keeps its '=', so "A=1" gives "A=", which removes an inherited "A=0" but leaves
        // "AB=0" alone.
        const std::string key = setting.substr(0, setting.find('=') + 1);
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, key.size(), key) == 0 ? env.erase(it) : it + 1;
        env.push_back(setting);
    }
    // These pointers aim into the strings of env, so they are taken only once env has stopped
    // changing.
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
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers that fork
    // copied from the test process.
    _exit(127);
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
    // No close-on-exec here: Xvfb must inherit the write end, whose number it gets after
    // -displayfd.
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
    // With the parent's write end closed, the read loop meets end of file if Xvfb dies before it
    // writes a number, instead of blocking.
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

ChildProcess::~ChildProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outPipe >= 0)
        close(outPipe);
}

std::string ChildProcess::start(const Launch& launch)
{
    if (launch.argv.empty())
        return "no program to start";
    int pipeEnds[2] = {-1, -1};
    if (launch.outputToPipe) {
        // Close-on-exec drops both original ends when the child execs; the copy that dup2 makes as
        // standard output does not carry the flag and stays open.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return "cannot make a pipe";
        outPipe = pipeEnds[0];
    }
    pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0)
            _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out =
            pipeEnds[1] >= 0 ? pipeEnds[1] : open(launch.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(launch.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execWith(launch.argv, launch.environment);
    }
    // Only the child holds the write end, so the pipe ends when the child does.
    if (pipeEnds[1] >= 0) {
        close(pipeEnds[1]);
        // Non-blocking, so pipedOutput can return what has arrived while the child still runs.
        fcntl(outPipe, F_SETFL, O_NONBLOCK);
    }
    status = -1;
    return {};
}

bool ChildProcess::isRunning()
{
    if (pid <= 0)
        return false;
    int raw = 0;
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == 0)
        return true;
    // A normal exit with code 3 stores 3; death by a signal or a failed waitpid stores -1.
    status = done == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid = -1;
    return false;
}

void ChildProcess::sendSignal(int signal)
{
    // kill with pid -1 would signal every process the user may signal, so a child already reaped
    // must be skipped.
    if (pid > 0)
        kill(pid, signal);
}

bool ChildProcess::staysRunningFor(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (isRunning() && Clock::now() < deadline)
        pause(0.02);
    return isRunning();
}

int ChildProcess::waitForExit(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // For a child already reaped the loop is skipped and the stored status returned, so repeated
    // calls agree.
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

std::string ChildProcess::pipedOutput()
{
    char chunk[4096];
    while (outPipe >= 0) {
        const ssize_t got = read(outPipe, chunk, sizeof chunk);
        if (got > 0)
            piped.append(chunk, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // nothing more for now (EAGAIN), or the child has gone (0)
    }
    return piped;
}
