#include "GlHarness.h"

#include "CiMode.h"
#include "ScratchDir.h"

#include <verglas/context/HeadlessContext.h>
#include <verglas/debug/DebugOutput.h>
#include <verglas/debug/DebugRecorder.h>
#include <verglas/debug/DebugTesting.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Context {
    verglas::HeadlessContext gl;
    std::string failure; // empty when the context is usable
    std::optional<ScratchDir> shaderCache;
    // Every message of the driver while no test installs a receiver of its
    // own; synchronous, so a message is here when its call returns.
    verglas::DebugRecorder recorder;
    std::optional<verglas::DebugOutput> output;
};

Context& theContext()
{
    static Context context;
    return context;
}

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Context& c = theContext();
        // Keep Mesa's shader cache (which program binaries need) away from the
        // user's home, in a folder of this run; a caller's choice wins.
        if (std::getenv("MESA_SHADER_CACHE_DIR") == nullptr) {
            c.shaderCache.emplace("gl-test-shader-cache-");
            if (c.shaderCache->ok())
                setenv("MESA_SHADER_CACHE_DIR", c.shaderCache->path().c_str(), 1);
        }
        verglas::HeadlessContextOptions options;
        options.debug = true;
        options.framebufferWidth = GlTest::framebufferWidth;
        options.framebufferHeight = GlTest::framebufferHeight;
        c.gl = verglas::HeadlessContext(options);
        c.failure = c.gl.failure();
        if (c.failure.empty()) {
            c.output.emplace(c.recorder);
            // Whatever the loader left pending is not a test's business.
            drainGlErrors();
        } else {
            std::fprintf(stderr, "GL test harness: %s\n", c.failure.c_str());
        }
    }

    void TearDown() override
    {
        Context& c = theContext();
        c.output.reset();
        c.gl.reset();
        c.shaderCache.reset();
        c.failure = "the test environment has been torn down";
    }
};

} // namespace

void GlTest::SetUp()
{
    const Context& c = theContext();
    if (!c.failure.empty()) {
        if (inCi()) {
            FAIL() << "no GL context (CI is set, so GL tests may not be skipped): " << c.failure;
        } else {
            GTEST_SKIP() << "no GL context: " << c.failure;
        }
    }
    drainGlErrors();
    theContext().recorder.clear();
}

void GlTest::TearDown()
{
    Context& c = theContext();
    if (c.failure.empty()) {
        // The messages first: reading the error state below would forget
        // them. They also catch an error raised while an earlier one was
        // still pending, which glGetError never shows.
        EXPECT_TRUE(verglas::noGlErrorMessages(c.recorder.takeGlErrors()))
            << "the test did not read these errors (drainGlErrors or EXPECT_GL_ERROR)";
        EXPECT_NO_GL_ERROR() << "the test left GL errors pending";
    }
}

std::vector<verglas::DebugMessage> takeGlErrorMessages()
{
    return theContext().recorder.takeGlErrors();
}

bool makeHarnessContextCurrent()
{
    return theContext().gl.makeCurrent();
}

std::vector<GLenum> drainGlErrors()
{
    // The errors are read, so their messages are accounted for.
    theContext().recorder.takeGlErrors();
    std::vector<GLenum> errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 64; e = glGetError())
        errors.push_back(e);
    return errors;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);
    return RUN_ALL_TESTS();
}
