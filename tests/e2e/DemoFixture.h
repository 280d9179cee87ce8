#pragma once
// The fixture of the demo's end-to-end tests: a private Xvfb and one demo
// process per test.

#include "DemoProcess.h"
#include "XServerTest.h"

#include <gtest/gtest.h>

#include <string>

inline constexpr double startSeconds = 30;
inline constexpr double exitSeconds = 15;

class Demo : public XServerTest {
protected:
    // Starts the demo and waits for its window.
    void launch(const DemoProcess::Options& options = {})
    {
        ASSERT_EQ(demo.start(options), "");
        ASSERT_NE(demo.waitForWindow(startSeconds), 0u) << "no window; stdout:\n"
                                                        << demo.standardOutput() << "\nstderr:\n"
                                                        << demo.standardError();
    }

    // Runs the demo to its own end (a refusal) and returns the status.
    int runToEnd(const DemoProcess::Options& options)
    {
        EXPECT_EQ(demo.start(options), "");
        return demo.waitForExit(startSeconds);
    }

    void expectNormalStartup(const DemoOutput& out)
    {
        ASSERT_EQ(out.layoutError, "");
        ASSERT_EQ(out.blocksBeforeVersion.size(), 4u);
        // The three rejected calls; id, severity and text are the driver's.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(out.blocksBeforeVersion[i].source, "API") << "block " << i;
            EXPECT_EQ(out.blocksBeforeVersion[i].type, "Error") << "block " << i;
        }
        const DebugBlock& custom = out.blocksBeforeVersion[3];
        EXPECT_EQ(custom.source, "Application");
        EXPECT_EQ(custom.type, "Error");
        EXPECT_EQ(custom.id, "1");
        EXPECT_EQ(custom.severity, "High");
        EXPECT_EQ(custom.message, "Custom message");
        EXPECT_NE(out.glslVersionLine, "GLSL Version: ");
        EXPECT_NE(out.glslVersionLine, "GLSL Version: 1.051");
    }

    DemoProcess demo{server};
};
