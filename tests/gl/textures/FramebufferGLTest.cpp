// Framebuffers and renderbuffers on the real driver: every incompleteness
// the driver produces comes with its status and culprit; several colour
// attachments take the outputs their draw buffers name; a multisampled
// renderbuffer resolves by blit; a cube face, an array layer and a 3D slice
// are drawn into alone; depth reads back as float; the default
// framebuffer's front buffer reads into an Image top row first; and no
// helper leaves the caller's bindings, viewport or read buffer changed.

#include "CaseName.h"
#include "GlHarness.h"
#include "QuadDrawer.h"

#include <verglas/gl/GlErrors.h>
#include <verglas/gl/ReadPixels.h>
#include <verglas/textures/Framebuffer.h>
#include <verglas/textures/Texture.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

using namespace verglas;

namespace {

static_assert(!std::is_copy_constructible_v<Framebuffer> && std::is_nothrow_move_constructible_v<Framebuffer>,
              "framebuffers move, never copy");
static_assert(!std::is_copy_constructible_v<Renderbuffer> && std::is_nothrow_move_constructible_v<Renderbuffer>,
              "renderbuffers move, never copy");

using FramebufferGLTest = GlTest;

// What each case attaches; the objects live as long as the case runs.
struct Parts {
    Texture2D colorTexture, depthTexture, smallColor;
    Texture2DArray array;
    Renderbuffer single, multi, depth, stencil;
};

// One way to be incomplete: `build` sets up the framebuffer, and the remaining fields say what
// check() has to report about it. The two flags mark rows where a complete status may be right as
// well, which the test turns into a skip.
struct IncompleteCase {
    const char* name;
    std::function<void(Framebuffer&, Parts&)> build;
    GLenum status;
    const char* culprit;  // "" when none can be named
    const char* message;  // a part of the message
    bool goneSinceGl41;   // a rule GL 4.1 (and ARB_ES2_compatibility) dropped
    bool driverMayAccept; // the GL lets a driver support it (separate depth and stencil)
};

// The lambdas touch the GL only when a test calls them. They drop the results of setStorage and
// attach, so a step that fails there shows up as an unexpected status in the test.
const IncompleteCase kIncompleteCases[] = {
    {"NothingAttached", [](Framebuffer& f, Parts&) { f.create(); }, GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "",
     "nothing is attached", false, false},
    {"DepthFormatAtAColourPoint",
     [](Framebuffer& f, Parts& p) {
         p.depthTexture.setStorage(TextureFormat::Depth24, 16, 16, 1);
         f.attach(FramebufferAttachment::color(0), p.depthTexture);
     },
     GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "colour attachment 0",
     "colour attachment 0 holds GL_DEPTH_COMPONENT24, which is not a colour format", false, false},
    {"ColourFormatAtTheDepthPoint",
     [](Framebuffer& f, Parts& p) {
         p.colorTexture.setStorage(TextureFormat::RGBA8, 16, 16, 1);
         p.single.setStorage(TextureFormat::RGBA8, 16, 16);
         f.attach(FramebufferAttachment::color(0), p.colorTexture);
         f.attach(FramebufferAttachment::depth(), p.single);
     },
     GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "the depth attachment",
     "the depth attachment holds GL_RGBA8, which is not a depth format", false, false},
    {"ALayerPastTheArray",
     [](Framebuffer& f, Parts& p) {
         // Layers 0 and 1 exist. Layer 5 is below the GL's limit on layers, so attaching it raises
         // no GL error and only the completeness check finds it missing.
         p.array.setStorage(TextureFormat::RGBA8, 16, 16, 2, 1);
         f.attach(FramebufferAttachment::color(0), p.array, 5);
     },
     GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "colour attachment 0", "is layer 5 of a texture of 2 layers", false, false},
    {"SampleCountsDiffer",
     [](Framebuffer& f, Parts& p) {
         // A GL may allot more samples than the 4 asked for, so the expected message stops before
         // attachment 0's count.
         p.multi.setStorage(TextureFormat::RGBA8, 16, 16, 4);
         p.single.setStorage(TextureFormat::RGBA8, 16, 16);
         f.attach(FramebufferAttachment::color(0), p.multi);
         f.attach(FramebufferAttachment::color(1), p.single);
     },
     GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "colour attachment 1",
     "colour attachment 1 has 0 samples where colour "
     "attachment 0 has",
     false, false},
    {"LayeredBesideNotLayered",
     [](Framebuffer& f, Parts& p) {
         p.array.setStorage(TextureFormat::RGBA8, 16, 16, 2, 1);
         p.colorTexture.setStorage(TextureFormat::RGBA8, 16, 16, 1);
         f.attachLayered(FramebufferAttachment::color(0), p.array);
         f.attach(FramebufferAttachment::color(1), p.colorTexture);
     },
     GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, "colour attachment 1",
     "colour attachment 1 is not layered where colour attachment 0 is", false, false},
    {"ADrawBufferWithNothingAttached",
     [](Framebuffer& f, Parts& p) {
         p.colorTexture.setStorage(TextureFormat::RGBA8, 16, 16, 1);
         f.attach(FramebufferAttachment::color(0), p.colorTexture);
         // The list is indexed by fragment output: output 0 goes to attachment 0, which has an
         // image, and output 1 to attachment 3, which has none. The message names that second
         // pair.
         f.setDrawBuffers({0, 3});
     },
     GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "colour attachment 3",
     "fragment output 1 draws into colour attachment 3, which has nothing attached", true, false},
    {"AReadBufferWithNothingAttached",
     [](Framebuffer& f, Parts& p) {
         p.colorTexture.setStorage(TextureFormat::RGBA8, 16, 16, 1);
         f.attach(FramebufferAttachment::color(0), p.colorTexture);
         f.setReadBuffer(2);
     },
     GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "colour attachment 2",
     "the read buffer is colour attachment 2, which has nothing attached", true, false},
    {"SeparateDepthAndStencilImages",
     [](Framebuffer& f, Parts& p) {
         p.colorTexture.setStorage(TextureFormat::RGBA8, 16, 16, 1);
         // Two separate images serve depth and stencil. The GL only promises support for one
         // packed image at both points, so a driver may report either result and driverMayAccept
         // is set.
         p.depth.setStorage(TextureFormat::Depth24, 16, 16);
         p.stencil.setStorage(TextureFormat::Stencil8, 16, 16);
         f.attach(FramebufferAttachment::color(0), p.colorTexture);
         f.attach(FramebufferAttachment::depth(), p.depth);
         f.attach(FramebufferAttachment::stencil(), p.stencil);
     },
     GL_FRAMEBUFFER_UNSUPPORTED, "the stencil attachment", "the depth and the stencil attachment are different images",
     false, true},
};

class FramebufferIncompleteGLTest : public GlTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(FramebufferIncompleteGLTest, SaysTheStatusAndTheCulprit)
{
    const IncompleteCase& c = GetParam();
    // Declared before the framebuffer and so destroyed after it: the attached objects outlive the
    // framebuffer that refers to them.
    Parts parts;
    Framebuffer framebuffer;
    c.build(framebuffer, parts);
    // An incomplete framebuffer is a legal state, so building one must leave no GL error behind;
    // an error here would mean a call was refused instead.
    EXPECT_NO_GL_ERROR();
    const FramebufferStatus status = framebuffer.check();
    // Only a complete status can skip. A row marked goneSinceGl41 also needs GL 4.1 or the
    // extension: on a plain 3.3 GL a complete result there goes on and fails the comparisons
    // below.
    if (status.complete() &&
        (c.driverMayAccept || (c.goneSinceGl41 && (GLEW_VERSION_4_1 || GLEW_ARB_ES2_compatibility))))
        GTEST_SKIP() << "this GL accepts the case: complete";
    EXPECT_EQ(status.status, c.status) << status.message;
    EXPECT_STREQ(status.name, framebufferStatusName(c.status));
    EXPECT_EQ(status.culprit, c.culprit) << status.message;
    // rfind with position 0 matches only at the very start, so this asks that the message begin
    // with the status name and a colon.
    EXPECT_EQ(status.message.rfind(std::string(framebufferStatusName(c.status)) + ": ", 0), 0u) << status.message;
    EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, FramebufferIncompleteGLTest, ::testing::ValuesIn(kIncompleteCases),
                         caseName<IncompleteCase>);

TEST_F(FramebufferGLTest, AttachmentsOfDifferentSizesAreCompleteWithAWarning)
{
    Texture2D big, small;
    ASSERT_TRUE(big.setStorage(TextureFormat::RGBA8, 32, 32, 1));
    ASSERT_TRUE(small.setStorage(TextureFormat::RGBA8, 16, 8, 1));
    Framebuffer framebuffer;
    framebuffer.attach(FramebufferAttachment::color(0), big);
    framebuffer.attach(FramebufferAttachment::color(1), small);
    // Differing sizes are legal, so the finding goes into `warning` while the status stays
    // complete and `name` stays null.
    const FramebufferStatus status = framebuffer.check();
    EXPECT_TRUE(status.complete()) << status.message;
    EXPECT_EQ(status.name, nullptr);
    EXPECT_EQ(status.warning, "colour attachment 1 is 16 x 8 where colour attachment 0 is 32 x 32: drawing covers "
                              "the part they share");
    // Each dimension is the smaller of the two attachments': min(32, 16) = 16 and min(32, 8) = 8,
    // the part both images cover.
    EXPECT_EQ(framebuffer.width(), 16);
    EXPECT_EQ(framebuffer.height(), 8);
}

TEST_F(FramebufferGLTest, EachOutputDrawsIntoTheAttachmentItsDrawBufferNames)
{
    QuadDrawer quad;
    std::string error;
    ASSERT_TRUE(quad.setUp(R"(#version 330 core
in vec2 uv;
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 1.0, 0.0, 1.0); }
)",
                           error))
        << error;
    Texture2D a, b;
    ASSERT_TRUE(a.setStorage(TextureFormat::RGBA8, 4, 4, 1));
    ASSERT_TRUE(b.setStorage(TextureFormat::RGBA8, 4, 4, 1));
    Framebuffer framebuffer;
    framebuffer.attach(FramebufferAttachment::color(0), a);
    framebuffer.attach(FramebufferAttachment::color(1), b);
    // Crossed over: output 0 into attachment 1, output 1 into attachment 0.
    framebuffer.setDrawBuffers({1, 0});
    ASSERT_TRUE(framebuffer.check()) << framebuffer.check().message;
    {
        ScopedFramebufferBinding binding(framebuffer);
        quad.draw();
    }
    // `first` is the picture in attachment 0, not the shader output of that name. Output 1 was
    // sent to attachment 0, so it holds green: byte 0 (red) is 0 and byte 1 (green) is 255.
    const Image first = framebuffer.readColor(0), second = framebuffer.readColor(1);
    EXPECT_EQ(first.data()[0], 0);
    EXPECT_EQ(first.data()[1], 255);
    EXPECT_EQ(second.data()[0], 255);
    EXPECT_EQ(second.data()[1], 0);
}

