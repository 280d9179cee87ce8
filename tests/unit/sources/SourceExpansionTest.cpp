// The include and define expansion without any GL: which files are read,
// what the driver gets, and where each of its lines points back to. The GL
// tests check the same places against Mesa's own messages; here a plain
// model of Mesa's line counting (measured, see Diagnostics.h) numbers the
// expanded text, and every line that carries a mark "@file:line" must map
// back to that place, in both counts.
#include <verglas/sources/SourceExpansion.h>

#include "CaseName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace verglas;

namespace {

// The driver's number of each physical line of `text` (0-based index), in
// the compiler's count and the preprocessor's, for sources whose #line
// directives are plain "#line N" lines.
struct Numbers {
    // Holds one entry for each line std::getline yields, at the same index as the text's own
    // lines, so expectMarksMapBack can read both counts with its line index.
    std::vector<int64_t> compiler;
    std::vector<int64_t> preprocessor;
};

Numbers mesaNumbers(const std::string& text, bool nextLineIsN)
{
    Numbers n;
    std::istringstream lines(text);
    std::string line;
    int64_t compiler = 1;
    int64_t preprocessor = 1;
    while (std::getline(lines, line)) {
        n.compiler.push_back(compiler);
        n.preprocessor.push_back(preprocessor);
        const std::size_t at = line.find("#line ");
        // Only spaces may stand before the directive. A "#line " later on a line, in a comment for
        // example, leaves the counts running as on an ordinary line.
        if (at != std::string::npos && line.find_first_not_of(' ') == at) {
            // The 6 is the length of "#line ". std::stoll stops at the first character that is no
            // digit and throws when no number follows, so generated text with a malformed
            // directive fails the test here.
            const int64_t value = std::stoll(line.substr(at + 6));
            compiler = nextLineIsN ? value : value + 1;
            preprocessor = value;
        } else {
            ++compiler;
            ++preprocessor;
        }
    }
    return n;
}

struct Mark {
    std::string file;
    int32_t line = 0;
};

// "@file:line" on a line of the expanded text.
bool markOf(const std::string& line, Mark& mark)
{
    // The first '@' of a line is taken for the mark, so a test text must use the character for
    // marks alone and follow it with a name, a colon and a number. "float a; // @top.glsl:4" gives
    // "top.glsl" and 4.
    const std::size_t at = line.find('@');
    if (at == std::string::npos)
        return false;
    const std::size_t colon = line.find(':', at);
    mark.file = line.substr(at + 1, colon - at - 1);
    mark.line = std::stoi(line.substr(colon + 1));
    return true;
}

// Marks carry bare file names while places and includes carry full paths. Comparing by the last
// component works because no two files of one marked tree share a name. A path without a slash
// comes back whole.
std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Origin 0 stands for the built file, whose name is kept in the stage source itself. Other origins
// are looked up in the line table's list.
std::string fileOf(const StageSource& source, const SourceLines::FilePlace& place)
{
    return place.origin == 0 ? source.fileName : source.lines.origins()[static_cast<std::size_t>(place.origin)].file;
}

// Every marked line of the expansion maps back to its mark; answers how
// many lines were checked.
int expectMarksMapBack(const ExpandedSource& e, bool nextLineIsN)
{
    const std::string text(e.text());
    const Numbers numbers = mesaNumbers(text, nextLineIsN);
    std::istringstream lines(text);
    std::string line;
    int checked = 0;
    for (std::size_t i = 0; std::getline(lines, line); ++i) {
        Mark mark;
        if (!markOf(line, mark))
            continue;
        // Both counts are asked for each mark, since after a #line they can differ by one for the
        // same physical line. A table that resolves only one of them would put the other kind of
        // message a line off.
        for (LineCount count : {LineCount::compiler, LineCount::preprocessor}) {
            const int64_t driver = count == LineCount::compiler ? numbers.compiler[i] : numbers.preprocessor[i];
            // The table is asked with the driver's number as the model predicts it, never with the
            // physical index. The query list holds one entry, so front() is its answer; the column
            // is 0 because marks have none.
            const SourceLines::FilePlace at = e.source.lines.places(e.text(), {{driver, 0, count}}).front();
            EXPECT_EQ(baseName(fileOf(e.source, at)), mark.file)
                << "line " << i + 1 << " '" << line << "' driver line " << driver << "\n"
                << text;
            EXPECT_EQ(at.line, mark.line) << "line " << i + 1 << " '" << line << "' driver line " << driver
                                          << (count == LineCount::compiler ? " (compiler)" : " (preprocessor)") << "\n"
                                          << text;
        }
        ++checked;
    }
    return checked;
}

// Each test gets a fresh folder holding the three included files. The built file is left to the
// tests, which choose its #version line through top().
class IncludeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // Three deep: top -> lib/common (guarded, twice) -> lib/noise ->
        // once (#pragma once, also from top); lib/noise has a #line of its
        // own.
        dir.write("lib/common.glsl", "#ifndef COMMON_GLSL // @common.glsl:1\n"
                                     "#define COMMON_GLSL // @common.glsl:2\n"
                                     "#include \"noise.glsl\"\n"
                                     "float common1() { return 1.0; } // @common.glsl:4\n"
                                     "#endif // @common.glsl:5\n");
        dir.write("lib/noise.glsl", "float noise1() { return 0.5; } // @noise.glsl:1\n"
                                    "#include \"../once.glsl\"\n"
                                    "#line 500\n"
                                    "float noise2() { return 0.25; } // @noise.glsl:4\n"
                                    "// last line, no line end @noise.glsl:5");
        dir.write("once.glsl", "#pragma once // @once.glsl:1\n"
                               "float once1() { return 2.0; } // @once.glsl:2\n");
    }

    std::string top(const std::string& version) const
    {
        return version + " // @top.glsl:1\n"
                         "out vec4 o; // @top.glsl:2\n"
                         "#include \"lib/common.glsl\"\n"
                         "float a; // @top.glsl:4\n"
                         "#include \"lib/common.glsl\"\n"
                         "#include \"once.glsl\"\n"
                         "void main() { o = vec4(common1()); } // @top.glsl:7\n";
    }

    ScratchDir dir;
};

