// The composite format's silent cases that the lint reports: each case is a
// text and the exact findings, formatted as the checker prints them.
#include <verglas/composite/CompositeLint.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace verglas;

namespace {

// One row of the table: an empty findings list asserts that the lint stays silent, and a longer
// one must match in number, order and every character.
struct LintCase {
    const char* name;
    std::string text;
    std::vector<std::string> findings; // formatDiagnostic of each, in order
};

// Parses the text and lints it with the layout that parsing gave. The file name is fixed, so each
// expected finding begins with "f.glsl". The size is passed explicitly, so the parser gets the
// bytes of the string without its terminating zero.
std::vector<std::string> lint(const std::string& text)
{
    const CompositeLayout layout = parseComposite(text.data(), static_cast<int32_t>(text.size()));
    std::vector<std::string> out;
    for (const Diagnostic& d : lintComposite("f.glsl", text, layout)) {
        // Severity and stage are checked on every finding here, so each row of the table also
        // proves that the lint only warns and names no stage.
        EXPECT_EQ(d.severity, Severity::warning);
        EXPECT_FALSE(d.stage.has_value());
        out.push_back(formatDiagnostic(d));
    }
    return out;
}

const std::string kBody = "void main() {}\n";

// A position is line:column, counted from 1. Two blanks before the dashes give column 3, and one
// tab gives column 2, since a tab counts as a single character. Findings quote the section name in
// lower case, so "--Fragmnet" is reported as '--fragmnet'. A finding about the whole file has no
// position at all.
const LintCase kLintCases[] = {
    {"clean_file_has_no_finding",
     "// lit\n--vertex\n" + kBody + "-- Fragment \r\n" + kBody + "--notes\nfree text\n",
     {}},
    {"indented_header_names_its_column",
     "--vertex\n" + kBody + "  --fragment\n" + kBody,
     {"f.glsl:3:3: warning: blanks before '--fragment': the line is not a section header (a header starts in column "
      "1)"}},
    {"indented_header_with_a_tab_and_a_misspelt_name",
     "--vertex\n" + kBody + "\t--Fragmnet\n" + kBody,
     {"f.glsl:3:2: warning: blanks before '--fragmnet': the line is not a section header (a header starts in column "
      "1)"}},
    // Decrements and comments in code are not headers.
    {"indented_code_with_dashes_is_code", "--vertex\nvoid main() {\n    --i;\n  -- a comment? no\n}\n", {}},
    {"byte_order_mark_before_the_first_header",
     "\xEF\xBB\xBF--vertex\n" + kBody + "--fragment\n" + kBody,
     {"f.glsl:1:1: warning: a byte-order mark stands before '--vertex', so the line is not a section header; save the "
      "file without it"}},
    {"byte_order_mark_before_text_is_harmless", "\xEF\xBB\xBF// shaders\n--vertex\n" + kBody, {}},
    {"swapped_letters_are_close",
     "--vertex\n" + kBody + "--fragmnet\n" + kBody,
     {"f.glsl:3:1: warning: section '--fragmnet' is not a stage and is ignored; did you mean '--fragment'?"}},
    {"separator_inside_a_name_is_close",
     "--vertex\n" + kBody + "--tess_eval\n" + kBody + "--Geometri\n" + kBody,
     {"f.glsl:3:1: warning: section '--tess_eval' is not a stage and is ignored; did you mean '--tesseval'?",
      "f.glsl:5:1: warning: section '--geometri' is not a stage and is ignored; did you mean '--geometry'?"}},
    // Three edits away, or no name at all: a deliberate ignored section.
    {"far_names_are_deliberate", "--vertex\n" + kBody + "--frag\n--notes\n--\n--vertexdata\n", {}},
    {"no_stage_section",
     "// only notes\n--notes\ntext\n",
     {"f.glsl: warning: no stage section (--vertex, --fragment, --geometry, --tesscontrol, --tesseval) with any "
      "code: nothing is built"}},
    {"stage_headers_without_bodies_build_nothing",
     "--vertex\n--fragment\n",
     {"f.glsl: warning: no stage section (--vertex, --fragment, --geometry, --tesscontrol, --tesseval) with any "
      "code: nothing is built"}},
    {"empty_text",
     "",
     {"f.glsl: warning: no stage section (--vertex, --fragment, --geometry, --tesscontrol, "
      "--tesseval) with any code: nothing is built"}},
    // Line numbers count line feeds: a CR LF file numbers as an LF one.
    {"crlf_lines_count_once",
     "--vertex\r\n" + std::string("void main() {}\r\n") + "--fragmnet\r\n",
     {"f.glsl:3:1: warning: section '--fragmnet' is not a stage and is ignored; did you mean '--fragment'?"}},
};

class CompositeLintTest : public ::testing::TestWithParam<LintCase> {};

// Compares the complete vectors, so an extra finding fails as surely as a missing one.
TEST_P(CompositeLintTest, ReportsWhatTheFormatSilentlyIgnores)
{
    EXPECT_EQ(lint(GetParam().text), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(Texts, CompositeLintTest, ::testing::ValuesIn(kLintCases), caseName<LintCase>);

// Insertions, deletions, replacements and swaps of two neighbours cost one each. "frag" needs four
// insertions to become "fragment", which is why the table treats it as a deliberate name.
TEST(EditDistance, CountsEditsAndNeighbourSwapsOnce)
{
    EXPECT_EQ(editDistance("", ""), 0);
    EXPECT_EQ(editDistance("vertex", "vertex"), 0);
    EXPECT_EQ(editDistance("", "abc"), 3);
    EXPECT_EQ(editDistance("fragmnet", "fragment"), 1); // one swap
    EXPECT_EQ(editDistance("vertx", "vertex"), 1);
    EXPECT_EQ(editDistance("tess_eval", "tesseval"), 1);
    EXPECT_EQ(editDistance("frag", "fragment"), 4);
    // With unrestricted swaps the result would be 2: "ca" to "ac", then a "b" inserted between the
    // swapped letters. Optimal string alignment does not edit a swapped pair again, so 3 remains.
    EXPECT_EQ(editDistance("ca", "abc"), 3); // optimal string alignment, not the unrestricted distance
}

} // namespace
