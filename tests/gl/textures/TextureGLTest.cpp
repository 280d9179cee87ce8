// Textures on the real driver: every format of the table goes in and comes
// back out unchanged, on every mip level of an odd size, through both the
// immutable and the glTexImage storage; every cube face and array layer
// keeps its own pixels; Images land with their top row at the top; the
// caller's bindings and pixel-store state survive every helper; and what
// the GL would refuse is refused first with a sentence.

#include "CaseName.h"
#include "GlHarness.h"
#include "ScratchDir.h"

#include <turbojpeg.h>

#include <verglas/image/ImageFile.h>
#include <verglas/textures/Texture.h>
#include <verglas/textures/TextureFile.h>
#include <verglas/textures/TextureFormat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using namespace verglas;

namespace {

static_assert(!std::is_copy_constructible_v<Texture2D> && !std::is_copy_assignable_v<Texture2D>,
              "a copy would delete the same name twice");
static_assert(std::is_nothrow_move_constructible_v<CubeMapTexture>, "textures move");
// A GL name keeps the target it was first bound to, so a 3D texture's name inside a Texture2D
// could not be bound again.
static_assert(!std::is_assignable_v<Texture2D&, Texture3D&&>, "only a texture of the same kind moves in");

bool stencilTextures()
{
    // Stencil-only textures came into core with 4.4; before that they need the extension.
    return GLEW_VERSION_4_4 || GLEW_ARB_texture_stencil8;
}

// Pixels the format's upload type carries exactly: every byte pattern for
// the integer types, finite halves and floats, depths within 0..1.
std::vector<uint8_t> pattern(const TextureFormatInfo& info, int pixels, int seed)
{
    // The seed shifts the whole pattern, so levels, faces and layers filled with different seeds
    // can be told apart when read back.
    const std::size_t size = info.uploadPixelSize() * static_cast<std::size_t>(pixels);
    std::vector<uint8_t> bytes(size);
    const bool depth = info.kind == TextureFormatKind::Depth || info.kind == TextureFormatKind::DepthStencil;
    switch (info.uploadType) {
    case PixelType::HalfFloat:
        for (std::size_t i = 0; i < size / 2; ++i) {
            // The exponent field runs from 1 to 30, never 0 (zeros and subnormals) or 31
            // (infinities and NaNs), whose bits a driver might not preserve. With i = 0 and seed =
            // 1 the exponent is 2 and the mantissa 1, giving 0x0801.
            const uint16_t half = static_cast<uint16_t>((((i + seed) % 30 + 1) << 10) | ((i * 37 + seed) & 0x3ff));
            std::memcpy(&bytes[2 * i], &half, 2);
        }
        break;
    case PixelType::Float:
        for (std::size_t i = 0; i < size / 4; ++i) {
            // Depths are multiples of 1/64 up to 63/64 and so survive clamping to 0..1. Colours
            // are multiples of 0.375 less the seed, negative at first for a seed above 0; both are
            // exact in a float.
            const float value = depth ? static_cast<float>((i * 7 + seed) % 64) / 64.0f
                                      : static_cast<float>(i) * 0.375f - static_cast<float>(seed);
            std::memcpy(&bytes[4 * i], &value, 4);
        }
        break;
    case PixelType::Float32UnsignedInt24_8Rev:
        for (std::size_t i = 0; i < size / 8; ++i) {
            const float value = static_cast<float>((i * 5 + seed) % 32) / 32.0f;
            // The stencil takes the low 8 bits of the second word, and the 24 bits above it stay
            // zero.
            const uint32_t stencil = static_cast<uint32_t>((i * 29 + seed) & 0xff);
            std::memcpy(&bytes[8 * i], &value, 4);
            std::memcpy(&bytes[8 * i + 4], &stencil, 4);
        }
        break;
    default:
        // The sum wraps at 256. Because 31 is odd, 256 bytes in a row are all different; because 7
        // is odd, two seeds less than 256 apart differ at every byte.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 31 + seed * 7 + 3);
        break;
    }
    return bytes;
}

// Equal as the format keeps them: a 24-bit depth given as 32 bits keeps its
// top 24 (±1 from the conversion through a float); the packed 32-bit depth
// with stencil keeps the float and the stencil byte, not the unused bits.
::testing::AssertionResult sameTexels(const TextureFormatInfo& info, const std::vector<uint8_t>& expected,
                                      const std::vector<uint8_t>& actual)
{
    // Checked first, since the loops below index both vectors by the expected size.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ";
    if (info.format == TextureFormat::Depth24) {
        for (std::size_t i = 0; i < expected.size() / 4; ++i) {
            uint32_t e = 0, a = 0;
            std::memcpy(&e, &expected[4 * i], 4);
            std::memcpy(&a, &actual[4 * i], 4);
            // The shift drops the low byte that a 24-bit depth cannot hold: 0x12345678 and
            // 0x12345600 both become 0x123456. Signed values let the difference go below zero.
            const long difference = static_cast<long>(e >> 8) - static_cast<long>(a >> 8);
            if (difference < -1 || difference > 1)
                return ::testing::AssertionFailure() << "depth " << i << ": " << e << " came back as " << a;
        }
        return ::testing::AssertionSuccess();
    }
    if (info.uploadType == PixelType::Float32UnsignedInt24_8Rev) {
        // Bytes 0 to 3 are the float, and byte 4 is the stencil, the low byte of the second word
        // on a little-endian machine. Bytes 5 to 7 are ignored.
        for (std::size_t i = 0; i < expected.size() / 8; ++i)
            if (std::memcmp(&expected[8 * i], &actual[8 * i], 4) != 0 || expected[8 * i + 4] != actual[8 * i + 4])
                return ::testing::AssertionFailure() << "texel " << i << " differs";
        return ::testing::AssertionSuccess();
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return ::testing::AssertionFailure() << "byte " << i << " of " << expected.size() << ": "
                                                 << int(expected[i]) << " came back as " << int(actual[i]);
    return ::testing::AssertionSuccess();
}

class TextureGLTest : public GlTest {
protected:
    void TearDown() override
    {
        // The switch is static and outlives the test, so it is put back here for tests that do not
        // set it, even after a failed assertion.
        Texture::allowImmutableStorage(true);
        GlTest::TearDown();
    }
};

// Every format of the table, each storage path.
class TextureFormatRoundTripGLTest : public TextureGLTest,
                                     public ::testing::WithParamInterface<std::tuple<TextureFormat, bool>> {};

TEST_P(TextureFormatRoundTripGLTest, EveryLevelOfAnOddSizeComesBackUnchanged)
{
    const TextureFormatInfo& info = textureFormatInfo(std::get<0>(GetParam()));
    const bool immutable = std::get<1>(GetParam());
    if (!info.textureable && !stencilTextures())
        GTEST_SKIP() << info.name << " textures need GL 4.4 or ARB_texture_stencil8";
    // Has to come before setStorage(), which is where the storage path is chosen.
    Texture::allowImmutableStorage(immutable);

    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(info.format, 7, 5)) << texture.error();
    EXPECT_EQ(texture.levels(), 3); // 7 x 5, 3 x 2, 1 x 1
    // Asking for immutable storage is not enough: without GL 4.2 or the extension the texture
    // falls back to the mutable path.
    EXPECT_EQ(texture.isImmutable(), immutable && (GLEW_VERSION_4_2 || GLEW_ARB_texture_storage));
    std::vector<std::vector<uint8_t>> levels;
    // All levels are written before any is read, so an upload that landed on the wrong level would
    // overwrite another's pixels and show up below.
    for (int level = 0; level < texture.levels(); ++level) {
        const int w = texture.width(level), h = texture.height(level);
        levels.push_back(pattern(info, w * h, level + 1));
        ASSERT_TRUE(texture.setSubImage(level, 0, 0, w, h, info.uploadFormat, info.uploadType, levels.back().data(),
                                        levels.back().size()))
            << texture.error();
    }
    for (int level = 0; level < texture.levels(); ++level) {
        // The buffer is filled with 0xEE so that bytes the read never touches are not mistaken for
        // zeros from the texture.
        std::vector<uint8_t> back(levels[level].size(), 0xEE);
        ASSERT_TRUE(texture.read(level, info.uploadFormat, info.uploadType, back.data(), back.size()))
            << texture.error();
        EXPECT_TRUE(sameTexels(info, levels[level], back)) << info.name << " level " << level;
    }
}

// Taking the formats from the table means a new row there is tested without a change here.
std::vector<TextureFormat> everyFormat()
{
    std::vector<TextureFormat> formats;
    for (const TextureFormatInfo& row : textureFormats())
        formats.push_back(row.format);
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureFormatRoundTripGLTest,
                         ::testing::Combine(::testing::ValuesIn(everyFormat()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TextureFormat, bool>>& param) {
                             // Skips the three characters of "GL_", so GL_RGBA8 becomes
                             // RGBA8_immutable or RGBA8_teximage. The suffix keeps the two storage
                             // paths apart, as googletest wants unique names.
                             return std::string(textureFormatName(std::get<0>(param.param)) + 3) +
                                    (std::get<1>(param.param) ? "_immutable" : "_teximage");
                         });

// RGBA8 and RGB8 (rows of 15 and 9 bytes: never a multiple of 4).
class TextureShapesGLTest : public TextureGLTest,
                            public ::testing::WithParamInterface<std::tuple<TextureFormat, bool>> {
protected:
    // Looks the row up from the test's parameter; the second half of the tuple is the storage path
    // used in SetUp().
    const TextureFormatInfo& info() const { return textureFormatInfo(std::get<0>(GetParam())); }
    void SetUp() override
    {
        TextureGLTest::SetUp();
        // Set before the test body creates any storage; the inherited TearDown() turns it on
        // again.
        Texture::allowImmutableStorage(std::get<1>(GetParam()));
    }
};

TEST_P(TextureShapesGLTest, EveryCubeFaceAndLevelKeepsItsOwnPixels)
{
    CubeMapTexture cube;
    ASSERT_TRUE(cube.setStorage(info().format, 5)) << cube.error();
    // A side of 5 halves to 2 and then 1.
    ASSERT_EQ(cube.levels(), 3);
    std::vector<uint8_t> sent[6][3];
    for (int f = 0; f < 6; ++f)
        for (int level = 0; level < 3; ++level) {
            const int side = cube.width(level);
            // Seeds run from 0 (face 0, level 0) to 52 (face 5, level 2) without a repeat, so a
            // swapped face or level cannot pass.
            sent[f][level] = pattern(info(), side * side, 10 * f + level);
            ASSERT_TRUE(cube.setSubImage(cubeMapFaces[f], level, 0, 0, side, side, info().uploadFormat,
                                         info().uploadType, sent[f][level].data(), sent[f][level].size()))
                << cube.error();
        }
    // Reading starts only after all 18 images are in, to catch an upload that overwrote another
    // face.
    for (int f = 0; f < 6; ++f)
        for (int level = 0; level < 3; ++level) {
            std::vector<uint8_t> back(sent[f][level].size());
            ASSERT_TRUE(
                cube.read(cubeMapFaces[f], level, info().uploadFormat, info().uploadType, back.data(), back.size()));
            EXPECT_EQ(back, sent[f][level]) << "face " << f << " level " << level;
        }
}

TEST_P(TextureShapesGLTest, EveryArrayLayerAndLevelKeepsItsOwnPixels)
{
    Texture2DArray array;
    // 5 x 3 goes down to 2 x 1 and 1 x 1, with 4 layers on each level.
    ASSERT_TRUE(array.setStorage(info().format, 5, 3, 4)) << array.error();
    ASSERT_EQ(array.levels(), 3);
    EXPECT_EQ(array.layers(), 4);
    for (int level = 0; level < 3; ++level) {
        const int w = array.width(level), h = array.height(level);
        EXPECT_EQ(array.depth(level), 4) << "layers do not halve";
        std::vector<uint8_t> all;
        // One layer at a time, into the middle of the array first.
        for (int layer : {2, 0, 3, 1}) {
            // The seed depends on the layer, not on the order of upload, so the same pixels can be
            // made again below.
            const std::vector<uint8_t> one = pattern(info(), w * h, 10 * layer + level);
            ASSERT_TRUE(array.setSubImage(level, 0, 0, layer, w, h, 1, info().uploadFormat, info().uploadType,
                                          one.data(), one.size()))
                << array.error();
        }
        // The read returns the layers in ascending order, so the expected bytes are rebuilt in
        // that order rather than in the order they were sent.
        for (int layer = 0; layer < 4; ++layer) {
            const std::vector<uint8_t> one = pattern(info(), w * h, 10 * layer + level);
            all.insert(all.end(), one.begin(), one.end());
        }
        std::vector<uint8_t> back(all.size());
        ASSERT_TRUE(array.read(level, info().uploadFormat, info().uploadType, back.data(), back.size()));
        EXPECT_EQ(back, all) << "level " << level;
    }
}

TEST_P(TextureShapesGLTest, EverySliceOfEveryLevelOf3DKeepsItsPixels)
{
    Texture3D volume;
    ASSERT_TRUE(volume.setStorage(info().format, 5, 3, 6)) << volume.error();
    ASSERT_EQ(volume.levels(), 3); // 5x3x6, 2x1x3, 1x1x1
    // Unlike array layers, the depth of a volume halves with the other sides: 6, 3, 1.
    EXPECT_EQ(volume.depth(1), 3);
    for (int level = 0; level < 3; ++level) {
        const int w = volume.width(level), h = volume.height(level), d = volume.depth(level);
        // One upload covers the whole level, and the pattern runs on through its slices, so slices
        // swapped or misplaced would change the bytes.
        const std::vector<uint8_t> sent = pattern(info(), w * h * d, level);
        ASSERT_TRUE(volume.setSubImage(level, 0, 0, 0, w, h, d, info().uploadFormat, info().uploadType, sent.data(),
                                       sent.size()))
            << volume.error();
        std::vector<uint8_t> back(sent.size());
        ASSERT_TRUE(volume.read(level, info().uploadFormat, info().uploadType, back.data(), back.size()));
        EXPECT_EQ(back, sent) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TextureShapesGLTest,
                         ::testing::Combine(::testing::Values(TextureFormat::RGBA8, TextureFormat::RGB8),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TextureFormat, bool>>& param) {
                             // The same naming as for the round trips above: format without its
                             // "GL_", then the storage path.
                             return std::string(textureFormatName(std::get<0>(param.param)) + 3) +
                                    (std::get<1>(param.param) ? "_immutable" : "_teximage");
                         });

// An RGB image 3 pixels wide: 9-byte rows, the case that comes out skewed
// under the GL's default unpack alignment of 4.
Image rgbImage(int width, int height)
{
    Image image(width, height, 3, ImageComponent::UnsignedByte);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.row(y)[3 * x + c] = static_cast<uint8_t>(100 * c + 10 * y + x);
    return image;
}

TEST_F(TextureGLTest, AnImageLandsTopRowAtTheTopWhateverItsRowSize)
{
    const Image image = rgbImage(3, 2);
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(TextureFormat::RGB8, 3, 2, 1));
    ASSERT_TRUE(texture.setImage(0, image)) << texture.error();

    // In the GL's order the first row is the bottom one: the image's last.
    uint8_t raw[18] = {};
    // Eighteen bytes hold two rows only if they are packed without padding; at an alignment of 4
    // the second row would start at byte 12 instead of 9.
    ASSERT_TRUE(texture.read(0, PixelFormat::RGB, PixelType::UnsignedByte, raw, sizeof raw));
    EXPECT_EQ(std::memcmp(raw, image.row(1), 9), 0);
    EXPECT_EQ(std::memcmp(raw + 9, image.row(0), 9), 0);
    // And an Image read turns it back.
    EXPECT_EQ(texture.readImage(0, 3), image);
}

TEST_F(TextureGLTest, AnImageGoesIntoAnIntegerTextureAsIntegers)
{
    Image image(3, 2, 4, ImageComponent::UnsignedByte);
    // The sum wraps within a byte: the first values are 200, 217, 234, 251 and then 12.
    for (std::size_t i = 0; i < image.byteSize(); ++i)
        image.data()[i] = static_cast<uint8_t>(17 * i + 200);
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8UI, 3, 2, 1));
    // An integer texture takes only the GL's integer pixel formats, so setImage() has to choose by
    // the texture's format; nothing in the Image says which is meant.
    ASSERT_TRUE(texture.setImage(0, image)) << texture.error();
    EXPECT_EQ(texture.readImage(0, 4), image);
    Image shorts(3, 2, 1, ImageComponent::UnsignedShort);
    // The last of the six pixels gets a value too large for 8 bits, so a transfer by bytes would
    // lose it.
    reinterpret_cast<uint16_t*>(shorts.data())[5] = 60000;
    Texture2D wide;
    ASSERT_TRUE(wide.setStorage(TextureFormat::R16UI, 3, 2, 1));
    ASSERT_TRUE(wide.setImage(0, shorts)) << wide.error();
    EXPECT_EQ(wide.readImage(0, 1, ImageComponent::UnsignedShort), shorts);
}

