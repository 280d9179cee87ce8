// ShaderProgram's diagnostics on the real driver: every fixture under
// fixtures/shaders/diagnostics marks where its message must land, and the
// build must put the driver's message exactly there. Runs with Mesa's shader
// cache off, so warnings show on every run (ShaderProgram.h).
#include "CaseName.h"
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <sstream>
#include <string>
#include <vector>

using namespace verglas;
using namespace shadertest;

namespace {

std::string diagnosticsFixture(const char* name)
{
    return kFixtureDir + "/diagnostics/" + name;
}

// One expected message read from a fixture's marks: a comment line
// "^ <severity> <stage>" points at the line above it and the caret's
// column; "@program <severity>" is a message about the program (no line).
struct Mark {
    Severity severity = Severity::error;
    // Empty for a message about the whole program, which belongs to no single stage.
    std::optional<CompositeStage> stage;
    // Counted from 1, as is the column; 0 stands for a message without a place.
    int32_t line = 0;
    int32_t column = 0;
};

// Any word other than warning and note counts as an error, an empty or misspelt one included.
Severity severityOf(const std::string& word)
{
    return word == "warning" ? Severity::warning : word == "note" ? Severity::note : Severity::error;
}

// Goes through the fixture line by line and returns its marks in file order, the order in which
// expectMarksMet looks for them. Mark lines are counted like all others, because the driver sees
// them as well.
std::vector<Mark> readMarks(const std::string& text)
{
    std::vector<Mark> marks;
    std::istringstream lines(text);
    std::string line;
    for (int32_t number = 1; std::getline(lines, line); ++number) {
        const std::size_t caret = line.find("// ");
        const std::size_t at = line.find("@program ");
        // Checked before the caret, so a line with @program is never read as a mark for a place.
        if (at != std::string::npos) {
            std::istringstream words(line.substr(at + 9));
            std::string severity;
            words >> severity;
            // The severity may be followed directly by a colon and more text; error: is read as
            // error.
            if (!severity.empty() && severity.back() == ':')
                severity.pop_back();
            marks.push_back({severityOf(severity), std::nullopt, 0, 0});
            continue;
        }
        if (caret == std::string::npos)
            continue;
        // The search starts at the comment, so a ^ operator in the shader code before it is not
        // taken for a caret. Comments without a caret are passed over.
        const std::size_t hat = line.find('^', caret);
        if (hat == std::string::npos)
            continue;
        // Reading by words also drops the carriage return that getline leaves at the end of a line
        // in the fixture with CRLF line ends.
        std::istringstream words(line.substr(hat + 1));
        std::string severity, stageName;
        words >> severity >> stageName;
        CompositeStage stage = CompositeStage::vertex;
        EXPECT_TRUE(compositeStageForName(stageName, stage)) << "mark on line " << number;
        marks.push_back({severityOf(severity), stage, number - 1, static_cast<int32_t>(hat + 1)});
    }
    return marks;
}

std::string describe(const std::vector<Diagnostic>& diagnostics)
{
    std::string all;
    for (const Diagnostic& d : diagnostics)
        all += formatDiagnostic(d) + "\n";
    return all;
}

// Each mark is met by the first message of its severity (continuations
// aside) that it does not share with an earlier mark.
void expectMarksMet(const std::vector<Mark>& marks, const std::vector<Diagnostic>& diagnostics,
                    const std::string& file)
{
    // Without this a fixture whose marks are not recognised would pass with nothing compared.
    ASSERT_FALSE(marks.empty()) << "the fixture marks nothing";
    std::size_t next = 0;
    for (const Mark& mark : marks) {
        // next only moves forward, so marks must stand in the order of the driver's messages, and
        // a message skipped for one mark is not offered to a later one. Messages after the last
        // match are not looked at.
        while (next < diagnostics.size() &&
               (diagnostics[next].continuation || diagnostics[next].severity != mark.severity))
            ++next;
        ASSERT_LT(next, diagnostics.size())
            << "no " << severityName(mark.severity) << " for line " << mark.line << " in\n"
            << describe(diagnostics);
        // Moving past the message uses it up, so two marks of the same severity need two messages.
        const Diagnostic& d = diagnostics[next++];
        EXPECT_EQ(d.file, file);
        EXPECT_EQ(d.line, mark.line) << describe(diagnostics);
        EXPECT_EQ(d.column, mark.column) << describe(diagnostics);
        EXPECT_EQ(d.stage, mark.stage) << describe(diagnostics);
    }
}

struct FixtureCase {
    const char* name;
    const char* file;
    // The result expected from loadComposite; a fixture that only causes warnings still builds.
    bool builds;
};

class CompositeDiagnostics : public GlTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(CompositeDiagnostics, LandOnTheMarkedPlace)
{
    const FixtureCase& c = GetParam();
    // The same path loads the shader, supplies the marks and is the file name expected in each
    // message.
    const std::string path = diagnosticsFixture(c.file);
    ShaderProgram program;
    EXPECT_EQ(program.loadComposite(path), c.builds) << program.getLog();
    expectMarksMet(readMarks(readFile(path)), program.getDiagnostics(), path);

