/*
 * Checks the files TgaWriter produces byte by byte, and the calls it must turn down. Each test
 * writes a small image into its own scratch directory and reads it back as raw bytes, so nothing
 * depends on a TGA reader. Two tables drive the parameterised tests: one row per header field, and
 * one per image size that must be refused. The remaining tests cover pixel order, overwriting, the
 * width limit and failures of the file itself.
 */
#include <verglas/util/TgaWriter.h>

#include "CaseName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace verglas;

namespace {

class TgaWriterTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // Converting to uint8_t keeps bytes such as 180 positive where char is signed; the header test
    // shifts these values and would otherwise get sign bits.
    static std::vector<uint8_t> readAll(const std::string& file)
    {
        const std::string bytes = readFile(file);
        return {bytes.begin(), bytes.end()};
    }

    ScratchDir dir{"tga-test-"};
};

// A 3 x 2 RGB image whose six pixels all differ, so a swapped channel, a
// flipped row order or a skewed row shows.
const std::vector<uint8_t> rgbPixels = {
    10,  20,  30,  40,  50,  60,  70,  80,  90,  // first row given (bottom)
    100, 110, 120, 130, 140, 150, 160, 170, 180, // second row (top)
};

// The offset and size are in bytes from the start of the file.
struct HeaderField {
    const char* name;
    size_t offset;
    size_t size;
    uint32_t value;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const HeaderField& f, std::ostream* os)
{
    *os << f.name;
}

// The rows cover bytes 0 to 17 without a gap, so the whole 18-byte header is checked.
const HeaderField headerFields[] = {
    {"IdLength", 0, 1, 0},
    {"ColourMapType", 1, 1, 0},
    {"ImageTypeUncompressedTrueColour", 2, 1, 2},
    {"ColourMapFirstEntry", 3, 2, 0},
    {"ColourMapLength", 5, 2, 0},
    {"ColourMapEntrySize", 7, 1, 0},
    {"XOrigin", 8, 2, 0},
    {"YOrigin", 10, 2, 0},
    {"Width", 12, 2, 3},
    {"Height", 14, 2, 2},
    {"PixelDepth", 16, 1, 24},
    {"DescriptorBottomLeftNoAlpha", 17, 1, 0},
};

class TgaHeader : public TgaWriterTest, public ::testing::WithParamInterface<HeaderField> {};

TEST_P(TgaHeader, FieldIsLittleEndianWithItsValue)
{
    const std::string file = dir.file("h.tga");
    ASSERT_TRUE(TgaWriter().write(rgbPixels.data(), 3, 2, 3, file.c_str()));
    const std::vector<uint8_t> bytes = readAll(file);
    // Must stop the test on failure: the loop below indexes up to byte 17.
    ASSERT_GE(bytes.size(), 18u);
    const HeaderField& f = GetParam();
    uint32_t value = 0;
    // The lowest byte comes first: width 3 is stored as 3, 0 and gives 3 | 0 << 8 = 3, while
    // swapped bytes would give 768.
    for (size_t i = 0; i < f.size; ++i)
        value |= static_cast<uint32_t>(bytes[f.offset + i]) << (8 * i);
    EXPECT_EQ(value, f.value);
}

INSTANTIATE_TEST_SUITE_P(Fields, TgaHeader, ::testing::ValuesIn(headerFields), caseName<HeaderField>);

TEST_F(TgaWriterTest, PixelsFollowTheHeaderAsBlueGreenRedInTheCallersRowOrder)
{
    const std::string file = dir.file("p.tga");
    ASSERT_TRUE(TgaWriter().write(rgbPixels.data(), 3, 2, 3, file.c_str()));
    const std::vector<uint8_t> bytes = readAll(file);
    // Pixel 10, 20, 30 becomes 30, 20, 10; the 9-byte rows follow each other without padding.
    const std::vector<uint8_t> expected = {
        30, 20, 10, 60, 50, 40, 90, 80, 70, 120, 110, 100, 150, 140, 130, 180, 170, 160,
    };
    ASSERT_EQ(bytes.size(), 18 + expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()), expected);
}