TEST_F(TextureGLTest, ARegionFromAnImageHasItsBottomRowAtY)
{
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8, 4, 4, 1));
    // New storage has undefined contents, so the texture is cleared before the patch goes in.
    const std::vector<uint8_t> zeros(64, 0);
    ASSERT_TRUE(texture.setSubImage(0, 0, 0, 4, 4, PixelFormat::RGBA, PixelType::UnsignedByte, zeros.data(), 64));
    Image patch(1, 2, 4, ImageComponent::UnsignedByte);
    patch.row(0)[0] = 200; // the top pixel of the patch
    patch.row(1)[0] = 100; // its bottom pixel
    ASSERT_TRUE(texture.setSubImage(0, 2, 1, patch)) << texture.error();
    uint8_t raw[64] = {};
    ASSERT_TRUE(texture.read(0, PixelFormat::RGBA, PixelType::UnsignedByte, raw, sizeof raw));
    // Byte offset of x = 2 in row 1: (1 * 4 + 2) * 4 = 24. The next line looks one row higher, at
    // 40.
    EXPECT_EQ(raw[(1 * 4 + 2) * 4], 100); // GL row 1
    EXPECT_EQ(raw[(2 * 4 + 2) * 4], 200); // GL row 2
}

TEST_F(TextureGLTest, GeneratedMipLevelsAverageLevelZero)
{
    Image image(4, 4, 4, ImageComponent::UnsignedByte);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = image.row(y) + 4 * x;
            // Each 2 x 2 block holds two 200s and two 100s, so level 1 is already 150 throughout
            // and level 2 stays there. Only rounding can move it, hence the tolerance of 1 below.
            p[0] = (x + y) % 2 ? 200 : 100; // a checkerboard: 150 on average
            p[1] = 60;
            p[2] = 0;
            p[3] = 255;
        }
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8, 4, 4));
    ASSERT_TRUE(texture.setImage(0, image));
    ASSERT_TRUE(texture.generateMipmap()) << texture.error();
    // Level 2 is the 1 x 1 end of the chain, the average of the whole image.
    const Image top = texture.readImage(2);
    ASSERT_EQ(top.width(), 1);
    EXPECT_NEAR(top.data()[0], 150, 1);
    EXPECT_EQ(top.data()[1], 60);
    EXPECT_EQ(top.data()[3], 255);
}

