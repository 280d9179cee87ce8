#include "GlHarness.h"

#include "GlContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

struct Context {
    GlContext gl;
    std::string failure; // empty when the context is usable
    std::filesystem::path shaderCacheDir;
};

Context& theContext()
{
    static Context context;
    return context;
}

// Debug messages may arrive on a driver thread; the mutex keeps the record
// consistent.
std::mutex messagesMutex;
std::vector<GlDebugMessage> messages;

void GLAPIENTRY recordDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                   const GLchar* text, const void*)
{
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages.push_back({source, type, id, severity,
                        length >= 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text)});
}

bool inCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Context& c = theContext();
        // Keep Mesa's shader cache (which program binaries need) away from the
        // user's home, in a folder of this run; a caller's choice wins.
        if (std::getenv("MESA_SHADER_CACHE_DIR") == nullptr) {
            char pattern[] = "/tmp/gl-test-shader-cache-XXXXXX";
            if (mkdtemp(pattern) != nullptr) {
                c.shaderCacheDir = pattern;
                setenv("MESA_SHADER_CACHE_DIR", pattern, 1);
            }
        }
        c.failure = c.gl.create(GlTest::windowWidth, GlTest::windowHeight, "GL test harness");
        if (c.failure.empty()) {
            // Whatever the loader left pending is not a test's business.
            drainGlErrors();
            if (GLEW_ARB_debug_output)
                glDebugMessageCallbackARB(recordDebugMessage, nullptr);
        } else {
            std::fprintf(stderr, "GL test harness: %s\n", c.failure.c_str());
        }
    }

    void TearDown() override
    {
        Context& c = theContext();
        c.gl.destroy();
        if (!c.shaderCacheDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(c.shaderCacheDir, ignored);
        }
        c.failure = "the test environment has been torn down";
        c.shaderCacheDir.clear();
    }
};

} // namespace

Display* GlTest::display()
{
    return theContext().gl.display();
}

Window GlTest::window()
{
    return theContext().gl.window();
}

const std::vector<GlDebugMessage>& GlTest::debugMessages()
{
    return messages;
}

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
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages.clear();
}

void GlTest::TearDown()
{
    if (theContext().failure.empty()) {
        EXPECT_NO_GL_ERROR() << "the test left GL errors pending";
    }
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
