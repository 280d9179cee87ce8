// The checker's GL-free parts: which files are single stages, how a build's
// logs become its report (with the failures a driver leaves without a
// message), and the JSON text of a message.
#include "ShaderCheck.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace verglas;
using namespace shadercheck;

namespace {

TEST(StageForFileName, ReadsTheFiveExtensionsInAnyCase)
{
    EXPECT_EQ(stageForFileName("a.vert"), CompositeStage::vertex);
    EXPECT_EQ(stageForFileName("dir/a.FRAG"), CompositeStage::fragment);
    EXPECT_EQ(stageForFileName("a.b.geom"), CompositeStage::geometry);
    EXPECT_EQ(stageForFileName("a.tesc"), CompositeStage::tessControl);
    EXPECT_EQ(stageForFileName("a.tese"), CompositeStage::tessEval);
    EXPECT_EQ(stageForFileName("a.glsl"), std::nullopt);
    EXPECT_EQ(stageForFileName("vert"), std::nullopt);
    EXPECT_EQ(stageForFileName("shaders.vert/scene"), std::nullopt); // a folder's dot is no extension
    EXPECT_EQ(stageForFileName(".vertex"), std::nullopt);
}

const std::string kComposite = "// notes\n"
                               "--vertex\n"
                               "#version 330 core\n"
                               "void main() {}\n"
                               "--fragment\n"
                               "#version 330 core\n"
                               "void main() { x; }\n";

TEST(Report, MapsEachStagesLogToTheFileAndKeepsTheLintFirst)
{
    const PreparedFile file = prepare("s.glsl", kComposite + "--fragmnet\n");
    ASSERT_TRUE(file.hasStage(CompositeStage::vertex));
    EXPECT_EQ(file.source(CompositeStage::fragment), "#version 330 core\nvoid main() { x; }\n");
    BuildLogs logs;
    logs.stages.push_back({CompositeStage::vertex, true, ""});
    logs.stages.push_back({CompositeStage::fragment, false, "0:2(15): error: `x' undeclared\n"});
    const FileCheck check = report(file, logs);
    ASSERT_EQ(check.diagnostics.size(), 2u);
    EXPECT_EQ(formatDiagnostic(check.diagnostics[0]),
              "s.glsl:8:1: warning: section '--fragmnet' is not a stage and is ignored; did you mean '--fragment'?");
    EXPECT_EQ(formatDiagnostic(check.diagnostics[1]), "s.glsl:7:15: error: `x' undeclared");
    EXPECT_EQ(check.diagnostics[1].stage, CompositeStage::fragment);
    EXPECT_EQ(check.errors(), 1);
    EXPECT_EQ(check.warnings(), 1);
    EXPECT_FALSE(check.built);
}

// A driver may fail a compile or a link with an empty log (a cached compile
// does); the report must still show a failure.
TEST(Report, AFailureWithoutAMessageGetsOne)
{
    const PreparedFile file = prepare("s.glsl", kComposite);
    BuildLogs compileFailed;
    compileFailed.stages.push_back({CompositeStage::vertex, false, ""});
    compileFailed.stages.push_back({CompositeStage::fragment, true, "0:1(1): warning: something\n"});
    FileCheck check = report(file, compileFailed);
    ASSERT_EQ(check.diagnostics.size(), 2u);
    EXPECT_EQ(formatDiagnostic(check.diagnostics[0]),
              "s.glsl: error: the vertex stage did not compile, and the driver gave no message");
    EXPECT_EQ(check.errors(), 1);

    BuildLogs linkFailed;
    linkFailed.stages.push_back({CompositeStage::vertex, true, ""});
    linkFailed.stages.push_back({CompositeStage::fragment, true, ""});
    linkFailed.linkAttempted = true;
    linkFailed.linked = false;
    check = report(file, linkFailed);
    ASSERT_EQ(check.diagnostics.size(), 1u);
    EXPECT_EQ(formatDiagnostic(check.diagnostics[0]),
              "s.glsl: error: the program did not link, and the driver gave no message");

    linkFailed.linked = true;
    check = report(file, linkFailed);
    EXPECT_TRUE(check.diagnostics.empty());
    EXPECT_TRUE(check.built);
}

TEST(Report, ASingleStageFileIsItsOwnSourceFromLineOne)
{
    const PreparedFile file = prepare("a.frag", "#version 330 core\nvoid main() { x; }\n");
    EXPECT_TRUE(file.hasStage(CompositeStage::fragment));
    EXPECT_FALSE(file.hasStage(CompositeStage::vertex));
    EXPECT_TRUE(file.lint.empty()); // no composite lint for a single stage
    BuildLogs logs;
    logs.stages.push_back({CompositeStage::fragment, false, "0:2(15): error: `x' undeclared\n"});
    EXPECT_EQ(formatDiagnostic(report(file, logs).diagnostics.at(0)), "a.frag:2:15: error: `x' undeclared");

    const PreparedFile empty = prepare("b.vert", "");
    EXPECT_FALSE(empty.hasStage(CompositeStage::vertex));
    ASSERT_EQ(empty.lint.size(), 1u);
    EXPECT_EQ(formatDiagnostic(empty.lint[0]), "b.vert: warning: the file is empty: nothing is built");
}

struct JsonCase {
    const char* name;
    std::string text;
    std::string json;
};

const JsonCase kJsonCases[] = {
    {"plain", "`hh' undeclared", "\"`hh' undeclared\""},
    {"quote_and_backslash", "a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
    {"named_controls", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
    {"other_controls_and_delete", std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'),
     "\"\\u0001\\u001f\\u007f\\u0000\""},
    {"valid_utf8_kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
    {"lone_continuation_byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
    {"overlong_form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"beyond_u10ffff", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"truncated_at_the_end", "a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
};

class JsonStringTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, EscapesAndKeepsValidUtf8)
{
    EXPECT_EQ(jsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonStringTest, ::testing::ValuesIn(kJsonCases), caseName<JsonCase>);

TEST(JsonDiagnostic, WritesNullForWhatIsMissing)
{
    Diagnostic d;
    d.file = "a \"b\".glsl";
    d.line = 3;
    d.column = 0;
    d.stage = CompositeStage::tessEval;
    d.severity = Severity::note;
    d.continuation = true;
    d.text = "vec4 texture(sampler2D, vec2)";
    EXPECT_EQ(jsonDiagnostic(d), "{\"file\":\"a \\\"b\\\".glsl\",\"line\":3,\"column\":null,\"severity\":\"note\","
                                 "\"stage\":\"tesseval\",\"continuation\":true,\"text\":\"vec4 texture(sampler2D, "
                                 "vec2)\"}");
}

} // namespace