TEST_F(TextureGLTest, MovingHandsTheNameOverAndDestroyDeletesIt)
{
    Texture2D a;
    ASSERT_TRUE(a.setStorage(TextureFormat::R8, 2, 2));
    // Kept apart from the objects so that the GL can still be asked about the name after each move
    // and after destroy().
    const GLuint name = a.id();
    Texture2D b(std::move(a));
    EXPECT_EQ(a.id(), 0u);
    EXPECT_FALSE(a);
    EXPECT_EQ(a.levels(), 0);
    EXPECT_EQ(b.id(), name);
    EXPECT_EQ(b.format(), TextureFormat::R8);
    Texture2D c;
    c = std::move(b);
    EXPECT_EQ(c.id(), name);
    // Still alive after two moves: neither emptied source has deleted it.
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    c.destroy();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_EQ(c.id(), 0u);
}

TEST_F(TextureGLTest, LabelsNameTheTexture)
{
    Texture2D texture;
    // Without storage there is no GL name to attach a label to, so the call reports failure.
    EXPECT_FALSE(texture.setLabel("no name yet"));
    ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8, 2, 2));
    EXPECT_TRUE(texture.setLabel("albedo"));
    char label[32] = {};
    glGetObjectLabel(GL_TEXTURE, texture.id(), sizeof label, nullptr, label);
    EXPECT_STREQ(label, "albedo");
}

