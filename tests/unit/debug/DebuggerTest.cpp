// The break into a debugger: only when one is attached, and then SIGTRAP
// stops the process where the call is. A forked child that asks its parent
// to trace it stands in for the debugger, or for a tracer that passes every
// signal on; strace itself, where installed, runs this program once more.
#include <verglas/debug/DebugOutput.h>

#include <gtest/gtest.h>

#include <verglas/debug/DebugReporter.h>

#include "CiMode.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace verglas;

namespace {

TEST(Debugger, WithoutOneNothingBreaks)
{
    // A test run under a debugger on purpose has nothing to show here.
    if (debuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    EXPECT_FALSE(breakIfDebuggerAttached());
}

TEST(Debugger, AttachedOneStopsTheProcessWithSigtrap)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The test program has one thread, so the child may use stdio; it
        // exits with what it saw, 0 being "attached and broke".
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(10);
        _exit(breakIfDebuggerAttached() ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    // Let it go on as a debugger would, without the signal.
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Traced by a parent that, as strace does, hands every signal back to it: a
// break must not end the child.
TEST(Debugger, ATracerThatPassesSignalsOnDoesNotEndTheProgram)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(10);
        breakIfDebuggerAttached();
        _exit(0);
    }
    int status = 0;
    for (;;) {
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFSTOPPED(status))
            break;
        ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status)))),
                  0);
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The half of the next test that runs under strace: no debugger there, and a
// reporter that breaks on errors prints the error and goes on.
TEST(Debugger, UnderStraceChild)
{
    if (std::getenv("VERGLAS_UNDER_STRACE") == nullptr)
        GTEST_SKIP() << "run by UnderStraceAnErrorDoesNotEndTheProgram";
    EXPECT_FALSE(debuggerAttached());
    DebugReporter::Options o;
    o.breakOnError = true;
    DebugReporter reporter(o, stderr);
    reporter.receive(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, "an error");
    reporter.flush();
    // Out at once: the leak checker of a sanitizer build cannot stop the
    // threads of a process that strace traces.
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(Debugger, UnderStraceAnErrorDoesNotEndTheProgram)
{
    if (::access("/usr/bin/strace", X_OK) != 0) {
        if (inCi())
            FAIL() << "strace is not installed (CI is set)";
        GTEST_SKIP() << "strace is not installed";
    }
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter = "--gtest_filter=Debugger.UnderStraceChild";
    std::string out = "-o/dev/null";
    std::string strace = "/usr/bin/strace";
    char* argv[] = {strace.data(), out.data(), self, filter.data(), nullptr};
    ASSERT_EQ(::setenv("VERGLAS_UNDER_STRACE", "1", 1), 0);
    // The child's test report is not this one's.
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::unsetenv("VERGLAS_UNDER_STRACE");
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // strace ends as its program did: a program killed by SIGTRAP takes
    // strace with it.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
