// Program binaries on a driver that offers none: run with
// MESA_SHADER_CACHE_DISABLE=true, which leaves Mesa with no binary format
// although it still lists GL_ARB_get_program_binary.
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <filesystem>
#include <string>

using namespace verglas;

using namespace shadertest;

namespace {

class NoBinaryFormat : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLint formats = -1;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        ASSERT_EQ(formats, 0) << "this program must run with the shader cache disabled";
        ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl"))) << program.getLog();
        logAfterBuild = program.getLog();
    }

    ShaderProgram program;
    std::string logAfterBuild;
};

TEST_F(NoBinaryFormat, NothingIsRetrievedAndNoFileIsWritten)
{
    ScratchDir dir;
    const std::string file = dir.file("triangle.bin");
    GLenum format = 0;
    EXPECT_EQ(program.getBinary(&format), nullptr);
    EXPECT_FALSE(program.saveBinary(file.c_str(), &format));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(program.getLog(), logAfterBuild) << "binaries log nothing";
}

TEST_F(NoBinaryFormat, LoadingAnyBytesFailsAndKeepsNothingLinked)
{
    const std::string bytes(128, '\x11');
    DataBuffer binary(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(program.loadBinary(&binary, 1));
    drainGlErrors(); // the GL refuses the unknown format with an error of its own
    EXPECT_EQ(program.getLog(), logAfterBuild);
}

} // namespace