TEST_F(FramebufferGLTest, AMultisampledDrawingResolvesByBlitWithBlendedEdges)
{
    QuadDrawer quad;
    std::string error;
    // White below the diagonal from the upper-left to the lower-right
    // corner, black above: the diagonal's pixels are partly covered.
    ASSERT_TRUE(quad.setUp(R"(#version 330 core
in vec2 uv;
out vec4 color;
void main() { color = vec4(1.0); }
)",
                           error))
        << error;
    constexpr int side = 16;
    Renderbuffer samples;
    ASSERT_TRUE(samples.setStorage(TextureFormat::RGBA8, side, side, 4)) << samples.error();
    EXPECT_GE(samples.samples(), 4);
    Framebuffer multi;
    multi.attach(FramebufferAttachment::color(0), samples);
    ASSERT_TRUE(multi.check()) << multi.check().message;
    Texture2D resolved;
    ASSERT_TRUE(resolved.setStorage(TextureFormat::RGBA8, side, side, 1));
    Framebuffer single;
    single.attach(FramebufferAttachment::color(0), resolved);
    ASSERT_TRUE(single.check());

    // Samples the triangle leaves uncovered keep this black, which the resolve then blends with
    // the white ones.
    multi.clearColor(0, 0, 0, 0, 1);
    {
        ScopedFramebufferBinding binding(multi);
        // The quad's first triangle alone: corners (0, 0), (1, 0), (0, 1),
        // the lower-left half.
        quad.program().bind();
        quad.program().setUniformVector("uvMin", Vec2(0, 0));
        quad.program().setUniformVector("uvMax", Vec2(1, 1));
        // A core-profile GL draws only with a vertex array bound, even one that supplies no
        // attributes. The draw is issued by hand because it needs three vertices rather than the
        // whole quad.
        VertexArrayObject empty;
        empty.create();
        empty.bind();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        empty.unbind();
        quad.program().unbind();
    }
    // Blitting from a multisampled to a single-sampled framebuffer resolves: each pixel gets one
    // value made from its samples. The picture is then read from `single`, because glReadPixels
    // cannot read a multisampled framebuffer object.
    multi.blitTo(single);
    Image picture = single.readColor(0);
    ASSERT_EQ(picture.width(), side);
    picture.flipVertically(); // the GL's order: y from the bottom
    int partial = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint8_t v = picture.row(y)[4 * x];
            // The edge is the line x + y = 16, and pixel (x, y) spans sums from x + y to x + y +
            // 2. At x + y = 14 the far corner just touches the line, so the pixel is inside; at 16
            // the near corner does, so it is outside; at 15 the line cuts through it.
            if (x + y < side - 1)
                EXPECT_EQ(v, 255) << x << ", " << y; // wholly inside
            else if (x + y > side - 1)
                EXPECT_EQ(v, 0) << x << ", " << y; // wholly outside
            else if (v > 0 && v < 255)
                ++partial;
        }
    // The diagonal has 16 pixels. Sample positions differ between drivers, so more than 8 blended
    // ones are enough.
    EXPECT_GT(partial, side / 2) << "the diagonal's pixels blend samples";
}

