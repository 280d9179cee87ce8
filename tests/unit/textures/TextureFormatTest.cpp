// The format table and the transfer rules, GL-free; and every wrapper made,
// used and destroyed before any context exists, which must make no GL call
// (the loader's entry points are null then: a call would crash).

#include "CaseName.h"

#include <verglas/gl/PixelFormat.h>
#include <verglas/gl/ReadPixels.h>
#include <verglas/textures/Framebuffer.h>
#include <verglas/textures/Sampler.h>
#include <verglas/textures/Texture.h>
#include <verglas/textures/TextureFile.h>
#include <verglas/textures/TextureFormat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace verglas;

namespace {

// The table is checked against itself row by row, so a new row is covered without touching the
// test. A copied row whose name or format was left unchanged fails at the insert, whose second
// member is false for a duplicate.
TEST(TextureFormatTableTest, EveryRowIsItsOwnAndTakesItsOwnUploadPair)
{
    std::set<std::string> names;
    std::set<GLenum> formats;
    for (const TextureFormatInfo& row : textureFormats()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(formats.insert(static_cast<GLenum>(row.format)).second) << row.name;
        // Addresses are compared, not values: the lookup has to return the table's own row, which
        // also shows that no earlier row answers for this format.
        EXPECT_EQ(&textureFormatInfo(row.format), &row) << row.name;
        EXPECT_GT(row.uploadPixelSize(), 0u) << row.name;
        EXPECT_EQ(checkPixelTransfer(row.format, row.uploadFormat, row.uploadType), "") << row.name;
        EXPECT_GE(row.channels, 1);
        EXPECT_LE(row.channels, 4);
        EXPECT_EQ(std::string(row.name).rfind("GL_", 0), 0u);
    }
    EXPECT_EQ(formats.size(), textureFormats().count);
    // A value outside the table gets a fallback name instead of a null pointer, so messages can
    // print it without a check.
    EXPECT_STREQ(textureFormatName(static_cast<TextureFormat>(0x1234)), "unknown format");
}

struct TransferCase {
    const char* name;
    TextureFormat format;
    PixelFormat pixelFormat;
    PixelType type;
    // Part of the expected message; some rows give the whole text and others just the reason at
    // its end.
    const char* refusal; // null: allowed
};

// The allowed rows show that channel count and component type may differ from the texture's, as GL
// converts on transfer, and that depth can be moved without its stencil. Among the refused,
// GL_RGBA with the packed 24_8 type is reported as a mismatched pair and not as a wrong format for
// the depth texture, so the pair is judged first. A packed pair that does go together is still
// refused for a depth format without stencil.
const TransferCase kTransferCases[] = {
    {"RgbBytesIntoRgba8", TextureFormat::RGBA8, PixelFormat::RGB, PixelType::UnsignedByte, nullptr},
    {"FloatsIntoRgba8", TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::Float, nullptr},
    {"BytesIntoRgba16F", TextureFormat::RGBA16F, PixelFormat::RGBA, PixelType::UnsignedByte, nullptr},
    {"SignedIntoUnsignedInteger", TextureFormat::R32UI, PixelFormat::RedInteger, PixelType::Int, nullptr},
    {"DepthAloneOfDepthStencil", TextureFormat::Depth24Stencil8, PixelFormat::DepthComponent, PixelType::Float,
     nullptr},
    {"IntegerPixelsIntoNormalised", TextureFormat::RGBA8, PixelFormat::RGBAInteger, PixelType::UnsignedByte,
     "cannot transfer GL_RGBA_INTEGER / GL_UNSIGNED_BYTE pixels to or from a GL_RGBA8 texture: a normalised or "
     "floating-point colour format takes GL_RED to GL_BGRA pixels"},
    {"ColourIntoInteger", TextureFormat::RGBA8UI, PixelFormat::RGBA, PixelType::UnsignedByte,
     "cannot transfer GL_RGBA / GL_UNSIGNED_BYTE pixels to or from a GL_RGBA8UI texture: an integer format takes "
     "GL_*_INTEGER pixels of an integer type"},
    {"FloatIntegerPixels", TextureFormat::R32I, PixelFormat::RedInteger, PixelType::Float,
     "cannot transfer GL_RED_INTEGER / GL_FLOAT pixels to or from a GL_R32I texture: the pixel format and type "
     "do not go together"},
    {"ColourIntoDepth", TextureFormat::Depth32F, PixelFormat::Red, PixelType::Float,
     "cannot transfer GL_RED / GL_FLOAT pixels to or from a GL_DEPTH_COMPONENT32F texture: a depth format takes "
     "GL_DEPTH_COMPONENT pixels"},
    {"DepthIntoColour", TextureFormat::R32F, PixelFormat::DepthComponent, PixelType::Float,
     "a normalised or floating-point colour format takes GL_RED to GL_BGRA pixels"},
    {"PackedDepthStencilWithRgba", TextureFormat::Depth24Stencil8, PixelFormat::RGBA, PixelType::UnsignedInt24_8,
     "the pixel format and type do not go together"},
    {"DepthStencilIntoDepthOnly", TextureFormat::Depth24, PixelFormat::DepthStencil, PixelType::UnsignedInt24_8,
     "a depth format takes GL_DEPTH_COMPONENT pixels"},
    {"UnknownFormat", static_cast<TextureFormat>(0x1234), PixelFormat::RGBA, PixelType::UnsignedByte,
     "to or from a unknown format texture: the format is unknown"},
};

class PixelTransferTest : public ::testing::TestWithParam<TransferCase> {};

TEST_P(PixelTransferTest, IsAllowedOrRefusedNamingBoth)
{
    const TransferCase& c = GetParam();
    const std::string refusal = checkPixelTransfer(c.format, c.pixelFormat, c.type);
    // An allowed transfer must answer with exactly the empty string, while a refusal is searched
    // for the row's text.
    if (c.refusal == nullptr)
        EXPECT_EQ(refusal, "");
    else
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelTransferTest, ::testing::ValuesIn(kTransferCases), caseName<TransferCase>);

// The size is channels times component size: RGBA of half floats is 4 * 2 = 8 bytes. Packed types
// hold the whole pixel, 24 + 8 bits in 4 bytes, or a 32-bit float plus a 32-bit word in 8. A pair
// that does not go together has size 0, so a caller must check for 0 before computing with it.
TEST(PixelFormatsTest, SizesFollowFormatAndTypeAndRefuseMismatches)
{
    EXPECT_EQ(pixelSize(PixelFormat::RGB, PixelType::UnsignedByte), 3u);
    EXPECT_EQ(pixelSize(PixelFormat::RGBA, PixelType::HalfFloat), 8u);
    EXPECT_EQ(pixelSize(PixelFormat::RGInteger, PixelType::UnsignedInt), 8u);
    EXPECT_EQ(pixelSize(PixelFormat::DepthStencil, PixelType::UnsignedInt24_8), 4u);
    EXPECT_EQ(pixelSize(PixelFormat::DepthStencil, PixelType::Float32UnsignedInt24_8Rev), 8u);
    EXPECT_EQ(pixelSize(PixelFormat::DepthStencil, PixelType::Float), 0u);
    EXPECT_EQ(pixelSize(PixelFormat::RGBA, PixelType::UnsignedInt24_8), 0u);
    EXPECT_EQ(pixelSize(PixelFormat::RGBAInteger, PixelType::Float), 0u);
    EXPECT_EQ(imagePixelFormat(3), PixelFormat::RGB);
    EXPECT_EQ(imagePixelFormat(1, true), PixelFormat::RedInteger);
    EXPECT_EQ(imagePixelType(ImageComponent::UnsignedShort), PixelType::UnsignedShort);
}

// The colour space matters for byte images alone; 16-bit and float images ignore the flag. One and
// two channel sRGB images widen to SRGB8 and SRGB8Alpha8, so grey takes the three-channel format
// and grey with alpha the four-channel one.
TEST(TextureFormatForImageTest, PicksByChannelsComponentAndColourSpace)
{
    EXPECT_EQ(textureFormatForImage(3, ImageComponent::UnsignedByte, true), TextureFormat::SRGB8);
    EXPECT_EQ(textureFormatForImage(4, ImageComponent::UnsignedByte, true), TextureFormat::SRGB8Alpha8);
    EXPECT_EQ(textureFormatForImage(1, ImageComponent::UnsignedByte, true), TextureFormat::SRGB8);
    EXPECT_EQ(textureFormatForImage(2, ImageComponent::UnsignedByte, true), TextureFormat::SRGB8Alpha8);
    EXPECT_EQ(textureFormatForImage(1, ImageComponent::UnsignedByte, false), TextureFormat::R8);
    EXPECT_EQ(textureFormatForImage(2, ImageComponent::UnsignedShort, true), TextureFormat::RG16);
    EXPECT_EQ(textureFormatForImage(3, ImageComponent::Float, true), TextureFormat::RGB32F);
}

// Each level halves the largest side, rounding down, until it is 1. For 7 by 5 that is 7, 3, 1, so
// 3 levels; for 3 by 3 by 9 it is 9, 4, 2, 1, so 4.
TEST(MipLevelsTest, TheFullChainFollowsTheLargestSide)
{
    EXPECT_EQ(mipLevelCount(1), 1);
    EXPECT_EQ(mipLevelCount(7, 5), 3);
    EXPECT_EQ(mipLevelCount(8, 1), 4);
    EXPECT_EQ(mipLevelCount(2048, 2048), 12);
    EXPECT_EQ(mipLevelCount(3, 3, 9), 4);
    // The first filter applies within a level and the second between levels, which is the order of
    // the two words in GL's name.
    EXPECT_EQ(minificationFilterEnum(TextureFilter::Linear, MipmapFilter::Nearest),
              static_cast<GLenum>(GL_LINEAR_MIPMAP_NEAREST));
}

TEST(WithoutAContextTest, NothingCallsTheGlAndEverythingAnswersNo)
{
    Texture2D texture;
    EXPECT_FALSE(texture.setStorage(TextureFormat::RGBA8, 4, 4));
    EXPECT_EQ(texture.error(), "no GL context");
    EXPECT_FALSE(texture.generateMipmap());
    EXPECT_TRUE(texture.readImage().empty());
    // These calls return nothing to check. They pass by not crashing, since any GL entry point
    // they reached would be a null pointer.
    texture.setFilters(TextureFilter::Linear);
    texture.setGreySwizzle();
    texture.bind(0);
    EXPECT_FALSE(texture.setLabel("x"));
    CubeMapTexture cube;
    EXPECT_FALSE(cube.setStorage(TextureFormat::RGBA8, 4));
    Texture2DArray array;
    EXPECT_FALSE(array.setStorage(TextureFormat::RGBA8, 4, 4, 2));
    Texture3D volume;
    EXPECT_FALSE(volume.setStorage(TextureFormat::RGBA8, 4, 4, 2));

    Sampler sampler;
    EXPECT_FALSE(sampler.create());
    sampler.setFilters(TextureFilter::Nearest);
    sampler.bind(0);
    // Without a context the limit cannot be queried and is reported as 0, and setting an
    // anisotropy is refused.
    EXPECT_EQ(Sampler::maxAnisotropy(), 0.0f);
    EXPECT_FALSE(sampler.setMaxAnisotropy(4));
    EXPECT_EQ(sampler.id(), 0u);

    Renderbuffer renderbuffer;
    EXPECT_FALSE(renderbuffer.setStorage(TextureFormat::RGBA8, 4, 4));
    Framebuffer framebuffer;
    EXPECT_FALSE(framebuffer.create());
    EXPECT_FALSE(framebuffer.attach(FramebufferAttachment::color(0), texture));
    EXPECT_FALSE(framebuffer.check().complete());
    EXPECT_EQ(framebuffer.check().message, "no GL context");
    EXPECT_TRUE(framebuffer.readColor().empty());
    framebuffer.clearColor(0, 0, 0, 0, 0);
    framebuffer.bind();
    {
        // The block makes the binding's destructor run here too, so neither taking the binding nor
        // giving it back may reach the GL.
        ScopedFramebufferBinding binding(framebuffer);
    }

    EXPECT_TRUE(readColorBuffer(GL_BACK, 0, 0, 4, 4).empty());
    std::string error;
    EXPECT_FALSE(loadTexture("any.png", texture, TextureLoadOptions(), &error));
    // The test creates no such file, yet the message names the missing context, so that is what a
    // caller hears about first.
    EXPECT_EQ(error, "any.png: no GL context");
}

} // namespace
