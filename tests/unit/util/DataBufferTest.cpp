#include <verglas/util/DataBuffer.h>

#include "CaseName.h"
#include "ReferenceLines.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace verglas;

namespace {

const std::string kDataDir = std::string(VERGLAS_TEST_DATA_DIR) + "/util";

// Reads lines until getString reports the end, checking on every call that
// the position only moves forward, stays within the length, and that a line
// never holds its terminator. After the end the output string must be left
// as it was.
std::vector<std::string> readAllLines(DataBuffer& buffer, char terminator)
{
    std::vector<std::string> lines;
    std::string line;
    int32_t before = buffer.getPos();
    while (buffer.getString(line, terminator)) {
        EXPECT_GT(buffer.getPos(), before) << "a successful read must consume bytes";
        EXPECT_LE(buffer.getPos(), buffer.getLength());
        EXPECT_EQ(line.find(terminator), std::string::npos);
        before = buffer.getPos();
        lines.push_back(line);
    }
    line = "untouched";
    EXPECT_FALSE(buffer.getString(line, terminator));
    EXPECT_EQ(line, "untouched");
    EXPECT_TRUE(buffer.atEnd());
    return lines;
}

class DataBufferFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }
    ScratchDir scratch{"databuffer-"};
};

// ---------------------------------------------------------------- type

static_assert(!std::is_copy_constructible_v<DataBuffer>, "a copy would free an owned block twice");
static_assert(!std::is_copy_assignable_v<DataBuffer>, "a copy would free an owned block twice");
static_assert(std::is_nothrow_move_constructible_v<DataBuffer>);
static_assert(std::is_nothrow_move_assignable_v<DataBuffer>);

// ---------------------------------------------------------------- views

TEST(DataBufferView, RefersToTheCallersBytesWithoutCopying)
{
    const char text[] = "abc";
    DataBuffer buffer(text, 3);
    EXPECT_TRUE(buffer.isOk());
    EXPECT_FALSE(buffer.ownsData());
    EXPECT_EQ(buffer.getLength(), 3);
    EXPECT_EQ(buffer.getPos(), 0);
    EXPECT_TRUE(buffer.getFileName().empty());
    EXPECT_EQ(static_cast<const void*>(buffer.getPtr()), static_cast<const void*>(text));
    EXPECT_EQ(static_cast<const void*>(buffer.getPtr(2)), static_cast<const void*>(text + 2));
}

TEST(DataBufferView, NullPointerIsAnEmptyBufferWhateverTheCount)
{
    DataBuffer buffer(nullptr, 10);
    EXPECT_FALSE(buffer.isOk());
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_TRUE(buffer.atEnd());
    std::string line;
    EXPECT_FALSE(buffer.getString(line, '\n'));
    char dest[4];
    EXPECT_EQ(buffer.getBytes(dest, 4), -1);
    EXPECT_EQ(buffer.getPtr(0), nullptr);
}

// Under AddressSanitizer a view that freed the caller's block shows as a
// use-after-free on the reads below or a double free on the delete.
TEST(DataBufferView, NeverFreesTheCallersBlock)
{
    auto* block = new uint8_t[6]{'a', '\n', 'b', '\n', 'c', '\n'};
    {
        DataBuffer whole(block, 6);
        DataBuffer section(block + 2, 2); // several views over one block
        DataBuffer moved(std::move(section));
        std::string line;
        EXPECT_TRUE(moved.getString(line, '\n'));
        EXPECT_EQ(line, "b");
        EXPECT_FALSE(whole.ownsData());
    }
    EXPECT_EQ(block[0], 'a');
    EXPECT_EQ(block[5], '\n');
    delete[] block;
}

// The composite loader hands over a std::string's characters with their
// terminating zero; the zero then ends the last line.
TEST(DataBufferView, StringCharactersWithTheirTerminatingZero)
{
    const std::string text = "a\n--vertex";
    DataBuffer buffer(text.c_str(), static_cast<int32_t>(text.size() + 1));
    const std::vector<std::string> expected{"a", std::string("--vertex\0", 9)};
    EXPECT_EQ(readAllLines(buffer, '\n'), expected);
}

// ---------------------------------------------------------------- getString

struct GetStringCase {
    const char* name;
    std::string input;
    char terminator;
    std::vector<std::string> lines;
};

class DataBufferGetString : public ::testing::TestWithParam<GetStringCase> {};