TEST_F(TextureGLTest, SwizzleAndParametersReachTheTexture)
{
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(TextureFormat::R8, 2, 2));
    texture.setGreySwizzle();
    texture.setFilters(TextureFilter::Linear, MipmapFilter::Nearest);
    texture.setWrapping(TextureWrap::ClampToEdge, TextureWrap::MirroredRepeat);
    // glGetTexParameteriv asks the texture bound to the target, so it has to be bound by hand
    // here.
    glBindTexture(GL_TEXTURE_2D, texture.id());
    GLint swizzle[4] = {}, value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    EXPECT_EQ(swizzle[0], GL_RED);
    EXPECT_EQ(swizzle[1], GL_RED);
    EXPECT_EQ(swizzle[2], GL_RED);
    EXPECT_EQ(swizzle[3], GL_ONE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    // Linear within a level and nearest between levels combine into this single GL value.
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    // The second argument of setWrapping() is the vertical mode; T is read because it differs from
    // S here.
    EXPECT_EQ(value, GL_MIRRORED_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// What the GL would refuse (or silently get wrong), refused first.
struct Refusal {
    const char* name;
    // Has to return false. Some calls set up their own storage first with &&; if that step failed,
    // the result would be false too, but the message check would catch it.
    std::function<bool(Texture2D&)> call; // on a 4 x 4 RGBA8 texture of 3 levels, or none
    // True gives the call the 4 x 4 RGBA8 texture; false leaves the texture empty, for cases about
    // storage itself or another format.
    bool withStorage;
    const char* message; // a part of error()
};

// Larger than any region in the table, so a refusal comes from the size passed to the call, not
// from the real size of the array.
const uint8_t kSomePixels[4096] = {};

const Refusal kRefusals[] = {
    {"IntegerPixelsIntoANormalisedFormat",
     [](Texture2D& t) {
         return t.setSubImage(0, 0, 0, 1, 1, PixelFormat::RGBAInteger, PixelType::UnsignedByte, kSomePixels, 4);
     },
     true, "cannot transfer GL_RGBA_INTEGER / GL_UNSIGNED_BYTE pixels to or from a GL_RGBA8 texture"},
    {"FloatPixelsIntoAnIntegerFormat",
     [](Texture2D& t) {
         // Makes its own integer storage, because the one the test prepares is RGBA8.
         return t.setStorage(TextureFormat::RGBA8UI, 4, 4) &&
                t.setSubImage(0, 0, 0, 1, 1, PixelFormat::RGBA, PixelType::Float, kSomePixels, 16);
     },
     false, "cannot transfer GL_RGBA / GL_FLOAT pixels to or from a GL_RGBA8UI texture"},
    {"AMismatchedPackedType",
     [](Texture2D& t) {
         // This packed type holds one depth and one stencil value and pairs only with the
         // depth-stencil format.
         return t.setSubImage(0, 0, 0, 1, 1, PixelFormat::RGBA, PixelType::UnsignedInt24_8, kSomePixels, 4);
     },
     true, "do not go together"},
    {"ALevelBeyondTheChain",
     [](Texture2D& t) {
         // A 4 x 4 chain has levels 0 to 2, so 3 is the first one out of range.
         return t.setSubImage(3, 0, 0, 1, 1, PixelFormat::RGBA, PixelType::UnsignedByte, kSomePixels, 4);
     },
     true, "mip level 3 of a texture with 3 levels"},
    {"ARegionPastTheEdge",
     [](Texture2D& t) {
         // Level 1 is 2 pixels wide, and a region of 2 starting at x = 1 would end at 3.
         return t.setSubImage(1, 1, 0, 2, 2, PixelFormat::RGBA, PixelType::UnsignedByte, kSomePixels, 16);
     },
     true, "a region of 2 x 2 at (1, 0) does not fit level 1 of 2 x 2 pixels"},
    {"TooFewBytes",
     [](Texture2D& t) {
         // Tightly packed, 3 x 3 pixels of 3 bytes need 27, so this is exactly one byte short.
         return t.setSubImage(0, 0, 0, 3, 3, PixelFormat::RGB, PixelType::UnsignedByte, kSomePixels, 26);
     },
     true, "26 bytes of pixels for a region of 3 x 3 that needs 27"},
    {"AnImageOfAnotherSize", [](Texture2D& t) { return t.setImage(0, Image(3, 4, 4, ImageComponent::UnsignedByte)); },
     true, "an image of 3 x 4 pixels for level 0 of 4 x 4"},
    {"AnUploadWithoutStorage",
     [](Texture2D& t) {
         // The arguments would be fine on a prepared texture; the missing storage is the only
         // reason to refuse.
         return t.setSubImage(0, 0, 0, 1, 1, PixelFormat::RGBA, PixelType::UnsignedByte, kSomePixels, 4);
     },
     false, "no storage yet"},
    {"MoreLevelsThanTheSizeHas", [](Texture2D& t) { return t.setStorage(TextureFormat::RGBA8, 4, 4, 4); }, false,
     "4 mip levels for 4 x 4 pixels: 1 to 3 are possible"},
    {"AZeroSide", [](Texture2D& t) { return t.setStorage(TextureFormat::RGBA8, 0, 4); }, false,
     "every side must be 1 or more"},
    {"ASideBeyondTheLimit", [](Texture2D& t) { return t.setStorage(TextureFormat::RGBA8, 1 << 20, 1); }, false,
     "larger than this GL allows"},
    {"MipmapsOfAnIntegerFormat",
     [](Texture2D& t) { return t.setStorage(TextureFormat::R32UI, 4, 4) && t.generateMipmap(); }, false,
     "mip levels cannot be generated for GL_R32UI"},
    {"ReadingIntoTooLittleMemory",
     [](Texture2D& t) {
         // Level 0 needs 4 * 4 * 4 = 64 bytes, and a read that went ahead would write past this
         // array.
         uint8_t few[8];
         return t.read(0, PixelFormat::RGBA, PixelType::UnsignedByte, few, sizeof few);
     },
     true, "8 bytes of memory for level 0 of 4 x 4 pixels that needs 64"},
};

class TextureRefusalGLTest : public TextureGLTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TextureRefusalGLTest, IsRefusedBeforeTheGlWithTheReason)
{
    Texture2D texture;
    if (GetParam().withStorage) {
        // The prepared chain is the full one, 4 x 4 down to 1 x 1, which the messages about levels
        // count on.
        ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8, 4, 4));
    }
    EXPECT_FALSE(GetParam().call(texture));
    // Searching for a part of the message leaves the rest of the sentence free to change.
    EXPECT_NE(texture.error().find(GetParam().message), std::string::npos) << texture.error();
    // Refused before the GL: the harness would see an error otherwise.
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureRefusalGLTest, ::testing::ValuesIn(kRefusals), caseName<Refusal>);