    // Every message is one the driver wrote into the log, which is as it
    // always was.
    for (const Diagnostic& d : program.getDiagnostics())
        EXPECT_NE(program.getLog().find(d.text), std::string::npos) << d.text;
}

const FixtureCase kFixtureCases[] = {
    {"vertex_after_text_before_the_first_header", "vertex-error.glsl", false},
    {"fragment_after_an_ignored_section", "fragment-error.glsl", false},
    {"geometry", "geometry-error.glsl", false},
    {"tessellation_control", "tesscontrol-error.glsl", false},
    {"tessellation_evaluation", "tesseval-error.glsl", false},
    {"crlf_line_ends", "crlf-error.glsl", false},
    {"line_directive_under_330", "line-330.glsl", false},
    {"line_directive_under_150", "line-150.glsl", false},
    {"warning_only", "warning-only.glsl", true},
    {"link_error", "link-error.glsl", false},
    {"candidate_list", "candidates.glsl", false},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, CompositeDiagnostics, ::testing::ValuesIn(kFixtureCases), caseName<FixtureCase>);

using BuildDiagnostics = GlTest;

// One failed overload lookup must give a single error, with the candidates after it as
// continuation notes on the error's own line, so that a reader who counts errors finds one.
TEST_F(BuildDiagnostics, CandidateListIsOneErrorWithNotes)
{
    ShaderProgram program;
    EXPECT_FALSE(program.loadComposite(diagnosticsFixture("candidates.glsl")));
    const std::vector<Diagnostic>& d = program.getDiagnostics();
    ASSERT_GT(d.size(), 10u) << "Mesa lists the overloads of texture()";
    EXPECT_EQ(d[0].severity, Severity::error);
    for (std::size_t i = 1; i < d.size(); ++i) {
        EXPECT_TRUE(d[i].continuation) << formatDiagnostic(d[i]);
        EXPECT_EQ(d[i].severity, Severity::note);
        EXPECT_EQ(d[i].line, d[0].line);
    }
}

// The same broken fragment shader goes through three ways of building, and each must report it
// under its own path with the line and column marked in it.
TEST_F(BuildDiagnostics, TwoFileAndSingleStageBuildsUseTheirOwnFiles)
{
    const std::string broken = diagnosticsFixture("broken.frag");
    const std::vector<Mark> marks = readMarks(readFile(broken));

    ShaderProgram pair;
    EXPECT_FALSE(pair.loadProgram(fixture("triangle.vert").c_str(), broken.c_str()));
    expectMarksMet(marks, pair.getDiagnostics(), broken);

    ShaderProgram single;
    // The first stage has to load, so that the messages matched below can only come from the
    // broken second one.
    ASSERT_TRUE(single.loadShader(fixture("triangle.vert").c_str(), GL_VERTEX_SHADER));
    EXPECT_FALSE(single.loadShader(broken.c_str(), GL_FRAGMENT_SHADER));
    expectMarksMet(marks, single.getDiagnostics(), broken);

    ShaderProgram separate;
    // The result tells that a program object was made, not that the shader compiled, so here the
    // errors show only in the diagnostics.
    EXPECT_TRUE(separate.loadSeparateFromFile(GL_FRAGMENT_SHADER, broken)) << "a program object is made";
    expectMarksMet(marks, separate.getDiagnostics(), broken);
}

TEST_F(BuildDiagnostics, LinkMessagesNameTheProgramsFile)
{
    ShaderProgram pair;
    const std::string vertex = fixture("triangle.vert");
    DataBuffer v(vertex);
    // The fragment text comes from memory and has no path, which leaves the vertex file as the
    // name for the link message.
    DataBuffer f(kUnmatchedFragment.data(), static_cast<int32_t>(kUnmatchedFragment.size()));
    EXPECT_FALSE(pair.loadProgramFromBuffers(&v, &f));
    ASSERT_FALSE(pair.getDiagnostics().empty());
    // The link runs after both compiles, so its message is the last one.
    const Diagnostic& d = pair.getDiagnostics().back();
    EXPECT_EQ(d.file, vertex);
    EXPECT_EQ(d.line, 0);
    EXPECT_FALSE(d.stage.has_value());
    EXPECT_EQ(formatDiagnostic(d).rfind(vertex + ": error: ", 0), 0u) << formatDiagnostic(d);
}

TEST_F(BuildDiagnostics, TextFromMemoryIsNamedAsGiven)
{
    const std::string text = composite(kVertex, kBrokenFragment);
    // kBrokenFragment's error is on its third line; the fragment body starts
    // on the line after the vertex body and the header.
    const int32_t line = 1 + 10 + 1 + 3;

    ShaderProgram unnamed;
    EXPECT_FALSE(unnamed.loadCompositeFromString(text));
    ASSERT_FALSE(unnamed.getDiagnostics().empty());
    EXPECT_EQ(unnamed.getDiagnostics()[0].file, "<string>");
    EXPECT_EQ(unnamed.getDiagnostics()[0].line, line);
    EXPECT_EQ(unnamed.getLog().rfind("Started loading composite shader from \n", 0), 0u) << "the log is unchanged";

    ShaderProgram named;
    EXPECT_FALSE(named.loadCompositeFromString(text, "generated.glsl"));
    ASSERT_FALSE(named.getDiagnostics().empty());
    EXPECT_EQ(named.getDiagnostics()[0].file, "generated.glsl");
    // Naming the text changes the file in the diagnostics and nothing in the log.
    EXPECT_EQ(unnamed.getLog(), named.getLog());

    ShaderProgram buffer;
    DataBuffer memory(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_FALSE(buffer.loadCompositeFromBuffer(&memory));
    ASSERT_FALSE(buffer.getDiagnostics().empty());
    EXPECT_EQ(buffer.getDiagnostics()[0].file, "<string>");
    EXPECT_EQ(buffer.getDiagnostics()[0].line, line);
}

// Follows one program through several builds to pin down when messages are dropped: a new build
// drops them, clear() does not, and single-stage loads add to one list up to the link.
TEST_F(BuildDiagnostics, EachBuildStartsAfresh)
{
    ShaderProgram program;
    EXPECT_FALSE(program.loadComposite(diagnosticsFixture("fragment-error.glsl")));
    EXPECT_FALSE(program.getDiagnostics().empty());
    program.clear();
    EXPECT_FALSE(program.getDiagnostics().empty()) << "clear() keeps them, as it keeps the log";

    EXPECT_TRUE(program.loadComposite(fixture("triangle.glsl"))) << program.getLog();
    // The program still held the errors of the failed build, so an empty list here shows that the
    // new build dropped them.
    EXPECT_TRUE(program.getDiagnostics().empty()) << describe(program.getDiagnostics());

    // A file that cannot be read is the one message of its build.
    EXPECT_FALSE(program.loadComposite(diagnosticsFixture("missing.glsl")));
    ASSERT_EQ(program.getDiagnostics().size(), 1u) << describe(program.getDiagnostics());
    EXPECT_EQ(formatDiagnostic(program.getDiagnostics()[0]),
              diagnosticsFixture("missing.glsl") + ": error: cannot read the file");

    // Single-stage loads collect until the link; the next load starts anew.
    program.clear();
    // The list held the unreadable file's message and clear() does not empty it, so a count of
    // exactly 2 below means that this load began a new one.
    EXPECT_FALSE(program.loadShader(diagnosticsFixture("broken.frag").c_str(), GL_FRAGMENT_SHADER));
    EXPECT_EQ(program.getDiagnostics().size(), 2u) << describe(program.getDiagnostics());
    EXPECT_FALSE(program.link());
    const std::size_t afterLink = program.getDiagnostics().size();
    EXPECT_GT(afterLink, 2u) << "the link's message joins the build's";
    program.clear();
    // The first load after a link begins a new build, so the messages of the failed link are gone
    // although clear() kept them.
    EXPECT_TRUE(program.loadShader(fixture("triangle.vert").c_str(), GL_VERTEX_SHADER));
    EXPECT_TRUE(program.getDiagnostics().empty()) << describe(program.getDiagnostics());
}

} // namespace
