// The readers and the PNG writer against files whose every pixel the test
// states: PNGs built byte by byte (PngBytes.h), JPEGs made by the JPEG
// library's own encoder, Radiance HDR files written out by hand. The
// writer's files are read back by our reader and by an independent one
// (stb_image), so a byte-order fault on both sides cannot cancel out.

#include <verglas/image/ImageFile.h>

#include "CaseName.h"
#include "PngBytes.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace verglas;

namespace {

// The image's components as integers (8 or 16 bits), in memory order.
std::vector<unsigned> componentsOf(const Image& image)
{
    std::vector<unsigned> out;
    // Counts components, not pixels: a 3 x 2 RGB image gives 18. Walking the buffer in one go
    // relies on rows that follow each other without padding.
    const std::size_t count = image.byteSize() / componentSize(image.component());
    for (std::size_t i = 0; i < count; ++i) {
        if (image.component() == ImageComponent::UnsignedShort) {
            uint16_t v;
            // Copied rather than read through a cast pointer, which would break the aliasing
            // rules; the value is in the machine's own byte order.
            std::memcpy(&v, image.data() + 2 * i, 2);
            out.push_back(v);
        } else {
            out.push_back(image.data()[i]);
        }
    }
    return out;
}

// Uses EXPECT because ASSERT needs a function that returns void. After a failure the caller still
// gets an image, so tests check its size or layout before they index into it.
Image decodeOrFail(const std::string& bytes)
{
    Image image;
    std::string error;
    EXPECT_TRUE(decodeImage(bytes.data(), bytes.size(), image, &error)) << error;
    return image;
}

// PNG stores 16-bit samples high byte first, whatever the machine: 0x1234 becomes the bytes 0x12,
// 0x34.
std::string be16(std::initializer_list<unsigned> values)
{
    std::string out;
    for (unsigned v : values) {
        out += char(v >> 8);
        out += char(v & 0xFF);
    }
    return out;
}

// Takes numbers so that zero bytes can stand anywhere, where a string made from a plain literal
// would end at the first one. A value above 255 would lose its high bits.
std::string bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (unsigned v : values)
        out += char(v);
    return out;
}

// ---------------------------------------------------------------- PNG reading

struct PngCase {
    const char* name;
    // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    int colourType;
    int bitDepth;
    uint32_t width, height;
    // Without the filter byte that precedes each row in the PNG stream: three 8-bit grey pixels
    // are three bytes here.
    std::vector<std::string> rows; // as stored
    std::string extraChunks;       // PLTE, tRNS
    int channels;
    ImageComponent component;
    // One entry per component, so width * height * channels in all. Palette images are stated as
    // the colours looked up, not as indices.
    std::vector<unsigned> expected; // top row first
};

// Entry 0 is red, 1 green, 2 blue. It has to stand above the table of cases, which copies it
// during static initialisation: objects in one source file are initialised from top to bottom.
const std::string kPalette = pngbytes::chunk("PLTE", bytes({255, 0, 0, 0, 255, 0, 0, 0, 255}));

