/*
 * Checks the library's string, path and keyword-splitting helpers by comparing their results with
 * fixed expected bytes. Most of the work is table driven: googletest hands one row at a time to a
 * parameterized test, which calls the helper and compares, so a new case usually needs only a new
 * row. Plain tests cover what a table shows badly: a sweep over every byte value, a property
 * linking two helpers, and an argument that is both input and output. The tests share only
 * constant data, so they may run in any order. Only the last one touches the disk, and it needs
 * the test data folder in place.
 */
#include <verglas/util/StringUtils.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

using namespace verglas;

namespace {

const std::string kStringDataDir = std::string(VERGLAS_TEST_DATA_DIR) + "/util";

using Transform = std::string (*)(const std::string&);

// One table for every function that maps one string to another.
struct TransformCase {
    const char* name;
    Transform function;
    // Held as std::string, not as a C string, so that a row can carry a zero byte in its input or
    // its expected result.
    std::string input;
    std::string expected;
};

class StringTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(StringTransform, GivesTheExpectedBytes)
{
    const TransformCase& c = GetParam();
    // The helper gets a copy, so the row stays as a reference to compare with afterwards.
    const std::string input = c.input;
    EXPECT_EQ(c.function(input), c.expected);
    EXPECT_EQ(input, c.input) << "the input must be left alone";
}

// A row with a zero byte must give its length: std::string(" \0a ", 4) has four bytes and trims to
// two, where the bare literal would end at the zero. A hex escape takes in every hex digit after
// it, so "\xA0x" works only because x is not one. In the path rows a colon separates just as both
// slashes do, and the name is cut at its first dot: file.tar.gz gives file and tar.gz.
const TransformCase kTransformCases[] = {
    {"trim_mixed_white_space", trim, "  \t a b \r\n", "a b"},
    {"trim_empty", trim, "", ""},
    {"trim_blanks_only", trim, "    ", ""},
    {"trim_all_six_white_space_bytes", trim, " \t\n\v\f\r", ""},
    {"trim_keeps_inner_white_space", trim, "\va \t b\f", "a \t b"},
    {"trim_keeps_bytes_above_127", trim, " \xA0x\x85 ", "\xA0x\x85"},
    {"trim_zero_byte_is_not_white_space", trim, std::string(" \0a ", 4), std::string("\0a", 2)},
    {"trim_single_byte", trim, "x", "x"},

    {"tabs_each_become_one_blank", tabsToSpaces, "\ta\t\tb\t", " a  b "},
    {"tabs_other_white_space_stays", tabsToSpaces, "\v\r\n ", "\v\r\n "},

    {"lower_shader_name", toLower, "VERTEX", "vertex"},
    {"lower_mixed", toLower, "GeOm_3D-Z", "geom_3d-z"},
    {"lower_neighbours_of_the_letters", toLower, "@[`{", "@[`{"},
    {"lower_leaves_bytes_above_127", toLower, "\xC0\xC9\xDE\xE0", "\xC0\xC9\xDE\xE0"},
    {"upper_shader_name", toUpper, "tesseval", "TESSEVAL"},
    {"upper_neighbours_of_the_letters", toUpper, "@[`{", "@[`{"},
    {"upper_leaves_bytes_above_127", toUpper, "\xE0\xE9\xFE\xFF", "\xE0\xE9\xFE\xFF"},

    {"dequote_lone_double_quote", dequote, "\"", ""},
    {"dequote_lone_single_quote", dequote, "'", ""},
    {"dequote_quote_at_the_end_only", dequote, "abc\"", "abc\""},
    {"dequote_drops_the_last_byte_whatever_it_is", dequote, "'abc", "ab"},
    {"dequote_double_quoted", dequote, "\"a b\"", "a b"},
    {"dequote_mixed_quotes", dequote, "\"x'", "x"},
    {"dequote_empty_quotes", dequote, "''", ""},
    {"dequote_empty", dequote, "", ""},
    {"dequote_leading_blank_is_not_a_quote", dequote, " \"a\"", " \"a\""},

    {"path_drive_dir_file", getPath, "C:\\dir\\file.tar.gz", "C:\\dir\\"},
    {"path_none", getPath, "name", ""},
    {"path_drive_only", getPath, "C:file.txt", "C:"},
    {"path_mixed_separators", getPath, "a\\b/c.d", "a\\b/"},
    {"path_trailing_separator", getPath, "dir/", "dir/"},
    {"path_root", getPath, "/", "/"},
    {"path_empty", getPath, "", ""},
    {"file_drive_dir_file", getFileName, "C:\\dir\\file.tar.gz", "file.tar.gz"},
    {"file_no_separator", getFileName, "name", "name"},
    {"file_dots_before_separator", getFileName, "a.b/c", "c"},
    {"file_after_drive", getFileName, "C:file.txt", "file.txt"},
    {"file_trailing_separator", getFileName, "dir/", ""},
    {"base_first_dot", getBaseName, "C:\\dir\\file.tar.gz", "file"},
    {"base_no_dot", getBaseName, "name", "name"},
    {"base_dot_file", getBaseName, "dir/.profile", ""},
    {"base_dots_before_separator", getBaseName, "a.b/c", "c"},
    {"base_trailing_dot", getBaseName, "archive.", "archive"},
    {"ext_after_first_dot", getExtension, "C:\\dir\\file.tar.gz", "tar.gz"},
    {"ext_no_dot", getExtension, "name", ""},
    {"ext_dot_file", getExtension, "dir/.profile", "profile"},
    {"ext_dots_before_separator", getExtension, "a.b/c", ""},
    {"ext_trailing_dot", getExtension, "archive.", ""},
    {"ext_after_drive", getExtension, "C:x.glsl", "glsl"},
};

// The last argument makes each test's name; googletest needs these to be unique within the suite
// and built from letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StringTransform, ::testing::ValuesIn(kTransformCases),
                         caseName<StringTransform::ParamType>);

