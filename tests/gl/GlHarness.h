#pragma once
// Test harness for everything that talks to the GL: one real context per test
// program, on the machine's driver (Mesa's llvmpipe in CI), never a mock, and
// no X server needed.
//
// The context is the framework's HeadlessContext (EGL surfaceless first, GLX
// on $DISPLAY as the fallback): an OpenGL 3.3 core-profile, forward-
// compatible debug context, current on the main thread, with GLEW
// initialised, and a single-buffered 640 x 480 default framebuffer (whose
// front buffer a screenshot reads).
//
// Tests derive from GlTest. Without a context they are skipped
// with the reason, except when the environment variable CI is set: there a
// missing context fails every GL test, so they can never silently not run.
// Every GlTest ends by checking that no GL error is pending and that no GL
// error message arrived through the debug output (the harness records every
// message while a test installs no receiver of its own): a
// test that provokes an error must read it with drainGlErrors or
// EXPECT_GL_ERROR, which account for both.

#include <GL/glew.h>

#include <verglas/debug/DebugMessage.h>

#include <gtest/gtest.h>

#include <vector>

class GlTest : public ::testing::Test {
public:
    static constexpr int framebufferWidth = 640;
    static constexpr int framebufferHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;
};

// Makes the harness's context current again, for a test that made another
// one current; false when there is none.
bool makeHarnessContextCurrent();

// Reads every pending GL error (bounded) and returns them in order; the GL
// error messages recorded so far count as read too.
std::vector<GLenum> drainGlErrors();

// The GL error messages recorded since the test began (or since the last
// take or drain), which then count as read: for a test that reads the error
// state through the code under test instead of drainGlErrors.
std::vector<verglas::DebugMessage> takeGlErrorMessages();

// Expects exactly the one pending error `expected` and reads it.
#define EXPECT_GL_ERROR(expected) EXPECT_EQ(drainGlErrors(), std::vector<GLenum>{expected})
#define EXPECT_NO_GL_ERROR() EXPECT_EQ(drainGlErrors(), std::vector<GLenum>{})
// Expects that the debug output reported at least one GL error, and takes
// the reports (takeGlErrorMessages).
#define EXPECT_GL_ERROR_MESSAGES() EXPECT_FALSE(takeGlErrorMessages().empty()) << "no GL error was reported"
