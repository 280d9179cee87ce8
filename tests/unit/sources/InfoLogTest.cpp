// The info-log reader over real log lines of each driver's form. The Mesa
// lines were produced by Mesa 22.3 (llvmpipe) here; the others are the forms
// those drivers are documented and reported to write.
#include <verglas/composite/InfoLog.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace verglas;

namespace {

// Feeds whole logs to parseInfoLog and compares each message it returns, field by field and in
// order. A LogCase holds one log and the list of Expected messages it must yield; the single
// parameterised test walks both lists side by side, and PrintTo names the message at hand when a
// check fails. The reader must tell the drivers' forms apart from the text alone, since no row
// says which driver wrote it. Places are those the driver gave: nothing is mapped to a file here,
// and 0 stands for a missing line or column.
struct Expected {
    Severity severity;
    int32_t source;
    // Wider than the column because drivers print unsigned line numbers: the table goes up to
    // 4294967295, which does not fit in 32 signed bits.
    int64_t line;
    int32_t column;
    std::string text;
    // True for a message that carries on the one before it, such as a candidate in Mesa's list. It
    // stands before stage in the initialiser, so a row that gives a stage has to spell out false
    // first.
    bool continuation = false;
    // Set only for messages under a stage heading such as "Vertex info". Elsewhere it stays empty,
    // which is not the same as the vertex stage.
    std::optional<CompositeStage> stage = std::nullopt;
};

struct LogCase {
    const char* name;
    std::string log;
    // In the order of the log. It may be shorter than the log, since headings, rules, summaries
    // and blank lines yield no message.
    std::vector<Expected> messages;
};

// gtest finds this function by the type of its argument, so it has to stay in the same namespace
// as Expected. Without it, a failure would show the struct as raw bytes. The stage is not printed;
// a wrong one shows up only in its own check.
void PrintTo(const Expected& e, std::ostream* os)
{
    *os << severityName(e.severity) << " " << e.source << ":" << e.line << "(" << e.column << ") '" << e.text << "'"
        << (e.continuation ? " continuation" : "");
}

class InfoLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(InfoLogTest, ReadsEveryMessage)
{
    const LogCase& c = GetParam();
    const std::vector<InfoLogMessage> got = parseInfoLog(c.log);
    // Stops the test when the counts differ: the loop runs over got and would otherwise read past
    // the end of c.messages.
    ASSERT_EQ(got.size(), c.messages.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Expected& e = c.messages[i];
        // Adds the expected message to each failure in this round of the loop. The trace ends with
        // the round, so it never names an earlier message.
        SCOPED_TRACE(::testing::PrintToString(e));
        EXPECT_EQ(got[i].severity, e.severity);
        EXPECT_EQ(got[i].source, e.source);
        EXPECT_EQ(got[i].line, e.line);
        EXPECT_EQ(got[i].column, e.column);
        EXPECT_EQ(got[i].text, e.text);
        EXPECT_EQ(got[i].continuation, e.continuation);
        EXPECT_EQ(got[i].stage, e.stage);
    }
}

TEST(InfoLog, TellsThePreprocessorsMessages)
{
    // Expected has no field for this flag, so it is checked here and not in the table. It matters
    // to whoever maps the lines, because the preprocessor and the compiler can count them
    // differently after a #line.
    const std::vector<InfoLogMessage> got = parseInfoLog(
        "0:3(1): preprocessor error: #error x\n0:4(2): error: syntax error\n0:5(1): preprocessor warning: w\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].preprocessor);
    EXPECT_FALSE(got[1].preprocessor);
    EXPECT_TRUE(got[2].preprocessor);
    // The word before the severity must not hide it: a preprocessor warning is still a warning.
    EXPECT_EQ(got[2].severity, Severity::warning);
}

constexpr Severity E = Severity::error;
constexpr Severity W = Severity::warning;
constexpr Severity N = Severity::note;

// A candidate becomes a note only if it is indented and has the place of the error before it: the
// line at 0:7(2) is indented too, but its place differs, so it is an error again. In the link
// warnings, the dot that opens a line ends the message before it, so both texts close with one.
// Totals such as "2 compilation errors" are dropped, while the line that introduces the errors is
// kept as a note. Ten digits are accepted in a line number but not in a source index.
const LogCase kLogCases[] = {
    // Mesa compile logs. Mesa prints its line numbers unsigned, up to
    // 4294967295 after a "#line" that large.
    {"mesa_ten_digit_lines",
     "0:1234567890(24): error: `hh' undeclared\n0:4294967295(1): preprocessor error: #error x\n",
     {{E, 0, 1234567890, 24, "`hh' undeclared"}, {E, 0, 4294967295, 1, "#error x"}}},
    {"mesa_error", "0:18(30): error: `hh' undeclared\n", {{E, 0, 18, 30, "`hh' undeclared"}}},
    {"mesa_two_errors_without_final_line_feed",
     "0:3(24): error: `hh' undeclared\n0:3(19): error: cannot construct `vec4' from a non-numeric data type",
     {{E, 0, 3, 24, "`hh' undeclared"}, {E, 0, 3, 19, "cannot construct `vec4' from a non-numeric data type"}}},
    {"mesa_warning", "0:3(33): warning: `x' used uninitialized\n", {{W, 0, 3, 33, "`x' used uninitialized"}}},
    {"mesa_syntax_error_with_colons_and_quotes",
     "0:3(29): error: syntax error, unexpected '}', expecting ',' or ';'\n",
     {{E, 0, 3, 29, "syntax error, unexpected '}', expecting ',' or ';'"}}},
    {"mesa_preprocessor_error_with_colon_and_parentheses",
     "0:2(1): preprocessor error: #error custom: thing (x)\n",
     {{E, 0, 2, 1, "#error custom: thing (x)"}}},
    {"mesa_preprocessor_errors_and_blank_line",
     "0:2(1): preprocessor error: #if with no expression\n0:2(1): preprocessor error: Unterminated #if\n\n",
     {{E, 0, 2, 1, "#if with no expression"}, {E, 0, 2, 1, "Unterminated #if"}}},
    {"mesa_version_error_with_commas",
     "0:1(10): error: GLSL 9.99 is not supported. Supported versions are: 1.10, 1.20, 3.30, and 3.20 ES\n",
     {{E, 0, 1, 10, "GLSL 9.99 is not supported. Supported versions are: 1.10, 1.20, 3.30, and 3.20 ES"}}},
    {"mesa_candidate_list_is_one_error_and_its_notes",
     "0:5(6): error: no matching function for call to `texture(sampler2D, float, int, int)'; candidates are:\n"
     "0:5(6): error:    vec4 texture(sampler1D, float)\n"
     "0:5(6): error:    ivec4 texture(isampler1D, float)\n"
     "0:5(6): error:    float texture(sampler1DArrayShadow, vec3, float)\n"
     "0:7(2): error:    indented but elsewhere\n",
     {{E, 0, 5, 6, "no matching function for call to `texture(sampler2D, float, int, int)'; candidates are:"},
      {N, 0, 5, 6, "vec4 texture(sampler1D, float)", true},
      {N, 0, 5, 6, "ivec4 texture(isampler1D, float)", true},
      {N, 0, 5, 6, "float texture(sampler1DArrayShadow, vec3, float)", true},
      {E, 0, 7, 2, "indented but elsewhere"}}},
    {"mesa_place_zero_is_no_place", "0:0(0): error: no main\n", {{E, 0, 0, 0, "no main"}}},

    // Mesa link logs.
    {"mesa_link_error",
     "error: vertex shader output `v' declared as type `vec3', but fragment shader input declared as type `vec4'\n",
     {{E, 0, 0, 0,
       "vertex shader output `v' declared as type `vec3', but fragment shader input declared as type `vec4'"}}},
    {"mesa_link_warnings_end_with_a_dot_line",
     "warning: fragment shader varying w not written by vertex shader\n"
     ".warning: fragment shader varying w not written by vertex shader\n.",
     {{W, 0, 0, 0, "fragment shader varying w not written by vertex shader."},
      {W, 0, 0, 0, "fragment shader varying w not written by vertex shader."}}},

    // NVIDIA.
    {"nvidia_error_keeps_its_code",
     "0(12) : error C1008: undefined variable \"foo\"\n",
     {{E, 0, 12, 0, "C1008: undefined variable \"foo\""}}},
    {"nvidia_warning",
     "0(7) : warning C7050: \"x\" might be used before being initialized\n",
     {{W, 0, 7, 0, "C7050: \"x\" might be used before being initialized"}}},
    {"nvidia_syntax_error_with_parentheses",
     "1(3) : error C0000: syntax error, unexpected '(', expecting \"::\" at token \"(\"\n",
     {{E, 1, 3, 0, "C0000: syntax error, unexpected '(', expecting \"::\" at token \"(\""}}},
    {"nvidia_fatal_error",
     "0(1) : fatal error C9999: *** exception during compilation ***\n",
     {{E, 0, 1, 0, "C9999: *** exception during compilation ***"}}},
    {"nvidia_link_blocks_give_the_stage",
     "Vertex info\n-----------\n0(5) : error C1008: undefined variable \"p\"\n(0) : error C5145: must write to "
     "gl_Position\n"
     "\nFragment info\n-------------\n0(3) : warning C7050: \"c\" might be used before being initialized\n",
     {{E, 0, 5, 0, "C1008: undefined variable \"p\"", false, CompositeStage::vertex},
      {E, 0, 0, 0, "C5145: must write to gl_Position", false, CompositeStage::vertex},
      {W, 0, 3, 0, "C7050: \"c\" might be used before being initialized", false, CompositeStage::fragment}}},
    {"nvidia_tessellation_and_geometry_blocks",
     "Tessellation control info\n0(2) : error C1.\nTessellation evaluation info\n0(3) : error C2.\n"
     "Geometry info\n0(4) : error C3.\n",
     {{E, 0, 2, 0, "C1.", false, CompositeStage::tessControl},
      {E, 0, 3, 0, "C2.", false, CompositeStage::tessEval},
      {E, 0, 4, 0, "C3.", false, CompositeStage::geometry}}},

    // AMD, Intel on Windows, Apple.
    {"amd_error_and_summary",
     "ERROR: 0:12: 'foo' : undeclared identifier \nERROR: 0:12: '' : compilation terminated \n"
     "ERROR: 2 compilation errors.  No code generated.\n\n",
     {{E, 0, 12, 0, "'foo' : undeclared identifier"}, {E, 0, 12, 0, "'' : compilation terminated"}}},
    {"amd_warning",
     "WARNING: 0:4: 'x' : variable may be used before initialization\n",
     {{W, 0, 4, 0, "'x' : variable may be used before initialization"}}},
    {"amd_one_error_summary_and_header_line",
     "Fragment shader failed to compile with the following errors:\nERROR: 0:3: error(#143) Undeclared identifier: "
     "hh\n"
     "ERROR: error(#273) 1 compilation errors.  No code generated\nERROR: 1 compilation error.\n",
     {{N, 0, 0, 0, "Fragment shader failed to compile with the following errors:"},
      {E, 0, 3, 0, "error(#143) Undeclared identifier: hh"}}},
    {"apple_error",
     "ERROR: 0:8: Use of undeclared identifier 'normal'\n",
     {{E, 0, 8, 0, "Use of undeclared identifier 'normal'"}}},
    {"amd_link_error_without_place",
     "ERROR: Linking failed: vertex output 'v' (4:0) not consumed\n",
     {{E, 0, 0, 0, "Linking failed: vertex output 'v' (4:0) not consumed"}}},

    // What fits no form is kept; CR LF logs read as LF ones.
    {"unknown_lines_are_notes",
     "Vertex shader(s) failed to link, fragment shader(s) failed to link.\n  some: other (text)  \n",
     {{N, 0, 0, 0, "Vertex shader(s) failed to link, fragment shader(s) failed to link."},
      {N, 0, 0, 0, "some: other (text)"}}},
    {"near_misses_are_unknown_lines",
     "0:12 error: no parenthesis\n0:12(x): error: bad column\nerrors: 3\n1234567890:1(1): error: index too long\n",
     {{N, 0, 0, 0, "0:12 error: no parenthesis"},
      {N, 0, 0, 0, "0:12(x): error: bad column"},
      {N, 0, 0, 0, "errors: 3"},
      {N, 0, 0, 0, "1234567890:1(1): error: index too long"}}},
    {"crlf_log", "0:2(5): error: a\r\n0:3(6): warning: b\r\n", {{E, 0, 2, 5, "a"}, {W, 0, 3, 6, "b"}}},
    {"empty_log", "", {}},
};

// Each row becomes a test of its own, so a log that is misread does not hide the result of the
// others.
INSTANTIATE_TEST_SUITE_P(Drivers, InfoLogTest, ::testing::ValuesIn(kLogCases), caseName<LogCase>);

} // namespace