TEST_F(TgaWriterTest, FourBytePixelsKeepTheirFourthByte)
{
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string file = dir.file("a.tga");
    ASSERT_TRUE(TgaWriter().write(rgba.data(), 2, 1, 4, file.c_str()));
    const std::vector<uint8_t> bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 18u + 8u);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST_F(TgaWriterTest, LeavesTheCallersPixelsSoASecondWriteGivesTheSameFile)
{
    // A writer that swapped channels in place would alter this copy, and its second file would
    // have red and blue exchanged.
    std::vector<uint8_t> pixels = rgbPixels;
    const std::string first = dir.file("1.tga"), second = dir.file("2.tga");
    ASSERT_TRUE(TgaWriter().write(pixels.data(), 3, 2, 3, first.c_str()));
    EXPECT_EQ(pixels, rgbPixels);
    ASSERT_TRUE(TgaWriter().write(pixels.data(), 3, 2, 3, second.c_str()));
    EXPECT_EQ(readAll(first), readAll(second));
}

TEST_F(TgaWriterTest, ReplacesAnExistingFile)
{
    // The old file is longer than the new 36 bytes, so a writer that did not truncate would leave
    // 1000.
    const std::string file = dir.write("r.tga", std::string(1000, 'x'));
    ASSERT_TRUE(TgaWriter().write(rgbPixels.data(), 3, 2, 3, file.c_str()));
    EXPECT_EQ(std::filesystem::file_size(file), 18u + rgbPixels.size());
}

TEST_F(TgaWriterTest, LargestExpressibleWidthIsWritten)
{
    const std::vector<uint8_t> row(65535u * 3u, 7);
    const std::string file = dir.file("wide.tga");
    ASSERT_TRUE(TgaWriter().write(row.data(), 65535, 1, 3, file.c_str()));
    const std::vector<uint8_t> bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 18u + row.size());
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 65535);
}

struct Refused {
    const char* name;
    int width;
    int height;
    int bytesPerPixel;
};

void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.name;
}

// Sizes the 16-bit header fields cannot hold, and pixels too small to have a
// first and a third byte, are refused instead of written with a header that
// lies about the data.
const Refused refusedImages[] = {
    {"ZeroWidth", 0, 2, 3},
    {"ZeroHeight", 3, 0, 3},
    {"NegativeWidth", -3, 2, 3},
    {"WidthAbove65535", 65536, 1, 3},
    {"HeightAbove65535", 1, 65536, 3},
    {"TwoBytePixels", 3, 2, 2},
    {"OneBytePixels", 3, 2, 1},
    // The depth byte states bits a pixel: 40 is no true-colour depth, and 32
    // bytes would wrap to 0.
    {"FiveBytePixels", 3, 2, 5},
    {"ThirtyTwoBytePixels", 3, 2, 32},
};

class TgaRefused : public TgaWriterTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(TgaRefused, ReturnsFalseAndWritesNoFile)
{
    const Refused& r = GetParam();
    // Large enough for every listed size that is positive (the biggest needs 65536 * 3 = 196608
    // bytes), so a wrongly accepted image fails the test rather than reading past the buffer.
    const std::vector<uint8_t> pixels(1u << 20, 0);
    const std::string file = dir.file("refused.tga");
    EXPECT_FALSE(TgaWriter().write(pixels.data(), r.width, r.height, r.bytesPerPixel, file.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Images, TgaRefused, ::testing::ValuesIn(refusedImages), caseName<Refused>);

TEST_F(TgaWriterTest, ANullFileNameIsRefused)
{
    EXPECT_FALSE(TgaWriter().write(rgbPixels.data(), 3, 2, 3, nullptr));
}

TEST_F(TgaWriterTest, AFileThatCannotBeCreatedIsReported)
{
    const std::string file = dir.file("missing-folder/x.tga");
    EXPECT_FALSE(TgaWriter().write(rgbPixels.data(), 3, 2, 3, file.c_str()));
}

// Opening the device succeeds, and 36 bytes can sit in a stream buffer, so the error may only
// surface at the flush or close.
TEST_F(TgaWriterTest, AFailedWriteIsReported)
{
    // Every write to /dev/full fails with "no space left on device".
    EXPECT_FALSE(TgaWriter().write(rgbPixels.data(), 3, 2, 3, "/dev/full"));
}

} // namespace
