// The check's GL-free parts and the command's: which files hold what, the
// section lint, how a build's logs become its report (order, repeats,
// candidate lists, --werror, failures without a message), the text and JSON
// forms, the dependency file, the command line and its program groups.
#include "Options.h"
#include "Output.h"

#include <verglas/shaders/ShaderCheck.h>

#include "CaseName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

using namespace verglas;
using namespace shadercheck;

namespace {

// One file name and the kind it must be given. `stage` counts only where `kind` is `stage`; the
// `vertex` in the composite and unknown rows is filler that the test does not compare.
struct KindCase {
    const char* name;
    std::string file;
    ShaderFileKind::Kind kind;
    ShaderStage stage;
};

// The rows pin how a name is read: the last extension decides, in any letter case, so "a.b.geom"
// is a geometry stage. Before ".glsl" a stage extension still wins ("lit.frag.glsl"), while any
// other dot there leaves the file a composite ("lit.v2.glsl"). A dot in a folder name does not
// count, and neither does a name without a dot, even "vert".
const KindCase kKindCases[] = {
    {"vert", "a.vert", ShaderFileKind::Kind::stage, ShaderStage::vertex},
    {"vs", "dir/a.vs", ShaderFileKind::Kind::stage, ShaderStage::vertex},
    {"vsh_any_case", "a.VSH", ShaderFileKind::Kind::stage, ShaderStage::vertex},
    {"frag", "a.FRAG", ShaderFileKind::Kind::stage, ShaderStage::fragment},
    {"fs", "a.fs", ShaderFileKind::Kind::stage, ShaderStage::fragment},
    {"fsh", "a.fsh", ShaderFileKind::Kind::stage, ShaderStage::fragment},
    {"geom", "a.b.geom", ShaderFileKind::Kind::stage, ShaderStage::geometry},
    {"gs", "a.gs", ShaderFileKind::Kind::stage, ShaderStage::geometry},
    {"tesc", "a.tesc", ShaderFileKind::Kind::stage, ShaderStage::tessControl},
    {"tese", "a.tese", ShaderFileKind::Kind::stage, ShaderStage::tessEval},
    {"comp", "a.comp", ShaderFileKind::Kind::stage, ShaderStage::compute},
    {"glsl", "a.glsl", ShaderFileKind::Kind::composite, ShaderStage::vertex},
    {"stage_before_glsl", "lit.frag.glsl", ShaderFileKind::Kind::stage, ShaderStage::fragment},
    {"other_dot_before_glsl", "lit.v2.glsl", ShaderFileKind::Kind::composite, ShaderStage::vertex},
    {"unknown_extension", "a.txt", ShaderFileKind::Kind::unknown, ShaderStage::vertex},
    {"no_extension", "vert", ShaderFileKind::Kind::unknown, ShaderStage::vertex},
    {"folder_dot_is_no_extension", "shaders.vert/scene", ShaderFileKind::Kind::unknown, ShaderStage::vertex},
    {"standard_input", "-", ShaderFileKind::Kind::unknown, ShaderStage::vertex},
};

class FileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKind, FollowsTheExtensions)
{
    const ShaderFileKind kind = shaderFileKind(GetParam().file);
    EXPECT_EQ(kind.kind, GetParam().kind);
    // A composite or unknown file has no single stage, so comparing the field there would pin a
    // value without meaning.
    if (kind.kind == ShaderFileKind::Kind::stage) {
        EXPECT_EQ(kind.stage, GetParam().stage);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FileKind, ::testing::ValuesIn(kKindCases), caseName<KindCase>);

// Stages are looked up by name, extension and GL type; the first lines pin the spellings accepted,
// the loop that each lookup is the inverse of the stage's own entry. A new stage that is missing
// from one of the lookups fails here.
TEST(ShaderStages, OneTableForNamesExtensionsAndTypes)
{
    EXPECT_EQ(stageForName("fragment"), ShaderStage::fragment);
    EXPECT_EQ(stageForName("TessEval"), ShaderStage::tessEval);
    EXPECT_EQ(stageForName("frag"), ShaderStage::fragment);
    // An extension is accepted as a stage name with its dot or without it, as "frag" above shows.
    EXPECT_EQ(stageForName(".vs"), ShaderStage::vertex);
    EXPECT_EQ(stageForName("compute"), ShaderStage::compute);
    // A word that names no stage gives no value at all rather than a default stage, so a caller
    // can tell a mistake from a choice.
    EXPECT_EQ(stageForName("pixel"), std::nullopt);
    EXPECT_EQ(stageForName(""), std::nullopt);
    // The cast needs the enumerators to run from 0 to `shaderStageCount` - 1 without gaps.
    for (std::size_t i = 0; i < shaderStageCount; ++i) {
        const auto stage = static_cast<ShaderStage>(i);
        EXPECT_EQ(stageForGlType(shaderStageType(stage)), stage);
        EXPECT_EQ(stageForName(shaderStageName(stage)), stage);
        EXPECT_EQ(stageForExtension(shaderStageInfo(stage).extensions[0]), stage);
        // Compute has no composite counterpart, so the section name is compared just for stages
        // that convert; the check after the loop pins that compute is the one that must not.
        if (const std::optional<CompositeStage> c = toCompositeStage(stage)) {
            EXPECT_STREQ(compositeSectionName(*c), shaderStageName(stage));
        }
    }
    EXPECT_EQ(toCompositeStage(ShaderStage::compute), std::nullopt);
}

// Builds an input from memory, with no file on disk. The name still matters: its extension decides
// whether the text is split into sections ("s.glsl") or taken as one stage ("a.frag").
ShaderCheckInput textInput(const std::string& name, const std::string& text)
{
    ShaderCheckInput input;
    input.name = name;
    input.text = text;
    return input;
}

// Turns each diagnostic into its printed line and keeps the order, so one comparison of vectors
// checks place, severity, wording, order and count together.
std::vector<std::string> formatted(const std::vector<Diagnostic>& diagnostics)
{
    std::vector<std::string> lines;
    for (const Diagnostic& d : diagnostics)
        lines.push_back(formatCheckDiagnostic(d));
    return lines;
}

// `findings` holds the complete expected lines in order; an empty list means that the text must
// give no finding.
struct LintCase {
    const char* name;
    std::string text;
    std::vector<std::string> findings;
};

const LintCase kLintCases[] = {
    {"clean", "// notes\n--vertex\nvoid main() {}\n--fragment\nvoid main() {}\n", {}},
    {"comments_and_blanks_in_a_section_that_is_no_stage",
     "--vertex\nvoid main() {}\n--notes\n// a comment\n/* a block\n comment */\n\n",
     {}},
    {"code_in_a_section_that_is_no_stage",
     "--vertex\nvoid main() {}\n--pixel\n\n// shades\nvoid main() {}\n",
     {"s.glsl:3:1: warning: section '--pixel' is not a stage, so its text (from line 6) is never compiled"}},
    // Close to a stage: lintComposite's "did you mean" says it, once.
    {"misspelt_stage_said_once",
     "--vertex\nvoid main() {}\n--fragmnet\nvoid main() {}\n",
     {"s.glsl:3:1: warning: section '--fragmnet' is not a stage and is ignored; did you mean '--fragment'?"}},
    {"stage_as_the_first_word",
     "--vertex\nvoid main() {}\n--Fragment Shader\n",
     {"s.glsl:3:1: warning: section '--fragment shader' is not a stage and is never compiled: a header holds the "
      "stage's name alone ('--fragment')"}},
    {"compute_section",
     "--vertex\nvoid main() {}\n--compute\nvoid main() {}\n",
     {"s.glsl:3:1: warning: a composite file has no compute stage, so section '--compute' is never compiled; check "
      "a compute shader as a file of its own (.comp)"}},
    {"code_before_the_first_header",
     "// fine\n\nuniform float x;\n--vertex\nvoid main() {}\n",
     {"s.glsl:3:1: warning: text before the first section header is never compiled (only comments belong there)"}},
    // An empty section never replaces a body; a blank line does.
    {"second_section_of_a_stage",
     "--vertex\nvoid a() {}\n--vertex\n--fragment\nvoid main() {}\n--vertex\n\n",
     {"s.glsl:1:1: warning: this '--vertex' section is replaced by the one at line 6, which is built: of several "
      "sections of a stage the last wins"}},
    {"no_stage_is_an_error",
     "// nothing\n",
     {"s.glsl: error: no stage section (--vertex, --fragment, --geometry, --tesscontrol, --tesseval) with any code: "
      "nothing is built"}},
};

class SectionLint : public ::testing::TestWithParam<LintCase> {};

TEST_P(SectionLint, FindsCodeThatIsNeverCompiled)
{
    // The logs are empty, with no stage result and no link attempt, so what the report returns
    // comes from the text alone. This also pins that missing logs do not produce a failure message
    // of their own.
    const PreparedShaders prepared = prepareShaders({textInput("s.glsl", GetParam().text)}, {});
    EXPECT_EQ(formatted(reportShaders(prepared, {}, {}).diagnostics), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(Texts, SectionLint, ::testing::ValuesIn(kLintCases), caseName<LintCase>);

const std::string kComposite = "// notes\n"
                               "--vertex\n"
                               "#version 330 core\n"
                               "void main() {}\n"
                               "--fragment\n"
                               "#version 330 core\n"
                               "void main() { x; }\n";

// Logs of a build with one vertex and one fragment stage. The link fields keep their defaults; a
// test about linking sets them on the result.
ShaderBuildLogs compiledWith(const std::string& vertexLog, bool vertexCompiled, const std::string& fragmentLog,
                             bool fragmentCompiled)
{
    ShaderBuildLogs logs;
    logs.stages.push_back({ShaderStage::vertex, vertexCompiled, vertexLog});
    logs.stages.push_back({ShaderStage::fragment, fragmentCompiled, fragmentLog});
    return logs;
}

TEST(Report, MessagesComeInLineOrderThoseWithoutALineLast)
{
    const PreparedShaders prepared = prepareShaders({textInput("s.glsl", kComposite + "--fragmnet\n")}, {});
    ShaderBuildLogs logs = compiledWith("0:2(1): warning: late\n", true, "0:2(15): error: `x' undeclared\n", false);
    const ShaderCheckResult check = reportShaders(prepared, logs, {});
    EXPECT_EQ(formatted(check.diagnostics),
              (std::vector<std::string>{"s.glsl:4:1: warning: late", "s.glsl:7:15: error: `x' undeclared",
                                        "s.glsl:8:1: warning: section '--fragmnet' is not a stage and is ignored; did "
                                        "you mean '--fragment'?"}));
    // The printed line does not show the stage, so it is checked on the diagnostic itself.
    EXPECT_EQ(check.diagnostics[1].stage, CompositeStage::fragment);
    EXPECT_EQ(check.errors(), 1);
    EXPECT_EQ(check.warnings(), 2);
    // One stage failed to compile, so the shader does not count as built, whatever the other stage
    // did.
    EXPECT_FALSE(check.built);

    // A link message has no line, so it is printed with the file name alone. Its "error:" prefix
    // becomes the severity, and since the log does explain the failure, no general "did not link"
    // message is added.
    logs = compiledWith("", true, "", true);
    logs.linkAttempted = true;
    logs.linked = false;
    logs.linkLog = "error: a link error\n";
    EXPECT_EQ(formatted(reportShaders(
                            prepareShaders({textInput("s.glsl", "--fragment\nvoid main() {}\n--vertex\n\nx\n")}, {}),
                            logs, {})
                            .diagnostics),
              (std::vector<std::string>{"s.glsl: error: a link error"}));
}

TEST(Report, AWordForWordRepeatIsKeptOnce)
{
    const PreparedShaders prepared = prepareShaders({textInput("s.glsl", kComposite)}, {});
    ShaderBuildLogs logs = compiledWith("", true, "", true);
    logs.linkAttempted = true;
    logs.linked = true;
    // Here the full stop of each message comes after the line end, at the start of the next line,
    // and has to be put back on the message before it. The log then reads a, a, b, a. The last one
    // repeats the first with b in between, so comparing neighbours alone would not be enough to
    // drop it.
    logs.linkLog = "warning: fragment shader varying a not written by vertex shader\n"
                   ".warning: fragment shader varying a not written by vertex shader\n"
                   ".warning: fragment shader varying b not written by vertex shader\n"
                   ".warning: fragment shader varying a not written by vertex shader\n.";
    EXPECT_EQ(formatted(reportShaders(prepared, logs, {}).diagnostics),
              (std::vector<std::string>{"s.glsl: warning: fragment shader varying a not written by vertex shader.",
                                        "s.glsl: warning: fragment shader varying b not written by vertex shader."}));
}

// A driver's answer to a call that fits no overload: one error, then seven candidates at the same
// place. The log calls each candidate an error too; only the wider indent after "error:" sets them
// apart.
std::string candidateLog()
{
    std::string log = "0:2(15): error: no matching function for call to `texture(sampler2D, vec3)'; candidates are:\n";
    for (const char* c :
         {"vec4 texture(sampler1D, float)", "vec4 texture(sampler1D, float, float)", "ivec4 texture(isampler2D, vec2)",
          "vec4 texture(sampler2D, vec2)", "vec4 texture(sampler3D, vec3)", "float texture(sampler2DShadow, vec3)",
          "vec4 texture(samplerCube, vec3)"})
        log += std::string("0:2(15): error:    ") + c + "\n";
    return log;
}

TEST(Report, ACandidateListKeepsTheClosestAndCountsTheRest)
{
    const PreparedShaders prepared = prepareShaders({textInput("s.glsl", kComposite)}, {});
    const ShaderBuildLogs logs = compiledWith("", true, candidateLog(), false);
    ShaderCheckOptions options;
    // Of seven candidates three stay and 7 - 3 = 4 are counted in a last note.
    options.candidateNotes = 3;
    const ShaderCheckResult check = reportShaders(prepared, logs, options);
    // The kept notes are ranked and not in log order: `sampler2DShadow` comes before `sampler3D`,
    // though the log lists it later.
    EXPECT_EQ(
        formatted(check.diagnostics),
        (std::vector<std::string>{
            "s.glsl:7:15: error: no matching function for call to `texture(sampler2D, vec3)'; candidates are:",
            "s.glsl:7:15: note: vec4 texture(sampler2D, vec2)",
            "s.glsl:7:15: note: float texture(sampler2DShadow, vec3)",
            "s.glsl:7:15: note: vec4 texture(sampler3D, vec3)", "s.glsl:7:15: note: ... and 4 more candidates"}));
    // The candidates became notes, so the failed call counts as one error and not as eight.
    EXPECT_EQ(check.errors(), 1);
    // The closing count belongs to the error above it just as the candidates do, and is marked so.
    EXPECT_TRUE(check.diagnostics.back().continuation);

    // A negative number turns the cut off: one error and seven notes make 8.
    options.candidateNotes = -1;
    EXPECT_EQ(reportShaders(prepared, logs, options).diagnostics.size(), 8u);
    // A list no longer than the cut and its count stays whole.
    options.candidateNotes = 6;
    // Cutting at 6 would drop one candidate and add one count line, 1 + 6 + 1 = 8, which is no
    // shorter than the full 1 + 7.
    EXPECT_EQ(reportShaders(prepared, logs, options).diagnostics.size(), 8u);
}

// The severity is changed before the counts are taken, so the warning moves from `warnings()` to
// `errors()`. The suffix tells the reader why a message the driver gave as a warning is printed as
// an error.
TEST(Report, WerrorMakesEveryWarningAnError)
{
    const PreparedShaders prepared = prepareShaders({textInput("s.glsl", kComposite)}, {});
    const ShaderBuildLogs logs = compiledWith("0:2(1): warning: unused\n", true, "", true);
    ShaderCheckOptions options;
    options.warningsAsErrors = true;
    const ShaderCheckResult check = reportShaders(prepared, logs, options);
    EXPECT_EQ(formatted(check.diagnostics), (std::vector<std::string>{"s.glsl:4:1: error: unused [-Werror]"}));
    EXPECT_EQ(check.errors(), 1);
    EXPECT_EQ(check.warnings(), 0);
}

// A driver may fail a compile or a link with an empty log (a cached compile
// does); the report must still show a failure.
TEST(Report, AFailureWithoutAMessageGetsOne)
{
    const PreparedShaders prepared = prepareShaders({textInput("s.glsl", kComposite)}, {});
    ShaderCheckResult check =
        reportShaders(prepared, compiledWith("", false, "0:1(1): warning: something\n", true), {});
    EXPECT_EQ(formatted(check.diagnostics),
              (std::vector<std::string>{"s.glsl:6:1: warning: something",
                                        "s.glsl: error: the vertex stage did not compile, and the driver gave no "
                                        "message"}));
    // Both stages compiled, so the link is the one step left that can fail. `linked` is left at
    // its default, which has to read as not linked.
    ShaderBuildLogs linkFailed = compiledWith("", true, "", true);
    linkFailed.linkAttempted = true;
    check = reportShaders(prepared, linkFailed, {});
    EXPECT_EQ(formatted(check.diagnostics),
              (std::vector<std::string>{"s.glsl: error: the program did not link, and the driver gave no message"}));
    // With nothing but this flag changed the message must go away: an empty log is normal for a
    // link that succeeded.
    linkFailed.linked = true;
    check = reportShaders(prepared, linkFailed, {});
    EXPECT_TRUE(check.diagnostics.empty());
    EXPECT_TRUE(check.built);
}

// Mesa has compute shaders; a context without them gets a clear error, not
// a silent pass.
TEST(Report, AComputeStageWithoutComputeShadersIsAnError)
{
    const PreparedShaders prepared = prepareShaders({textInput("a.comp", "#version 430\nvoid main() {}\n")}, {});
    ASSERT_EQ(prepared.stages.size(), 1u);
    EXPECT_EQ(prepared.stages[0].stage, ShaderStage::compute);
    // Unlike the lone fragment stage in the Prepare test below, a lone compute stage is not marked
    // separable.
    EXPECT_FALSE(prepared.separable);
    ShaderBuildLogs logs;
    // A stage that failed with an empty log would by itself get the "driver gave no message"
    // error. The flag on the next line must replace that text, as the driver was not the one that
    // refused.
    logs.stages.push_back({ShaderStage::compute, false, ""});
    logs.computeUnavailable = true;
    const ShaderCheckResult check = reportShaders(prepared, logs, {});
    EXPECT_EQ(formatted(check.diagnostics),
              (std::vector<std::string>{"a.comp: error: compute shaders need OpenGL 4.3 or GL_ARB_compute_shader, and "
                                        "this context has neither: the compute stage is not compiled"}));
    EXPECT_FALSE(check.built);
}

// Covers what preparation alone decides: the stages and their order, the program's name, whether
// it is separable, and findings that exist before any build.
TEST(Prepare, ASingleStageIsItsOwnSourceAndAGroupIsOneProgramInStageOrder)
{
    PreparedShaders prepared = prepareShaders({textInput("a.frag", "#version 330 core\nvoid main() { x; }\n")}, {});
    ASSERT_EQ(prepared.stages.size(), 1u);
    EXPECT_TRUE(prepared.separable);
    EXPECT_TRUE(prepared.findings.empty());
    ShaderBuildLogs logs;
    logs.stages.push_back({ShaderStage::fragment, false, "0:2(15): error: `x' undeclared\n"});
    EXPECT_EQ(formatted(reportShaders(prepared, logs, {}).diagnostics),
              (std::vector<std::string>{"a.frag:2:15: error: `x' undeclared"}));

    // The fragment file is named first on purpose: the stages are sorted into pipeline order,
    // while the program keeps the name of the first file given.
    prepared = prepareShaders({textInput("a.frag", "f"), textInput("a.vert", "v")}, {});
    ASSERT_EQ(prepared.stages.size(), 2u);
    EXPECT_EQ(prepared.stages[0].stage, ShaderStage::vertex);
    // Each stage remembers its own file, so that a message can be placed in "a.vert" although the
    // program is called "a.frag".
    EXPECT_EQ(prepared.stages[0].place.fileName, "a.vert");
    EXPECT_FALSE(prepared.separable);
    EXPECT_EQ(prepared.programName, "a.frag");

    // An empty file leaves no stage to compile; without this finding the check would have nothing
    // to report and would look like a pass.
    prepared = prepareShaders({textInput("b.vert", "")}, {});
    EXPECT_TRUE(prepared.stages.empty());
    EXPECT_EQ(formatted(prepared.findings),
              (std::vector<std::string>{"b.vert: error: the file is empty: nothing is built"}));

    // A file of unknown kind builds nothing, also in a group.
    prepared = prepareShaders({textInput("a.vert", "v"), textInput("a.txt", "t")}, {});
    // The vertex file alone would be fine, but building just a part of the group would check a
    // program that nobody asked for.
    EXPECT_TRUE(prepared.stages.empty());
    ASSERT_EQ(prepared.findings.size(), 1u);
    EXPECT_EQ(prepared.findings[0].severity, Severity::error);
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

const EscapeCase kEscapeCases[] = {
    {"plain", "`hh' undeclared", "`hh' undeclared"},
    {"line_ends", "a\nb\rc\td", "a\\nb\\rc\\td"},
    {"terminal_escape", "\x1b[31mred", "\\x1b[31mred"},
    {"zero_and_delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
    {"c1_control_in_utf8",
     "a\xC2\x9B"
     "31m",
     "a\\u009b31m"},
    {"other_utf8_kept", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, NoControlByteReachesTheText)
{
    EXPECT_EQ(escapeControls(GetParam().text), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(Texts, Escapes, ::testing::ValuesIn(kEscapeCases), caseName<EscapeCase>);

TEST(TextForm, FileNamesAndTextAreEscapedAndAChainIsWrittenWhereItChanges)
{
    // The severity is not set, and the expected lines show that it starts out as an error.
    Diagnostic d;
    d.file = "a\nb.frag";
    d.line = 2;
    d.column = 3;
    // Printed raw, the line end would make the rest of the text look like a second diagnostic
    // about another file.
    d.text = "x\ny.frag:1:1: error: forged";
    Diagnostic included = d;
    included.file = "lib/c.glsl";
    included.includedFrom = {{"lib/b\x1b.glsl", 2}, {"a.glsl", 3}};
    // This one has the same chain as the diagnostic before it, so the "In file included from"
    // lines are not written again.
    Diagnostic again = included;
    again.text = "second";
    EXPECT_EQ(textDiagnostics({d, included, again}), "a\\nb.frag:2:3: error: x\\ny.frag:1:1: error: forged\n"
                                                     "In file included from lib/b\\x1b.glsl:2,\n"
                                                     "                 from a.glsl:3:\n"
                                                     "lib/c.glsl:2:3: error: x\\ny.frag:1:1: error: forged\n"
                                                     "lib/c.glsl:2:3: error: second\n");
}

TEST(JsonForm, KeepsTheKeyOrderWritesNullsAndReplacesInvalidUtf8)
{
    // The column is left unset and must come out as null, not as 0 or as a missing key, so that
    // each object has the same keys.
    Diagnostic d;
    d.file = "a \"b\".glsl";
    d.line = 3;
    d.stage = CompositeStage::tessEval;
    d.severity = Severity::note;
    d.continuation = true;
    // The byte 0x80 cannot start a UTF-8 character, so it is replaced by U+FFFD (EF BF BD). The
    // byte 0x01 is valid UTF-8 but a control character, which JSON requires to be escaped.
    d.text = "bad \x80 byte\x01";
    // The comparison is with the whole string, so a change in key order or spacing fails too.
    EXPECT_EQ(jsonLine(jsonDiagnostic(d)),
              "{\"file\":\"a \\\"b\\\".glsl\",\"line\":3,\"column\":null,\"severity\":\"note\",\"stage\":\"tesseval\","
              "\"continuation\":true,\"text\":\"bad \xEF\xBF\xBD byte\\u0001\",\"includedFrom\":[]}");
    // A file that could not be read has the usual keys, with a null place and stage, and one more
    // key at the end by which a reader can tell it from a shader error.
    EXPECT_EQ(
        jsonLine(jsonUnreadable("x.glsl", "No such file or directory")),
        "{\"file\":\"x.glsl\",\"line\":null,\"column\":null,\"severity\":\"error\",\"stage\":null,"
        "\"continuation\":false,\"text\":\"cannot read the file: No such file or directory\",\"includedFrom\":[],"
        "\"unreadable\":true}");
}

TEST(DependencyFile, IsAMakeRuleWithEscapes)
{
    EXPECT_EQ(makeDependencies("out/lit.check", {"lit.glsl", "my dir/common.glsl", "$x#.glsl"}),
              "out/lit.check: \\\n  lit.glsl \\\n  my\\ dir/common.glsl \\\n  $$x\\#.glsl\n");
    // Without dependencies there must be no trailing backslash, which would join the next line of
    // the makefile to the rule.
    EXPECT_EQ(makeDependencies("t", {}), "t:\n");
}

// `error` is the exact message, empty when the arguments must parse; `groups` is compared in that
// case alone.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    // The program groups, each file by name.
    std::vector<std::vector<std::string>> groups;
};

// A group stands where its first file was named. `--link` joins the stage files and leaves the
// composite "x.glsl" a program of its own. `--link-by-name` compares folder and base name, so
// "s/a.frag.glsl" joins "s/a.vert" but "b.frag" does not. A file already in a `--program` group
// does not get a second program when named again. After "--" even "-D" is a file, and a lone "-"
// is one without it.
const OptionCase kOptionCases[] = {
    {"files_alone", {"a.vert", "b.frag"}, "", {{"a.vert"}, {"b.frag"}}},
    {"link_all_single_stages", {"--link", "a.vert", "x.glsl", "b.frag"}, "", {{"a.vert", "b.frag"}, {"x.glsl"}}},
    {"link_by_name",
     {"--link-by-name", "s/a.vert", "b.frag", "s/a.frag", "s/a.frag.glsl"},
     "",
     {{"s/a.vert", "s/a.frag", "s/a.frag.glsl"}, {"b.frag"}}},
    {"program_groups_and_files_named_again",
     {"--program", "a.vert,a.frag", "a.frag", "c.comp"},
     "",
     {{"a.vert", "a.frag"}, {"c.comp"}}},
    {"glued_and_equals_forms", {"-DA=1", "-D", "B", "-Iinc", "--depfile=x.d", "a.glsl"}, "", {{"a.glsl"}}},
    {"double_dash", {"--", "-D"}, "", {{"-D"}}},
    {"standard_input", {"-"}, "", {{"-"}}},
    {"unknown_option", {"--frobnicate"}, "unknown option '--frobnicate'", {}},
    {"missing_value", {"--stage"}, "option '--stage' needs a value", {}},
    {"flag_with_value", {"--json=yes"}, "option '--json' takes no value", {}},
    {"empty_define", {"-D="}, "-D needs a name", {}},
    {"empty_program_name", {"--program", "a.vert,"}, "--program needs file names separated by commas", {}},
};

class CommandLine : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLine, ParsesIntoProgramGroups)
{
    Options options;
    EXPECT_EQ(parseOptions(GetParam().args, options), GetParam().error);
    // After a failed parse the options may be half filled, so nothing is expected of them.
    if (!GetParam().error.empty())
        return;
    std::vector<std::vector<std::string>> groups;
    // The groups hold indices into `options.files`; they are turned into names here so that a
    // failure prints something readable.
    for (const std::vector<std::size_t>& g : programGroups(options)) {
        groups.emplace_back();
        for (std::size_t f : g)
            groups.back().push_back(options.files[f].name);
    }
    EXPECT_EQ(groups, GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, ::testing::ValuesIn(kOptionCases), caseName<OptionCase>);

// The parameterized cases above are registered as "Arguments/CommandLine", so this plain test can
// use the same suite name without mixing two fixture classes in one suite.
TEST(CommandLine, StageAppliesToTheFilesAfterIt)
{
    Options options;
    // `--stage` holds until the next one: "a.txt" comes before it and stays unknown, "b.txt" is
    // forced to fragment, "c.vert" to composite against its own extension, and `auto` goes back to
    // reading the extension.
    ASSERT_EQ(parseOptions({"a.txt", "--stage", "frag", "b.txt", "--stage", "composite", "c.vert", "--stage", "auto",
                            "d.vert", "-D", "X=1", "-I", "inc"},
                           options),
              "");
    // An assertion, since the lines below index the four files.
    ASSERT_EQ(options.files.size(), 4u);
    EXPECT_EQ(kindOf(options.files[0]).kind, ShaderFileKind::Kind::unknown);
    EXPECT_EQ(kindOf(options.files[1]).kind, ShaderFileKind::Kind::stage);
    EXPECT_EQ(kindOf(options.files[1]).stage, ShaderStage::fragment);
    EXPECT_EQ(kindOf(options.files[2]).kind, ShaderFileKind::Kind::composite);
    EXPECT_EQ(kindOf(options.files[3]).stage, ShaderStage::vertex);
    EXPECT_EQ(options.defines, std::vector<std::string>{"X=1"});
    EXPECT_EQ(options.includePaths, std::vector<std::string>{"inc"});
}

// The GitHub problem matcher of the README, over the command's own lines:
// each severity to one the runner accepts (a note is a notice), the place
// taken apart, the summary and the chain lines left alone.
TEST(ProblemMatcher, MapsEverySeverityToOneTheRunnerAccepts)
{
    // The file itself is parsed, not a copy of its patterns, so an edit that breaks it fails here.
    // The path is a macro that must be defined when the test is compiled.
    const nlohmann::json matcher = nlohmann::json::parse(readFile(PROBLEM_MATCHER_PATH));
    struct Hit {
        std::string severity, file, line, column, message;
    };
    // Runs one line through every matcher and collects each that accepts it. The severity is fixed
    // per matcher, so two overlapping patterns would give two hits; that is why the callers assert
    // a size of exactly one.
    auto match = [&](const std::string& text) {
        std::vector<Hit> hits;
        for (const nlohmann::json& m : matcher["problemMatcher"]) {
            const nlohmann::json& p = m["pattern"][0];
            std::smatch groups;
            // The expression has to cover the whole line, not just a part of it. The pattern's
            // "file", "line" and similar entries are the numbers of capture groups, and a group
            // that took no part in the match converts to an empty string.
            if (std::regex_match(text, groups, std::regex(p["regexp"].get<std::string>())))
                hits.push_back({m["severity"], groups[p["file"].get<int>()], groups[p["line"].get<int>()],
                                groups[p["column"].get<int>()], groups[p["message"].get<int>()]});
        }
        return hits;
    };
    std::vector<Hit> hits = match("shaders/lit.glsl:14:29: error: `hh' undeclared");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].severity, "error");
    EXPECT_EQ(hits[0].file, "shaders/lit.glsl");
    EXPECT_EQ(hits[0].line, "14");
    EXPECT_EQ(hits[0].column, "29");
    EXPECT_EQ(hits[0].message, "`hh' undeclared");
    // The file name contains the word "warning" as well, so the pattern must not take it for the
    // severity. There is no column, which has to leave that group empty without losing the match.
    hits = match("warning.frag:4: warning: `x' used uninitialized");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].severity, "warning");
    EXPECT_EQ(hits[0].line, "4");
    EXPECT_EQ(hits[0].column, "");
    // The command writes "note", which has to arrive as "notice".
    hits = match("c.frag:4:24: note: vec4 texture(sampler2D, vec2)");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].severity, "notice");
    // A link message has neither line nor column, and must still be matched with its file.
    hits = match("unlinked.glsl: error: vertex shader output `shade' declared as type `vec3'");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file, "unlinked.glsl");
    EXPECT_EQ(hits[0].line, "");
    // Both lines come close to the form of a diagnostic: the summary has a colon and the words
    // "errors" and "warnings", the chain line a file name and a line number. Matching them would
    // show one problem twice.
    EXPECT_TRUE(match("shadercheck: 3 files checked, 2 failed: 4 errors, 3 warnings").empty());
    EXPECT_TRUE(match("In file included from include/lit.glsl:10:").empty());
}

} // namespace
