// The triangle the demo draws, looked at from outside: ImageMagick's import
// captures the window from the X server, knowing nothing of GL.

#include "CaseName.h"
#include "DemoFixture.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

// Where a corner of the triangle lands in a window of the given size: the
// eye-space point through the demo's projection (60 degrees vertical field
// of view, the window's aspect ratio) and the viewport, in pixels from the
// top left.
struct Pixel {
    double x, y;
};

Pixel project(double x, double y, double z, int width, int height)
{
    const double f = 1.0 / std::tan(30.0 * M_PI / 180.0);
    const double aspect = static_cast<double>(width) / height;
    const double ndcX = f / aspect * x / -z, ndcY = f * y / -z;
    return {(ndcX + 1.0) / 2.0 * width, (1.0 - ndcY) / 2.0 * height};
}

enum class Colour { Black, Red, Green, Blue, Other };

Colour classify(const unsigned char* rgb)
{
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    if (r < 16 && g < 16 && b < 16)
        return Colour::Black;
    if (r > 170 && g < 70 && b < 70)
        return Colour::Red;
    if (g > 170 && r < 70 && b < 70)
        return Colour::Green;
    if (b > 170 && r < 70 && g < 70)
        return Colour::Blue;
    return Colour::Other;
}

const char* name(Colour c)
{
    switch (c) {
    case Colour::Black:
        return "black";
    case Colour::Red:
        return "red";
    case Colour::Green:
        return "green";
    case Colour::Blue:
        return "blue";
    default:
        return "a mixed colour";
    }
}

// Checks the three corners (sampled a little inside, toward the centre) and
// the background around them.
void expectTriangle(const Picture& picture)
{
    ASSERT_GT(picture.width, 0) << "the window could not be captured";
    const int w = picture.width, h = picture.height;
    const Pixel corners[] = {project(-1, -1, -2, w, h), project(0, 1, -2, w, h), project(1, -1, -2, w, h)};
    const Colour colours[] = {Colour::Red, Colour::Green, Colour::Blue};
    const Pixel centre{(corners[0].x + corners[1].x + corners[2].x) / 3,
                       (corners[0].y + corners[1].y + corners[2].y) / 3};
    for (int i = 0; i < 3; ++i) {
        const int x = static_cast<int>(corners[i].x + (centre.x - corners[i].x) * 0.08);
        const int y = static_cast<int>(corners[i].y + (centre.y - corners[i].y) * 0.08);
        EXPECT_EQ(classify(picture.at(x, y)), colours[i])
            << "corner " << i << " at (" << x << ", " << y << ") is " << name(classify(picture.at(x, y)));
    }
    // Background: the window's corners, and points just outside each corner.
    const struct {
        int x, y;
    } background[] = {{2, 2},
                      {w - 3, 2},
                      {2, h - 3},
                      {w - 3, h - 3},
                      {static_cast<int>(corners[1].x) - 30, static_cast<int>(corners[1].y)},
                      {static_cast<int>(corners[1].x) + 30, static_cast<int>(corners[1].y)},
                      {static_cast<int>(corners[0].x), static_cast<int>(corners[0].y) + 12},
                      {static_cast<int>(corners[2].x), static_cast<int>(corners[2].y) + 12}};
    for (const auto& p : background)
        EXPECT_EQ(classify(picture.at(p.x, p.y)), Colour::Black) << "at (" << p.x << ", " << p.y << ")";
}

PixelBox nonBlackBox(const Picture& picture)
{
    return boxAround(picture, [](const unsigned char* p) { return classify(p) != Colour::Black; });
}

// The first frame has come when the window shows more than its black
// background; after a resize, when the triangle stands in the middle of the
// new size.
bool drawn(const Picture& picture)
{
    return !nonBlackBox(picture).empty();
}

std::function<bool(const Picture&)> redrawnAt(int width, int height)
{
    return [width, height](const Picture& p) {
        const PixelBox box = nonBlackBox(p);
        return p.width == width && p.height == height && !box.empty() && std::abs(box.centreX() - width / 2.0) <= 2;
    };
}

TEST_F(Demo, DrawsTheTriangleRedLowerLeftGreenTopBlueLowerRightOnBlack)
{
    launch();
    const Picture picture = demo.captureWhen(drawn, startSeconds);
    EXPECT_EQ(picture.width, 500);
    EXPECT_EQ(picture.height, 500);
    expectTriangle(picture);
    demo.pressKey(XK_Escape);
    EXPECT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
}