// Samples below 8 bits are packed from the high bit down. 0x1B is 00 01 10 11; at width 3 the last
// pair is padding, and 0, 1, 2 times 85 give 0, 85, 170. For 4 bits the factor is 17, so 7 becomes
// 119. In Palette2, 0x24 is 00 10 01 00: the entries 0, 2, 1, which are red, blue, green.
const PngCase kPngCases[] = {
    // Below 8 bits grey is widened to the full 8-bit range.
    {"Grey1",
     0,
     1,
     3,
     2,
     {bytes({0xA0}), bytes({0x40})},
     "",
     1,
     ImageComponent::UnsignedByte,
     {255, 0, 255, 0, 255, 0}},
    {"Grey2", 0, 2, 3, 1, {bytes({0x1B})}, "", 1, ImageComponent::UnsignedByte, {0, 85, 170}},
    {"Grey4", 0, 4, 3, 1, {bytes({0x0F, 0x70})}, "", 1, ImageComponent::UnsignedByte, {0, 255, 119}},
    {"Grey8",
     0,
     8,
     3,
     2,
     {bytes({1, 2, 3}), bytes({4, 5, 6})},
     "",
     1,
     ImageComponent::UnsignedByte,
     {1, 2, 3, 4, 5, 6}},
    {"Grey16", 0, 16, 2, 1, {be16({0x0102, 0xFFFE})}, "", 1, ImageComponent::UnsignedShort, {0x0102, 0xFFFE}},
    {"GreyAlpha8", 4, 8, 2, 1, {bytes({10, 200, 30, 40})}, "", 2, ImageComponent::UnsignedByte, {10, 200, 30, 40}},
    {"GreyAlpha16",
     4,
     16,
     1,
     2,
     {be16({1000, 60000}), be16({2, 3})},
     "",
     2,
     ImageComponent::UnsignedShort,
     {1000, 60000, 2, 3}},
    // Width 3: a row of 9 bytes, not a multiple of 4.
    {"Rgb8",
     2,
     8,
     3,
     2,
     {bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), bytes({10, 11, 12, 13, 14, 15, 16, 17, 18})},
     "",
     3,
     ImageComponent::UnsignedByte,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    {"Rgb16",
     2,
     16,
     1,
     1,
     {be16({0x1234, 0x5678, 0x9ABC})},
     "",
     3,
     ImageComponent::UnsignedShort,
     {0x1234, 0x5678, 0x9ABC}},
    {"Rgba8",
     6,
     8,
     1,
     2,
     {bytes({1, 2, 3, 4}), bytes({5, 6, 7, 8})},
     "",
     4,
     ImageComponent::UnsignedByte,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"Rgba16",
     6,
     16,
     1,
     1,
     {be16({1, 256, 65535, 32768})},
     "",
     4,
     ImageComponent::UnsignedShort,
     {1, 256, 65535, 32768}},
    {"Palette8",
     3,
     8,
     3,
     1,
     {bytes({2, 0, 1})},
     kPalette,
     3,
     ImageComponent::UnsignedByte,
     {0, 0, 255, 255, 0, 0, 0, 255, 0}},
    {"Palette2",
     3,
     2,
     3,
     1,
     {bytes({0x24})},
     kPalette,
     3,
     ImageComponent::UnsignedByte,
     {255, 0, 0, 0, 0, 255, 0, 255, 0}},
    // Transparency for the first two entries; the third is opaque.
    {"PaletteTransparency",
     3,
     8,
     3,
     1,
     {bytes({0, 1, 2})},
     kPalette + pngbytes::chunk("tRNS", bytes({0, 128})),
     4,
     ImageComponent::UnsignedByte,
     {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},
    // A colour key on RGB is ignored: three channels as stored.
    {"RgbColourKeyIgnored",
     2,
     8,
     1,
     1,
     {bytes({1, 2, 3})},
     pngbytes::chunk("tRNS", be16({1, 2, 3})),
     3,
     ImageComponent::UnsignedByte,
     {1, 2, 3}},
};

class PngReadTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngReadTest, GivesThePixelsTheFileStates)
{
    const PngCase& c = GetParam();
    const Image image =
        decodeOrFail(pngbytes::png(c.width, c.height, c.bitDepth, c.colourType, c.rows, c.extraChunks));
    // Stops here if decoding failed, since the checks below would only repeat that failure in
    // other words.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.width(), int(c.width));
    EXPECT_EQ(image.height(), int(c.height));
    EXPECT_EQ(image.channels(), c.channels);
    EXPECT_EQ(image.component(), c.component);
    EXPECT_EQ(componentsOf(image), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngReadTest, ::testing::ValuesIn(kPngCases), caseName<PngCase>);

// Adam7 of a 3 x 3 grey image: the passes that have pixels at that size,
// each row with its filter byte, in pass order.
TEST(PngInterlaceTest, PassesComeBackInPlace)
{
    // Pixel (x, y) has the value 10 * y + x + 1.
    const std::vector<std::string> passRows = {
        bytes({1}),         // pass 1: (0, 0)
        bytes({3}),         // pass 4: (2, 0)
        bytes({21, 23}),    // pass 5: (0, 2), (2, 2)
        bytes({2}),         // pass 6: (1, 0)
        bytes({22}),        //         (1, 2)
        bytes({11, 12, 13}) // pass 7: row 1
    };
    // Passes 2 and 3 start at column 4 and row 4, outside a 3 x 3 image. They add nothing to the
    // stream, not even a filter byte, so the rows of pass 4 follow those of pass 1 directly.
    const std::string file = pngbytes::signature + pngbytes::ihdr(3, 3, 8, 0, true) + pngbytes::idat(passRows) +
                             pngbytes::chunk("IEND", "");
    const Image image = decodeOrFail(file);
    // Had the passes been left in stream order, the result would begin 1, 3, 21 instead of 1, 2,
    // 3.
    EXPECT_EQ(componentsOf(image), (std::vector<unsigned>{1, 2, 3, 11, 12, 13, 21, 22, 23}));
}

// ---------------------------------------------------------------- PNG writing

struct WriteCase {
    const char* name;
    int channels;
    ImageComponent component;
};

// Each channel count at both depths the writer stores; float is the refused one and is tested with
// the failed writes.
const WriteCase kWriteCases[] = {
    {"Grey8", 1, ImageComponent::UnsignedByte},   {"GreyAlpha8", 2, ImageComponent::UnsignedByte},
    {"Rgb8", 3, ImageComponent::UnsignedByte},    {"Rgba8", 4, ImageComponent::UnsignedByte},
    {"Grey16", 1, ImageComponent::UnsignedShort}, {"GreyAlpha16", 2, ImageComponent::UnsignedShort},
    {"Rgb16", 3, ImageComponent::UnsignedShort},  {"Rgba16", 4, ImageComponent::UnsignedShort},
};

class PngWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Every component differs and 16-bit ones have different high and low
// bytes, so swapped bytes, channels or rows show.
Image distinctImage(int width, int height, int channels, ImageComponent component)
{
    Image image(width, height, channels, component);
    const std::size_t count = image.byteSize() / componentSize(component);
    for (std::size_t i = 0; i < count; ++i) {
        if (component == ImageComponent::UnsignedShort) {
            // Each value is 273 above the one before: 0x0103, 0x0214, 0x0325. They stay below
            // 65536 for up to 240 components, and the largest image here has 17 * 3 * 3 = 153.
            const auto v = uint16_t(0x0100 * (i + 1) + 0x11 * i + 3);
            std::memcpy(image.data() + 2 * i, &v, 2);
        } else {
            // The byte wraps, but 7 shares no factor with 256, so values repeat only after 256
            // components. The largest 8-bit image here, 3 x 5 RGBA, has 60.
            image.data()[i] = uint8_t(7 * i + 1);
        }
    }
    return image;
}

// The round trip alone would also pass if writer and reader shared a mistake, so the same bytes go
// through stb_image as well.
TEST_P(PngWriteTest, RoundTripsAndAnotherReaderAgrees)
{
    const WriteCase& c = GetParam();
    const Image original = distinctImage(3, 5, c.channels, c.component);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(encodePng(original, png, &error)) << error;

    Image back;
    ASSERT_TRUE(decodeImage(png.data(), png.size(), back, &error)) << error;
    EXPECT_TRUE(back == original);

    int w = 0, h = 0, n = 0;
    const bool sixteen = c.component == ImageComponent::UnsignedShort;
    // The last argument 0 keeps the file's own channel count. The two loaders return different
    // pointer types, and the casts to void* give the conditional one common type.
    void* pixels = sixteen ? static_cast<void*>(stbi_load_16_from_memory(png.data(), int(png.size()), &w, &h, &n, 0))
                           : static_cast<void*>(stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 0));
    // Has to be fatal: memcmp below would read through a null pointer.
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(n, c.channels);
    // Both buffers hold 16-bit samples in the machine's order and rows without padding, so a plain
    // byte comparison covers every pixel.
    EXPECT_EQ(std::memcmp(pixels, original.data(), original.byteSize()), 0);
    stbi_image_free(pixels);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngWriteTest, ::testing::ValuesIn(kWriteCases), caseName<WriteCase>);