// The two versions differ in what "#line N" means to the compiler: under 330 the next line is N,
// under 150 it is N + 1. The expansion has to write its directives to suit the version it finds,
// and the model is told which rule to apply.
TEST_F(IncludeTree, EveryLineMapsBackUnderBothLineRules)
{
    for (const char* version : {"#version 330 core", "#version 150"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.write("top.glsl", top(version));
        const ExpandedSource e = expandSource(top(version), SourceFile{path, 1, true}, BuildOptions{});
        ASSERT_TRUE(e.ok()) << formatDiagnostics(e.diagnostics);
        EXPECT_TRUE(e.copied);
        // top 4 marked lines, common 4 (the first copy), noise 3, once 1
        // (its "#pragma once" line goes blank); the guarded second copy
        // and the second once add nothing.
        EXPECT_EQ(expectMarksMapBack(e, std::string(version).find("330") != std::string::npos), 12);

        // The order is that in which files are first reached: common, then noise from inside it,
        // then once from inside noise. The later includes of common and once from the built file
        // add no second entry.
        std::vector<std::string> read;
        for (const IncludedFile& f : e.includes)
            read.push_back(baseName(f.path));
        EXPECT_EQ(read, (std::vector<std::string>{"common.glsl", "noise.glsl", "once.glsl"}));
        EXPECT_EQ(e.includes[0].path, dir.file("lib/common.glsl"));
        EXPECT_EQ(e.includes[2].path, dir.file("lib/../once.glsl")) << "printed by the path that reached it";
    }
}

TEST_F(IncludeTree, ChainsNameEachIncludingFileAndLine)
{
    const std::string path = dir.write("top.glsl", top("#version 330 core"));
    const ExpandedSource e = expandSource(top("#version 330 core"), SourceFile{path, 1, true}, BuildOptions{});
    ASSERT_TRUE(e.ok());
    std::map<std::string, std::vector<IncludeStep>> chains;
    for (const SourceOrigin& o : e.source.lines.origins())
        if (!o.file.empty())
            chains[baseName(o.file)] = o.includedFrom;
    const std::vector<IncludeStep> once{{dir.file("lib/noise.glsl"), 2}, {dir.file("lib/common.glsl"), 3}, {path, 3}};
    EXPECT_EQ(chains["once.glsl"], once);

    // The diagnostic is filled in by hand, so this half checks the formatting alone, apart from
    // what the expansion reports.
    Diagnostic d;
    d.file = dir.file("lib/../once.glsl");
    d.line = 2;
    d.column = 7;
    d.text = "`x' undeclared";
    d.includedFrom = once;
    EXPECT_EQ(formatDiagnostic(d), "In file included from " + dir.file("lib/noise.glsl") + ":2,\n" +
                                       "                 from " + dir.file("lib/common.glsl") + ":3,\n" +
                                       "                 from " + path + ":3:\n" + d.file +
                                       ":2:7: error: `x' undeclared");
    // In a list the chain is written when it changes.
    Diagnostic note = d;
    note.continuation = true;
    note.severity = Severity::note;
    // All three entries share one chain, so it is printed before the first and left out before the
    // note and the repeated error. Each entry of a list also ends with a line break, which
    // formatDiagnostic does not add.
    const std::string two = formatDiagnostics({d, note, d});
    EXPECT_EQ(two, formatDiagnostic(d) + "\n" + d.file + ":2:7: note: `x' undeclared\n" + d.file +
                       ":2:7: error: `x' undeclared\n");
}

TEST(SourceExpansion, TextWithoutIncludesOrDefinesIsPassedOn)
{
    const std::string text = "#version 330 core\nvoid main() {}\n";
    const ExpandedSource e = expandSource(text, SourceFile{"a.glsl", 5, true}, BuildOptions{});
    EXPECT_TRUE(e.ok());
    EXPECT_FALSE(e.copied);
    EXPECT_EQ(e.text().data(), text.data());
    EXPECT_EQ(e.source.lines.fileLine(2), 6);
}

TEST(SourceExpansion, DefinesFollowTheVersionAndExtensionsAndKeepTheLines)
{
    const std::string text = "#version 330 core // @a.glsl:1\n"
                             "// a comment @a.glsl:2\n"
                             "#extension GL_ARB_shading_language_420pack : enable // @a.glsl:3\n"
                             "float x = float(N); // @a.glsl:4\n"
                             "#extension GL_ARB_gpu_shader5 : enable // @a.glsl:5\n";
    BuildOptions options;
    // A name without a value is defined as 1, so FLAG becomes "#define FLAG 1". N is given twice,
    // and a single "#define N 4" is expected.
    options.define("N=3").define("FLAG").define("N=4");
    const ExpandedSource e = expandSource(text, SourceFile{"a.glsl", 1, false}, options);
    ASSERT_TRUE(e.ok()) << formatDiagnostics(e.diagnostics);
    const std::string out(e.text());
    EXPECT_LT(out.find("enable // @a.glsl:3"), out.find("#define N 4")) << out;
    EXPECT_LT(out.find("#define FLAG 1"), out.find("float x")) << out;
    EXPECT_EQ(out.find("#define N 3"), std::string::npos) << "the last value of a name wins";
    EXPECT_EQ(expectMarksMapBack(e, true), 5);
    // The built file keeps its own numbers: the driver's line 4 is line 4.
    EXPECT_EQ(e.source.lines.fileLine(4), 4);

    // Without a #version the defines open the text.
    const ExpandedSource bare = expandSource("float y; // @b.glsl:1\n", SourceFile{"b.glsl", 1, false}, options);
    // rfind with position 0 tests for a prefix. The options still hold N and FLAG, so text is
    // inserted here too, and without a #version the model uses the rule by which the line after
    // "#line N" is N + 1.
    EXPECT_EQ(std::string(bare.text()).rfind("#line", 0), 0u);
    EXPECT_EQ(expectMarksMapBack(bare, false), 1);
}

// The same names are placed in several folders with different contents, so the output tells which
// copy was chosen. "x.glsl" comes from src beside the including file, "y.glsl" from inc1 ahead of
// inc2, <x.glsl> from inc1, and "z.glsl" from the named sources because no folder has it.
TEST(SourceExpansion, ResolvesRelativeThenIncludePathsThenNamedSources)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("src/x.glsl", "float fromRelative;\n");
    dir.write("inc1/x.glsl", "float fromFirstPath;\n");
    dir.write("inc1/y.glsl", "float yFromFirstPath;\n");
    dir.write("inc2/y.glsl", "float yFromSecondPath;\n");
    const std::string top = dir.write("src/top.glsl", "#include \"x.glsl\"\n#include \"y.glsl\"\n#include <x.glsl>\n"
                                                      "#include \"z.glsl\"\n");
    BuildOptions options;
    options.includePath(dir.file("inc1")).includePath(dir.file("inc2")).source("z.glsl", "float zFromMemory;\n");
    const std::string text = readFile(top);
    const ExpandedSource e = expandSource(text, SourceFile{top, 1, true}, options);
    ASSERT_TRUE(e.ok()) << formatDiagnostics(e.diagnostics);
    const std::string out(e.text());
    EXPECT_NE(out.find("fromRelative"), std::string::npos);
    EXPECT_NE(out.find("yFromFirstPath"), std::string::npos);
    EXPECT_EQ(out.find("yFromSecondPath"), std::string::npos);
    EXPECT_NE(out.find("fromFirstPath"), std::string::npos) << "<x.glsl> skips the including file's folder";
    EXPECT_NE(out.find("zFromMemory"), std::string::npos);
    // src/x.glsl and inc1/x.glsl count as two files although they share a name, which makes four
    // with y.glsl and z.glsl. The last one came from memory, so its identity is a made-up path and
    // not one on disk.
    ASSERT_EQ(e.includes.size(), 4u);
    EXPECT_TRUE(e.includes[3].inMemory);
    EXPECT_EQ(e.includes[3].identity, "<memory>/z.glsl");

    // Text from memory finds its relatives among the named sources.
    BuildOptions embedded;
    embedded.source("shaders/lib.glsl", "#include \"util.glsl\"\nfloat lib;\n")
        .source("shaders/util.glsl", "float util;\n");
    const ExpandedSource m =
        expandSource("#include \"lib.glsl\"\n", SourceFile{"shaders/main.glsl", 1, false}, embedded);
    ASSERT_TRUE(m.ok()) << formatDiagnostics(m.diagnostics);
    EXPECT_NE(std::string(m.text()).find("float util;"), std::string::npos);
}

