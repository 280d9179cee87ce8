// The demo binary end to end on a private Xvfb: what it prints at start-up,
// how it quits, and how it refuses a GL that lacks what it needs.

#include "CaseName.h"
#include "DemoFixture.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include <signal.h>

namespace {

TEST_F(Demo, ReportsTheThreeRejectedCallsAndTheCustomMessageBeforeTheGlslVersion)
{
    launch();
    demo.pressKey(XK_q);
    ASSERT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
    const DemoOutput out = parseDemoOutput(demo.standardOutput());
    expectNormalStartup(out);
    EXPECT_TRUE(out.linesBeforeVersion.empty()) << out.linesBeforeVersion.front();
    // The three errors are each the GL_INVALID_ENUM of one call, in order.
    EXPECT_NE(out.blocksBeforeVersion[0].message.find("glPolygonMode"), std::string::npos);
    EXPECT_NE(out.blocksBeforeVersion[1].message.find("glBindTexture"), std::string::npos);
    EXPECT_NE(out.blocksBeforeVersion[2].message.find("glEnable"), std::string::npos);
    EXPECT_EQ(out.afterVersion, "");
}

struct QuitKey {
    const char* name;
    unsigned long keysym;
    bool shift;
};

void PrintTo(const QuitKey& key, std::ostream* os)
{
    *os << key.name;
}

const QuitKey quitKeys[] = {
    {"Escape", XK_Escape, false},
    {"LowerQ", XK_q, false},
    {"UpperQ", XK_q, true},
};

class DemoQuitKey : public Demo, public ::testing::WithParamInterface<QuitKey> {};

TEST_P(DemoQuitKey, EndsTheProcessWithStatusZero)
{
    launch();
    demo.pressKey(GetParam().keysym, GetParam().shift);
    EXPECT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
}

INSTANTIATE_TEST_SUITE_P(Keys, DemoQuitKey, ::testing::ValuesIn(quitKeys), caseName<QuitKey>);

TEST_F(Demo, OtherKeysDoNothing)
{
    launch();
    // Letters near the quit keys, a shifted letter, control keys, and keys
    // that never reach the character handler at all (arrows, F1).
    const QuitKey others[] = {{"a", XK_a, false},           {"A", XK_a, true},
                              {"w", XK_w, false},           {"space", XK_space, false},
                              {"Return", XK_Return, false}, {"BackSpace", XK_BackSpace, false},
                              {"Tab", XK_Tab, false},       {"1", XK_1, false},
                              {"Left", XK_Left, false},     {"F1", XK_F1, false}};
    for (const QuitKey& key : others)
        demo.pressKey(key.keysym, key.shift);
    ASSERT_TRUE(demo.staysRunningFor(1.0)) << "the demo ended on a key that is not a quit key";
    demo.pressKey(XK_q);
    EXPECT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
}

TEST_F(Demo, ClosingTheWindowEndsWithStatusZero)
{
    launch();
    demo.requestClose();
    ASSERT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
    // The output was complete when the window-system library ended the run.
    expectNormalStartup(parseDemoOutput(demo.standardOutput()));
}

// A debug-output demo shows each message when it arrives, also with its
// output in a pipe (`demo | grep Error`): ended by a signal, which flushes
// nothing on the way out, the demo must already have delivered every line
// it printed.
struct EndingSignal {
    const char* name;
    int signal;
};

const EndingSignal kEndingSignals[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}};

class DemoKilled : public Demo, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(DemoKilled, HasDeliveredItsOutputThroughAPipe)
{
    DemoProcess::Options options;
    options.standardOutputToPipe = true;
    launch(options);
    demo.sendSignal(GetParam().signal);
    EXPECT_EQ(demo.waitForExit(exitSeconds), -1) << "ended by the signal, not by an exit";
    const DemoOutput out = parseDemoOutput(demo.standardOutput());
    expectNormalStartup(out);
    EXPECT_TRUE(out.linesBeforeVersion.empty());
    EXPECT_EQ(out.afterVersion, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoKilled, ::testing::ValuesIn(kEndingSignals), caseName<EndingSignal>);

// The driver's own GL, made to look poorer by the test interposer
// (tests/support/interposer): with the loader's experimental mode a feature
// counts as offered whenever its entry points resolve, so each case hides
// entry points as well as names.
struct Refusal {
    const char* name;
    std::vector<std::string> environment;
    const char* expectedOutput;
    int expectedStatus;
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

const Refusal refusals[] = {
    {"GlTwoPointTwoDriver",
     {"GL_INTERPOSER_VERSION=3.2 Mesa", "GL_INTERPOSER_HIDE_PROCS=glVertexAttribDivisor"},
     "OpenGL 3.3 not supported.\n",
     1},
    {"LoaderInitialisationFails", {"GL_INTERPOSER_VERSION="}, "OpenGL 3.3 not supported.\n", 1},
    {"NoDebugOutputExtension",
     {"GL_INTERPOSER_HIDE_EXTENSIONS=GL_ARB_debug_output",
      "GL_INTERPOSER_HIDE_PROCS=glDebugMessageControlARB,glDebugMessageInsertARB,glDebugMessageCallbackARB,"
      "glGetDebugMessageLogARB"},
     "ARB_debug_output not supported\n",
     2},
};

class DemoRefusal : public Demo, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DemoRefusal, PrintsOnlyTheReasonAndEndsWithItsStatus)
{
    DemoProcess::Options options;
    options.preloadInterposer = true;
    options.environment = GetParam().environment;
    EXPECT_EQ(runToEnd(options), GetParam().expectedStatus) << demo.standardError();
    EXPECT_EQ(demo.standardOutput(), GetParam().expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DemoRefusal, ::testing::ValuesIn(refusals), caseName<Refusal>);

TEST_F(Demo, WithoutVertexArrayObjectsSaysSoAndGoesOn)
{
    DemoProcess::Options options;
    options.preloadInterposer = true;
    // Only the entry point the demo never calls is hidden, so the loader's
    // flag is false while the run can go on drawing.
    options.environment = {"GL_INTERPOSER_HIDE_EXTENSIONS=GL_ARB_vertex_array_object",
                           "GL_INTERPOSER_HIDE_PROCS=glIsVertexArray"};
    launch(options);
    demo.pressKey(XK_q);
    ASSERT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
    const DemoOutput out = parseDemoOutput(demo.standardOutput());
    expectNormalStartup(out);
    EXPECT_EQ(out.linesBeforeVersion, std::vector<std::string>{"No VAO support"});
}

} // namespace