class PngFileTest : public ::testing::Test {
protected:
    // A scratch folder that could not be made ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    ScratchDir dir{"image-test-"};
};

TEST_F(PngFileTest, WritesAndReadsAFile)
{
    // A row is 17 * 3 * 2 = 102 bytes, not a multiple of 4, so row padding added on either side
    // would show.
    const Image original = distinctImage(17, 3, 3, ImageComponent::UnsignedShort);
    const std::string file = dir.file("picture.png");
    std::string error;
    ASSERT_TRUE(writePng(original, file.c_str(), &error)) << error;
    Image back;
    ASSERT_TRUE(readImage(file.c_str(), back, &error)) << error;
    EXPECT_TRUE(back == original);
}

// A write that fails leaves the file that was there as it was, and says why
// under the file's name.
TEST_F(PngFileTest, FailedWritesLeaveTheOldFile)
{
    const std::string file = dir.write("old.png", "old bytes");
    std::string error;

    // Valid in shape, so that only the component type can be the reason for the refusal.
    Image floats(2, 2, 3, ImageComponent::Float);
    EXPECT_FALSE(writePng(floats, file.c_str(), &error));
    EXPECT_NE(error.find(file + ": PNG stores 8-bit and 16-bit components only"), std::string::npos) << error;
    EXPECT_FALSE(writePng(Image(), file.c_str(), &error));
    EXPECT_NE(error.find("empty image"), std::string::npos) << error;
    // Checked after both refusals: neither may have truncated or replaced the file on its way to
    // the error.
    EXPECT_EQ(readFile(file), "old bytes");

    const Image good = distinctImage(2, 2, 3, ImageComponent::UnsignedByte);
    // The folder does not exist, so there is no place where the file could be created, and the
    // picture itself is a good one.
    const std::string missing = dir.file("no-such-folder/picture.png");
    EXPECT_FALSE(writePng(good, missing.c_str(), &error));
    EXPECT_NE(error.find(missing + ": cannot write the file"), std::string::npos) << error;
    // A full disk: the device is written in place and refuses the bytes.
    EXPECT_FALSE(writePng(good, "/dev/full", &error));
    // A null path is refused with false and not handed on to the system.
    EXPECT_FALSE(writePng(good, nullptr, &error));
}

