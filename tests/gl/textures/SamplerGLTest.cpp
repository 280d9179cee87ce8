// Sampler objects proved by drawing: a 2 x 2 texture shown on 8 x 8 pixels
// of a framebuffer object through a sampler, nearest against linear, and
// shown twice over (coordinates 0 to 2) under each wrap mode; the LOD range
// picks the mip level; depth comparison answers 0 or 1; anisotropy answers
// where the GL has it.

#include "CaseName.h"
#include "GlHarness.h"
#include "QuadDrawer.h"

#include <verglas/textures/Framebuffer.h>
#include <verglas/textures/Sampler.h>
#include <verglas/textures/Texture.h>

#include <array>
#include <set>
#include <string>
#include <type_traits>

using namespace verglas;

namespace {

// The move must be noexcept as well, or a growing std::vector could not relocate samplers without
// giving up its strong exception guarantee.
static_assert(!std::is_copy_constructible_v<Sampler> && std::is_nothrow_move_constructible_v<Sampler>,
              "samplers move, never copy");

// Eight pixels over two texels give each texel a 4 x 4 block, or two columns when the coordinates
// run to 2. The expected columns below rest on this number.
constexpr int kSide = 8;

using Rgba = std::array<uint8_t, 4>;
// The 2 x 2 texture: bottom row red, green; top row blue, white.
constexpr Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
               kWhite = {255, 255, 255, 255};

// Holds the 8 x 8 render target and the 2 x 2 source texture. Each test configures a sampler,
// passes it to draw() and checks single pixels of the result.
class SamplerGLTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before any GL work.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(quad.setUp(sampleFragment, error)) << error;
        ASSERT_TRUE(target.setStorage(TextureFormat::RGBA8, kSide, kSide, 1));
        ASSERT_TRUE(framebuffer.attach(FramebufferAttachment::color(0), target));
        ASSERT_TRUE(framebuffer.check().complete());
        ASSERT_TRUE(texture.setStorage(TextureFormat::RGBA8, 2, 2, 1));
        // Rows go bottom first, as the GL takes them: red and green, then blue and white.
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        ASSERT_TRUE(texture.setSubImage(0, 0, 0, 2, 2, PixelFormat::RGBA, PixelType::UnsignedByte, texels, 16));
    }

    void TearDown() override
    {
        // A sampler left on the unit would override the filters and wrapping of whatever texture
        // is bound there next.
        Sampler::unbind(0);
        texture.unbind(0);
        GlTest::TearDown();
    }

    // Draws the texture (or `shown`) through the sampler; the picture in the
    // GL's order (row 0 at the bottom), so pixel(x, y) counts y from the
    // bottom too.
    Image draw(Sampler& sampler, Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1})
    {
        return draw(texture, sampler, uvMin, uvMax);
    }
    Image draw(const Texture2D& shown, Sampler& sampler, Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1})
    {
        // Texture and sampler share unit 0, the value given to the "image" uniform below. While
        // both are bound, the sampler's parameters replace the texture's own.
        shown.bind(0);
        sampler.bind(0);
        {
            ScopedFramebufferBinding binding(framebuffer);
            // The program is bound for setUniformInt; quad.draw() then binds it again and leaves
            // it unbound.
            quad.program().bind();
            quad.program().setUniformInt("image", 0);
            quad.draw(uvMin, uvMax);
        }
        Image picture = framebuffer.readColor(0);
        // readColor() gives the top row first, as Images do, so the flip is what makes row 0 the
        // bottom one.
        picture.flipVertically();
        return picture;
    }

    static Rgba pixel(const Image& picture, int x, int y)
    {
        // Assumes four bytes per pixel, which holds for pictures read from the RGBA8 target.
        const uint8_t* p = picture.row(y) + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }

    QuadDrawer quad;
    // Members are destroyed in reverse order, so the framebuffer goes before the target attached
    // to it.
    Texture2D target;
    Framebuffer framebuffer;
    Texture2D texture;
};

TEST_F(SamplerGLTest, NearestShowsFourBlocksLinearBlendsBetweenThem)
{
    Sampler nearest;
    nearest.setFilters(TextureFilter::Nearest);
    nearest.setWrapping(TextureWrap::ClampToEdge);
    const Image blocks = draw(nearest);
    std::set<Rgba> colors;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            colors.insert(pixel(blocks, x, y));
    // Comparing the whole set proves that no blended colour appears anywhere, which the four
    // corner checks alone would miss.
    EXPECT_EQ(colors, (std::set<Rgba>{kRed, kGreen, kBlue, kWhite}));
    EXPECT_EQ(pixel(blocks, 0, 0), kRed);
    EXPECT_EQ(pixel(blocks, 7, 0), kGreen);
    EXPECT_EQ(pixel(blocks, 0, 7), kBlue);
    EXPECT_EQ(pixel(blocks, 7, 7), kWhite);

    Sampler linear;
    linear.setFilters(TextureFilter::Linear);
    linear.setWrapping(TextureWrap::ClampToEdge);
    const Image blended = draw(linear);
    // The corners stay (clamped to the edge texel), the middle is a mix of
    // all four: (red + green + blue + white) / 4 on each side of the centre.
    EXPECT_EQ(pixel(blended, 0, 0), kRed);
    EXPECT_EQ(pixel(blended, 7, 7), kWhite);
    // Pixel 3 has its centre at 3.5 / 8 = 0.4375, so it weighs the near texel 0.625 and the far
    // one 0.375 on each axis. Red comes to about 0.53 (135), green and blue to 0.375 (96), hence
    // the wide tolerance around 128.
    const Rgba middle = pixel(blended, 3, 3);
    EXPECT_NEAR(middle[0], 128, 48);
    EXPECT_NEAR(middle[1], 128, 48);
    EXPECT_NEAR(middle[2], 128, 48);
    EXPECT_GT(middle[0], 0);
    EXPECT_LT(middle[0], 255);
}

