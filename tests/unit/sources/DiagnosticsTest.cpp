// Driver lines mapped to file lines (the #line rules were measured on Mesa,
// see Diagnostics.h; the GL tests check them against the driver itself), the
// body lines of the composite layout, and GCC's message form.
#include <verglas/composite/Diagnostics.h>

#include <verglas/util/DataBuffer.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace verglas;

namespace {

// Follows a driver's message back to the file its shader came from. Two tables drive SourceLines:
// this one maps line numbers alone, and PlaceCase further down maps line and column together by
// walking the text. The later tests build on that: formatDiagnostic prints one message,
// parseComposite finds the line on which each stage's body begins, and compositeStageSources turns
// that into a SourceLines for each stage. The last two tests join the steps, from a raw compile or
// link log to finished messages. Lines count from 1, and 0 means that there is none.
struct LinesCase {
    const char* name;
    std::string source;
    int32_t firstFileLine;
    // Driver line -> file line.
    std::vector<std::pair<int64_t, int32_t>> map;
};

class SourceLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SourceLinesTest, MapsDriverLinesToFileLines)
{
    const LinesCase& c = GetParam();
    const SourceLines lines(c.source, c.firstFileLine);
    for (const auto& [driver, file] : c.map)
        EXPECT_EQ(lines.fileLine(driver), file) << "driver line " << driver;
}

const LinesCase kLinesCases[] = {
    {"plain_lines_count_from_the_first", "a\nb\nc\n", 23, {{0, 0}, {1, 23}, {3, 25}, {4, 26}, {100, 122}}},
    {"crlf_ends_one_line", "a\r\nb\r\nc\r\n", 5, {{1, 5}, {2, 6}, {3, 7}}},
    // Mesa counts a lone CR as a line end; the file does not.
    {"lone_carriage_return", "a\rb\nc\n", 1, {{1, 1}, {2, 1}, {3, 2}, {5, 4}}},
    {"lf_cr_ends_one_line", "a\n\rb\n\rc\n", 1, {{2, 2}, {3, 3}}},
    {"line_under_330_numbers_the_next_line",
     "#version 330 core\nout vec4 o;\n#line 100\nvoid main() {}\n",
     10,
     {{1, 10}, {3, 12}, {100, 13}, {101, 14}}},
    {"line_under_150_numbers_its_own_line",
     "#version 150\nout vec4 o;\n#line 100\nvoid main() {}\n",
     10,
     {{1, 10}, {3, 12}, {101, 13}, {102, 14}}},
    {"no_version_is_110", "#line 100\nx\n", 1, {{101, 2}}},
    {"es_versions_number_the_next_line", "#version 300 es\n#line 50\nx\n", 1, {{50, 3}}},
    {"version_100_is_es", "#version 100\n#line 50\nx\n", 1, {{50, 3}}},
    {"version_140_compatibility", "#version 140\n#line 50\nx\n", 1, {{51, 3}}},
    {"hex_octal_and_source_index", "#version 330\n  #  line 0x20 7\na\n#line 010\nb\n", 1, {{32, 3}, {8, 5}}},
    {"line_directive_in_a_block_comment_is_ignored", "#version 330\n/*\n#line 500\n*/\nx\n", 1, {{5, 5}}},
    {"comment_closed_before_the_directive", "#version 330\n/* a */\n#line 500\nx\n", 1, {{500, 4}}},
    {"line_comment_opens_no_block", "#version 330\n// /*\n#line 500\nx\n", 1, {{500, 4}}},
    {"macro_number_changes_nothing", "#version 330\n#define N 50\n#line N\nx\n", 1, {{4, 4}}},
    {"lines_before_a_directive_keep_their_numbers", "#version 330\na\n#line 100\nb\n", 1, {{2, 2}, {3, 3}, {100, 4}}},
    // "#line 1" after two lines: driver line 1 could be the first line or
    // the fourth; the later stretch is taken.
    {"repeated_number_takes_the_later_stretch", "#version 330\na\n#line 1\nb\n", 1, {{1, 4}, {2, 5}}},
    {"only_the_first_version_counts", "#version 330\n#version 150\n#line 10\nx\n", 1, {{10, 4}}},
    {"version_without_number_is_ignored", "#version\n#line 10\nx\n", 1, {{11, 3}}},
    // Directives read as Mesa's preprocessor reads them (measured on Mesa
    // 22.3 with these very sources).
    {"ten_digit_number", "#version 330\n#line 1234567890\nx\n", 1, {{1234567890, 3}}},
    {"number_past_32_bits_wraps", "#version 330\n#line 4294967296\na\nb\n", 1, {{1, 4}}},
    {"largest_unsigned_number", "#version 330\n#line 4294967295\nx\n", 1, {{4294967295, 3}}},
    {"comment_before_the_hash", "#version 330\n/**/ #line 100\nx\n", 1, {{100, 3}}},
    {"comment_after_the_number", "#version 330\n#line 100/*c*/\nx\n", 1, {{100, 3}}},
    {"block_comment_across_the_line_end", "#version 330\n/* a\n b */ #line 100\nx\n", 1, {{101, 4}}},
    {"directive_continued_with_a_backslash", "#version 330\n#li\\\nne 100\nx\n", 1, {{101, 4}}},
    {"line_comment_continued_swallows_the_directive", "#version 330\n// x \\\n#line 100\nx\n", 1, {{4, 4}}},
    {"comment_inside_the_version", "#version /* x */ 330\n#line 100\nx\n", 1, {{100, 3}}},
};