// The caller's state around every helper: bindings on the active unit, the
// active unit itself, the pixel-store values and pixel buffers.
struct CallerState {
    // There is room for 24 values and 21 are queried. The rest stay zero, so comparing the whole
    // array is valid; it has to grow if the list of queries passes 24.
    GLint values[24] = {};
    bool operator==(const CallerState& other) const { return std::memcmp(values, other.values, sizeof values) == 0; }
};

CallerState callerState()
{
    // Texture bindings are those of the active unit, so a helper that left another unit active
    // would show up in the first value and probably in the bindings as well.
    const GLenum queries[] = {GL_ACTIVE_TEXTURE,           GL_TEXTURE_BINDING_2D,
                              GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_BINDING_3D,
                              GL_TEXTURE_BINDING_CUBE_MAP, GL_UNPACK_ALIGNMENT,
                              GL_UNPACK_ROW_LENGTH,        GL_UNPACK_SKIP_PIXELS,
                              GL_UNPACK_SKIP_ROWS,         GL_UNPACK_IMAGE_HEIGHT,
                              GL_UNPACK_SKIP_IMAGES,       GL_UNPACK_SWAP_BYTES,
                              GL_PACK_ALIGNMENT,           GL_PACK_ROW_LENGTH,
                              GL_PACK_SKIP_PIXELS,         GL_PACK_SKIP_ROWS,
                              GL_PACK_IMAGE_HEIGHT,        GL_PACK_SKIP_IMAGES,
                              GL_PACK_SWAP_BYTES,          GL_PIXEL_UNPACK_BUFFER_BINDING,
                              GL_PIXEL_PACK_BUFFER_BINDING};
    CallerState state;
    for (std::size_t i = 0; i < sizeof queries / sizeof queries[0]; ++i)
        glGetIntegerv(queries[i], &state.values[i]);
    return state;
}