// One row is a small file tree and its expected outcome. With both error and output empty, the row
// asks just that the expansion succeeds, as for includes in a skipped branch, where following one
// would report a missing file.
struct ErrorCase {
    const char* name;
    // Keys are paths below the scratch folder. The test builds the entry named "a.glsl", so every
    // row needs one.
    std::map<std::string, std::string> files; // the first is built
    std::vector<std::string> defines;
    // The one error, formatted (paths relative to the folder, which the test
    // prefixes), or empty: no error.
    std::string error;
    // A text that must (or, with a leading '!', must not) be in the output.
    std::string output;
};

class ExpansionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpansionErrors, AreNamedAtTheDirective)
{
    // The files are written first and the built text is then read back from disk, so each row runs
    // as a build of a real file, with the path the messages are expected to print.
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string top;
    for (const auto& [name, text] : c.files) {
        const std::string path = dir.write(name, text);
        if (name == "a.glsl")
            top = path;
    }
    BuildOptions options;
    for (const std::string& d : c.defines)
        options.define(d);
    // The result may view the text it was given: it outlives the result.
    const std::string text = readFile(top);
    const ExpandedSource e = expandSource(text, SourceFile{top, 1, true}, options);
    std::string expected = c.error;
    // The folder is known only at run time, so each "$/" is replaced by it. The search resumes at
    // the start of the inserted path, which must therefore not contain "$/" itself or the loop
    // would not end.
    for (std::size_t at = 0; (at = expected.find("$/", at)) != std::string::npos;)
        expected.replace(at, 2, dir.path().string() + "/");
    if (c.error.empty()) {
        EXPECT_TRUE(e.ok()) << formatDiagnostics(e.diagnostics);
    } else {
        // Exactly one diagnostic is asked for, so an error must not draw others after it. ASSERT
        // is needed because the element is read next.
        ASSERT_EQ(e.diagnostics.size(), 1u) << formatDiagnostics(e.diagnostics);
        EXPECT_FALSE(e.ok());
        EXPECT_EQ(formatDiagnostic(e.diagnostics[0]), expected);
    }
    if (!c.output.empty()) {
        const bool absent = c.output.front() == '!';
        const std::string wanted = absent ? c.output.substr(1) : c.output;
        // One comparison serves both senses. For "!330 core" absent is true and the search must
        // come back empty; for "float b;" absent is false and the text must be found.
        EXPECT_EQ(std::string(e.text()).find(wanted) == std::string::npos, absent) << e.text();
    }
}