TEST(SourceLines, ThePreprocessorsCountIsTheSameUnderEveryVersion)
{
    // Measured: "#error" after "#line 100" is line 100 under 150 and 330,
    // the compiler's messages 101 under 150.
    const std::string old = "#version 150\nout vec4 o;\n#line 100\n#error here\n";
    // The #error stands on the fourth line in both sources. Under 150 the two counts reach it by
    // different numbers, under 330 by the same one, so a caller has to say which count a message
    // used.
    EXPECT_EQ(SourceLines(old, 1).fileLine(100, LineCount::preprocessor), 4);
    EXPECT_EQ(SourceLines(old, 1).fileLine(101, LineCount::compiler), 4);
    const std::string current = "#version 330\nout vec4 o;\n#line 100\n#error here\n";
    EXPECT_EQ(SourceLines(current, 1).fileLine(100, LineCount::preprocessor), 4);
    EXPECT_EQ(SourceLines(current, 1).fileLine(100, LineCount::compiler), 4);

    // The preprocessor counts the bytes of its line for its column.
    const SourceLines lines(old, 1);
    const SourceLines::FilePlace at = lines.place("#version 150\nx;\n   #error here\n", 3, 4, LineCount::preprocessor);
    EXPECT_EQ(at.line, 3);
    EXPECT_EQ(at.column, 4);
}

TEST(SourceLines, TheLargestFirstLineDoesNotOverflow)
{
    const SourceLines lines("a\nb\nc\n", INT32_MAX);
    EXPECT_EQ(lines.fileLine(1), INT32_MAX);
    // INT32_MAX + 2 does not fit the result type, so the sum has to be limited before it is
    // narrowed.
    EXPECT_EQ(lines.fileLine(3), INT32_MAX) << "clamped, not wrapped";
    EXPECT_EQ(lines.place("a\nb\nc\n", 2, 1).line, INT32_MAX);
}

