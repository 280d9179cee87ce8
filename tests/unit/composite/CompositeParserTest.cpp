/*
 * Checks how a composite text is divided into stage bodies and how stage names map to stages. The
 * table test parses each text through a DataBuffer, cuts the resulting byte ranges out of the same
 * text and compares them with the expected bodies. The remaining tests cover a buffer that has
 * already been read from, lengths and pointers that give nothing to read, and the name lookup in
 * both directions. Ranges are offsets into the text, so they mean something only together with the
 * text that was parsed.
 */
#include <verglas/composite/CompositeParser.h>

#include <verglas/util/DataBuffer.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace verglas;

namespace {

// Takes the size explicitly because a string built from a bare literal stops at its first zero
// byte. The size must count every byte: "--vertex\nA\0B\n" is 8 + 1 + 1 + 1 + 1 + 1 = 13.
std::string bin(const char* bytes, std::size_t size)
{
    return std::string(bytes, size);
}

// The bodies the text must give, in compile order: vertex, fragment,
// geometry, tesscontrol, tesseval. An empty string means "no section"; a
// stored body is never empty.
using Bodies = std::array<std::string, compositeStageCount>;

// Bodies left out of a row are empty strings, so a row ending in {} expects no stage at all.
struct LayoutCase {
    const char* name;
    std::string text;
    Bodies bodies;
};

// Cuts out the half-open range from start up to, but not including, end. An empty range returns
// early, so its offsets are never used as a position in the text.
std::string bodyOf(const std::string& text, const CompositeRange& r)
{
    if (r.isEmpty())
        return {};
    return text.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.end - r.start));
}

class CompositeLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CompositeLayoutTest, GivesEachStageItsBody)
{
    const LayoutCase& c = GetParam();
    // The size leaves out the terminating zero of the string, so a zero byte reaches the parser
    // only where a row puts one into its text.
    DataBuffer text(c.text.data(), static_cast<int32_t>(c.text.size()));
    const CompositeLayout layout = parseComposite(text);

    // This holds for texts without any header too: the parser reads to the end before it gives its
    // answer.
    EXPECT_TRUE(text.atEnd()) << "the whole text is read";
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const CompositeRange& r = layout.stages[i];
        const char* stage = compositeSectionName(static_cast<CompositeStage>(i));
        // Offsets are bounded only for a range that holds something; for an empty one no
        // particular values are required.
        if (!r.isEmpty()) {
            EXPECT_GE(r.start, 0) << stage;
            EXPECT_LE(r.end, static_cast<int32_t>(c.text.size())) << stage;
        }
        EXPECT_EQ(bodyOf(c.text, r), c.bodies[i]) << stage;
    }
}

