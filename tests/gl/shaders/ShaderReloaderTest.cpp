// ShaderReloader on the real driver: a program drawn from a file, edits saved
// over it, and the pixels that each state of the file draws.
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderReloader.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace verglas;
using namespace shadertest;

namespace {

// A composite file whose fragment stage is `statement` (in main).
std::string solidComposite(const std::string& statement)
{
    return "--vertex\n"
           "#version 330 core\n"
           "in vec3 position;\n"
           "void main() { gl_Position = vec4(position, 1.0); }\n"
           "--fragment\n"
           "#version 330 core\n"
           "out vec4 fragColor;\n"
           "void main()\n"
           "{\n"
           "    " + statement + "\n"
           "}\n";
}

// The 1-based line of `text` holding `what`.
int32_t lineOf(const std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    return at == std::string::npos ? 0 : 1 + static_cast<int32_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

std::vector<unsigned char> draw(ShaderProgram& program, OffscreenTriangle& triangle)
{
    program.bind();
    triangle.bindForAttributes();
    EXPECT_TRUE(program.setAttrPtr("position", 3, 24, 0, GL_FLOAT, false));
    triangle.unbindAttributes();
    std::vector<unsigned char> pixel = triangle.drawAndReadCentre();
    program.unbind();
    return pixel;
}

const std::vector<unsigned char> kRed{255, 0, 0, 255};
const std::vector<unsigned char> kBlue{0, 0, 255, 255};

// A file "live.glsl" that draws red, a reloader on it, and a target to draw
// into.
class Reloader : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped())
            return;
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        target.emplace(grey);
    }
    void TearDown() override
    {
        target.reset();
        GlTest::TearDown();
    }

    std::vector<unsigned char> drawCurrent() { return draw(reloader.program(), *target); }

    ScratchDir dir;
    const std::string path = dir.write("live.glsl", solidComposite("fragColor = vec4(1.0, 0.0, 0.0, 1.0);"));
    ShaderReloader reloader{path};
    std::optional<OffscreenTriangle> target;
};

TEST_F(Reloader, BrokenEditKeepsTheLastGoodProgramDrawing)
{
    EXPECT_EQ(reloader.program().getProgram(), 0u) << "nothing is built before the first check";
    ASSERT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded) << reloader.getLog();
    EXPECT_EQ(drawCurrent(), kRed);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::unchanged);
    const GLuint good = reloader.program().getProgram();

    // A statement without its semicolon: the error names its line.
    const std::string broken = solidComposite("fragColor = vec4(0.0, 1.0, 0.0, 1.0)  /* no semicolon */");
    dir.write("live.glsl", broken);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::failed);
    ASSERT_FALSE(reloader.getDiagnostics().empty()) << reloader.getLog();
    const Diagnostic& error = reloader.getDiagnostics()[0];
    EXPECT_EQ(error.file, path);
    EXPECT_EQ(error.severity, Severity::error);
    // Mesa reports the token after the statement, the closing brace.
    EXPECT_EQ(error.line, lineOf(broken, "no semicolon") + 1) << formatDiagnostic(error);
    EXPECT_EQ(reloader.program().getProgram(), good);
    EXPECT_TRUE(reloader.program().isOk());
    EXPECT_EQ(drawCurrent(), kRed) << "the old program still draws";
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::unchanged) << "a failed build is not retried";

    dir.write("live.glsl", solidComposite("fragColor = vec4(0.0, 0.0, 1.0, 1.0); // fixed"));
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded) << reloader.getLog();
    EXPECT_TRUE(reloader.getDiagnostics().empty());
    EXPECT_NE(reloader.program().getProgram(), 0u);
    EXPECT_EQ(drawCurrent(), kBlue) << "the new program draws";
    EXPECT_EQ(glIsProgram(good), GL_FALSE) << "the replaced program is deleted";
}

TEST_F(Reloader, MissingFileFailsAndKeepsTheProgram)
{
    ASSERT_TRUE(reloader.load()) << reloader.getLog();

    std::filesystem::remove(path);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::failed);
    ASSERT_EQ(reloader.getDiagnostics().size(), 1u);
    EXPECT_EQ(formatDiagnostic(reloader.getDiagnostics()[0]), path + ": error: cannot read the file");
    EXPECT_EQ(reloader.getLog(), "Error loading shader from " + path + "\n");
    EXPECT_EQ(drawCurrent(), kRed);

    // Saved back by renaming a new file over it, as editors do.
    const std::string fresh = dir.write("fresh.glsl", solidComposite("fragColor = vec4(0.0, 0.0, 1.0, 1.0);"));
    std::filesystem::rename(fresh, path);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded) << reloader.getLog();
    EXPECT_EQ(drawCurrent(), kBlue);

    // A file without any stage reaches no driver.
    dir.write("live.glsl", "no sections here\n");
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::failed);
    EXPECT_NE(reloader.getLog().find("GL_INVALID_VALUE"), std::string::npos) << "the link of program 0";
    EXPECT_GL_ERROR_MESSAGES();
    ASSERT_EQ(reloader.getDiagnostics().size(), 1u);
    EXPECT_EQ(reloader.getDiagnostics()[0].line, 0);
    EXPECT_EQ(drawCurrent(), kBlue);
}

} // namespace
