// A composite file made ready to build: each stage expanded on its own (its
// own #pragma once state), the lint's findings first, the closure once.
#include <verglas/composite/CompositeSources.h>

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace verglas;

namespace {

TEST(CompositeSources, EachStageReadsItsIncludesAfresh)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("common.glsl", "#pragma once\nfloat shared1() { return 1.0; }\n");
    const std::string text = "--vertex\n#version 330 core\n#include \"common.glsl\"\n#include \"common.glsl\"\n"
                             "void main() {}\n"
                             "--fragmnet\n"
                             "--fragment\n#version 330 core\n#include \"common.glsl\"\nvoid main() {}\n";
    const std::string path = dir.write("p.glsl", text);
    const PreparedSources p = prepareComposite(text, SourceFile{path, 1, true}, BuildOptions{});
    ASSERT_TRUE(p.ok()) << formatDiagnostics(p.diagnostics);
    ASSERT_TRUE(p.has(CompositeStage::vertex) && p.has(CompositeStage::fragment));
    EXPECT_FALSE(p.has(CompositeStage::geometry));
    for (CompositeStage s : {CompositeStage::vertex, CompositeStage::fragment}) {
        const std::string stage(p[s].text());
        // One hit must exist and a second search from just behind it must fail, so the include
        // appears exactly once, although the vertex section names it twice.
        const std::size_t first = stage.find("shared1");
        EXPECT_NE(first, std::string::npos) << stage;
        EXPECT_EQ(stage.find("shared1", first + 1), std::string::npos) << "once within a stage:\n" << stage;
    }
    // The fragment section's lines are the file's.
    EXPECT_EQ(p[CompositeStage::fragment].source.lines.fileLine(1), 8);

    ASSERT_EQ(p.diagnostics.size(), 1u) << "the lint's misspelt header";
    EXPECT_EQ(p.diagnostics[0].severity, Severity::warning);
    EXPECT_EQ(p.diagnostics[0].line, 6);

    // The composite file comes first. The include follows once, although the two stages name it
    // three times in all.
    ASSERT_EQ(p.closure.size(), 2u);
    EXPECT_EQ(p.closure[0].path, path);
    EXPECT_EQ(p.closure[1].path, dir.file("common.glsl"));
}

TEST(CompositeSources, ExpansionErrorsFollowTheLintInStageOrder)
{
    const std::string text = "--fragment\n#include \"f.glsl\"\n--vertex\n#include \"v.glsl\"\n";
    const PreparedSources p = prepareComposite(text, SourceFile{"<string>", 1, false}, BuildOptions{});
    EXPECT_FALSE(p.ok());
    ASSERT_EQ(p.diagnostics.size(), 2u) << formatDiagnostics(p.diagnostics);
    EXPECT_EQ(p.diagnostics[0].stage, CompositeStage::vertex);
    EXPECT_EQ(p.diagnostics[0].line, 4);
    EXPECT_EQ(p.diagnostics[1].stage, CompositeStage::fragment);
    EXPECT_EQ(p.diagnostics[1].line, 2);
    EXPECT_TRUE(p.closure.empty()) << "text from memory names no file";
}

// The text has no section header, so the caller names the stage, and no other stage is filled. A
// define given without a value reaches the source as "#define X 1".
TEST(CompositeSources, ASingleStageFileIsOneStage)
{
    const std::string text = "#version 330 core\nvoid main() {}\n";
    const PreparedSources p =
        prepareSingleStage(text, SourceFile{"a.frag", 1, false}, CompositeStage::fragment, BuildOptions{}.define("X"));
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p.has(CompositeStage::fragment));
    EXPECT_FALSE(p.has(CompositeStage::vertex));
    EXPECT_NE(std::string(p[CompositeStage::fragment].text()).find("#define X 1"), std::string::npos);
}

} // namespace
