// A build that fails after one that worked: isOk() says whether the last
// build produced a usable program, so each failure here must clear it,
// whatever the earlier build left.
#include "CaseName.h"
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <memory>
#include <string>

using namespace verglas;

using namespace shadertest;

namespace {

const std::string kCapturingVertex = "#version 330 core\n"
                                     "in vec4 position;\n"
                                     "out vec4 captured;\n"
                                     "void main() { captured = position; gl_Position = position; }\n";

// The program's own binary, cut or spoilt by `spoil`, loaded back into it.
bool reloadSpoiltBinary(ShaderProgram& program, void (*spoil)(std::string&))
{
    GLenum format = 0;
    const std::unique_ptr<DataBuffer> binary = program.getBinary(&format);
    if (binary == nullptr) {
        ADD_FAILURE() << "the driver offers binaries only while its shader cache is on";
        return true;
    }
    std::string bytes(reinterpret_cast<const char*>(binary->getPtr(0)), static_cast<std::size_t>(binary->getLength()));
    spoil(bytes);
    DataBuffer spoilt(bytes.data(), static_cast<int32_t>(bytes.size()));
    return program.loadBinary(&spoilt, format);
}

struct FailedBuildCase {
    const char* name;
    // Builds on a program that has just linked, and answers the build's result.
    bool (*fail)(ShaderProgram& program);
};

const FailedBuildCase kFailedBuildCases[] = {
    {"RebuildWhoseLinkFails",
     [](ShaderProgram& p) {
         // Without clear() a second shader per stage is attached: two mains.
         return p.loadComposite(fixture("triangle.glsl"));
     }},
    {"LinkAfterNamingAMissingVarying",
     [](ShaderProgram& p) {
         p.transformFeedbacksVars("captured noSuchVarying", GL_INTERLEAVED_ATTRIBS);
         return p.link();
     }},
    {"TruncatedBinary",
     [](ShaderProgram& p) { return reloadSpoiltBinary(p, [](std::string& b) { b.resize(b.size() / 2); }); }},
    {"CorruptedBinary",
     [](ShaderProgram& p) {
         return reloadSpoiltBinary(p, [](std::string& b) {
             for (std::size_t i = b.size() / 2; i < b.size() / 2 + 16 && i < b.size(); ++i)
                 b[i] = static_cast<char>(~b[i]);
         });
     }},
    {"ForeignBinary",
     [](ShaderProgram& p) { return reloadSpoiltBinary(p, [](std::string& b) { b.assign(256, '\x5A'); }); }},
};

class FailedBuild : public GlTest, public ::testing::WithParamInterface<FailedBuildCase> {};

TEST_P(FailedBuild, ClearsOk)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadCompositeFromString(composite(kCapturingVertex, kSolidBlueFragment))) << program.getLog();
    ASSERT_TRUE(program.isOk());

    EXPECT_FALSE(GetParam().fail(program)) << program.getLog();
    EXPECT_FALSE(program.isOk()) << "ok means the last build produced a usable program";
    EXPECT_FALSE(program.getLinkStatus()) << "the GL holds no usable program either";
    drainGlErrors(); // whether the GL also raises an error for a refused binary is the driver's business
}

INSTANTIATE_TEST_SUITE_P(ShaderProgram, FailedBuild, ::testing::ValuesIn(kFailedBuildCases),
                         caseName<FailedBuildCase>);

using BinaryReload = GlTest;

TEST_F(BinaryReload, AnAcceptedBinarySetsOkAgain)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadCompositeFromString(composite(kCapturingVertex, kSolidBlueFragment)));
    GLenum format = 0;
    const std::unique_ptr<DataBuffer> good = program.getBinary(&format);
    ASSERT_NE(good, nullptr);
    ASSERT_FALSE(reloadSpoiltBinary(program, [](std::string& b) { b.resize(b.size() / 2); }));
    ASSERT_FALSE(program.isOk());

    EXPECT_TRUE(program.loadBinary(good.get(), format));
    EXPECT_TRUE(program.isOk());
    drainGlErrors();
}

} // namespace