// A face, a layer or a slice cleared alone; the rest stays as uploaded.
struct ShapeCase {
    const char* name;
    std::function<bool(Framebuffer&)> attach;
    std::function<std::vector<Image>()> readAll; // every face/layer/slice, in order
    int cleared;
};

// The table's lambdas capture nothing and reach the textures through these pointers. The fixture's
// SetUp fills them and its TearDown empties them, so the lambdas may be called only while a shapes
// test runs.
std::unique_ptr<CubeMapTexture> shapeCube;
std::unique_ptr<Texture2DArray> shapeLayers;
std::unique_ptr<Texture3D> shapeVolume;

Image filled(int side, uint8_t value)
{
    Image image(side, side, 4, ImageComponent::UnsignedByte);
    std::memset(image.data(), value, image.byteSize());
    return image;
}

const ShapeCase kShapeCases[] = {
    {"CubeFace",
     [](Framebuffer& f) { return f.attach(FramebufferAttachment::color(0), *shapeCube, CubeMapFace::NegativeY); },
     [] {
         // Read in the order of cubeMapFaces, where NegativeY has to stand at index 3 for
         // `cleared` to point at it.
         std::vector<Image> all;
         for (CubeMapFace face : cubeMapFaces)
             all.push_back(shapeCube->readImage(face));
         return all;
     },
     3},
    {"ArrayLayer", [](Framebuffer& f) { return f.attach(FramebufferAttachment::color(0), *shapeLayers, 2); },
     [] {
         std::vector<Image> all;
         for (int layer = 0; layer < 4; ++layer)
             all.push_back(shapeLayers->readImage(0, layer));
         return all;
     },
     2},
    {"VolumeSlice", [](Framebuffer& f) { return f.attach(FramebufferAttachment::color(0), *shapeVolume, 1); },
     [] {
         std::vector<Image> all;
         for (int z = 0; z < 4; ++z)
             all.push_back(shapeVolume->readImage(0, z));
         return all;
     },
     1},
};

