#include "CaseName.h"
#include "GlHarness.h"
#include "ScratchDir.h"

#include <verglas/gl/GlErrors.h>
#include <verglas/gl/Screenshot.h>
#include <verglas/image/ImageFile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

using namespace verglas;

namespace {

struct ErrorNameCase {
    const char* name;
    GLenum error;
    const char* text; // null: no text
};

void PrintTo(const ErrorNameCase& c, std::ostream* os)
{
    *os << c.name;
}

const ErrorNameCase errorNameCases[] = {
    {"NoError", GL_NO_ERROR, nullptr},
    {"InvalidEnum", GL_INVALID_ENUM, "GL_INVALID_ENUM"},
    {"InvalidValue", GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {"InvalidOperation", GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {"OutOfMemory", GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    {"InvalidFramebufferOperation", GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {"StackOverflow", 0x0503, "UNKNOWN ERROR"},
    {"StackUnderflow", 0x0504, "UNKNOWN ERROR"},
    {"NotAnError", 0x1234, "UNKNOWN ERROR"},
};

class GlErrorName : public ::testing::TestWithParam<ErrorNameCase> {};

TEST_P(GlErrorName, NamesTheCode)
{
    // Two nulls compare equal here, a null and any text do not.
    EXPECT_STREQ(glErrorName(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, GlErrorName, ::testing::ValuesIn(errorNameCases), caseName<ErrorNameCase>);

using GlDiagnostics = GlTest;

TEST_F(GlDiagnostics, ErrorStringIsNullWithoutAPendingError)
{
    EXPECT_EQ(getGlErrorString(), nullptr);
    ::testing::internal::CaptureStdout();
    printGlError("idle");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(GlDiagnostics, EachCallConsumesOneError)
{
    glEnable(0xFFFFFFFF);                    // GL_INVALID_ENUM
    glBindBuffer(GL_ARRAY_BUFFER, 0x7FFFFF); // a name never generated: GL_INVALID_OPERATION
    EXPECT_STREQ(getGlErrorString(), "GL_INVALID_ENUM");
    // A GL may keep one flag only (Mesa does) or one per kind of error.
    const char* second = getGlErrorString();
    if (second != nullptr) {
        EXPECT_STREQ(second, "GL_INVALID_OPERATION");
    }
    EXPECT_EQ(getGlErrorString(), nullptr);
    // The debug output reports both, whatever the flags kept.
    EXPECT_EQ(takeGlErrorMessages().size(), 2u);
}

TEST_F(GlDiagnostics, PrintGlErrorPrintsOneLineWithTheLabel)
{
    glEnable(0xFFFFFFFF);
    ::testing::internal::CaptureStdout();
    printGlError("after glEnable");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "after glEnable - OpenGL error: GL_INVALID_ENUM\n");
    EXPECT_GL_ERROR_MESSAGES();
}

struct FramebufferCase {
    const char* name;
    void (*attach)(); // runs with a new framebuffer object bound, or not at all
    const char* text;
};

void PrintTo(const FramebufferCase& c, std::ostream* os)
{
    *os << c.name;
}

const FramebufferCase framebufferCases[] = {
    {"NoAttachment", [] {}, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
    {"TextureWithoutImage",
     [] {
         GLuint texture = 0;
         glGenTextures(1, &texture);
         glBindTexture(GL_TEXTURE_2D, texture);
         glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
     },
     "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
    {"CompleteColourAttachment",
     [] {
         GLuint texture = 0;
         glGenTextures(1, &texture);
         glBindTexture(GL_TEXTURE_2D, texture);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
     },
     nullptr},
};

class GlFramebufferStatus : public GlTest, public ::testing::WithParamInterface<FramebufferCase> {};

TEST_P(GlFramebufferStatus, NamesTheStatusOfTheBoundFramebuffer)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GetParam().attach();
    const char* text = getFramebufferStatusString();
    GLint texture = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    const GLuint textureName = static_cast<GLuint>(texture);
    glDeleteTextures(1, &textureName);
    EXPECT_STREQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Framebuffers, GlFramebufferStatus, ::testing::ValuesIn(framebufferCases),
                         caseName<FramebufferCase>);

TEST_F(GlDiagnostics, DefaultFramebufferIsComplete)
{
    EXPECT_EQ(getFramebufferStatusString(), nullptr);
}

// Screenshots, of the harness's single-buffered default framebuffer: the
// picture is drawn into its front buffer, which saveScreenshot reads.
class Screenshot : public GlTest {
protected:
    static constexpr int width = 501; // 1503-byte rows: skewed under the GL's default 4-byte alignment
    static constexpr int height = 200;

    struct Rgb {
        uint8_t r, g, b;
        bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    };
    // Four distinct colours in four blocks, none symmetric to another: a
    // swap of red and blue, a vertical flip or a mirror all show.
    static constexpr Rgb lowerLeft{255, 0, 0}, lowerRight{0, 255, 0}, upperLeft{0, 0, 255}, upperRight{255, 255, 0};

    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.ok());
        glGetIntegerv(GL_DRAW_BUFFER, &initialDrawBuffer);
        glGetIntegerv(GL_READ_BUFFER, &initialReadBuffer);
        drawPicture();
    }

    void TearDown() override
    {
        glDisable(GL_SCISSOR_TEST);
        glDrawBuffer(static_cast<GLenum>(initialDrawBuffer));
        glReadBuffer(static_cast<GLenum>(initialReadBuffer));
        GlTest::TearDown();
    }

    static void fill(int x, int y, int w, int h, Rgb c)
    {
        glScissor(x, y, w, h);
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    static void drawPicture() { drawPictureInto(GL_FRONT); }

    static void drawPictureInto(GLenum buffer)
    {
        glDrawBuffer(buffer);
        glEnable(GL_SCISSOR_TEST);
        fill(0, 0, framebufferWidth, framebufferHeight, {0, 0, 0});
        fill(0, 0, 250, 100, lowerLeft);
        fill(250, 0, width - 250, 100, lowerRight);
        fill(0, 100, 250, 100, upperLeft);
        fill(250, 100, width - 250, 100, upperRight);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glFinish();
    }

    // The file decoded by ImageMagick, an independent reader, into rows from
    // the top of the picture (it honours the lower-left origin with
    // -auto-orient).
    std::vector<uint8_t> decode(const std::string& tga)
    {
        const std::string raw = dir.file("decoded.rgb");
        const std::string command = "convert '" + tga + "' -auto-orient -depth 8 'rgb:" + raw + "' 2>&1";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "ImageMagick could not decode the file (" << command << ")";
            return {};
        }
        const std::string bytes = readFile(raw);
        return {bytes.begin(), bytes.end()};
    }

    static Rgb at(const std::vector<uint8_t>& rgb, int x, int yFromTop)
    {
        const size_t i = (static_cast<size_t>(yFromTop) * width + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }

    void expectPicture(const std::string& tga)
    {
        const size_t pixelBytes = size_t{width} * 3u * size_t{height};
        ASSERT_EQ(std::filesystem::file_size(tga), 18u + pixelBytes);
        const std::vector<uint8_t> rgb = decode(tga);
        ASSERT_EQ(rgb.size(), pixelBytes);
        // Corners, and both sides of the vertical edge on the top and bottom
        // rows: a row skew of one byte per row would shift the edge.
        EXPECT_TRUE(at(rgb, 0, 0) == upperLeft);
        EXPECT_TRUE(at(rgb, 249, 0) == upperLeft);
        EXPECT_TRUE(at(rgb, 250, 0) == upperRight);
        EXPECT_TRUE(at(rgb, 500, 0) == upperRight);
        EXPECT_TRUE(at(rgb, 0, 199) == lowerLeft);
        EXPECT_TRUE(at(rgb, 249, 199) == lowerLeft);
        EXPECT_TRUE(at(rgb, 250, 199) == lowerRight);
        EXPECT_TRUE(at(rgb, 500, 199) == lowerRight);
        EXPECT_TRUE(at(rgb, 249, 99) == upperLeft);
        EXPECT_TRUE(at(rgb, 249, 100) == lowerLeft);
    }

    ScratchDir dir{"screenshot-test-"};
    GLint initialDrawBuffer = GL_FRONT;
    GLint initialReadBuffer = GL_FRONT;
};

TEST_F(Screenshot, SavesTheFrontBufferUnskewedAndReadableByAnIndependentDecoder)
{
    const std::string file = dir.file("shot.tga");
    ASSERT_TRUE(saveScreenshot(file.c_str(), width, height));
    expectPicture(file);
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(readBuffer, GL_FRONT) << "the front buffer stays selected for reading";
}

TEST_F(Screenshot, ANameEndingInPngGivesAPngOfTheSamePicture)
{
    for (const char* name : {"shot.png", "SHOT.PNG"}) {
        const std::string png = dir.file(name);
        ASSERT_TRUE(saveScreenshot(png.c_str(), width, height));
        verglas::Image picture;
        std::string error;
        ASSERT_TRUE(verglas::readImage(png.c_str(), picture, &error)) << error;
        ASSERT_EQ(picture.width(), width);
        ASSERT_EQ(picture.height(), height);
        ASSERT_EQ(picture.channels(), 3);
        // Row 0 of the Image is the top of the picture.
        auto pixel = [&](int x, int y) {
            const uint8_t* p = picture.row(y) + 3 * x;
            return Rgb{p[0], p[1], p[2]};
        };
        EXPECT_TRUE(pixel(0, 0) == upperLeft);
        EXPECT_TRUE(pixel(250, 0) == upperRight);
        EXPECT_TRUE(pixel(249, 199) == lowerLeft);
        EXPECT_TRUE(pixel(500, 199) == lowerRight);
    }
    // The TGA of the same picture holds the same pixels.
    const std::string tga = dir.file("shot.tga");
    ASSERT_TRUE(saveScreenshot(tga.c_str(), width, height));
    expectPicture(tga);
}

TEST_F(Screenshot, SavesAFramebufferObjectsAttachmentAndLeavesItSelected)
{
    GLuint colour = 0, framebuffer = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, framebufferWidth, framebufferHeight);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The default framebuffer becomes black, so a read of it instead of the
    // attachment shows.
    glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_FRONT);
    fill(0, 0, framebufferWidth, framebufferHeight, {0, 0, 0});
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    drawPictureInto(GL_COLOR_ATTACHMENT0);

    const std::string file = dir.file("attachment.tga");
    const bool saved = saveColorBuffer(file.c_str(), width, height, GL_COLOR_ATTACHMENT0);
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    ASSERT_TRUE(saved);
    EXPECT_EQ(readBuffer, GL_COLOR_ATTACHMENT0) << "the attachment stays selected for reading";
    expectPicture(file);
}

TEST_F(Screenshot, RestoresTheCallersPackState)
{
    GLuint packBuffer = 0;
    glGenBuffers(1, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 2);
    glPixelStorei(GL_PACK_SKIP_ROWS, 3);

    const std::string file = dir.file("state.tga");
    ASSERT_TRUE(saveScreenshot(file.c_str(), width, height));

    GLint alignment = 0, rowLength = 0, skipPixels = 0, skipRows = 0, bound = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &packBuffer);

    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 7);
    EXPECT_EQ(skipPixels, 2);
    EXPECT_EQ(skipRows, 3);
    EXPECT_EQ(static_cast<GLuint>(bound), packBuffer);
    // ... and the picture was still read into memory, tightly packed.
    expectPicture(file);
}

TEST_F(Screenshot, SizesThatCannotBeSavedAreRefusedWithoutAFile)
{
    const std::string file = dir.file("none.tga");
    EXPECT_FALSE(saveScreenshot(file.c_str(), 0, 10));
    EXPECT_FALSE(saveScreenshot(file.c_str(), 10, -1));
    // About 3.5e18 bytes: no allocation can succeed.
    EXPECT_FALSE(saveScreenshot(file.c_str(), 1 << 30, 1 << 30));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Screenshot, AFileThatCannotBeWrittenIsReported)
{
    EXPECT_FALSE(saveScreenshot("/dev/full", 16, 16));
    EXPECT_FALSE(saveScreenshot(nullptr, 16, 16));
}

// The GL writes nothing for pixels outside the framebuffer. Allocations in
// this program come filled with a marker (operator new[] below), as memory
// that was used before would be; none of it may reach the file.
TEST_F(Screenshot, PixelsOutsideTheFramebufferAreBlack)
{
    constexpr int wider = framebufferWidth + 7, taller = framebufferHeight + 5;
    const std::string file = dir.file("larger.tga");
    ASSERT_TRUE(saveScreenshot(file.c_str(), wider, taller));
    const std::string tga = readFile(file);
    ASSERT_EQ(tga.size(), 18u + size_t{wider} * 3u * size_t{taller});
    // Rows bottom first, blue, green, red.
    auto pixel = [&](int x, int y) {
        const size_t i = 18 + (static_cast<size_t>(y) * wider + static_cast<size_t>(x)) * 3;
        return Rgb{static_cast<uint8_t>(tga[i + 2]), static_cast<uint8_t>(tga[i + 1]), static_cast<uint8_t>(tga[i])};
    };
    EXPECT_TRUE(pixel(0, 0) == lowerLeft);
    EXPECT_TRUE(pixel(framebufferWidth - 1, framebufferHeight - 1) == (Rgb{0, 0, 0}));
    int foreign = 0;
    for (int y = 0; y < taller; ++y)
        for (int x = 0; x < wider; ++x)
            if ((x >= framebufferWidth || y >= framebufferHeight) && !(pixel(x, y) == Rgb{0, 0, 0}))
                ++foreign;
    EXPECT_EQ(foreign, 0) << "pixels outside the framebuffer that are not black";
}

} // namespace

// Every nothrow array allocation of this program comes filled with 0xA5,
// so bytes that the code under test leaves unwritten show in what it saves.
// Memory comes from the ordinary operator new[], so delete[] releases it.
// Sizes beyond any this program can have are refused here: a sanitizer's
// operator new[] ends the program instead of throwing.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (size > (std::size_t{1} << 32))
        return nullptr;
    try {
        void* block = ::operator new[](size);
        std::memset(block, 0xA5, size);
        return block;
    } catch (...) {
        return nullptr;
    }
}