TEST_P(DataBufferGetString, YieldsTheLinesThenFalse)
{
    const GetStringCase& c = GetParam();
    DataBuffer buffer(c.input.data(), static_cast<int32_t>(c.input.size()));
    EXPECT_EQ(readAllLines(buffer, c.terminator), c.lines);
    EXPECT_EQ(buffer.getPos(), buffer.getLength());
}

const GetStringCase kGetStringCases[] = {
    {"lf_keeps_the_cr_of_crlf", "a\r\nb", '\n', {"a\r", "b"}},
    {"cr_also_consumes_the_lf_of_crlf", "a\r\nb", '\r', {"a", "b"}},
    {"empty_line_between_two_lf", "a\n\nb", '\n', {"a", "", "b"}},
    {"no_empty_last_line", "a\n", '\n', {"a"}},
    {"terminator_only", "\n", '\n', {""}},
    {"two_terminators_at_the_end", "a\n\n", '\n', {"a", ""}},
    {"no_terminator_at_all", "abc", '\n', {"abc"}},
    {"empty_input", "", '\n', {}},
    {"lone_cr", "a\rb\r", '\r', {"a", "b"}},
    {"cr_cr_lf_is_an_empty_line", "a\r\r\nb", '\r', {"a", "", "b"}},
    {"crlf_at_the_very_end", "a\r\n", '\r', {"a"}},
    {"lf_is_data_with_cr_terminator", "a\nb", '\r', {"a\nb"}},
    {"lf_cr_is_not_a_pair", "a\n\rb", '\n', {"a", "\rb"}},
    {"only_cr_swallows_a_following_lf", "a;\nb", ';', {"a", "\nb"}},
    {"terminator_above_127", "x\xE9y\xE9", '\xE9', {"x", "y"}},
    {"zero_byte_terminator", std::string("a\0b\0\0c", 6), '\0', {"a", "b", "", "c"}},
    {"zero_bytes_inside_lines", std::string("a\0\nb", 4), '\n', {std::string("a\0", 2), "b"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DataBufferGetString, ::testing::ValuesIn(kGetStringCases),
                         caseName<DataBufferGetString::ParamType>);

// A long random text dense in terminators, carriage returns and bytes above
// 127, walked with a changing terminator: every line and every position must
// match the byte-at-a-time rule.
TEST(DataBufferGetStringBulk, AgreesWithTheByteAtATimeRule)
{
    std::mt19937 random(20240611u);
    const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\0', '\xE9', '\xFF', '\t'};
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    std::string text(1 << 16, '\0');
    for (char& c : text)
        c = alphabet[pick(random)];

    const char terminators[] = {'\n', '\r', '\0', '\xE9', 'a', '\n', '\r'};
    for (size_t start = 0; start < sizeof terminators; ++start) {
        DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
        int32_t refPos = 0;
        std::string got = "x";
        std::string want = "x";
        for (size_t call = start;; ++call) {
            const char t = terminators[call % sizeof terminators];
            const bool refOk = referenceGetString(text, refPos, want, t);
            ASSERT_EQ(buffer.getString(got, t), refOk) << "call " << call;
            ASSERT_EQ(got, want) << "call " << call;
            ASSERT_EQ(buffer.getPos(), refPos) << "call " << call;
            if (!refOk)
                break;
        }
    }
}

// The search looks at whole blocks of bytes before handing long runs to
// memchr, and the copy moves short lines in words of a width chosen by the
// length, over the string's old characters when the line is no longer than
// the one before: lines of every length around the block and word sizes,
// longer or shorter than the line before them, starting at the front or
// after another line, ended by a terminator or by the end of the bytes, must
// all read as the byte-at-a-time rule reads them.
TEST(DataBufferGetStringBulk, LinesAroundSearchBlockSizes)
{
    const size_t lengths[] = {0,  1,  2,  3,  4,  7,  8,  9,  15, 16,  17,  31,
                              32, 33, 47, 48, 63, 64, 65, 79, 80, 127, 128, 1000};
    // No two neighbouring bytes alike, so a move from the wrong offset shows.
    auto run = [](size_t n, char first) {
        std::string bytes(n, ' ');
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(first + i % 23);
        return bytes;
    };
    for (size_t first : lengths) {
        for (size_t second : lengths) {
            for (bool endsInTerminator : {true, false}) {
                std::string text = run(first, 'a') + '\n' + run(second, 'A');
                if (endsInTerminator)
                    text += '\n';

                DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
                int32_t refPos = 0;
                std::string got;
                std::string want;
                for (bool more = true; more;) {
                    more = referenceGetString(text, refPos, want, '\n');
                    ASSERT_EQ(buffer.getString(got, '\n'), more) << first << " then " << second;
                    ASSERT_EQ(got, want) << first << " then " << second;
                    ASSERT_EQ(buffer.getPos(), refPos) << first << " then " << second;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- getBytes

TEST(DataBufferGetBytes, CopiesWhatRemainsThenReportsTheEnd)
{
    const char text[] = "abcdef";
    DataBuffer buffer(text, 6);
    char dest[16];
    std::memset(dest, '#', sizeof dest);

    EXPECT_EQ(buffer.getBytes(dest, 4), 4);
    EXPECT_EQ(std::string(dest, 4), "abcd");
    EXPECT_EQ(buffer.getPos(), 4);

    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(buffer.getBytes(dest, 10), 2);
    EXPECT_EQ(std::string(dest, 3), "ef#") << "only what remained may be copied";
    EXPECT_EQ(buffer.getPos(), 6);

    EXPECT_EQ(buffer.getBytes(dest, 1), -1);
    EXPECT_EQ(buffer.getBytes(dest, 0), -1);
    EXPECT_EQ(buffer.getPos(), 6);
}

TEST(DataBufferGetBytes, ZeroOrNegativeCountCopiesNothing)
{
    const char text[] = "abc";
    DataBuffer buffer(text, 3);
    char dest[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(buffer.getBytes(dest, 0), 0);
    EXPECT_EQ(buffer.getBytes(dest, -5), 0);
    EXPECT_EQ(buffer.getBytes(nullptr, 0), 0);
    EXPECT_EQ(buffer.getPos(), 0);
    EXPECT_EQ(dest[0], '#');
}

// pos + count must not be formed where it could overflow.
TEST(DataBufferGetBytes, HugeCountAfterAdvancingCopiesTheRest)
{
    const char text[] = "abcdef";
    DataBuffer buffer(text, 6);
    char dest[8];
    ASSERT_EQ(buffer.getBytes(dest, 3), 3);
    EXPECT_EQ(buffer.getBytes(dest, std::numeric_limits<int32_t>::max()), 3);
    EXPECT_EQ(std::string(dest, 3), "def");
}

TEST(DataBufferGetBytes, ContinuesWhereALineEnded)
{
    const char text[] = "head\r\nBODY";
    DataBuffer buffer(text, 10);
    std::string line;
    ASSERT_TRUE(buffer.getString(line, '\r'));
    char dest[4];
    ASSERT_EQ(buffer.getBytes(dest, 4), 4);
    EXPECT_EQ(std::string(dest, 4), "BODY");
}

// ---------------------------------------------------------------- getPtr

struct GetPtrCase {
    const char* name;
    int32_t length;
    int32_t offset;
    bool valid;
};

class DataBufferGetPtr : public ::testing::TestWithParam<GetPtrCase> {};

TEST_P(DataBufferGetPtr, NullOutsideTheBytes)
{
    const GetPtrCase& c = GetParam();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const DataBuffer buffer(bytes, c.length);
    if (c.valid)
        EXPECT_EQ(buffer.getPtr(c.offset), bytes + c.offset);
    else
        EXPECT_EQ(buffer.getPtr(c.offset), nullptr);
}

const GetPtrCase kGetPtrCases[] = {
    {"first", 4, 0, true},
    {"last", 4, 3, true},
    {"at_length", 4, 4, false},
    {"minus_one", 4, -1, false},
    {"most_negative", 4, std::numeric_limits<int32_t>::min(), false},
    {"largest", 4, std::numeric_limits<int32_t>::max(), false},
    {"zero_on_empty", 0, 0, false},
    {"zero_with_negative_length", -1, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DataBufferGetPtr, ::testing::ValuesIn(kGetPtrCases),
                         caseName<DataBufferGetPtr::ParamType>);

TEST(DataBufferGetPtr, UncheckedFormFollowsTheReadPosition)
{
    const char text[] = "ab\ncd";
    DataBuffer buffer(text, 5);
    std::string line;
    ASSERT_TRUE(buffer.getString(line, '\n'));
    EXPECT_EQ(static_cast<const void*>(buffer.getPtr()), static_cast<const void*>(text + 3));
}

// ---------------------------------------------------------------- reading files

TEST(DataBufferRead, MissingFileIsNotOkButKeepsItsName)
{
    const std::string name = kDataDir + "/no-such-file.txt";
    DataBuffer buffer(name);
    EXPECT_FALSE(buffer.isOk());
    EXPECT_FALSE(buffer.ownsData());
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_EQ(buffer.getPos(), 0);
    EXPECT_EQ(buffer.getFileName(), name);
    EXPECT_TRUE(buffer.atEnd());
}

TEST(DataBufferRead, EmptyFileIsOkAndAtItsEnd)
{
    DataBuffer buffer(kDataDir + "/empty.txt");
    EXPECT_TRUE(buffer.isOk()) << "an empty file still gets its zero-byte block";
    EXPECT_TRUE(buffer.ownsData());
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(buffer.getPtr(0), nullptr);
    std::string line;
    EXPECT_FALSE(buffer.getString(line, '\n'));
    char dest[1];
    EXPECT_EQ(buffer.getBytes(dest, 1), -1);
}

TEST(DataBufferRead, NameWithASlashIsOpenedAndStoredUnchanged)
{
    const std::string name = kDataDir + "/sub/nested.txt";
    DataBuffer buffer(name);
    ASSERT_TRUE(buffer.isOk());
    EXPECT_EQ(buffer.getFileName(), name);
    EXPECT_EQ(readAllLines(buffer, '\n'), std::vector<std::string>{"nested file"});
}

TEST(DataBufferRead, EveryByteValueArrivesUntranslated)
{
    DataBuffer buffer(kDataDir + "/all-bytes.bin");
    ASSERT_TRUE(buffer.isOk());
    ASSERT_EQ(buffer.getLength(), 256);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(*buffer.getPtr(i), i);
}

TEST(DataBufferRead, CrLfFileLines)
{
    const std::string name = kDataDir + "/crlf.txt";
    DataBuffer byLf(name);
    EXPECT_EQ(readAllLines(byLf, '\n'), (std::vector<std::string>{"vertex line\r", "\r", "last line\r"}));
    DataBuffer byCr(name);
    EXPECT_EQ(readAllLines(byCr, '\r'), (std::vector<std::string>{"vertex line", "", "last line"}));
}

// /proc/self/mem is a regular file that gives no size, and reading its
// first bytes fails (nothing is mapped at address 0): the buffer is ok with
// a negative length, and every read behaves as at the end.
TEST(DataBufferRead, FailedReadCallBehavesAsAtTheEnd)
{
    DataBuffer buffer("/proc/self/mem");
    ASSERT_TRUE(buffer.isOk());
    EXPECT_LT(buffer.getLength(), 0);
    EXPECT_TRUE(buffer.atEnd());
    char dest[4];
    EXPECT_EQ(buffer.getBytes(dest, 4), -1);
    std::string line;
    EXPECT_FALSE(buffer.getString(line, '\n'));
    EXPECT_EQ(buffer.getPtr(0), nullptr);
    EXPECT_EQ(buffer.getPos(), 0);
}

// Files under /proc say their size is 0; they are read to their end all the
// same, never as empty.
TEST(DataBufferRead, AFileWithoutAKnownSizeIsReadToItsEnd)
{
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0) << "the case this test is about";
    DataBuffer buffer("/proc/self/status");
    ASSERT_TRUE(buffer.isOk());
    ASSERT_GT(buffer.getLength(), 0);
    const std::string text(reinterpret_cast<const char*>(buffer.getPtr(0)), static_cast<size_t>(buffer.getLength()));
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\nVmPeak:"), std::string::npos) << "the whole file, not one read's worth";
}

// What is not a regular file has no end a read can be sure to reach: a FIFO
// without a writer would block the open forever, one with a writer the
// read, a device may never end. Each is refused at once, as a missing file.
struct NotRegularCase {
    const char* name;
    // Makes the thing to read inside `dir`, or names it; the second value is
    // a descriptor the case keeps open while the buffer is made, or -1.
    std::pair<std::string, int> (*make)(const ScratchDir& dir);
};

const NotRegularCase kNotRegularCases[] = {
    {"FifoWithoutAWriter",
     [](const ScratchDir& dir) {
         const std::string fifo = dir.file("1.glsl");
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return std::make_pair(fifo, -1);
     }},
    {"FifoWithAWriter",
     [](const ScratchDir& dir) {
         const std::string fifo = dir.file("1.glsl");
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         // Read and write end at once, so opening never waits.
         return std::make_pair(fifo, ::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
     }},
    {"Directory", [](const ScratchDir& dir) { return std::make_pair(dir.path().string(), -1); }},
    {"EndlessDevice", [](const ScratchDir&) { return std::make_pair(std::string("/dev/zero"), -1); }},
    // Read as if it were a file, /dev/zero ends refused too (at the largest
    // length), only later; a device that ends would read as an empty file.
    {"DeviceThatEnds", [](const ScratchDir&) { return std::make_pair(std::string("/dev/null"), -1); }},
};

class DataBufferNotRegular : public DataBufferFile, public ::testing::WithParamInterface<NotRegularCase> {};

TEST_P(DataBufferNotRegular, IsRefusedWithoutBlocking)
{
    const auto [name, keptOpen] = GetParam().make(scratch);
    // The test's time limit turns a regression that blocks into a failure.
    DataBuffer buffer(name);
    EXPECT_FALSE(buffer.isOk());
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_EQ(buffer.getFileName(), name);
    if (keptOpen >= 0)
        ::close(keptOpen);
}

INSTANTIATE_TEST_SUITE_P(Files, DataBufferNotRegular, ::testing::ValuesIn(kNotRegularCases), caseName<NotRegularCase>);

struct OversizeCase {
    const char* name;
    off_t size;
};

class DataBufferOversize : public DataBufferFile, public ::testing::WithParamInterface<OversizeCase> {};

// Sparse files, so nothing of their size is written or allocated: a length
// that does not fit the signed 32-bit count must be refused, not wrapped.
TEST_P(DataBufferOversize, IsRefusedWithoutAllocating)
{
    const std::string name = scratch.file("big.bin");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const int truncated = ::ftruncate(fd, GetParam().size);
    ::close(fd);
    if (truncated != 0)
        GTEST_SKIP() << "the file system cannot hold a sparse file this large";

    DataBuffer buffer(name);
    EXPECT_FALSE(buffer.isOk());
    EXPECT_FALSE(buffer.ownsData());
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_EQ(buffer.getFileName(), name);
}

// The largest length that fits is longer than one read call may take on
// Linux (2,147,479,552 bytes): the whole file must still come in. Sparse
// again, with a marker in the last byte; the block itself is allocated.
TEST(DataBufferLargeFile, LargestLengthIsReadWhole)
{
    ScratchDir scratch{"databuffer-"};
    ASSERT_TRUE(scratch.ok());
    const std::string name = scratch.file("largest.bin");
    const off_t size = std::numeric_limits<int32_t>::max();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, size) == 0 && ::pwrite(fd, "!", 1, size - 1) == 1;
    ::close(fd);
    if (!made)
        GTEST_SKIP() << "the file system cannot hold a sparse file this large";

    DataBuffer buffer(name);
    ASSERT_TRUE(buffer.isOk());
    ASSERT_EQ(buffer.getLength(), std::numeric_limits<int32_t>::max());
    const int32_t last = buffer.getLength() - 1;
    ASSERT_NE(buffer.getPtr(last), nullptr);
    EXPECT_EQ(*buffer.getPtr(last), '!');
    EXPECT_EQ(*buffer.getPtr(0), 0);
}

const OversizeCase kOversizeCases[] = {
    {"int32_max_plus_one", off_t{1} << 31},
    {"wraps_to_three", (off_t{1} << 32) + 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, DataBufferOversize, ::testing::ValuesIn(kOversizeCases),
                         caseName<DataBufferOversize::ParamType>);

// ---------------------------------------------------------------- ownership

TEST(DataBufferOwnership, AdoptedBlockIsOwnedAndFreed)
{
    auto block = std::make_unique<uint8_t[]>(5);
    std::memcpy(block.get(), "a\nb\nc", 5);
    const uint8_t* raw = block.get();

    DataBuffer buffer = DataBuffer::adopt(std::move(block), 5);
    EXPECT_TRUE(buffer.isOk());
    EXPECT_TRUE(buffer.ownsData());
    EXPECT_EQ(buffer.getPtr(), raw) << "adopting copies nothing";
    EXPECT_TRUE(buffer.getFileName().empty());
    EXPECT_EQ(readAllLines(buffer, '\n'), (std::vector<std::string>{"a", "b", "c"}));
    // The leak checker reports the block if the buffer does not free it.
}

// Program-binary retrieval returns a buffer made with new; deleting it must
// free the block it adopted.
TEST(DataBufferOwnership, HeapBufferOverAnAdoptedBlock)
{
    auto* buffer = new DataBuffer(DataBuffer::adopt(std::make_unique<uint8_t[]>(64), 64));
    EXPECT_TRUE(buffer->ownsData());
    EXPECT_EQ(buffer->getLength(), 64);
    delete buffer;
}

TEST(DataBufferOwnership, AdoptingNothingIsAnEmptyBuffer)
{
    DataBuffer buffer = DataBuffer::adopt(nullptr, 16);
    EXPECT_FALSE(buffer.isOk());
    EXPECT_FALSE(buffer.ownsData());
    EXPECT_EQ(buffer.getLength(), 0);
}

TEST(DataBufferOwnership, MoveCarriesBytesPositionAndName)
{
    const std::string name = kDataDir + "/crlf.txt";
    DataBuffer source(name);
    std::string line;
    ASSERT_TRUE(source.getString(line, '\r'));
    const uint8_t* bytes = source.getPtr(0);
    const int32_t pos = source.getPos();

    DataBuffer moved(std::move(source));
    EXPECT_TRUE(moved.ownsData());
    EXPECT_EQ(moved.getPtr(0), bytes);
    EXPECT_EQ(moved.getPos(), pos);
    EXPECT_EQ(moved.getFileName(), name);
    // The moved-from buffer is empty and frees nothing.
    EXPECT_FALSE(source.isOk()); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(source.ownsData());
    EXPECT_EQ(source.getLength(), 0);
    EXPECT_EQ(source.getPos(), 0);
    EXPECT_TRUE(source.getFileName().empty());
    EXPECT_FALSE(source.getString(line, '\n'));

    // Assigning over an owning buffer frees the block it held (the leak
    // checker reports it otherwise) and takes the other's.
    DataBuffer target(kDataDir + "/all-bytes.bin");
    ASSERT_TRUE(target.ownsData());
    target = std::move(moved);
    EXPECT_EQ(target.getPtr(0), bytes);
    EXPECT_EQ(target.getFileName(), name);
    EXPECT_EQ(readAllLines(target, '\r'), (std::vector<std::string>{"", "last line"}));
}

// ---------------------------------------------------------------- saving

TEST_F(DataBufferFile, SaveWritesAllBytesWhateverThePosition)
{
    const char text[] = "line 1\nline 2\n";
    DataBuffer buffer(text, 14);
    std::string line;
    ASSERT_TRUE(buffer.getString(line, '\n'));
    const std::string name = scratch.file("out.txt");
    ASSERT_TRUE(buffer.saveToFile(name.c_str()));
    EXPECT_EQ(readFile(name), "line 1\nline 2\n");
    EXPECT_EQ(buffer.getPos(), 7) << "saving does not move the read position";
}

TEST_F(DataBufferFile, SaveReplacesALongerFile)
{
    const std::string name = scratch.write("out.txt", "0123456789");
    DataBuffer buffer("abc", 3);
    ASSERT_TRUE(buffer.saveToFile(name.c_str()));
    EXPECT_EQ(readFile(name), "abc");
}

TEST_F(DataBufferFile, SavedFileIsWritableAndReadsBackByteForByte)
{
    DataBuffer original(kDataDir + "/all-bytes.bin");
    ASSERT_TRUE(original.isOk());
    const std::string name = scratch.file("copy.bin");
    ASSERT_TRUE(original.saveToFile(name.c_str()));

    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);

    DataBuffer copy(name);
    ASSERT_EQ(copy.getLength(), original.getLength());
    EXPECT_EQ(std::memcmp(copy.getPtr(0), original.getPtr(0), 256), 0);
}

TEST_F(DataBufferFile, EmptyBufferSavesAnEmptyFile)
{
    const std::string name = scratch.write("empty.bin", "old content");
    DataBuffer buffer(kDataDir + "/empty.txt");
    ASSERT_TRUE(buffer.saveToFile(name.c_str()));
    EXPECT_EQ(readFile(name), "");
}

TEST_F(DataBufferFile, SaveFailsWhenTheFileCannotBeOpened)
{
    DataBuffer buffer("abc", 3);
    EXPECT_FALSE(buffer.saveToFile(scratch.file("missing-dir/out.txt").c_str()));
    EXPECT_FALSE(buffer.saveToFile(kDataDir.c_str())) << "a directory is not a file to write";
}

// A write that fails must not be reported as a saved file.
TEST(DataBufferSave, FailedWriteIsReported)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    std::vector<uint8_t> bytes(1 << 16, 'x');
    DataBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(buffer.saveToFile("/dev/full"));
}

} // namespace