class FramebufferShapesGLTest : public GlTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip or a fatal failure inside GlTest::SetUp returns only from that function, so this
        // one has to stop as well before it makes any texture.
        if (IsSkipped() || HasFatalFailure())
            return;
        shapeCube = std::make_unique<CubeMapTexture>();
        shapeLayers = std::make_unique<Texture2DArray>();
        shapeVolume = std::make_unique<Texture3D>();
        ASSERT_TRUE(shapeCube->setStorage(TextureFormat::RGBA8, 4, 1));
        ASSERT_TRUE(shapeLayers->setStorage(TextureFormat::RGBA8, 4, 4, 4, 1));
        ASSERT_TRUE(shapeVolume->setStorage(TextureFormat::RGBA8, 4, 4, 4, 1));
        // The background 10 differs from both the clear's 255 and a zeroed image, so an untouched
        // image can be told from a wiped one.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(shapeCube->setImage(cubeMapFaces[i], 0, filled(4, 10)));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(shapeLayers->setImage(0, i, filled(4, 10)));
            ASSERT_TRUE(shapeVolume->setImage(0, i, filled(4, 10)));
        }
    }
    void TearDown() override
    {
        // The pointers are globals and outlive the test, so the textures are released by hand,
        // ahead of GlTest::TearDown.
        shapeCube.reset();
        shapeLayers.reset();
        shapeVolume.reset();
        GlTest::TearDown();
    }
};