TEST_F(Demo, AWiderWindowKeepsTheTrianglesHeightAndShape)
{
    launch();
    const PixelBox square = nonBlackBox(demo.captureWhen(drawn, startSeconds));
    demo.resize(800, 400);
    const Picture wide = demo.captureWhen(redrawnAt(800, 400), startSeconds);
    ASSERT_EQ(wide.width, 800);
    ASSERT_EQ(wide.height, 400);
    expectTriangle(wide);
    // In both windows the triangle, two units wide and two high at z = -2,
    // spans sqrt(3)/2 of the window's height both ways: its box stays square
    // (the aspect ratio follows the window) and scales with the height only.
    const PixelBox box = nonBlackBox(wide);
    EXPECT_NEAR(box.width(), box.height(), 3);
    EXPECT_NEAR(box.height(), 400 * std::sqrt(3.0) / 2, 3);
    EXPECT_NEAR(box.centreX(), 400, 2);
    EXPECT_NEAR(square.height(), 500 * std::sqrt(3.0) / 2, 3);
    demo.pressKey(XK_q);
    EXPECT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
}

// A 1.glsl that cannot be read as a file is refused as a missing one: the
// demo must never wait on it (a FIFO without a writer would block the open
// forever, with the window open and q dead). runToEnd's time limit turns a
// hang into a failure.
struct UnreadableShaderCase {
    const char* name;
    void (*prepare)(const std::string& dir);
};

const UnreadableShaderCase kUnreadableShaders[] = {
    {"Missing", nullptr},
    {"FifoWithoutAWriter", [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/1.glsl").c_str(), 0600), 0); }},
    {"Directory", [](const std::string& dir) { ASSERT_TRUE(std::filesystem::create_directory(dir + "/1.glsl")); }},
};

class DemoUnreadableShader : public Demo, public ::testing::WithParamInterface<UnreadableShaderCase> {};

TEST_P(DemoUnreadableShader, EndsWithStatusTwoAndTheBuildLog)
{
    DemoProcess::Options options;
    options.shaderFile.clear();
    options.prepareWorkingDir = GetParam().prepare;
    EXPECT_EQ(runToEnd(options), 2) << demo.standardError();
    const DemoOutput out = parseDemoOutput(demo.standardOutput());
    expectNormalStartup(out);
    EXPECT_EQ(out.afterVersion, "Error building program: Error loading shader from 1.glsl\n\n");
}

INSTANTIATE_TEST_SUITE_P(ShaderFile, DemoUnreadableShader, ::testing::ValuesIn(kUnreadableShaders),
                         caseName<UnreadableShaderCase>);

TEST_F(Demo, AShaderThatDoesNotCompileEndsWithStatusTwoAndTheCompilersLog)
{
    DemoProcess::Options options;
    options.shaderFile = VERGLAS_TEST_DATA_DIR "/e2e/does-not-compile.glsl";
    EXPECT_EQ(runToEnd(options), 2) << demo.standardError();
    const DemoOutput out = parseDemoOutput(demo.standardOutput());
    expectNormalStartup(out);
    // The driver also reports the compiler's error through the debug
    // callback, as a "Shader compiler" block before the build log.
    const std::string expectedStart =
        "Error building program: Started loading composite shader from 1.glsl\nLoading vertex shader.\n";
    const size_t logStart = out.afterVersion.find("Error building program: ");
    ASSERT_NE(logStart, std::string::npos) << out.afterVersion;
    const DemoOutput reports = parseDemoOutput(out.afterVersion.substr(0, logStart));
    ASSERT_EQ(reports.layoutError, "");
    ASSERT_FALSE(reports.blocksBeforeVersion.empty()) << out.afterVersion;
    for (const DebugBlock& block : reports.blocksBeforeVersion)
        EXPECT_EQ(block.source, "Shader compiler");
    EXPECT_TRUE(reports.linesBeforeVersion.empty());
    ASSERT_EQ(out.afterVersion.substr(logStart, expectedStart.size()), expectedStart);
    const std::string compilerLog = out.afterVersion.substr(logStart + expectedStart.size());
    EXPECT_NE(compilerLog.find("error"), std::string::npos) << compilerLog;
    // The build stopped at the failing stage.
    EXPECT_EQ(compilerLog.find("Loading fragment shader."), std::string::npos);
    EXPECT_EQ(compilerLog.find("Linking programs"), std::string::npos);
}

} // namespace