TEST(SourceLines, ManyPlacesOnOneLineAreThoseOfOneAtATime)
{
    // One long line with a message at every token: the walk along the line
    // is shared, the answers are the same as one place at a time.
    std::string line = "void main() {";
    // The three forms put a run of blanks, a comment or a tab before the token, so the driver's
    // column and the file's drift apart by differing amounts along the line.
    for (int i = 0; i < 2000; ++i)
        line += (i % 3 == 0 ? "   x" : i % 3 == 1 ? " /* c */ y" : "\tzz") + std::to_string(i) + ";";
    const std::string source = "#version 330\n" + line + "}\n";
    const SourceLines lines(source, 7);
    std::vector<SourceLines::DriverPlace> at;
    for (int32_t column = 1; column < 9000; column += 7)
        at.push_back({2, column, LineCount::compiler});
    // The columns now run from high to low, so places() may not count on sorted input, and its
    // answers must come back in the order of the questions.
    std::reverse(at.begin(), at.end());
    const std::vector<SourceLines::FilePlace> all = lines.places(source, at);
    // Has to be an ASSERT: the loop below indexes all by the positions of at.
    ASSERT_EQ(all.size(), at.size());
    for (std::size_t i = 0; i < at.size(); i += 97) {
        // No count is named here while the batch named the compiler's, so that has to be the
        // default for the two to agree.
        const SourceLines::FilePlace one = lines.place(source, at[i].line, at[i].column);
        EXPECT_EQ(all[i].line, one.line);
        EXPECT_EQ(all[i].column, one.column);
        EXPECT_EQ(all[i].line, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceLinesTest, ::testing::ValuesIn(kLinesCases), caseName<LinesCase>);

// One source with the token hh in it, the place the driver gave for that token and the place where
// it really stands. The walk has to turn the first pair into the second.
struct PlaceCase {
    const char* name;
    std::string source;
    int32_t driverLine, driverColumn; // what Mesa 22.3 reported for `hh'
    int32_t fileLine, fileColumn;     // where hh stands (first line: 1)
};

class SourcePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SourcePlaceTest, WalksMesasColumnBackToTheText)
{
    const PlaceCase& c = GetParam();
    // With the first line at 1, file lines are simply the lines of the source, so an expected
    // place can be counted off in the row itself.
    const SourceLines lines(c.source, 1);
    const SourceLines::FilePlace at = lines.place(c.source, c.driverLine, c.driverColumn);
    EXPECT_EQ(at.line, c.fileLine);
    EXPECT_EQ(at.column, c.fileColumn);
}

const std::string kHead = "#version 330 core\nout vec4 o;\n";

const PlaceCase kPlaceCases[] = {
    {"no_blanks_before", kHead + "void main() { o = vec4(hh); }\n", 3, 24, 3, 24},
    {"indent_is_one_blank", kHead + "void main() {\n    o = vec4(hh);\n}\n", 4, 11, 4, 14},
    {"runs_of_tabs_and_blanks", kHead + "void main() {\n\t\to  =   vec4(  hh);\n}\n", 4, 12, 4, 17},
    {"comment_is_a_blank", kHead + "void main() {\n  /* a comment */ o = vec4(hh);\n}\n", 4, 11, 4, 28},
    {"comment_between_tokens", kHead + "void main() {\n  o = /* c */ vec4(hh);\n}\n", 4, 11, 4, 20},
    {"comment_spanning_lines_joins_them", kHead + "void main() { /* multi\n line */ o = vec4(hh);\n}\n", 3, 24, 4, 19},
    {"backslash_lines_join", kHead + "void main() { o = \\\nvec4(\\\nhh); }\n", 3, 24, 5, 1},
    {"crlf_and_indent", "#version 330 core\r\nout vec4 o;\r\nvoid main() {\r\n    o = vec4(hh);\r\n}\r\n", 4, 11, 4,
     14},
    {"through_a_line_directive", kHead + "#line 100\nvoid main() {\n    o = vec4(hh);\n}\n", 101, 11, 5, 14},
    {"column_past_the_line_stays", kHead + "void main() { o = 1; }\n", 3, 90, 3, 90},
    // The line after a null directive: its leading blanks are not counted.
    {"after_a_null_directive", kHead + "void main() {\n#\n o = vec4(hh); }\n", 5, 10, 5, 11},
    {"after_a_null_directive_and_a_blank_line", kHead + "void main() {\n#\n\n o = vec4(hh); }\n", 6, 11, 6, 11},
    {"no_column", kHead + "x\n", 3, 0, 3, 0},
};

INSTANTIATE_TEST_SUITE_P(Mesa, SourcePlaceTest, ::testing::ValuesIn(kPlaceCases), caseName<PlaceCase>);

TEST(SourceLines, ReadsTheVersion)
{
    EXPECT_EQ(SourceLines("#version 450 core\n", 1).version(), 450);
    // A source without #version counts as 110, the language's default, which also decides how its
    // #line directives number lines.
    EXPECT_EQ(SourceLines("void main() {}\n", 1).version(), 110);
    // Without a source, the mapping hands each line back unchanged.
    EXPECT_EQ(SourceLines().fileLine(7), 7);
}

TEST(Diagnostics, FormatsLikeGcc)
{
    // One object is reused and loses its place step by step: first the column, then the line. A
    // part that is 0 is left out together with its colon.
    Diagnostic d;
    d.file = "shaders/lit.glsl";
    d.line = 41;
    d.column = 30;
    d.severity = Severity::error;
    d.text = "`hh' undeclared";
    EXPECT_EQ(formatDiagnostic(d), "shaders/lit.glsl:41:30: error: `hh' undeclared");
    d.column = 0;
    d.severity = Severity::warning;
    EXPECT_EQ(formatDiagnostic(d), "shaders/lit.glsl:41: warning: `hh' undeclared");
    d.line = 0;
    d.column = 5; // no line: the column means nothing
    d.severity = Severity::note;
    EXPECT_EQ(formatDiagnostic(d), "shaders/lit.glsl: note: `hh' undeclared");
}

TEST(Diagnostics, CompositeBodiesStartOnTheLineAfterTheirHeader)
{
    const std::string text = "preamble\r\n\r\n--vertex\r\nv1\r\nv2\r\n--notes\nn\n--fragment\nf\n--geometry\n";
    const CompositeLayout layout = parseComposite(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(layout[CompositeStage::vertex].line, 4);
    EXPECT_EQ(layout[CompositeStage::fragment].line, 9);
    EXPECT_EQ(layout[CompositeStage::geometry].line, 0) << "an empty body has no line";

    // Reading from further on still counts lines from the start of the text.
    DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
    std::string skipped;
    // Moves the buffer's read position past the first line before the buffer is parsed.
    buffer.getString(skipped, '\n');
    EXPECT_EQ(parseComposite(buffer)[CompositeStage::vertex].line, 4);

    const auto sources = compositeStageSources("a.glsl", text, layout);
    EXPECT_EQ(sources[0].fileName, "a.glsl");
    EXPECT_EQ(sources[0].lines.fileLine(2), 5);
    EXPECT_EQ(sources[1].lines.fileLine(1), 9);
}

TEST(Diagnostics, CompileLogMapsThroughTheSource)
{
    const std::string source = "#version 330 core\nout vec4 o;\n#line 100\nvoid main() { o = vec4(hh); }\n";
    const StageSource stage{"fx.glsl", SourceLines(source, 20)};
    std::vector<Diagnostic> out;
    appendCompileDiagnostics("0:100(24): error: `hh' undeclared\n0:2(1): warning: w\nstray text\n", stage, source,
                             CompositeStage::fragment, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(formatDiagnostic(out[0]), "fx.glsl:23:24: error: `hh' undeclared");
    EXPECT_EQ(out[0].stage, CompositeStage::fragment);
    EXPECT_EQ(formatDiagnostic(out[1]), "fx.glsl:21:1: warning: w");
    // A line in no known form is kept as a note on the file, with no place, so nothing the driver
    // wrote is lost.
    EXPECT_EQ(formatDiagnostic(out[2]), "fx.glsl: note: stray text");
}

TEST(Diagnostics, LinkLogMapsOnlyWhatAStageBlockPlaces)
{
    const StageSource vertex{"v.vert", SourceLines("a\nb\nc\n", 1)};
    // The slots follow the order of the stages, vertex first, and null marks a stage without a
    // source. The array holds plain pointers, so each StageSource must outlive the call.
    const std::array<const StageSource*, compositeStageCount> sources{&vertex, nullptr, nullptr, nullptr, nullptr};
    std::vector<Diagnostic> out;
    appendLinkDiagnostics("error: plain link error\nVertex info\n-----------\n0(3) : error C1: v\n"
                          "Fragment info\n-------------\n0(2) : error C2: f\n",
                          "prog", sources, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(formatDiagnostic(out[0]), "prog: error: plain link error");
    // This line comes before any stage heading, so it belongs to no stage and is put down to the
    // program's name.
    EXPECT_FALSE(out[0].stage.has_value());
    EXPECT_EQ(formatDiagnostic(out[1]), "v.vert:3: error: C1: v");
    // No source for the fragment stage: the program as a whole.
    EXPECT_EQ(formatDiagnostic(out[2]), "prog: error: C2: f");
    // The stage is kept even though no file line could be found for it.
    EXPECT_EQ(out[2].stage, CompositeStage::fragment);
}

} // namespace