TEST_P(FramebufferShapesGLTest, OnlyTheAttachedImageIsDrawnInto)
{
    Framebuffer framebuffer;
    ASSERT_TRUE(GetParam().attach(framebuffer));
    ASSERT_TRUE(framebuffer.check()) << framebuffer.check().message;
    EXPECT_EQ(framebuffer.width(), 4);
    framebuffer.clearColor(0, 1, 1, 1, 1);
    const std::vector<Image> all = GetParam().readAll();
    // In the ArrayLayer case `cleared` is 2: image 2 must be all 255, and images 0, 1 and 3 still
    // all 10.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], filled(4, static_cast<int>(i) == GetParam().cleared ? 255 : 10)) << "image " << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FramebufferShapesGLTest, ::testing::ValuesIn(kShapeCases), caseName<ShapeCase>);

TEST_F(FramebufferGLTest, DepthReadsBackAsFloat)
{
    Texture2D color, depth;
    ASSERT_TRUE(color.setStorage(TextureFormat::RGBA8, 5, 3, 1));
    ASSERT_TRUE(depth.setStorage(TextureFormat::Depth32F, 5, 3, 1));
    Framebuffer framebuffer;
    framebuffer.attach(FramebufferAttachment::color(0), color);
    framebuffer.attach(FramebufferAttachment::depth(), depth);
    ASSERT_TRUE(framebuffer.check());
    // 0.25 is exact in a 32-bit float and the format stores floats, so the values below are
    // compared for equality, without a tolerance.
    framebuffer.clearDepth(0.25f);
    const Image depths = framebuffer.readDepth();
    ASSERT_EQ(depths.width(), 5);
    ASSERT_EQ(depths.channels(), 1);
    ASSERT_EQ(depths.component(), ImageComponent::Float);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(depths.channel(x, y, 0), 0.25f);

    // A packed depth-stencil renderbuffer reads its depth the same way.
    Renderbuffer packed;
    ASSERT_TRUE(packed.setStorage(TextureFormat::Depth24Stencil8, 5, 3));
    framebuffer.attach(FramebufferAttachment::depthStencil(), packed);
    ASSERT_TRUE(framebuffer.check()) << framebuffer.check().message;
    framebuffer.clearDepthStencil(0.5f, 7);
    // 24-bit depth has no exact 0.5, which falls between steps 8388607 and 8388608 and ends up
    // about 3e-8 off; hence the tolerance.
    EXPECT_NEAR(framebuffer.readDepth().channel(2, 1, 0), 0.5f, 1e-6f);
}

TEST_F(FramebufferGLTest, TheFrontBufferReadsIntoAnImageTopRowFirst)
{
    // The harness's default framebuffer: the bottom 2 rows red, the rest blue.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear honours the scissor box, so the second clear paints only the lower-left 7 x 2 pixels
    // red and leaves the blue above.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 7, 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glFinish();
    // 7 RGB pixels: 21-byte rows.
    const Image picture = readColorBuffer(GL_FRONT, 0, 0, 7, 5, 3);
    // GL rows count from the bottom, so image row r is GL row 4 - r: rows 4 and 3 are GL rows 1
    // and below, the red ones, and row 2 is GL row 2, the first blue one.
    ASSERT_EQ(picture.height(), 5);
    EXPECT_EQ(picture.row(0)[2], 255) << "the top row is blue";
    EXPECT_EQ(picture.row(4)[0], 255) << "the bottom row is red";
    EXPECT_EQ(picture.row(3)[0], 255);
    EXPECT_EQ(picture.row(2)[0], 0);

    // Raw memory in the GL's order, and what it refuses.
    uint8_t raw[7 * 5 * 3] = {};
    // `raw` holds exactly 7 * 5 * 3 = 105 bytes. With the GL's default 4-byte row alignment a
    // 21-byte row would advance by 24 and overrun it, so the rows have to be tightly packed. The
    // first byte is the bottom-left pixel's red.
    EXPECT_TRUE(readPixels(GL_FRONT, 0, 0, 7, 5, PixelFormat::RGB, PixelType::UnsignedByte, raw, sizeof raw));
    EXPECT_EQ(raw[0], 255);
    // Four refusals follow: one byte too few, a packed depth-stencil type with a colour format, a
    // width of 0, and 5 channels, which readColorBuffer answers with an empty Image.
    EXPECT_FALSE(readPixels(GL_FRONT, 0, 0, 7, 5, PixelFormat::RGB, PixelType::UnsignedByte, raw, sizeof raw - 1));
    EXPECT_FALSE(readPixels(GL_FRONT, 0, 0, 7, 5, PixelFormat::RGB, PixelType::UnsignedInt24_8, raw, sizeof raw));
    EXPECT_FALSE(readPixels(GL_FRONT, 0, 0, 0, 5, PixelFormat::RGB, PixelType::UnsignedByte, raw, sizeof raw));
    EXPECT_TRUE(readColorBuffer(GL_FRONT, 0, 0, 7, 5, 5).empty());
}

TEST_F(FramebufferGLTest, RefusalsSayWhy)
{
    Renderbuffer renderbuffer;
    // The real limit differs between drivers, so the expected text ends before that number.
    EXPECT_FALSE(renderbuffer.setStorage(TextureFormat::RGBA8, 4, 4, 1 << 16));
    EXPECT_NE(renderbuffer.error().find("65536 samples of GL_RGBA8: this GL allows 0 to"), std::string::npos)
        << renderbuffer.error();
    EXPECT_FALSE(renderbuffer.setStorage(TextureFormat::RGBA8, 0, 4));
    EXPECT_NE(renderbuffer.error().find("a renderbuffer of 0 x 4 pixels"), std::string::npos);
    Framebuffer framebuffer;
    Texture2D none;
    EXPECT_FALSE(framebuffer.attach(FramebufferAttachment::color(0), none));
    EXPECT_EQ(framebuffer.error(), "cannot attach a texture without storage to colour attachment 0");
    // Both setStorage calls above were refused, so the renderbuffer still has no storage and
    // serves as the bad attachment here.
    EXPECT_FALSE(framebuffer.attach(FramebufferAttachment::depth(), renderbuffer));
    EXPECT_EQ(framebuffer.error(), "cannot attach a renderbuffer without storage to the depth attachment");
}

// The caller's framebuffer state around every helper.
struct BindingState {
    GLint draw = 0, read = 0, renderbuffer = 0, readBuffer = 0, texture = 0;
    GLint viewport[4] = {};
    bool operator==(const BindingState& o) const
    {
        return draw == o.draw && read == o.read && renderbuffer == o.renderbuffer && readBuffer == o.readBuffer &&
               texture == o.texture && std::memcmp(viewport, o.viewport, sizeof viewport) == 0;
    }
};

// Takes a snapshot of the state a helper could disturb. The read buffer belongs to the framebuffer
// bound for reading, so s.readBuffer is only meaningful together with s.read.
BindingState bindingState()
{
    BindingState s;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.read);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &s.renderbuffer);
    glGetIntegerv(GL_READ_BUFFER, &s.readBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    return s;
}