struct Helper {
    const char* name;
    // Takes no arguments: the table is built before any texture exists, so the calls reach theirs
    // through the global `subjects`.
    std::function<void()> call;
};

// The textures the helpers work on, made before the caller's state is set.
struct Subjects {
    Texture2D flat;
    Texture2DArray array;
    Texture3D volume;
    CubeMapTexture cube;
};
// Points at the running test's textures only while that test lasts, and is null otherwise. The
// lambdas below use it unchecked.
Subjects* subjects = nullptr;

// Serves both as the source of uploads and as the destination of reads, so its contents carry no
// meaning. The largest use here is 54 bytes.
uint8_t scratch[4096];

const Helper kHelpers[] = {
    {"Texture2DSetStorage", [] { subjects->flat.setStorage(TextureFormat::RGB8, 3, 3); }},
    {"Texture2DSetSubImage",
     [] { subjects->flat.setSubImage(0, 0, 0, 3, 3, PixelFormat::RGB, PixelType::UnsignedByte, scratch, 27); }},
    {"Texture2DSetImage", [] { subjects->flat.setImage(0, rgbImage(3, 3)); }},
    {"Texture2DRead", [] { subjects->flat.read(0, PixelFormat::RGB, PixelType::UnsignedByte, scratch, 27); }},
    {"Texture2DReadImage", [] { subjects->flat.readImage(0, 3); }},
    {"Texture2DGenerateMipmap", [] { subjects->flat.generateMipmap(); }},
    {"Texture2DParameters",
     [] {
         // Each setter changes texture parameters, which may need the texture bound, so all three
         // are run in a row.
         subjects->flat.setFilters(TextureFilter::Linear);
         subjects->flat.setWrapping(TextureWrap::ClampToEdge);
         subjects->flat.setGreySwizzle();
     }},
    {"ArraySetStorageAndUpload",
     [] {
         // The test has already given this array storage, so the call also covers replacing it.
         subjects->array.setStorage(TextureFormat::RGB8, 3, 3, 2);
         // One layer of 3 x 3 RGB pixels, 27 bytes, goes into layer 1.
         subjects->array.setSubImage(0, 0, 0, 1, 3, 3, 1, PixelFormat::RGB, PixelType::UnsignedByte, scratch, 27);
         subjects->array.readImage(0, 1, 3);
     }},
    {"VolumeSetStorageAndUpload",
     [] {
         subjects->volume.setStorage(TextureFormat::RGB8, 3, 3, 2);
         subjects->volume.setImage(0, 1, rgbImage(3, 3));
         // Reads both slices at once: 2 * 27 = 54 bytes.
         subjects->volume.read(0, PixelFormat::RGB, PixelType::UnsignedByte, scratch, 54);
     }},
    {"CubeSetStorageAndUpload",
     [] {
         subjects->cube.setStorage(TextureFormat::RGB8, 3);
         // A face other than the first, so that the helper has to address a single face of the
         // cube.
         subjects->cube.setImage(CubeMapFace::NegativeY, 0, rgbImage(3, 3));
         subjects->cube.readImage(CubeMapFace::NegativeY, 0, 3);
     }},
};