// Every byte value, one at a time: white space and case are the "C"
// locale's classes, whatever char's signedness, and nothing above 127 ever
// counts as white space or as a letter.
TEST(StringClasses, EveryByteValue)
{
    for (int value = 0; value < 256; ++value) {
        // Where char is signed, values from 128 up turn negative here, which would expose a helper
        // that passes them unconverted to a character class lookup.
        const std::string one(1, static_cast<char>(value));
        // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
        const bool white = value == ' ' || (value >= 9 && value <= 13);
        EXPECT_EQ(trim(one).empty(), white) << "byte " << value;

        const bool upper = value >= 'A' && value <= 'Z';
        const bool lower = value >= 'a' && value <= 'z';
        // Upper and lower case lie 32 apart in ASCII: A is 65 and a is 97.
        EXPECT_EQ(toLower(one), upper ? std::string(1, static_cast<char>(value + 32)) : one) << "byte " << value;
        EXPECT_EQ(toUpper(one), lower ? std::string(1, static_cast<char>(value - 32)) : one) << "byte " << value;
    }
}

// The directory part and the file-name part always put the path back
// together.
TEST(StringPaths, PathAndFileNameRejoin)
{
    // Holds for paths with no separator, where the directory part is empty, and for those ending
    // in one, where the name is empty.
    for (const char* path : {"C:\\dir\\file.tar.gz", "name", "dir/", "/", "", "a:b\\c/d", "::", "x.y.z"})
        EXPECT_EQ(getPath(path) + getFileName(path), path) << path;
}

struct SplitCase {
    const char* name;
    std::string line;
    std::string word;
    std::string rest;
};

class StringSplitKeyword : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StringSplitKeyword, GivesWordAndRest)
{
    const SplitCase& c = GetParam();
    // Both outputs start with stale text, so a helper that leaves one unset for an empty word or
    // rest fails the comparison.
    std::string word = "old word";
    std::string rest = "old rest";
    splitKeyword(c.line, word, rest);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(rest, c.rest);
}

// The first blank or tab ends the word, even at the start of the line: " x" gives an empty word
// and the rest x. The word itself is not trimmed, so a carriage return stays on it.
const SplitCase kSplitCases[] = {
    {"tab_inside_rest_becomes_blank", "set\tcolor  1\t2 ", "set", "color  1 2"},
    {"single_word", "single", "single", ""},
    {"leading_blank", " x", "", "x"},
    {"empty_line", "", "", ""},
    {"tab_splits", "a\tb", "a", "b"},
    {"other_white_space_does_not_split", "key\vvalue\r", "key\vvalue\r", ""},
    {"rest_trimmed_before_tabs_replaced", "k \t1\t\t2\t", "k", "1  2"},
    {"rest_of_white_space_only", "k \t \r\n", "k", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StringSplitKeyword, ::testing::ValuesIn(kSplitCases),
                         caseName<StringSplitKeyword::ParamType>);

TEST(StringSplitKeywordAliasing, LineMayAlsoBeAnOutput)
{
    std::string line = "uniform  vec4 color";
    std::string rest;
    // The word overwrites the line it is cut from. If it were stored before the rest was taken,
    // only "uniform" would remain to split and the rest would be lost.
    splitKeyword(line, line, rest);
    EXPECT_EQ(line, "uniform");
    EXPECT_EQ(rest, "vec4 color");
}

struct JoinCase {
    const char* name;
    std::string dir;
    std::string file;
    std::string expected;
};

class StringBuildFileName : public ::testing::TestWithParam<JoinCase> {};

TEST_P(StringBuildFileName, JoinsWithAForwardSlash)
{
    const JoinCase& c = GetParam();
    // A slash goes in between unless the directory is empty or already ends in a slash, a
    // backslash or a colon. An empty name still gets one, so dir becomes dir/.
    EXPECT_EQ(buildFileName(c.dir, c.file), c.expected);
}

// The forward slash is this platform's separator, so nothing is converted.
const JoinCase kJoinCases[] = {
    {"after_drive_no_separator_added", "C:", "a/b.txt", "C:a/b.txt"},
    {"plain_directory", "dir", "f.txt", "dir/f.txt"},
    {"empty_directory_gives_the_name", "", "a/b", "a/b"},
    {"directory_ending_in_slash", "dir/", "f", "dir/f"},
    {"directory_ending_in_backslash", "dir\\", "f", "dir\\f"},
    {"backslash_in_the_name_stays", "dir", "sub\\f", "dir/sub\\f"},
    {"empty_name", "dir", "", "dir/"},
    {"both_empty", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StringBuildFileName, ::testing::ValuesIn(kJoinCases),
                         caseName<StringBuildFileName::ParamType>);

TEST(StringFileExists, FilesAndDirectoriesExist)
{
    EXPECT_TRUE(fileExists(kStringDataDir + "/crlf.txt"));
    EXPECT_TRUE(fileExists(kStringDataDir + "/empty.txt"));
    EXPECT_TRUE(fileExists(kStringDataDir));
    EXPECT_TRUE(fileExists(buildFileName(kStringDataDir, "sub/nested.txt")));
    EXPECT_FALSE(fileExists(kStringDataDir + "/no-such-file.txt"));
    // Here a regular file stands where a directory is needed, so the lookup fails in another way
    // than for a missing name, yet the answer must still be false.
    EXPECT_FALSE(fileExists(kStringDataDir + "/crlf.txt/below-a-file"));
    EXPECT_FALSE(fileExists(""));
}

} // namespace