// Coordinates from 0 to 2 across: the right half of the picture is past
// the texture's edge.
struct WrapCase {
    const char* name;
    TextureWrap wrap;
    Rgba bottomRightHalf[4]; // columns 4 to 7 of the bottom row
};

// Column 5 samples u = 5.5 / 8 * 2 = 1.375. Repeat takes 0.375 and lands on red, the mirror takes
// 2 - 1.375 = 0.625 and lands on green, clamping stays on green, and the border gives the GL's
// default of transparent black.
const WrapCase kWrapCases[] = {
    {"Repeat", TextureWrap::Repeat, {kRed, kRed, kGreen, kGreen}},
    {"MirroredRepeat", TextureWrap::MirroredRepeat, {kGreen, kGreen, kRed, kRed}},
    {"ClampToEdge", TextureWrap::ClampToEdge, {kGreen, kGreen, kGreen, kGreen}},
    {"ClampToBorder", TextureWrap::ClampToBorder, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
};

class SamplerWrapGLTest : public SamplerGLTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(SamplerWrapGLTest, DecidesWhatLiesPastTheEdge)
{
    Sampler sampler;
    sampler.setFilters(TextureFilter::Nearest);
    // Only the horizontal mode varies; v stays within 0 to 1, so the vertical one has no part in
    // the result.
    sampler.setWrapping(GetParam().wrap, TextureWrap::ClampToEdge);
    const Image picture = draw(sampler, {0, 0}, {2, 1});
    // The left half is the texture itself under every mode.
    EXPECT_EQ(pixel(picture, 0, 0), kRed);
    EXPECT_EQ(pixel(picture, 3, 0), kGreen);
    for (int x = 4; x < kSide; ++x)
        EXPECT_EQ(pixel(picture, x, 0), GetParam().bottomRightHalf[x - 4]) << "column " << x;
}

INSTANTIATE_TEST_SUITE_P(Modes, SamplerWrapGLTest, ::testing::ValuesIn(kWrapCases), caseName<WrapCase>);

TEST_F(SamplerGLTest, TheBorderColourFillsPastTheEdge)
{
    Sampler sampler;
    sampler.setFilters(TextureFilter::Nearest);
    sampler.setWrapping(TextureWrap::ClampToBorder);
    sampler.setBorderColor(1.0f, 0.0f, 1.0f, 1.0f);
    const Image picture = draw(sampler, {0, 0}, {2, 1});
    EXPECT_EQ(pixel(picture, 0, 0), kRed);
    // Column 6 samples u = 1.625, well past the edge, and nearest filtering mixes no texel into
    // the border colour.
    EXPECT_EQ(pixel(picture, 6, 0), (Rgba{255, 0, 255, 255}));
}

TEST_F(SamplerGLTest, AOneChannelTextureWithTheGreySwizzleShowsGrey)
{
    Texture2D grey;
    ASSERT_TRUE(grey.setStorage(TextureFormat::R8, 1, 1, 1));
    const uint8_t value = 90;
    ASSERT_TRUE(grey.setSubImage(0, 0, 0, 1, 1, PixelFormat::Red, PixelType::UnsignedByte, &value, 1));
    Sampler sampler;
    sampler.setFilters(TextureFilter::Nearest);
    // Draws afresh on each call, so the second call picks up the swizzle set in between. The
    // swizzle belongs to the texture, not the sampler, and therefore still applies with a sampler
    // bound.
    auto show = [&] {
        const Image picture = draw(grey, sampler);
        grey.unbind(0);
        return pixel(picture, 4, 4);
    };
    EXPECT_EQ(show(), (Rgba{90, 0, 0, 255})) << "red only without the swizzle";
    grey.setGreySwizzle();
    EXPECT_EQ(show(), (Rgba{90, 90, 90, 255}));
}

TEST_F(SamplerGLTest, TheLodRangePicksTheMipLevel)
{
    // A 4 x 4 texture whose levels are red, green, blue.
    Texture2D levels;
    // No level count means the full chain: 4 x 4, 2 x 2 and 1 x 1.
    ASSERT_TRUE(levels.setStorage(TextureFormat::RGBA8, 4, 4));
    const Rgba colors[3] = {kRed, kGreen, kBlue};
    for (int level = 0; level < 3; ++level) {
        Image image(levels.width(level), levels.height(level), 4, ImageComponent::UnsignedByte);
        for (int i = 0; i < image.width() * image.height(); ++i)
            std::copy(colors[level].begin(), colors[level].end(), image.data() + 4 * i);
        ASSERT_TRUE(levels.setImage(level, image));
    }
    Sampler sampler;
    // The mipmap filter is needed: without one the GL samples level 0 whatever the LOD range says.
    sampler.setFilters(TextureFilter::Nearest, MipmapFilter::Nearest);
    for (int level = 0; level < 3; ++level) {
        // Four texels over eight pixels give a natural LOD of -1. Equal lower and upper limits
        // force it to the wanted level, so levels 1 and 2 are reached although the picture is
        // magnified.
        sampler.setLodRange(static_cast<float>(level), static_cast<float>(level));
        EXPECT_EQ(pixel(draw(levels, sampler), 4, 4), colors[level]) << "level " << level;
    }
    levels.unbind(0);
}

TEST_F(SamplerGLTest, DepthComparisonAnswersZeroOrOne)
{
    QuadDrawer shadow;
    std::string error;
    ASSERT_TRUE(shadow.setUp(R"(#version 330 core
uniform sampler2DShadow depths;
uniform float reference;
in vec2 uv;
out vec4 color;
void main() { color = vec4(texture(depths, vec3(uv, reference))); }
)",
                             error))
        << error;
    Texture2D depth;
    ASSERT_TRUE(depth.setStorage(TextureFormat::Depth32F, 1, 1, 1));
    const float half = 0.5f;
    ASSERT_TRUE(depth.setSubImage(0, 0, 0, 1, 1, PixelFormat::DepthComponent, PixelType::Float, &half, 4));
    Sampler sampler;
    sampler.setFilters(TextureFilter::Nearest);
    // A sampler2DShadow lookup is undefined unless comparison is on. With LessOrEqual it answers 1
    // when the reference is at most the stored depth.
    sampler.setDepthCompare(DepthCompare::LessOrEqual);
    for (float reference : {0.25f, 0.75f}) {
        // The fixture's draw() always uses its own colour program, so the binding steps are
        // repeated here for the shadow program.
        depth.bind(0);
        sampler.bind(0);
        {
            ScopedFramebufferBinding binding(framebuffer);
            shadow.program().bind();
            shadow.program().setUniformInt("depths", 0);
            shadow.program().setUniformFloat("reference", reference);
            shadow.draw();
        }
        // Against a stored 0.5, the reference 0.25 passes and writes 255, while 0.75 fails and
        // writes 0. The whole target has one value, so byte 0 is enough.
        const uint8_t expected = reference <= half ? 255 : 0;
        EXPECT_EQ(framebuffer.readColor(0).data()[0], expected) << "reference " << reference;
    }
    depth.unbind(0);
}