// What the helpers work on. The framebuffers are declared last and so destroyed first, before the
// images attached to them.
struct Subject {
    Texture2D color, other;
    Renderbuffer depth, multi;
    Framebuffer framebuffer, target, multisampled;
};
// Points at the running test's own Subject, because the table below is built before one exists.
// Its lambdas may be called only while that object lives.
Subject* subject = nullptr;

struct FramebufferHelper {
    const char* name;
    std::function<void()> call;
};

const FramebufferHelper kFramebufferHelpers[] = {
    {"RenderbufferSetStorage", [] { subject->depth.setStorage(TextureFormat::Depth24, 8, 8); }},
    {"AttachTexture", [] { subject->framebuffer.attach(FramebufferAttachment::color(1), subject->other); }},
    {"AttachRenderbuffer", [] { subject->framebuffer.attach(FramebufferAttachment::depth(), subject->depth); }},
    {"Detach", [] { subject->framebuffer.detach(FramebufferAttachment::depth()); }},
    {"SetDrawAndReadBuffers",
     [] {
         subject->framebuffer.setDrawBuffers({0});
         subject->framebuffer.setReadBuffer(0);
     }},
    {"Check", [] { subject->framebuffer.check(); }},
    {"Size", [] { (void)(subject->framebuffer.width() + subject->framebuffer.height()); }},
    {"Clear",
     [] {
         subject->framebuffer.clearColor(0, 1, 0, 0, 1);
         subject->framebuffer.clearDepth(1);
     }},
    {"ReadColorAndDepth",
     [] {
         subject->framebuffer.readColor(0, 3);
         subject->framebuffer.readDepth();
     }},
    {"Resolve", [] { subject->multisampled.blitTo(subject->target); }},
    {"ScopedBinding", [] { ScopedFramebufferBinding binding(subject->target); }},
};