const ErrorCase kErrorCases[] = {
    {"missing_include",
     {{"a.glsl", "#version 330 core\nfloat a;\n#include \"nope.glsl\"\n"}},
     {},
     "$/a.glsl:3:1: error: cannot find \"nope.glsl\" (searched: $/nope.glsl, no named sources)",
     ""},
    {"cycle_names_the_chain",
     {{"a.glsl", "#version 330 core\nfloat a;\n#include \"b.glsl\"\n"}, {"b.glsl", "#include \"a.glsl\"\n"}},
     {},
     "In file included from $/a.glsl:3:\n$/b.glsl:1:1: error: #include cycle: $/a.glsl:3 -> $/b.glsl:1 -> $/a.glsl",
     ""},
    {"a_guarded_cycle_is_no_cycle",
     {{"a.glsl", "#ifndef A\n#define A\n#include \"b.glsl\"\n#endif\n"},
      {"b.glsl", "#ifndef B\n#define B\n#include \"a.glsl\"\nfloat b;\n#endif\n"}},
     {},
     "",
     "float b;"},
    {"self_include",
     {{"a.glsl", "#include \"a.glsl\"\n"}},
     {},
     "$/a.glsl:1:1: error: #include cycle: $/a.glsl:1 -> $/a.glsl",
     ""},
    {"version_in_an_include_must_match",
     {{"a.glsl", "#version 330 core\n#include \"b.glsl\"\n"}, {"b.glsl", "#version 450\nfloat b;\n"}},
     {},
     "In file included from $/a.glsl:2:\n$/b.glsl:1:1: error: #version 450 in an included file does not match the "
     "#version 330 core of $/a.glsl",
     ""},
    {"matching_version_is_dropped",
     {{"a.glsl", "#version 330\n#include \"b.glsl\"\n"}, {"b.glsl", "#version 330 core\nfloat b;\n"}},
     {},
     "",
     "!330 core"},
    {"version_in_an_include_of_a_file_without_one",
     {{"a.glsl", "#include \"b.glsl\"\n"}, {"b.glsl", "#version 330\n"}},
     {},
     "In file included from $/a.glsl:1:\n$/b.glsl:1:1: error: #version 330 in an included file does not match "
     "$/a.glsl, which has no #version",
     ""},
    {"include_in_comments_is_not_expanded",
     {{"a.glsl", "// #include \"nope.glsl\"\n/*\n#include \"nope.glsl\"\n*/\n// \\\n#include \"nope.glsl\"\n"}},
     {},
     "",
     "#include \"nope.glsl\""},
    {"include_in_a_skipped_branch_is_not_expanded",
     {{"a.glsl", "#version 330 core\n#if 0\n#include \"nope.glsl\"\n#elif defined(GL_ES) || __VERSION__ < 330\n"
                 "#include \"nope.glsl\"\n#endif\n#ifdef OFF\n#include \"nope.glsl\"\n#endif\n"}},
     {},
     "",
     ""},
    {"a_define_turns_a_branch_on",
     {{"a.glsl", "#if defined(ON) && LEVEL >= 2\n#include \"b.glsl\"\n#endif\n"}, {"b.glsl", "float b;\n"}},
     {"ON", "LEVEL=2"},
     "",
     "float b;"},
    {"an_unknown_condition_follows_both_branches",
     {{"a.glsl", "#ifdef GL_ARB_gpu_shader5\n#include \"b.glsl\"\n#else\n#include \"c.glsl\"\n#endif\n"},
      {"b.glsl", "float b;\n"},
      {"c.glsl", "float c;\n"}},
     {},
     "",
     "float c;"},
    {"include_without_a_path",
     {{"a.glsl", "#include nope.glsl\n"}},
     {},
     "$/a.glsl:1:1: error: #include expects \"path\" or <path>",
     ""},
    {"include_of_a_folder",
     {{"a.glsl", "#include \"sub\"\n"}, {"sub/x", ""}},
     {},
     "$/a.glsl:1:1: error: cannot read \"sub\": not a regular file",
     ""},
    {"reserved_define",
     {{"a.glsl", "float a;\n"}},
     {"GL_FOO=1"},
     "<command line>: error: the define \"GL_FOO=1\": the name \"GL_FOO\" is reserved (GL_ prefix or a double "
     "underscore)",
     ""},
    {"include_without_a_final_line_end",
     {{"a.glsl", "#include \"b.glsl\"\nfloat a;\n"}, {"b.glsl", "float b;"}},
     {},
     "",
     "float b;\n#line"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExpansionErrors, ::testing::ValuesIn(kErrorCases), caseName<ErrorCase>);

// Overrides: texts in place of files, by the file they name. Paths in the
// table are relative to the test's folder ("$/" in texts and errors).
struct OverrideCase {
    const char* name;
    std::map<std::string, std::string> disk;
    // A list and not a map, because order counts: "$/lib.glsl" and "$/./lib.glsl" name one file
    // and the later text has to win.
    std::vector<std::pair<std::string, std::string>> overrides;
    std::string top; // the built file's text, as "$/top.glsl"; on disk when `disk` holds it
    std::vector<std::string> includePaths;
    std::vector<std::string> present; // texts in the output
    std::vector<std::string> absent;
    // The closure (after the built file): each file's path and whether its
    // text was an override.
    std::vector<std::pair<std::string, bool>> closure;
    std::string error; // the one error, formatted; empty: none
};

class Overrides : public ::testing::TestWithParam<OverrideCase> {};

// Unlike the error cases, the built text is passed directly under the path of top.glsl, which need
// not exist on disk. Overrides and include paths have to be in the options before the expansion
// runs.
TEST_P(Overrides, ReplaceTheFilesTheyName)
{
    const OverrideCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string root = dir.path().string() + "/";
    auto expand = [&](std::string text) {
        for (std::size_t at = 0; (at = text.find("$/", at)) != std::string::npos;)
            text.replace(at, 2, root);
        return text;
    };
    for (const auto& [name, text] : c.disk)
        dir.write(name, text);
    BuildOptions options;
    // The file name is expanded to a full path, while the override's text is handed over exactly
    // as the row has it.
    for (const auto& [name, text] : c.overrides)
        options.overrideFile(expand(name), text);
    for (const std::string& p : c.includePaths)
        options.includePath(expand(p));
    const std::string text = c.top;
    const ExpandedSource e = expandSource(text, SourceFile{root + "top.glsl", 1, true}, options);
    if (c.error.empty()) {
        ASSERT_TRUE(e.ok()) << formatDiagnostics(e.diagnostics);
    } else {
        ASSERT_EQ(e.diagnostics.size(), 1u) << formatDiagnostics(e.diagnostics);
        EXPECT_EQ(formatDiagnostic(e.diagnostics[0]), expand(c.error));
    }
    // Only copied text is searched. If nothing was expanded, the string stays empty and any text a
    // row expects to be present fails.
    const std::string out(e.copied ? std::string(e.text()) : std::string());
    for (const std::string& p : c.present)
        EXPECT_NE(out.find(p), std::string::npos) << p << " in\n" << out;
    for (const std::string& a : c.absent)
        EXPECT_EQ(out.find(a), std::string::npos) << a << " in\n" << out;
    // The comparison covers the order of the files, the path by which each was first reached and
    // whether its text was an override. A file listed twice under two spellings would fail it too.
    std::vector<std::pair<std::string, bool>> closure;
    for (const IncludedFile& f : e.includes)
        closure.emplace_back(f.path, f.overridden);
    std::vector<std::pair<std::string, bool>> expected;
    for (const auto& [path, overridden] : c.closure)
        expected.emplace_back(expand(path), overridden);
    EXPECT_EQ(closure, expected);
    // An overridden file is known by its canonical path, as any file is.
    for (const IncludedFile& f : e.includes)
        EXPECT_EQ(f.identity.front(), '/') << f.identity;
    EXPECT_TRUE(e.missing.empty());
}

// Folders such as "sub" and "inc1" are made by a ".keep" file so that paths through them resolve.
// In "by_any_path_to_the_file" two includes reach one file, and the closure lists it once, under
// the first path used. In "a_file_not_on_disk_yet_is_found" the override sits in inc1, which is
// searched before inc2, so it beats the real file there. In the last row the built file exists as
// an override alone and must still be recognised as itself.
const OverrideCase kOverrideCases[] = {
    {"an_override_shadows_the_file_on_disk",
     {{"lib.glsl", "float disk;\n"}},
     {{"$/lib.glsl", "float buffer;\n"}},
     "#include \"lib.glsl\"\n",
     {},
     {"float buffer;"},
     {"float disk;"},
     {{"$/lib.glsl", true}},
     ""},
    {"by_any_path_to_the_file",
     {{"lib/x.glsl", "float disk;\n"}, {"sub/.keep", ""}},
     {{"$/lib/x.glsl", "float buffer;\n"}},
     "#include \"sub/../lib/x.glsl\"\n#include <x.glsl>\n",
     {"$/lib"},
     {"float buffer;"},
     {"float disk;"},
     {{"$/sub/../lib/x.glsl", true}},
     ""},
    {"the_last_override_of_a_file_wins",
     {{"lib.glsl", "float disk;\n"}},
     {{"$/lib.glsl", "float first;\n"}, {"$/./lib.glsl", "float second;\n"}},
     "#include \"lib.glsl\"\n",
     {},
     {"float second;"},
     {"float first;", "float disk;"},
     {{"$/lib.glsl", true}},
     ""},
    {"a_file_not_on_disk_yet_is_found",
     {{"inc2/new.glsl", "float later;\n"}, {"inc1/.keep", ""}},
     {{"$/inc1/new.glsl", "float unsaved;\n"}},
     "#include \"new.glsl\"\n",
     {"$/inc1", "$/inc2"},
     {"float unsaved;"},
     {"float later;"},
     {{"$/inc1/new.glsl", true}},
     ""},
    {"relative_includes_of_an_override_start_in_its_folder",
     {{"lib/util.glsl", "float util;\n"}},
     {{"$/lib/new.glsl", "#include \"util.glsl\"\n#include \"more.glsl\"\nfloat fresh;\n"},
      {"$/lib/more.glsl", "float more;\n"}},
     "#include \"lib/new.glsl\"\n",
     {},
     {"float util;", "float more;", "float fresh;"},
     {},
     {{"$/lib/new.glsl", true}, {"$/lib/util.glsl", false}, {"$/lib/more.glsl", true}},
     ""},
    {"pragma_once_holds_across_paths_to_an_override",
     {{"lib/once.glsl", "float disk;\n"}},
     {{"$/lib/once.glsl", "#pragma once\nfloat onlyOnce;\n"}, {"$/lib/new.glsl", "#pragma once\nfloat newOnce;\n"}},
     "#include \"lib/once.glsl\"\n#include \"lib/../lib/once.glsl\"\n#include \"lib/new.glsl\"\n"
     "#include \"./lib/new.glsl\"\n",
     {},
     {"float onlyOnce;", "float newOnce;"},
     {"float disk;"},
     {{"$/lib/once.glsl", true}, {"$/lib/new.glsl", true}},
     ""},
    {"a_new_built_file_including_itself_is_a_cycle",
     {},
     {{"$/top.glsl", "#include \"top.glsl\"\n"}},
     "#include \"top.glsl\"\n",
     {},
     {},
     {},
     {{"$/top.glsl", true}},
     "$/top.glsl:1:1: error: #include cycle: $/top.glsl:1 -> $/top.glsl"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Overrides, ::testing::ValuesIn(kOverrideCases), caseName<OverrideCase>);

TEST(SourceExpansion, NestingStopsAtTheDepthLimit)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Five files more than the limit are written, so the file named by the include that goes too
    // deep does exist. A missing file cannot be what stops the expansion.
    for (int i = 0; i < maxIncludeDepth + 5; ++i)
        dir.write("f" + std::to_string(i) + ".glsl", "#include \"f" + std::to_string(i + 1) + ".glsl\"\n");
    const std::string top = dir.file("f0.glsl");
    const std::string text = readFile(top);
    const ExpandedSource e = expandSource(text, SourceFile{top, 1, true}, BuildOptions{});
    ASSERT_EQ(e.diagnostics.size(), 1u);
    EXPECT_EQ(e.diagnostics[0].text, "#include nested more than 64 files deep");
    // The built f0 counts as the first file, so f63 is the 64th and its own #include is the one
    // refused. Its chain runs from f62 back to f0, which is 63 steps.
    EXPECT_EQ(e.diagnostics[0].file, dir.file("f63.glsl"));
    EXPECT_EQ(e.diagnostics[0].includedFrom.size(), 63u);
}

// The two expansions meet the files in different orders, one as b then c, the other as c then b.
// Merged, each file keeps its first position, after the built file, which is not among the
// includes of either.
TEST(SourceExpansion, ClosureListsEachFileOnceBuiltFileFirst)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("b.glsl", "float b;\n");
    dir.write("c.glsl", "#include \"b.glsl\"\n");
    const std::string a = dir.write("a.glsl", "#include \"b.glsl\"\n#include \"c.glsl\"\n");
    const std::string text = readFile(a);
    const ExpandedSource one = expandSource(text, SourceFile{a, 1, true}, BuildOptions{});
    const ExpandedSource two = expandSource("#include \"c.glsl\"\n", SourceFile{a, 1, true}, BuildOptions{});
    const std::vector<IncludedFile> closure = includeClosure(a, text, {&one, &two});
    std::vector<std::string> names;
    for (const IncludedFile& f : closure)
        names.push_back(baseName(f.path));
    EXPECT_EQ(names, (std::vector<std::string>{"a.glsl", "b.glsl", "c.glsl"}));
    EXPECT_EQ(closure[0].contentHash, contentHash(readFile(a)));
}

