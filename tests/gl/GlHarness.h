#pragma once
// Test harness for everything that talks to the GL: one real context per test
// program, on whatever driver the X server offers (Mesa's llvmpipe under Xvfb
// in CI), never a mock.
//
// The context is an OpenGL 3.3 core-profile, forward-compatible debug context
// on a mapped 640 x 480 double-buffered window, current on the main thread,
// with GLEW initialised (glewExperimental set, as the demo does).
//
// Tests derive from GlTest. Without a display or a context they are skipped
// with the reason, except when the environment variable CI is set: there a
// missing context fails every GL test, so they can never silently not run.
// Every GlTest ends by checking that no GL error is pending: a test that
// provokes an error must read it (glGetError, or EXPECT_GL_ERROR) itself.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

class GlTest : public ::testing::Test {
public:
    static constexpr int windowWidth = 640;
    static constexpr int windowHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;
};

// Reads every pending GL error (bounded) and returns them in order.
std::vector<GLenum> drainGlErrors();

// Expects exactly the one pending error `expected` and reads it.
#define EXPECT_GL_ERROR(expected) EXPECT_EQ(drainGlErrors(), std::vector<GLenum>{expected})
#define EXPECT_NO_GL_ERROR() EXPECT_EQ(drainGlErrors(), std::vector<GLenum>{})
