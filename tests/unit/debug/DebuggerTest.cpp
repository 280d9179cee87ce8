// The break into a debugger: only when one is attached, and then SIGTRAP
// stops the process where the call is. A forked child that asks its parent
// to trace it stands in for the debugger.
#include <verglas/debug/DebugOutput.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace
