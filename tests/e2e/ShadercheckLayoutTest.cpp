// shadercheck --layout and --emit-header end to end: the built program run
// as a child without a display on a shader written into a scratch folder;
// the emitted header is compiled with the project's compiler.
#include "ScratchDir.h"
#include "ShadercheckRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test starts with its own scratch folder holding lights.glsl, runs the checker there through
// run(), and compares exit status and text exactly. The shader, the layout table and the warning
// describe one uniform block, so a change to a member of Lights must be carried into the offsets,
// the 160 bytes and the warning text. The header test goes a step further and lets a compiler
// evaluate the emitted static_asserts.
const std::string kLights = R"(--vertex
#version 330 core
struct Light { vec3 color; float intensity; };
layout(std140) uniform Lights {
    vec3 ambient;
    Light lights[2];
    float weights[3];
    layout(row_major) mat4 model;
};
void main() { gl_Position = model * vec4(ambient + lights[1].color * weights[2], lights[0].intensity); }
--fragment
#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// std140 places the structs at multiples of 16: lights[0] starts at 16, and its float fits behind
// the 12-byte vec3 at 28. The weights take 16 bytes each, so 48 + 3 * 16 puts model at 96, and its
// 64 bytes end at 160.
const std::string kLayout = "uniform block Lights: binding 0, data size 160 bytes (std140)\n"
                            "    offset  type     array  stride  matrix stride  name\n"
                            "         0  vec3         -       -  -              ambient\n"
                            "        16  vec3         -       -  -              lights[0].color\n"
                            "        28  float        -       -  -              lights[0].intensity\n"
                            "        32  vec3         -       -  -              lights[1].color\n"
                            "        44  float        -       -  -              lights[1].intensity\n"
                            "        48  float        3      16  -              weights[0]\n"
                            "        96  mat4         -       -  16 rows        model\n";

const std::string kWarning =
    "lights.glsl: warning: uniform block Lights: `weights`: the elements of this float[3] lie 16 bytes apart, a "
    "plain C++ array's 4 apart (pad each element to 16 bytes, or declare a vec4 array)\n";

class ShadercheckLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without its shader.
        ASSERT_TRUE(dir.ok());
        dir.write("lights.glsl", kLights);
    }

    CommandRun run(const std::vector<std::string>& args)
    {
        // A second run in the same test reuses these two files; earlier results stay valid because
        // they were already read into their CommandRun.
        return runShadercheckIn(dir.path().string(), args, dir.file("out"), dir.file("err"));
    }

    ScratchDir dir{"shadercheck-layout-"};
};

TEST_F(ShadercheckLayoutTest, LayoutPrintsEveryMemberByItsFullName)
{
    const CommandRun r = run({"--layout", "lights.glsl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kLayout + kWarning + "shadercheck: 1 file checked, 0 failed: 0 errors, 1 warning\n");
    EXPECT_EQ(r.err, "");
    // The layout warning fails the check under --werror, as others do.
    EXPECT_EQ(run({"--werror", "--layout", "lights.glsl"}).status, 1);
}

TEST_F(ShadercheckLayoutTest, TheEmittedHeaderCompilesWithItsAssertsHolding)
{
    const CommandRun r = run({"--emit-header", "lights.h", "lights.glsl"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --layout the table is absent, but the warning still appears and the status stays 0.
    EXPECT_EQ(r.out, kWarning + "shadercheck: 1 file checked, 0 failed: 0 errors, 1 warning\n");
    const std::string header = readFile(dir.file("lights.h"));
    EXPECT_NE(header.find("struct Lights {\n"), std::string::npos) << header;
    EXPECT_NE(header.find("static_assert(sizeof(Lights) == 160, \"data size of Lights\");\n"), std::string::npos);
    // The unit lies beside lights.h, so the quoted include finds it without an -I option.
    const std::string unit = dir.write("unit.cpp", "#include \"lights.h\"\nLights lights;\n");
    // Compiling with -c is enough, since static_assert is checked at compile time; -Werror also
    // makes any warning from the header fail the test.
    const std::string command = std::string("'") + VERGLAS_TEST_CXX + "' -std=c++17 -Wall -Wextra -Werror -c '" +
                                unit + "' -o '" + dir.file("unit.o") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << header;
}

TEST_F(ShadercheckLayoutTest, RefusesAMissingOrUnwritableHeaderName)
{
    const CommandRun missing = run({"lights.glsl", "--emit-header"});
    EXPECT_EQ(missing.status, 2);
    // Only the first line is compared, as the usage text follows it.
    EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')), "shadercheck: option '--emit-header' needs a value");
    const CommandRun unwritable = run({"--emit-header", "no/such/folder/lights.h", "lights.glsl"});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_EQ(unwritable.err, "shadercheck: cannot write no/such/folder/lights.h\n");
}

} // namespace