class FramebufferHelperStateGLTest : public GlTest, public ::testing::WithParamInterface<FramebufferHelper> {};

TEST_P(FramebufferHelperStateGLTest, LeavesTheCallersBindingsViewportAndReadBufferAsTheyWere)
{
    Subject made;
    subject = &made;
    ASSERT_TRUE(made.color.setStorage(TextureFormat::RGBA8, 8, 8, 1));
    ASSERT_TRUE(made.other.setStorage(TextureFormat::RGBA8, 8, 8, 1));
    ASSERT_TRUE(made.depth.setStorage(TextureFormat::Depth24, 8, 8));
    ASSERT_TRUE(made.multi.setStorage(TextureFormat::RGBA8, 8, 8, 4));
    made.framebuffer.attach(FramebufferAttachment::color(0), made.color);
    made.framebuffer.attach(FramebufferAttachment::depth(), made.depth);
    made.target.attach(FramebufferAttachment::color(0), made.other);
    made.multisampled.attach(FramebufferAttachment::color(0), made.multi);

    // The caller draws into one framebuffer object and reads from another,
    // with its own renderbuffer, texture, viewport and read buffer.
    GLuint callers[2] = {}, callerRenderbuffer = 0, callerTexture = 0;
    glGenFramebuffers(2, callers);
    glGenRenderbuffers(1, &callerRenderbuffer);
    glGenTextures(1, &callerTexture);
    glBindRenderbuffer(GL_RENDERBUFFER, callerRenderbuffer);
    glBindTexture(GL_TEXTURE_2D, callerTexture);
    // Drawing and reading use different objects: a helper that saves one binding and restores it
    // with GL_FRAMEBUFFER would set both alike and be caught.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, callers[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, callers[1]);
    // A new framebuffer object reads from attachment 0, so attachment 3 makes a reset visible. The
    // setting is stored in callers[1], the object now bound for reading.
    glReadBuffer(GL_COLOR_ATTACHMENT3);
    glViewport(3, 4, 50, 60);
    const BindingState before = bindingState();

    GetParam().call();
    EXPECT_NO_GL_ERROR();
    EXPECT_TRUE(bindingState() == before);

    // Unbinds before deleting and puts the viewport back to the harness's size, so the next test
    // does not inherit this one's state.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteFramebuffers(2, callers);
    glDeleteRenderbuffers(1, &callerRenderbuffer);
    glDeleteTextures(1, &callerTexture);
    glViewport(0, 0, GlTest::framebufferWidth, GlTest::framebufferHeight);
    subject = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Helpers, FramebufferHelperStateGLTest, ::testing::ValuesIn(kFramebufferHelpers),
                         caseName<FramebufferHelper>);

} // namespace