class TextureHelperStateGLTest : public TextureGLTest, public ::testing::WithParamInterface<Helper> {};

TEST_P(TextureHelperStateGLTest, LeavesTheCallersBindingsAndPixelStoreAsTheyWere)
{
    Subjects made;
    // Must be set before the helper runs, as the table's calls dereference it.
    subjects = &made;
    made.flat.setStorage(TextureFormat::RGB8, 3, 3);
    made.array.setStorage(TextureFormat::RGB8, 3, 3, 2);
    made.volume.setStorage(TextureFormat::RGB8, 3, 3, 2);
    made.cube.setStorage(TextureFormat::RGB8, 3);

    // A caller with other textures bound on unit 3, odd pixel-store values
    // and pixel buffers bound for both directions.
    GLuint others[4] = {};
    glGenTextures(4, others);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    // A unit other than the default 0, so a helper that resets to unit 0 instead of restoring the
    // caller's is caught.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, others[0]);
    glBindTexture(GL_TEXTURE_2D_ARRAY, others[1]);
    glBindTexture(GL_TEXTURE_3D, others[2]);
    glBindTexture(GL_TEXTURE_CUBE_MAP, others[3]);
    // With a pixel buffer bound, the GL takes a client pointer as an offset into that buffer. A
    // helper therefore has to unbind it for its transfer and bind it again afterwards.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[0]);
    // Sixteen bytes are fewer than the 27 of the smallest transfer, so a helper that left the
    // buffer bound would cause a GL error as well.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[1]);
    glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);
    // At an alignment of 8, a 9-byte row would be padded to 16, so helpers cannot rely on the
    // value they find.
    for (GLenum name : {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT})
        glPixelStorei(name, 8);
    // Five is the default of none of these, so resetting to the defaults instead of restoring the
    // caller's values would be noticed.
    for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_IMAGE_HEIGHT,
                        GL_UNPACK_SKIP_IMAGES, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
                        GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES})
        glPixelStorei(name, 5);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE);
    // Taken after all the setup, so that only the helper's own call lies between the two
    // snapshots.
    const CallerState before = callerState();

    GetParam().call();
    EXPECT_NO_GL_ERROR();
    // A check that does not end the test, so the clean-up below still runs when it fails.
    EXPECT_TRUE(callerState() == before);

    // The caller's state back to the GL's defaults for the next test.
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    // The GL's default alignment is 4, while the row lengths, skips and image heights below
    // default to 0.
    for (GLenum name : {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT})
        glPixelStorei(name, 4);
    for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_IMAGE_HEIGHT,
                        GL_UNPACK_SKIP_IMAGES, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
                        GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES})
        glPixelStorei(name, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    // Deleting a bound texture resets its binding to 0, so unit 3 needs no unbinding by hand.
    glDeleteTextures(4, others);
    glActiveTexture(GL_TEXTURE0);
    // `made` is destroyed on return, and the pointer would otherwise dangle.
    subjects = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Helpers, TextureHelperStateGLTest, ::testing::ValuesIn(kHelpers), caseName<Helper>);

} // namespace

// Loading from a file in one call.
namespace {

// Gives each test a scratch directory and a way to write PNG files into it, on top of the texture
// fixture.
class TextureFileGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        // Stops here when the base SetUp skipped or failed, since its return does not end this
        // function.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.ok());
    }
    std::string write(const char* name, const Image& image)
    {
        const std::string file = dir.file(name);
        std::string error;
        // An EXPECT because googletest's ASSERT macros only work in functions that return void.
        // The path is returned even after a failure, and the load that follows then fails too.
        EXPECT_TRUE(writePng(image, file.c_str(), &error)) << error;
        return file;
    }
    ScratchDir dir{"texture-file-test-"};
};

TEST_F(TextureFileGLTest, AColourPngBecomesAnSrgbTextureWithItsTopRowAtTheTop)
{
    const Image image = rgbImage(3, 2);
    const std::string file = write("colour.png", image);
    Texture2D texture;
    std::string error;
    // The default options ask for sRGB and a full chain of mip levels; 3 x 2 pixels give two
    // levels, 3 x 2 and 1 x 1.
    ASSERT_TRUE(loadTexture(file.c_str(), texture, TextureLoadOptions(), &error)) << error;
    EXPECT_EQ(texture.format(), TextureFormat::SRGB8);
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.levels(), 2) << "the full chain";
    // Stored as the file has it (encoded); an Image read gives it back.
    EXPECT_EQ(texture.readImage(0, 3), image);

    TextureLoadOptions linear;
    linear.srgb = false;
    linear.mipmaps = false;
    // Loads into the same texture again, so the format and the level count must both be replaced.
    ASSERT_TRUE(loadTexture(file.c_str(), texture, linear, &error)) << error;
    EXPECT_EQ(texture.format(), TextureFormat::RGB8);
    EXPECT_EQ(texture.levels(), 1);
}