// Bodies follow the stage order, not the order in the text. In
// "--vertex\nA\n--notes\nX\n--fragment\nF\n" the unknown header closes the vertex body after
// "A\n", "X\n" goes nowhere, and the fragment gets "F\n". A repeated stage replaces the earlier
// body only if its own body holds at least one byte, and a lone line feed is enough.
const LayoutCase kLayoutCases[] = {
    // Header spellings.
    {"blank_and_capital_after_the_dashes", "-- Vertex\nA\n", {"A\n", "", "", "", ""}},
    {"upper_case_with_carriage_return", "--VERTEX\r\nA\r\nB\r\n", {"A\r\nB\r\n", "", "", "", ""}},
    {"plain_lower_case", "--vertex\nA\n", {"A\n", "", "", "", ""}},
    {"tab_and_trailing_blanks", "--\tTessEval \r\nT\n", {"", "", "", "", "T\n"}},
    {"three_dashes_open_an_ignored_section", "---vertex\nA\n", {}},
    {"extra_word_opens_an_ignored_section", "--vertex shader\nA\n", {}},
    {"empty_name_opens_an_ignored_section", "--\nA\n", {}},
    {"byte_above_127_is_not_trimmed", "--vertex\xA0\nA\n", {}},
    {"leading_blank_is_no_header", " --vertex\nA\n", {}},
    {"single_dash_is_no_header", "-vertex\nA\n", {}},

    // Every stage, and the order in the file does not matter.
    {"all_five_stages",
     "--tesseval\nE\n--tesscontrol\nC\n--geometry\nG\n--fragment\nF\n--vertex\nV\n",
     {"V\n", "F\n", "G\n", "C\n", "E\n"}},
    {"fragment_before_vertex", "--fragment\nF\n--vertex\nV\n", {"V\n", "F\n", "", "", ""}},

    // Which of several sections counts.
    {"last_non_empty_section_wins", "--vertex\nA\n--vertex\nB\n", {"B\n", "", "", "", ""}},
    {"empty_section_does_not_erase", "--vertex\nA\n--vertex\n--fragment\nF\n", {"A\n", "F\n", "", "", ""}},
    {"empty_section_at_the_end_does_not_erase", "--vertex\nA\n--vertex\n", {"A\n", "", "", "", ""}},
    {"empty_section_at_the_end_without_line_feed", "--vertex\nA\n--vertex", {"A\n", "", "", "", ""}},
    {"blank_line_is_a_body", "--vertex\n\n", {"\n", "", "", "", ""}},
    {"ignored_section_between_stages", "--vertex\nA\n--notes\nX\n--fragment\nF\n", {"A\n", "F\n", "", "", ""}},
    {"ignored_section_ends_a_body", "--vertex\nint a;\n-- decrement\nint b;\n", {"int a;\n", "", "", "", ""}},

    // Text outside every section.
    {"text_before_the_first_header", "#version 330\nX\n--vertex\nA\n", {"A\n", "", "", "", ""}},
    {"only_text_before_a_header", "#version 330\nX\n", {}},
    {"empty_text", "", {}},
    {"header_only", "--vertex\n", {}},

    // Bytes are kept as they are.
    {"last_line_without_line_feed", "--vertex\nA\nB", {"A\nB", "", "", "", ""}},
    {"body_keeps_tabs_comments_and_cr", "--fragment\n\t// c\r\n\r\n", {"", "\t// c\r\n\r\n", "", "", ""}},
    {"zero_byte_in_the_body", bin("--vertex\nA\0B\n", 13), {bin("A\0B\n", 4), "", "", "", ""}},
    // The terminator of a string-built text: inside the last body, and
    // spoiling a header on the last line.
    {"terminating_zero_inside_the_last_body", bin("--vertex\nA\0", 11), {bin("A\0", 2), "", "", "", ""}},
    {"terminating_zero_spoils_a_last_header", bin("--vertex\nA\n--fragment\0", 22), {"A\n", "", "", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Composite, CompositeLayoutTest, ::testing::ValuesIn(kLayoutCases), caseName<LayoutCase>);

// The read position decides where parsing starts, yet offsets still count from the first byte of
// the buffer.
TEST(CompositeParser, StartsAtTheBuffersReadPositionAndCountsFromItsStart)
{
    const std::string text = "--vertex\nA\n--vertex\nB\n";
    DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
    std::string skipped;
    // Reads the first header line and its line feed away, leaving the buffer at offset 9.
    ASSERT_TRUE(buffer.getString(skipped, '\n'));
    ASSERT_EQ(skipped, "--vertex");

    const CompositeLayout layout = parseComposite(buffer);
    // "A\n" now stands before any header and belongs to no section.
    const CompositeRange& v = layout[CompositeStage::vertex];
    // "--vertex\n" takes bytes 0 to 8, "A\n" 9 and 10, the second header 11 to 19, and "B\n" 20
    // and 21, so the end is 22. Counted from the read position, the start would be 11.
    EXPECT_EQ(v.start, 20);
    EXPECT_EQ(v.end, 22);
    EXPECT_TRUE(buffer.atEnd());
}

TEST(CompositeParser, UnreadableTextGivesNoSection)
{
    // A view with a negative length behaves like a failed file read: it is
    // at its end from the start.
    const char bytes[] = "--vertex\nA\n";
    // The bytes hold a valid section, so only the negative length can make the result empty.
    for (const CompositeRange& r : parseComposite(bytes, -5).stages)
        EXPECT_TRUE(r.isEmpty());
    // A null pointer gives an empty layout even when the length claims 100 bytes.
    for (const CompositeRange& r : parseComposite(nullptr, 100).stages)
        EXPECT_TRUE(r.isEmpty());
}

// Each stage's name must lead back to the same stage. A name that is not found must leave the
// output argument as it was.
TEST(CompositeParser, NamesAndStagesMatchBothWays)
{
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const auto stage = static_cast<CompositeStage>(i);
        CompositeStage found = CompositeStage::tessEval;
        ASSERT_TRUE(compositeStageForName(compositeSectionName(stage), found));
        EXPECT_EQ(found, stage);
    }
    CompositeStage untouched = CompositeStage::geometry;
    EXPECT_FALSE(compositeStageForName("Vertex", untouched)) << "the name must already be normalised";
    // Seven bytes, the last one zero: the name is compared over its full length, so it differs
    // from "vertex", although both look alike as C strings.
    EXPECT_FALSE(compositeStageForName(std::string("vertex\0", 7), untouched));
    EXPECT_EQ(untouched, CompositeStage::geometry);
}

} // namespace