TEST_F(SamplerGLTest, AnisotropyIsSetWhereTheGlHasItAndRefusedWhereNot)
{
    Sampler sampler;
    const float most = Sampler::maxAnisotropy();
    const bool available =
        GLEW_VERSION_4_6 || GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic;
    if (!available) {
        EXPECT_EQ(most, 0.0f);
        EXPECT_FALSE(sampler.setMaxAnisotropy(4.0f));
        return;
    }
    // The GL guarantees a limit of at least 2 where the feature exists, so the 2.0 set next is
    // never clamped.
    ASSERT_GE(most, 2.0f);
    EXPECT_TRUE(sampler.setMaxAnisotropy(2.0f));
    GLfloat value = 0;
    glGetSamplerParameterfv(sampler.id(), 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, &value);
    EXPECT_EQ(value, 2.0f);
    EXPECT_TRUE(sampler.setMaxAnisotropy(1e6f)) << "clamped, not refused";
    glGetSamplerParameterfv(sampler.id(), 0x84FE, &value);
    EXPECT_EQ(value, most);
}

TEST_F(SamplerGLTest, ParametersLabelsAndMoves)
{
    Sampler sampler;
    EXPECT_EQ(sampler.id(), 0u) << "no name before it is needed";
    // Setting the first parameter is what creates the GL name.
    sampler.setLodBias(1.5f);
    ASSERT_NE(sampler.id(), 0u);
    GLfloat bias = 0;
    glGetSamplerParameterfv(sampler.id(), GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_TRUE(sampler.setLabel("shadow lookups"));
    char label[32] = {};
    glGetObjectLabel(GL_SAMPLER, sampler.id(), sizeof label, nullptr, label);
    EXPECT_STREQ(label, "shadow lookups");
    const GLuint name = sampler.id();
    Sampler moved(std::move(sampler));
    // The source gives up its name, so its destructor cannot delete the sampler that `moved` now
    // owns.
    EXPECT_EQ(sampler.id(), 0u);
    EXPECT_EQ(moved.id(), name);
    moved.destroy();
    EXPECT_EQ(glIsSampler(name), GL_FALSE);
}

} // namespace