// The table's renderability against the driver: every format it calls
// colour-renderable makes a complete framebuffer at a colour point and reads
// back its cleared value; every depth and depth-stencil format does at its
// point.
namespace {

class FramebufferFormatGLTest : public GlTest, public ::testing::WithParamInterface<TextureFormat> {};

TEST_P(FramebufferFormatGLTest, RendersWhereTheTableSaysItCan)
{
    const TextureFormatInfo& info = textureFormatInfo(GetParam());
    Texture2D texture;
    ASSERT_TRUE(texture.setStorage(info.format, 3, 2, 1)) << texture.error();
    Texture2D color;
    Framebuffer framebuffer;
    const bool depth = info.kind == TextureFormatKind::Depth || info.kind == TextureFormatKind::DepthStencil;
    if (depth) {
        // Before GL 4.1 a draw or read buffer naming an empty colour point makes a framebuffer
        // incomplete, so depth formats get a plain RGBA8 image beside them.
        ASSERT_TRUE(color.setStorage(TextureFormat::RGBA8, 3, 2, 1));
        framebuffer.attach(FramebufferAttachment::color(0), color);
        framebuffer.attach(info.kind == TextureFormatKind::Depth ? FramebufferAttachment::depth()
                                                                 : FramebufferAttachment::depthStencil(),
                           texture);
    } else {
        framebuffer.attach(FramebufferAttachment::color(0), texture);
    }
    const FramebufferStatus status = framebuffer.check();
    EXPECT_TRUE(status.complete()) << info.name << ": " << status.message;
    if (!status.complete())
        return;
    if (depth) {
        // The tolerance of 1e-4 leaves room even for 16-bit depth, whose steps are about 1.5e-5.
        framebuffer.clearDepth(0.75f);
        EXPECT_NEAR(framebuffer.readDepth().channel(2, 1, 0), 0.75f, 1e-4f) << info.name;
    } else if (info.kind == TextureFormatKind::Normalized || info.kind == TextureFormatKind::Float) {
        // Colour formats of any other kind are checked for completeness only. Red is compared
        // because even a red-only format has it. In 8 bits 0.5 is 127.5 steps, so it is stored as
        // 127 or 128, about 0.002 off and inside the tolerance of about 0.006.
        framebuffer.clearColor(0, 0.5f, 0.25f, 1.0f, 1.0f);
        const Image back = framebuffer.readColor(0, 4, ImageComponent::Float);
        // sRGB stores the encoded value and reads it back linear.
        EXPECT_NEAR(back.channel(2, 1, 0), 0.5f, 1.5f / 255) << info.name;
    }
}

// Keeps the rows that can be drawn into, as colour or as depth. It runs while the tests are being
// registered, before a fixture has set anything up, so it must not depend on a fixture's GL
// context.
std::vector<TextureFormat> renderableFormats()
{
    std::vector<TextureFormat> formats;
    for (const TextureFormatInfo& row : textureFormats())
        if (row.colorRenderable || row.kind == TextureFormatKind::Depth || row.kind == TextureFormatKind::DepthStencil)
            formats.push_back(row.format);
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, FramebufferFormatGLTest, ::testing::ValuesIn(renderableFormats()),
                         [](const ::testing::TestParamInfo<TextureFormat>& param) {
                             // Skips the "GL_" prefix, so GL_RGBA8 gives the test suffix RGBA8.
                             return std::string(textureFormatName(param.param) + 3);
                         });

} // namespace
