// ShaderProgram builds with includes and defines on the real driver: an
// include tree three deep (a guarded file included twice, a #pragma once
// file, a user's #line) with an error planted on every line of every file
// in turn, under both #line rules (#version 330 and 150) and both kinds of
// message (the compiler's and the preprocessor's #error); every message must
// name the file, line and column where it was planted, with its chain. Runs
// with Mesa's shader cache off (ShaderProgram.h).
#include "CaseName.h"
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace verglas;
using namespace shadertest;

namespace {

using Files = std::map<std::string, std::vector<std::string>>;

// The tree, each file as its lines; "VERSION" is replaced by the version
// line. The fragment section of prog.glsl starts on line 6.
Files includeTree()
{
    return {
        {"prog.glsl",
         {"--vertex", "VERSION", "in vec3 position;", "void main() { gl_Position = vec4(position, 1.0); }",
          "--fragment", "VERSION", "#include \"lib/common.glsl\"", "out vec4 o;", "#include \"lib/common.glsl\"",
          "#include \"once.glsl\"", "void main() { o = vec4(common1() + noise1() + once1()); }"}},
        {"lib/common.glsl",
         {"#ifndef COMMON_GLSL", "#define COMMON_GLSL", "#include \"noise.glsl\"", "float common1() { return 0.25; }",
          "#endif"}},
        {"lib/noise.glsl",
         {"float noise1() { return 0.125; }", "#include \"../once.glsl\"", "#line 700",
          "float noise2() { return 0.5; }"}},
        {"once.glsl", {"#pragma once", "float once1() { return 0.0625; }"}},
    };
}

// The chain to each file, innermost first, as printed (from the folder).
std::vector<IncludeStep> chainTo(const std::string& file)
{
    // Only the file that holds the plant grows, so the include lines of its parents, and with them
    // these numbers, stay put. Moving an #include in the tree means changing them here.
    if (file == "lib/common.glsl")
        return {{"prog.glsl", 7}};
    if (file == "lib/noise.glsl")
        return {{"lib/common.glsl", 3}, {"prog.glsl", 7}};
    // Spelled as the path through lib/noise.glsl, the first file to include it.
    if (file == "lib/../once.glsl")
        return {{"lib/noise.glsl", 2}, {"lib/common.glsl", 3}, {"prog.glsl", 7}};
    // prog.glsl is the file being built, so its chain is empty.
    return {};
}

struct Plant {
    const char* name;
    const char* version;
    // The planted line; its error is at `column`. `{N}` is replaced by a
    // number unique to the place.
    const char* line;
    // Counted from 1: `float e = ` is ten characters, so the undeclared name starts in column 11.
    // `{N}` stands after that start, so a longer number does not shift the column.
    int32_t column;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the struct's bytes.
void PrintTo(const Plant& p, std::ostream* os)
{
    *os << p.name;
}

class IncludeDiagnostics : public GlTest, public ::testing::WithParamInterface<Plant> {
protected:
    ScratchDir dir;
};

// `at` jumps over the text just inserted, so `with` may contain `what` without being replaced
// again. `what` must not be empty: an empty string is found at any position and the loop would not
// end.
std::string replaced(std::string s, const std::string& what, const std::string& with)
{
    for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

// Each round writes the tree with one extra line, builds prog.glsl and compares the first
// diagnostic with the place of that line. A miss is a non-fatal failure, so one run shows all the
// wrong places.
TEST_P(IncludeDiagnostics, EveryPlantedErrorLandsOnItsLine)
{
    const Plant& p = GetParam();
    ASSERT_TRUE(dir.ok());
    WorkingDir here(dir.path());
    const Files tree = includeTree();
    int places = 0;
    int right = 0;
    for (const auto& [name, lines] : tree) {
        // Every line of the file in turn, and the one after its last; the
        // vertex section and the fragment's #version line excepted.
        const std::size_t first = name == "prog.glsl" ? 6 : 0;
        for (std::size_t at = first; at <= lines.size(); ++at) {
            std::map<std::string, std::string> texts;
            // The whole tree is written again, which also removes the plant of the round before.
            for (const auto& [other, otherLines] : tree) {
                std::string text;
                // Runs one step past the last line so that a plant at the very end is written too;
                // the second `if` keeps the index in range.
                for (std::size_t i = 0; i <= otherLines.size(); ++i) {
                    if (other == name && i == at)
                        text += replaced(p.line, "{N}", std::to_string(at)) + "\n";
                    if (i < otherLines.size())
                        text += replaced(otherLines[i], "VERSION", p.version) + "\n";
                }
                dir.write(other, text);
            }
            const std::string printed = name == "once.glsl" ? "lib/../once.glsl" : name;
            const auto line = static_cast<int32_t>(at + 1);

            // A new object each round: a rebuild without clear would attach its shaders beside the
            // earlier ones.
            ShaderProgram program;
            EXPECT_FALSE(program.loadComposite("prog.glsl"));
            const std::vector<Diagnostic>& d = program.getDiagnostics();
            ++places;
            // Keeps d[0] from being read when there is none. The place is already counted, so
            // `right` falls short of `places` as well.
            if (d.empty()) {
                ADD_FAILURE() << name << ":" << line << ": no message\n" << program.getLog();
                continue;
            }
            const bool ok = d[0].file == printed && d[0].line == line && d[0].column == p.column &&
                            d[0].includedFrom == chainTo(printed) && d[0].severity == Severity::error &&
                            d[0].stage == CompositeStage::fragment;
            right += ok ? 1 : 0;
            EXPECT_TRUE(ok) << "planted at " << printed << ":" << line << ":" << p.column << ", reported\n"
                            << formatDiagnostics(d) << "log:\n"
                            << program.getLog();
        }
    }
    EXPECT_EQ(right, places);
    // prog.glsl's fragment section 6, common 6, noise 5, once 3.
    EXPECT_EQ(places, 20);
}

const Plant kPlants[] = {
    {"compile_error_330", "#version 330 core", "float e = undeclared{N};", 11},
    {"compile_error_150", "#version 150", "float e = undeclared{N};", 11},
    {"preprocessor_error_330", "#version 330 core", "#error planted {N}", 1},
    {"preprocessor_error_150", "#version 150", "#error planted {N}", 1},
    {"indented_preprocessor_error_150", "#version 150", "   #error planted {N}", 4},
};

INSTANTIATE_TEST_SUITE_P(Places, IncludeDiagnostics, ::testing::ValuesIn(kPlants), caseName<Plant>);

// A scratch folder, the working directory for the test: the builds name
// their files relative to it.
class IncludeBuilds : public GlTest {
protected:
    // The folder is checked before it becomes the working directory; a fatal failure here makes
    // GoogleTest skip the test body.
    void SetUp() override
    {
        GlTest::SetUp();
        ASSERT_TRUE(dir.ok());
        here.emplace(dir.path());
    }
    // Runs even when SetUp stopped early; resetting an empty optional does nothing.
    void TearDown() override
    {
        here.reset();
        GlTest::TearDown();
    }

    ScratchDir dir;
    // Optional, so that it can be made in SetUp, after the folder is checked, and ended in
    // TearDown, before the base class's own.
    std::optional<WorkingDir> here;
};

// If either define were lost, the #error would fire. The undeclared `zz` as the first message
// shows that both arrived.
TEST_F(IncludeBuilds, DefinesReachTheSourceAndKeepItsLines)
{
    dir.write("p.glsl", withFragment("#version 330 core\nout vec4 o;\n"
                                     "#if !defined(RED) || LEVEL != 3\n#error not defined\n#endif\n"
                                     "void main() { o = vec4(zz); }\n"));
    ShaderProgram program;
    BuildOptions options;
    options.define("RED").define("LEVEL=3");
    program.setBuildOptions(options);
    EXPECT_FALSE(program.loadComposite("p.glsl"));
    ASSERT_FALSE(program.getDiagnostics().empty()) << program.getLog();
    EXPECT_EQ(formatDiagnostic(program.getDiagnostics()[0]), "p.glsl:11:24: error: `zz' undeclared");
    // The driver's own numbers are the section's lines, as without defines.
    EXPECT_NE(program.getLog().find("0:6(24): error: `zz' undeclared"), std::string::npos) << program.getLog();
}

TEST_F(IncludeBuilds, ExpansionErrorsFailTheBuildBeforeTheDriver)
{
    dir.write("a.glsl", "#include \"b.glsl\"\nfloat a;\n");
    dir.write("b.glsl", "#include \"a.glsl\"\n");
    dir.write("p.glsl", "--vertex\n#version 330 core\n#include \"missing.glsl\"\nvoid main() {}\n"
                        "--fragment\n#version 330 core\n#include \"a.glsl\"\nvoid main() {}\n");
    ShaderProgram program;
    EXPECT_FALSE(program.loadComposite("p.glsl"));
    EXPECT_EQ(program.getProgram(), 0u) << "nothing reached the driver";
    // The cycle is reported at the directive that would open a.glsl a second time, with the whole
    // way round spelled out.
    EXPECT_EQ(formatDiagnostics(program.getDiagnostics()),
              "p.glsl:3:1: error: cannot find \"missing.glsl\" (searched: missing.glsl, no named sources)\n"
              "In file included from a.glsl:1,\n"
              "                 from p.glsl:7:\n"
              "b.glsl:1:1: error: #include cycle: p.glsl:7 -> a.glsl:1 -> b.glsl:1 -> a.glsl\n");
    EXPECT_NE(program.getLog().find("p.glsl:3:1: error: cannot find"), std::string::npos) << program.getLog();
}

// The same broken include goes through two file-based entry points and must give the same first
// message. `broken` is not called, but its body is still compiled.
TEST_F(IncludeBuilds, SingleStageTwoFileAndSeparateBuildsExpandToo)
{
    dir.write("colour.glsl", "vec4 colour() { return vec4(1.0); }\nvec4 broken() { return yy; }\n");
    dir.write("f.frag", "#version 330 core\n#include \"colour.glsl\"\nout vec4 o;\nvoid main() { o = colour(); }\n");
    const std::string expected = "In file included from f.frag:2:\ncolour.glsl:2:24: error: `yy' undeclared\n";

    ShaderProgram pair;
    EXPECT_FALSE(pair.loadProgram(fixture("triangle.vert").c_str(), "f.frag"));
    ASSERT_FALSE(pair.getDiagnostics().empty());
    EXPECT_EQ(formatDiagnostics({pair.getDiagnostics()[0]}), expected);

    ShaderProgram separate;
    // The call answers true although the include does not compile; here the error shows only in
    // the diagnostics.
    EXPECT_TRUE(separate.loadSeparateFromFile(GL_FRAGMENT_SHADER, "f.frag"));
    ASSERT_FALSE(separate.getDiagnostics().empty());
    EXPECT_EQ(formatDiagnostics({separate.getDiagnostics()[0]}), expected);

    // From memory, with the include among the named sources.
    ShaderProgram embedded;
    BuildOptions options;
    // Shares its name with the file on disk but lacks the undeclared `yy`, so a successful build
    // shows that the named source was used.
    options.source("colour.glsl", "vec4 colour() { return vec4(0.5); }\n");
    embedded.setBuildOptions(options);
    const std::string text = readFile("f.frag");
    DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
    ASSERT_TRUE(embedded.loadShaderFromBuffer(&buffer, GL_FRAGMENT_SHADER)) << embedded.getLog();
    // Only the include is listed: source passed as a buffer has no entry of its own.
    ASSERT_EQ(embedded.getSourceFiles().size(), 1u);
    EXPECT_TRUE(embedded.getSourceFiles()[0].inMemory);
}

// The list holds the built file first, then its includes in the order they are reached;
// unused.glsl lies in the folder but must not appear.
TEST_F(IncludeBuilds, SourceFilesListTheClosure)
{
    dir.write("inc/light.glsl", "#include \"shade.glsl\"\nvec4 light() { return shade(); }\n");
    dir.write("inc/shade.glsl", "vec4 shade() { return vec4(1.0); }\n");
    dir.write("unused.glsl", "float unused;\n");
    dir.write("p.glsl", withFragment("#version 330 core\n#include <light.glsl>\nout vec4 o;\n"
                                     "void main() { o = light(); }\n"));
    ShaderProgram program;
    program.setBuildOptions(BuildOptions{}.includePath("inc"));
    ASSERT_TRUE(program.loadComposite("p.glsl")) << program.getLog();
    std::vector<std::string> files;
    for (const IncludedFile& f : program.getSourceFiles())
        files.push_back(f.path);
    EXPECT_EQ(files, (std::vector<std::string>{"p.glsl", "inc/light.glsl", "inc/shade.glsl"}));
}

// A misspelt section header is only a warning: its section is ignored and the real fragment
// section still builds.
TEST_F(IncludeBuilds, LintWarningsAndUnreadableFilesAreDiagnostics)
{
    const std::string path = dir.write("p.glsl", "--vertex\n#version 330 core\nin vec3 position;\n"
                                                 "void main() { gl_Position = vec4(position, 1.0); }\n"
                                                 "--fragmnet\nignored\n"
                                                 "--fragment\n#version 330 core\nout vec4 o;\n"
                                                 "void main() { o = vec4(1.0); }\n");
    ShaderProgram program;
    EXPECT_TRUE(program.loadComposite(path)) << "a warning changes no answer";
    ASSERT_EQ(program.getDiagnostics().size(), 1u);
    EXPECT_EQ(program.getDiagnostics()[0].severity, Severity::warning);
    EXPECT_EQ(program.getDiagnostics()[0].line, 5);
    EXPECT_EQ(program.getLog().find("fragmnet"), std::string::npos) << "the log is as it was";

    ShaderProgram missing;
    EXPECT_FALSE(missing.loadShader(dir.file("nope.frag").c_str(), GL_FRAGMENT_SHADER));
    ASSERT_EQ(missing.getDiagnostics().size(), 1u);
    // A file that cannot be read has no position, so the message carries no line or column.
    EXPECT_EQ(formatDiagnostic(missing.getDiagnostics()[0]), dir.file("nope.frag") + ": error: cannot read the file");
    EXPECT_EQ(missing.getDiagnostics()[0].stage, CompositeStage::fragment);
}

} // namespace
