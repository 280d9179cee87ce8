// HeadlessContext's fallback, GLX, on a private Xvfb: the GL tests run
// without an X server and so always get EGL; this is where GLX is taken.
#include "ContextProbe.h"
#include "XServerTest.h"

#include <verglas/context/HeadlessContext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace verglas;

namespace {

class GlxFallback : public XServerTest {
protected:
    void SetUp() override
    {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // This process is this test's own: nothing else reads DISPLAY.
        setenv("DISPLAY", server.displayName().c_str(), 1);
    }
};

TEST_F(GlxFallback, GivesACoreContextWithAndWithoutADefaultFramebuffer)
{
    for (const int size : {0, 24}) {
        SCOPED_TRACE("framebuffer size " + std::to_string(size));
        HeadlessContextOptions options;
        options.allowEgl = false;
        options.debug = true;
        options.framebufferWidth = options.framebufferHeight = size;
        HeadlessContext context(options);
        ASSERT_TRUE(context.isValid()) << context.failure();
        EXPECT_EQ(context.platform(), ContextPlatform::glx);
        EXPECT_STREQ(contextPlatformName(context.platform()), "GLX");

        const ContextProbe p = probeCurrentContext();
        EXPECT_TRUE(p.major > 3 || (p.major == 3 && p.minor >= 3)) << p.major << "." << p.minor;
        EXPECT_TRUE(p.coreProfile);
        EXPECT_TRUE(p.debugFlag);
        EXPECT_TRUE(p.debugMessageReceived);
        EXPECT_EQ(p.clearedPixel, probeClearBytes);
        if (size > 0) {
            EXPECT_EQ(p.defaultFramebufferStatus, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
            EXPECT_EQ(p.defaultPixel, probeClearBytes);
        } else {
            EXPECT_EQ(p.defaultFramebufferStatus, static_cast<GLenum>(GL_FRAMEBUFFER_UNDEFINED));
        }
        EXPECT_EQ(p.errors, std::vector<GLenum>{});
    }
}

// A pbuffer the X server cannot allocate is an X error that Xlib's default
// handler would answer by ending the process; it is a failure instead.
TEST_F(GlxFallback, AFramebufferTooLargeForTheServerIsRefused)
{
    HeadlessContextOptions options;
    options.allowEgl = false;
    options.framebufferWidth = options.framebufferHeight = 100000;
    HeadlessContext context(options);
    EXPECT_FALSE(context.isValid());
    EXPECT_EQ(context.failure(), "no OpenGL 3.3 context (GLX: the X server cannot make the 100000 x 100000 pbuffer "
                                 "of the default framebuffer (BadAlloc (insufficient resources for operation)))");
    // One wider than the GL draws is made by the server and then refused.
    options.framebufferWidth = 16385;
    options.framebufferHeight = 10;
    HeadlessContext wide(options);
    EXPECT_FALSE(wide.isValid());
    EXPECT_NE(wide.failure().find("not the 16385 x 10 asked for"), std::string::npos) << wide.failure();
}

} // namespace