TEST_F(TextureFileGLTest, AGreyPngIsShownAsGrey)
{
    Image grey(2, 2, 1, ImageComponent::UnsignedByte);
    // Opposite corners differ, so an upload turned upside down would not compare equal.
    grey.data()[0] = 10;
    grey.data()[3] = 250;
    Texture2D texture;
    std::string error;
    TextureLoadOptions linear;
    // With sRGB off, a grey file can stay in a one-channel format; the JPEG test below covers the
    // sRGB case.
    linear.srgb = false;
    ASSERT_TRUE(loadTexture(write("grey.png", grey).c_str(), texture, linear, &error)) << error;
    EXPECT_EQ(texture.format(), TextureFormat::R8);
    // Asks the GL directly, because the Image read below takes a single channel and says nothing
    // about how green and blue are shown.
    glBindTexture(GL_TEXTURE_2D, texture.id());
    GLint swizzle[4] = {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(swizzle[1], GL_RED);
    EXPECT_EQ(swizzle[2], GL_RED);
    EXPECT_EQ(swizzle[3], GL_ONE);
    EXPECT_EQ(texture.readImage(0, 1), grey);
}

TEST_F(TextureFileGLTest, AGreyJpegBecomesAnSrgbTextureShownAsGrey)
{
    // Flat 8 x 8 blocks at the highest quality: the codec gives the values
    // back within its rounding. The top block 40, the bottom one 200.
    std::vector<uint8_t> pixels(8 * 16);
    // The first 64 of the 128 bytes are the top eight rows. Each half fills exactly one 8 x 8 JPEG
    // block, so no block contains an edge that compression would blur.
    std::fill(pixels.begin(), pixels.begin() + 64, 40);
    std::fill(pixels.begin() + 64, pixels.end(), 200);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. `out` starts out null, so the library allocates the
    // buffer, which tjFree() must release.
    ASSERT_EQ(tjCompress2(handle, pixels.data(), 8, 0, 16, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 100, 0), 0);
    const std::string file = dir.write("grey.jpg", std::string(reinterpret_cast<char*>(out), size));
    // Freed only after dir.write() has been given its own copy in a std::string.
    tjFree(out);
    tjDestroy(handle);

    Texture2D texture;
    std::string error;
    ASSERT_TRUE(loadTexture(file.c_str(), texture, TextureLoadOptions(), &error)) << error;
    EXPECT_EQ(texture.format(), TextureFormat::SRGB8) << "grey keeps its sRGB encoding in the first channel";
    // The longer side decides: 16, 8, 4, 2, 1.
    EXPECT_EQ(texture.levels(), 5);
    const Image back = texture.readImage(0, 1);
    ASSERT_EQ(back.height(), 16);
    EXPECT_NEAR(back.row(0)[0], 40, 1) << "the file's top row at the top";
    // The last pixel of the bottom row; together with the check above it proves the orientation.
    EXPECT_NEAR(back.row(15)[7], 200, 1);
    glBindTexture(GL_TEXTURE_2D, texture.id());
    GLint swizzle[4] = {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(swizzle[2], GL_RED);
    EXPECT_EQ(swizzle[3], GL_ONE);
}

TEST_F(TextureFileGLTest, AnHdrFileBecomesALinearFloatTexture)
{
    // Two pixels of RGBE: (1, 0.5, 0) and (0.25, 0.25, 0.25).
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    // Each channel is mantissa / 256 * 2^(exponent - 128): 128 with exponent 129 gives 0.5 * 2 =
    // 1, 64 gives 0.5, and 128 with exponent 127 gives 0.25. Lines under 8 pixels wide are stored
    // without run-length coding.
    const unsigned char pixels[8] = {128, 64, 0, 129, 128, 128, 128, 127};
    // Appended with an explicit length, as the zero byte among the pixels would end a C string
    // early.
    bytes.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
    const std::string file = dir.write("light.hdr", bytes);
    Texture2D texture;
    std::string error;
    ASSERT_TRUE(loadTexture(file.c_str(), texture, TextureLoadOptions(), &error)) << error;
    EXPECT_EQ(texture.format(), TextureFormat::RGB32F);
    const Image back = texture.readImage(0, 3, ImageComponent::Float);
    // These values are exact in both RGBE and float, so no tolerance is needed.
    EXPECT_EQ(back.channel(0, 0, 0), 1.0f);
    EXPECT_EQ(back.channel(0, 0, 1), 0.5f);
    EXPECT_EQ(back.channel(1, 0, 2), 0.25f);
}

TEST_F(TextureFileGLTest, AFileThatCannotBeLoadedSaysWhyAndLeavesTheTexture)
{
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8, 2, 2));
    // The name and the format set here must still be in place after both failed loads.
    const GLuint name = texture.id();
    std::string error;
    const std::string missing = dir.file("missing.png");
    EXPECT_FALSE(loadTexture(missing.c_str(), texture, TextureLoadOptions(), &error));
    // rfind() with position 0 can only match at the start, so this checks that the message begins
    // with the file's path.
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    // The length of 10 keeps the two zero bytes: a valid PNG signature of 8 bytes, then a file
    // that breaks off. The failure thus comes from the contents, not from a missing file.
    const std::string broken = dir.write("broken.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    EXPECT_FALSE(loadTexture(broken.c_str(), texture, TextureLoadOptions(), &error));
    EXPECT_EQ(error.rfind(broken + ": ", 0), 0u) << error;
    EXPECT_EQ(texture.id(), name);
    EXPECT_EQ(texture.format(), TextureFormat::RGBA8);
}

} // namespace
