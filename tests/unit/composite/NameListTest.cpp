#include <verglas/composite/NameList.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace verglas;

namespace {

std::vector<std::string> namesOf(const NameList& list)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i)
        names.emplace_back(list.data()[i]);
    return names;
}

struct SplitCase {
    const char* name;
    const char* list;
    std::vector<std::string> expected;
};

class NameListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NameListSplit, GivesTheNamesInOrder)
{
    const SplitCase& c = GetParam();
    const NameList list(c.list);
    EXPECT_EQ(namesOf(list), c.expected);
    EXPECT_EQ(list.data() == nullptr, c.expected.empty());
}

const SplitCase kSplitCases[] = {
    {"mixed_runs_and_trailing_blank", "pos, normal;;color ", {"pos", "normal", "color"}},
    {"leading_delimiters", " ;,pos", {"pos"}},
    {"single_name", "gl_Position", {"gl_Position"}},
    {"only_delimiters", " ,; ;, ", {}},
    {"empty", "", {}},
    {"null", nullptr, {}},
    // Only the three delimiters split: tabs and line feeds belong to names,
    // so the GL reports such a name as unknown instead of it vanishing.
    {"tab_is_no_delimiter", "a\tb,c", {"a\tb", "c"}},
    {"array_elements", "v[0],v[1]", {"v[0]", "v[1]"}},
};

INSTANTIATE_TEST_SUITE_P(Varyings, NameListSplit, ::testing::ValuesIn(kSplitCases), caseName<SplitCase>);

TEST(NameList, LongListsAreSplitCompletely)
{
    // Far beyond 2048 bytes and 128 names, with a long name at the very end.
    std::string list;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back("varying_" + std::to_string(i));
        list += expected.back() + (i % 3 == 0 ? ", " : ";");
    }
    expected.push_back(std::string(3000, 'z'));
    list += expected.back();
    ASSERT_GT(list.size(), 2048u);

    const NameList names(list.c_str());
    EXPECT_EQ(namesOf(names), expected);
}

TEST(NameList, SplitsAreIndependentOfEachOther)
{
    // Interleaved and concurrent splits: a process-wide tokenizer would mix
    // the lists up.
    const NameList outer("a b");
    const NameList inner("x;y;z");
    EXPECT_EQ(namesOf(outer), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(namesOf(inner), (std::vector<std::string>{"x", "y", "z"}));

    std::vector<std::thread> threads;
    std::vector<int> good(8, 0); // not vector<bool>: its elements share bytes
    for (std::size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([t, &good] {
            const std::string mine = "t" + std::to_string(t);
            const std::string list = mine + "," + mine + "_1;" + mine + "_2";
            bool all = true;
            for (int round = 0; round < 2000; ++round) {
                const NameList names(list.c_str());
                all = all && namesOf(names) == std::vector<std::string>{mine, mine + "_1", mine + "_2"};
            }
            good[t] = all ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < good.size(); ++t)
        EXPECT_TRUE(good[t]) << "thread " << t;
}

} // namespace