TEST_F(PngFileTest, ReadingRefusesWhatIsNoFile)
{
    Image image;
    std::string error;
    EXPECT_FALSE(readImage(dir.file("missing.png").c_str(), image, &error));
    // The reason is the system's own text for the error, placed after the path.
    EXPECT_NE(error.find("missing.png: cannot open: No such file or directory"), std::string::npos) << error;
    // A folder exists and can even be opened for reading, so it takes a check of the file's kind
    // to refuse it.
    EXPECT_FALSE(readImage(dir.path().c_str(), image, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(readImage(nullptr, image, &error));
    // None of the three refusals may have put anything into the image.
    EXPECT_TRUE(image.empty());
}

// ---------------------------------------------------------------- JPEG

std::string jpegOf(const std::vector<uint8_t>& pixels, int width, int height, int pixelFormat, int subsampling)
{
    // Encodes tightly packed pixels (pitch 0) at quality 100. The library allocates the output
    // because the pointer starts out null. A failed encoding gives an empty string, which then
    // shows up as a decoding failure in the test that uses it.
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int status =
        tjCompress2(handle, pixels.data(), width, 0, height, pixelFormat, &out, &size, subsampling, 100, 0);
    // Copied with its length, since JPEG data holds zero bytes, and before tjFree releases the
    // library's buffer.
    std::string bytes = status == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// Two flat 8 x 8 blocks at the highest quality without subsampling: the
// values come back within the codec's rounding.
TEST(JpegReadTest, ColourAndGreyFlatBlocks)
{
    std::vector<uint8_t> rgb;
    // Row by row, 8 pixels of the first colour and then 8 of the second. The edge falls on the 8 x
    // 8 block boundary, so no block mixes the two colours and there is no ringing to allow for.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (uint8_t v : x < 8 ? std::vector<uint8_t>{200, 40, 10} : std::vector<uint8_t>{20, 90, 250})
                rgb.push_back(v);
    // 4:4:4 keeps colour at full resolution; with subsampling the two colours would bleed into
    // each other at the edge.
    Image image = decodeOrFail(jpegOf(rgb, 16, 8, TJPF_RGB, TJSAMP_444));
    // Channels, width and height are asserted because the loop below indexes the image by the size
    // of the source pixels.
    ASSERT_EQ(image.channels(), 3);
    ASSERT_EQ(image.width(), 16);
    ASSERT_EQ(image.height(), 8);
    EXPECT_EQ(image.component(), ImageComponent::UnsignedByte);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        ASSERT_NEAR(image.data()[i], rgb[i], 2) << "component " << i;

    std::vector<uint8_t> grey(8 * 8, 77);
    image = decodeOrFail(jpegOf(grey, 8, 8, TJPF_GRAY, TJSAMP_GRAY));
    ASSERT_EQ(image.channels(), 1);
    for (std::size_t i = 0; i < grey.size(); ++i)
        ASSERT_NEAR(image.data()[i], 77, 1);
}

// ---------------------------------------------------------------- HDR

const std::string kHdrHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";

// Flat RGBE pixels: mantissas times 2^(exponent - 136).
TEST(HdrReadTest, FlatAndRunLengthPixels)
{
    // Two rows of one pixel, four bytes each. The first is 128, 64, 32 times 2^(129 - 136) =
    // 1/128, giving 1, 0.5 and 0.25; the second is 128 * 2^(131 - 136) = 4.
    Image image = decodeOrFail(kHdrHeader + "-Y 2 +X 1\n" + bytes({128, 64, 32, 129, 128, 128, 128, 131}));
    ASSERT_EQ(image.channels(), 3);
    ASSERT_EQ(image.component(), ImageComponent::Float);
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(image.height(), 2);
    EXPECT_FLOAT_EQ(image.channel(0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(image.channel(0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(image.channel(0, 0, 2), 0.25f);
    EXPECT_FLOAT_EQ(image.channel(0, 1, 0), 4.0f); // above 1: HDR

    // A run-length scanline of 8 pixels: each channel one run of 8.
    const std::string rle = bytes({2, 2, 0, 8, 128 + 8, 128, 128 + 8, 64, 128 + 8, 32, 128 + 8, 130});
    // The scanline opens with 2, 2 and the width as two bytes, 0 and 8. Then each of the four
    // channels has a count and a value, and a count above 128 means a run of count - 128. Exponent
    // 130 scales by 1/64, so 128 becomes 2 and 32 becomes 0.5.
    image = decodeOrFail(kHdrHeader + "-Y 1 +X 8\n" + rle);
    ASSERT_EQ(image.width(), 8);
    for (int x = 0; x < 8; ++x) {
        EXPECT_FLOAT_EQ(image.channel(x, 0, 0), 2.0f);
        EXPECT_FLOAT_EQ(image.channel(x, 0, 2), 0.5f);
    }
}

// ---------------------------------------------------------------- refusals

std::string goodPng()
{
    // 4 RGB pixels of 8 bits make the 12 bytes of a row. The cases below cut this file or damage
    // it.
    return pngbytes::png(4, 4, 8, 2, std::vector<std::string>(4, std::string(12, '\x55')));
}

// Flips bits of one byte; the mask is not zero, so the byte is sure to change. The offset must lie
// inside the string. Offset 30 in a PNG falls in the checksum of the header chunk, which takes up
// bytes 29 to 32.
std::string corrupted(std::string bytes, std::size_t at)
{
    bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

std::string goodJpeg()
{
    // Uneven pixels give the encoder something to store, so that half of the file is still a
    // substantial part of it.
    std::vector<uint8_t> rgb(32 * 32 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 37);
    return jpegOf(rgb, 32, 32, TJPF_RGB, TJSAMP_420);
}

// The deflated IDAT with a bad stream but a right CRC, so the fault is
// found by the decompressor, not the checksum.
std::string pngWithBrokenDeflate()
{
    // 0x78, 0x9C is a proper zlib header. The 0xFF after it announces a block of type 3, which
    // deflate reserves, so decompression fails at the first block.
    return pngbytes::signature + pngbytes::ihdr(4, 4, 8, 2) +
           pngbytes::chunk("IDAT", bytes({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0x00, 0x13})) + pngbytes::chunk("IEND", "");
}

struct RefusalCase {
    const char* name;
    // A function, so the file is built when its test runs and the JPEG encoder does not run during
    // static initialisation.
    std::function<std::string()> file;
    std::string message; // a part of the error
    // The longest side in pixels, then the most bytes of decoded pixels. {65535, 1000} refuses the
    // 32 x 32 RGB JPEG for its 3072 bytes alone; {} takes the defaults.
    ImageLimits limits;
};

const RefusalCase kRefusalCases[] = {
    {"Empty", [] { return std::string(); }, "<memory>: empty: no image data", {}},
    {"Text",
     [] { return std::string("hello, world"); },
     "not an image file the framework knows: only PNG, JPEG and Radiance HDR",
     {}},
    {"Gif",
     [] { return std::string("GIF89a\x01\x00\x01\x00", 10); },
     "a GIF file: only PNG, JPEG and Radiance HDR",
     {}},
    {"PngSignatureOnly", [] { return pngbytes::signature; }, "truncated PNG", {}},
    {"PngCutInTheHeader", [] { return goodPng().substr(0, 20); }, "truncated PNG", {}},
    {"PngCutInTheData",
     [] {
         // The closing IEND chunk is 12 bytes long, so dropping 20 also cuts into the image data
         // chunk before it.
         const std::string png = goodPng();
         return png.substr(0, png.size() - 20);
     },
     "truncated PNG",
     {}},
    {"PngChecksum", [] { return corrupted(goodPng(), 30); }, "corrupted PNG: a chunk's checksum does not match", {}},
    {"PngBrokenDeflate", pngWithBrokenDeflate, "corrupted PNG: the compressed image data is damaged", {}},
    {"PngZeroWidth", [] { return pngbytes::png(0, 4, 8, 2, {}); }, "PNG of 0 x 4 pixels: a side of zero pixels", {}},
    {"PngZeroHeight", [] { return pngbytes::png(4, 0, 8, 2, {}); }, "PNG of 4 x 0 pixels: a side of zero pixels", {}},
    {"PngBeyondTheFormat",
     [] { return pngbytes::png(0x80000000u, 1, 8, 2, {}); },
     "PNG of 2147483648 x 1 pixels: a side beyond the limit",
     {}},
    {"PngSideBeyondTheLimit",
     [] { return pngbytes::png(70000, 1, 8, 2, {}); },
     "PNG of 70000 x 1 pixels: a side beyond the limit of 65535",
     {}},
    // 60000 x 60000 RGBA 16-bit is 28.8 GB: refused from the header, before any allocation.
    {"PngBytesBeyondTheLimit",
     [] { return pngbytes::png(60000, 60000, 16, 6, {}); },
     "PNG of 60000 x 60000 pixels, 4 16-bit channel(s): more than the limit of 1073741824 bytes",
     {}},
    {"PngBeyondACallersLimit",
     goodPng,
     "PNG of 4 x 4 pixels: a side beyond the limit of 3 pixels",
     {3, std::size_t(1) << 30}},
    {"PngBadBitDepth", [] { return pngbytes::png(1, 1, 3, 2, {"abc"}); }, "invalid PNG", {}},
    {"PngBadColourType", [] { return pngbytes::png(1, 1, 8, 5, {"abc"}); }, "invalid PNG", {}},
    {"PngPaletteMissing", [] { return pngbytes::png(1, 1, 8, 3, {bytes({0})}); }, "invalid PNG", {}},
    {"JpegCutInHalf",
     [] {
         const std::string j = goodJpeg();
         return j.substr(0, j.size() / 2);
     },
     "truncated JPEG",
     {}},
    {"JpegHeaderOnly", [] { return goodJpeg().substr(0, 3); }, "truncated JPEG: no frame header", {}},
    {"JpegBadMarker",
     [] {
         std::string j = goodJpeg();
         // Bytes 0 and 1 are the start marker and byte 2 is the 0xFF of the next one, so this
         // replaces that marker's code.
         j[3] = '\x01';
         return j;
     },
     "invalid JPEG",
     {}},
    {"JpegCmyk",
     [] { return jpegOf(std::vector<uint8_t>(8 * 8 * 4, 50), 8, 8, TJPF_CMYK, TJSAMP_444); },
     "a CMYK JPEG, which is not read",
     {}},
    {"JpegBeyondACallersLimit",
     goodJpeg,
     "JPEG of 32 x 32 pixels, 3 8-bit channel(s): more than the limit of 1000 bytes",
     {65535, 1000}},
    {"HdrNoResolution", [] { return kHdrHeader; }, "invalid Radiance HDR: no resolution line", {}},
    {"HdrResolutionCut", [] { return kHdrHeader + "-Y 2 +X 1"; }, "invalid Radiance HDR: no resolution line", {}},
    {"HdrOtherOrientation",
     [] { return kHdrHeader + "+Y 2 +X 1\n" + std::string(8, '\x80'); },
     "another orientation",
     {}},
    {"HdrZeroSide", [] { return kHdrHeader + "-Y 0 +X 1\n"; }, "Radiance HDR of 1 x 0 pixels", {}},
    {"HdrHuge",
     [] { return kHdrHeader + "-Y 100000 +X 100000\n"; },
     "Radiance HDR of 100000 x 100000 pixels, 3 float channel(s): a side beyond the limit",
     {}},
    // The reader ends the header at a line that starts with a zero byte, not
    // at the first empty line: the size checked is the one it reads.
    {"HdrHeaderEndedByAZeroByteLine",
     [] {
         // The length is passed because the text holds a zero byte, at which a string made from
         // the literal alone would end. Two resolution lines follow it, and the error must name
         // the first, 100000 x 2, not the harmless 1 x 1.
         return std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\0\n-Y 2 +X 100000\n\n-Y 1 +X 1\n", 62) +
                bytes({128, 64, 32, 129});
     },
     "Radiance HDR of 100000 x 2 pixels",
     {}},
    {"HdrNoPixels", [] { return kHdrHeader + "-Y 2 +X 1\n"; }, "truncated Radiance HDR", {}},
    {"HdrFlatCut",
     [] {
         // Two flat pixels need 8 bytes and only 5 are there: the first pixel is whole, the second
         // stops after one byte.
         return kHdrHeader + "-Y 2 +X 1\n" + bytes({128, 64, 32, 129, 128});
     },
     "truncated Radiance HDR",
     {}},
    // A run-length scanline that stops: the reader alone would never end.
    {"HdrRunLengthCut",
     [] {
         // The red run of 8 is complete and the other three channels are missing.
         return kHdrHeader + "-Y 1 +X 8\n" + bytes({2, 2, 0, 8, 128 + 8, 128});
     },
     "truncated Radiance HDR",
     {}},
    {"HdrBadRun",
     [] {
         // A run of 100 in a scanline of 8 pixels would write past the row, so the count has to be
         // checked against the pixels left.
         return kHdrHeader + "-Y 1 +X 8\n" + bytes({2, 2, 0, 8, 128 + 100, 128});
     },
     "invalid Radiance HDR",
     {}},
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, SaysWhyAndGivesNoImage)
{
    const RefusalCase& c = GetParam();
    const std::string file = c.file();
    // Starts out with pixels, so that finding it empty below shows the refusal cleared it.
    Image image(2, 2, 1, ImageComponent::UnsignedByte); // not left as it was
    std::string error;
    EXPECT_FALSE(decodeImage(file.data(), file.size(), image, &error, c.limits));
    // Only a part is compared, which leaves the wording around it free; the whole error is printed
    // when the part is not found.
    EXPECT_NE(error.find(c.message), std::string::npos) << "error: " << error << "\nexpected a part: " << c.message;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_TRUE(image.empty());
    // Without an error string the answer is the same.
    EXPECT_FALSE(decodeImage(file.data(), file.size(), image, nullptr, c.limits));
}

INSTANTIATE_TEST_SUITE_P(BadInput, RefusalTest, ::testing::ValuesIn(kRefusalCases), caseName<RefusalCase>);

TEST(ImageFileKindTest, ByTheFirstBytesOnly)
{
    // Just the 8 signature bytes are passed, so the answer cannot depend on the header that
    // follows.
    EXPECT_EQ(imageFileKind(goodPng().data(), 8), ImageFileKind::Png);
    EXPECT_EQ(imageFileKind("\xFF\xD8\xFF\xE0", 4), ImageFileKind::Jpeg);
    EXPECT_EQ(imageFileKind("#?RGBE\n", 7), ImageFileKind::RadianceHdr);
    EXPECT_EQ(imageFileKind("#?RADIANCE\n", 11), ImageFileKind::RadianceHdr);
    // Half of PNG's 8-byte signature is not enough to name the kind.
    EXPECT_EQ(imageFileKind("\x89PNG", 4), ImageFileKind::Unknown);
    // A null pointer gives Unknown even when the length says there are bytes to read.
    EXPECT_EQ(imageFileKind(nullptr, 10), ImageFileKind::Unknown);
}

} // namespace