// Files read from disk are kept for later builds of the process; a file
// changed since, even to bytes of the same size under its old modification
// time, is read again.
TEST(SourceExpansion, KeptFilesAreReadAgainOnceChanged)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Kept once they have been still for a moment, not the usual seconds.
    setSettledFileAge(std::chrono::milliseconds(20));
    dir.write("g.glsl", "#ifndef G\n#define G\nfloat g;\n#endif\n");
    const std::string leaf = dir.write("leaf.glsl", "float a;\n");
    const std::string top =
        dir.write("top.glsl", "#include \"g.glsl\"\n#include \"leaf.glsl\"\n#include \"g.glsl\"\n");
    // The wait is longer than the 20 ms set above, so the files count as settled at the first read
    // and can be kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const std::string text = readFile(top);
    // Each call is a full expansion of the same text with fresh options. It returns a copy of the
    // text, because the result it comes from ends with the call.
    auto expanded = [&] {
        const ExpandedSource e = expandSource(text, SourceFile{top, 1, true}, BuildOptions{});
        EXPECT_TRUE(e.ok());
        return std::string(e.text());
    };
    const std::string first = expanded();
    EXPECT_NE(first.find("float a;"), std::string::npos);
    // The guarded file's second include adds nothing, from kept bytes too.
    EXPECT_EQ(first.find("float g;"), first.rfind("float g;"));
    EXPECT_EQ(expanded(), first);

    // The new text has the same 9 bytes in length as the old, and the saved times are put back
    // after writing, access time first as utimensat expects. Size and modification time thus match
    // the kept copy; the system's change time cannot be set this way and still moves.
    struct stat before {};
    ASSERT_EQ(::stat(leaf.c_str(), &before), 0);
    dir.write("leaf.glsl", "float b;\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, leaf.c_str(), times, 0), 0);
    const std::string changed = expanded();
    EXPECT_NE(changed.find("float b;"), std::string::npos);
    EXPECT_EQ(changed.find("float a;"), std::string::npos);
    // The age is a setting of the whole process, so the default is put back for the tests that run
    // after this one.
    setSettledFileAge(settledFileAge);
}

} // namespace
