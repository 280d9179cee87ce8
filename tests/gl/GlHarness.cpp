#include "GlHarness.h"

#include "CiMode.h"
#include "ScratchDir.h"

#include <verglas/context/HeadlessContext.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Context {
    verglas::HeadlessContext gl;
    std::string failure; // empty when the context is usable
    std::optional<ScratchDir> shaderCache;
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
            // Whatever the loader left pending is not a test's business.
            drainGlErrors();
        } else {
            std::fprintf(stderr, "GL test harness: %s\n", c.failure.c_str());
        }
    }

    void TearDown() override
    {
        Context& c = theContext();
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
}

void GlTest::TearDown()
{
    if (theContext().failure.empty()) {
        EXPECT_NO_GL_ERROR() << "the test left GL errors pending";
    }
}

bool makeHarnessContextCurrent()
{
    return theContext().gl.makeCurrent();
}

std::vector<GLenum> drainGlErrors()
{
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
