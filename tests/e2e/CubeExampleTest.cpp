// The cube example end to end. Its window mode runs on a private Xvfb: it
// draws a few frames and saves the last from the back buffer; the picture is
// read back by ImageMagick and judged by its pixels. Its headless mode runs
// with no X server at all, and its picture is compared with the golden image
// (and with the window's). Each test runs its own copy
// of the program with the shader's source beside it (the build's own copy
// of the shader is another test's business, which replaces it meanwhile),
// and every run starts in another folder, so the program must find its
// shader beside itself.

#include "CaseName.h"
#include "Picture.h"
#include "ScratchDir.h"
#include "WindowDriver.h"
#include "XServerTest.h"

#include <verglas/image/ImageCompare.h>
#include <verglas/image/ImageFile.h>
#include <verglas/testing/GoldenImage.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double runSeconds = 30;
constexpr int width = 640, height = 480; // the window the program opens
// The program's clear colour, which it gives in bytes so it lands exactly.
constexpr unsigned char background[3] = {32, 40, 56};

bool isBackground(const unsigned char* p)
{
    return p[0] == background[0] && p[1] == background[1] && p[2] == background[2];
}

int brightness(const unsigned char* p)
{
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

// The pixels where two pictures of the same size differ.
int differingPixels(const Picture& a, const Picture& b)
{
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y)[0] != b.at(x, y)[0] || a.at(x, y)[1] != b.at(x, y)[1] || a.at(x, y)[2] != b.at(x, y)[2])
                ++count;
    return count;
}

// The box around the pixels that are not the background.
PixelBox cubeBox(const Picture& picture)
{
    return boxAround(picture, [](const unsigned char* p) { return !isBackground(p); });
}

int cubePixels(const Picture& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            count += isBackground(picture.at(x, y)) ? 0 : 1;
    return count;
}

// Copies the built example into `binDir` as `cube`, with the files it loads
// from beside it.
void installCube(const std::filesystem::path& binDir)
{
    std::filesystem::create_directory(binDir);
    std::filesystem::copy_file(CUBE_PATH, binDir / "cube");
    std::filesystem::copy_file(CUBE_SHADER_PATH, binDir / "cube.glsl");
    std::filesystem::copy_file(CUBE_TEXTURE_PATH, binDir / "cube-texture.png");
}

// The launch of `program` with `args` and DISPLAY=`display`, in `folder`,
// its output going to stdout.txt and stderr.txt there.
ChildProcess::Launch cubeLaunch(const std::string& program, const std::vector<std::string>& args,
                                const std::string& display, const std::string& folder)
{
    ChildProcess::Launch l;
    l.argv = {program};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.environment = {"DISPLAY=" + display};
    l.workDir = folder;
    l.outPath = folder + "/stdout.txt";
    l.errPath = folder + "/stderr.txt";
    return l;
}

class CubeExample : public XServerTest {
protected:
    void SetUp() override
    {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.ok());
        installCube(binDir);
    }

    struct Run {
        int status = -1;
        std::string out, err;
        Picture picture;    // empty unless the run saved one
        std::string folder; // the run's working folder
    };

    // The program with `args`, started in a fresh working folder (`folder`
    // is set to it) with its output going to files there.
    ChildProcess::Launch launch(const std::vector<std::string>& args, std::string& folder)
    {
        folder = dir.file("run" + std::to_string(runs++));
        std::filesystem::create_directory(folder);
        return cubeLaunch(program.string(), args, server.displayName(), folder);
    }

    // Runs the program with `args` to its end; a picture is asked for (as
    // picture.tga, in its working folder) when `savePicture` is set.
    Run run(std::vector<std::string> args, bool savePicture = true)
    {
        if (savePicture)
            args.insert(args.end(), {"--save", "picture.tga"});
        std::string folder;
        const ChildProcess::Launch l = launch(args, folder);
        ChildProcess process;
        EXPECT_EQ(process.start(l), "");
        Run result;
        result.folder = folder;
        result.status = process.waitForExit(runSeconds);
        result.out = readFile(l.outPath);
        result.err = readFile(l.errPath);
        if (savePicture && result.status == 0) {
            std::string decodeError;
            result.picture = decodePicture(folder + "/picture.tga", dir, decodeError);
            EXPECT_EQ(decodeError, "");
        }
        return result;
    }

    // A run that must succeed and give a picture of the window's size.
    Picture picture(const std::vector<std::string>& args)
    {
        const Run result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.picture.width, width);
        EXPECT_EQ(result.picture.height, height);
        return result.picture;
    }

    ScratchDir dir{"cube-e2e-"};
    const std::filesystem::path binDir = dir.path() / "bin";
    const std::filesystem::path program = binDir / "cube";
    int runs = 0;
};

TEST_F(CubeExample, SavesALitCubeWithDifferentlyShadedFacesOnTheClearColour)
{
    const Run result = run({"--frames", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "saved frame 3 (640 x 480) as picture.tga\n");
    const Picture& p = result.picture;
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);

    // The background: a frame 40 pixels wide all round holds the clear colour
    // and nothing else (a black picture, the front buffer read after a swap,
    // fails here first).
    int wrongBackground = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x < 40 || x >= width - 40 || y < 40 || y >= height - 40) && !isBackground(p.at(x, y)))
                ++wrongBackground;
    EXPECT_EQ(wrongBackground, 0);

    // The cube: the middle of the picture and a fair share of it.
    EXPECT_FALSE(isBackground(p.at(width / 2, height / 2)));
    const int covered = cubePixels(p);
    EXPECT_GT(covered, width * height / 10);
    EXPECT_LT(covered, width * height / 2);

    // The faces: flat faces under a directional light each come out in one
    // colour. The colours covering at least 3 % of the picture are the three
    // faces in view (the top and two sides), each clearly brighter or darker
    // than the others.
    std::map<std::vector<unsigned char>, int> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!isBackground(p.at(x, y)))
                ++colours[{p.at(x, y), p.at(x, y) + 3}];
    std::vector<int> faceBrightness;
    for (const auto& [colour, count] : colours)
        if (count >= width * height * 3 / 100)
            faceBrightness.push_back(brightness(colour.data()));
    ASSERT_EQ(faceBrightness.size(), 3u) << "faces in view";
    for (size_t i = 0; i < faceBrightness.size(); ++i)
        for (size_t j = i + 1; j < faceBrightness.size(); ++j)
            EXPECT_GE(std::abs(faceBrightness[i] - faceBrightness[j]), 25)
                << "faces " << i << " and " << j << ": " << faceBrightness[i] << " and " << faceBrightness[j];
}

// With back-face culling off the far faces are drawn as well, overlapping the
// near ones; the depth test must keep the near faces' shades wherever they
// overlap. The same run without the depth test shows that this angle and
// the order the faces are drawn in really do put far faces over near ones.
TEST_F(CubeExample, TheDepthTestKeepsTheNearFacesOverTheFarOnesDrawnAfterThem)
{
    const Picture culled = picture({"--frames", "1", "--angle", "30"});
    const Picture allFaces = picture({"--frames", "1", "--angle", "30", "--no-cull"});
    const Picture noDepthTest = picture({"--frames", "1", "--angle", "30", "--no-cull", "--no-depth-test"});
    ASSERT_FALSE(HasFailure());
    const int covered = cubePixels(culled);
    // Along the silhouette a far face's edge pixel may win a depth tie with
    // the near face beside it; a tenth of a per cent of the cube allows for
    // that and no more.
    EXPECT_LE(differingPixels(culled, allFaces), covered / 1000);
    EXPECT_GE(differingPixels(culled, noDepthTest), covered / 5) << "the control shows no overlap";
    EXPECT_EQ(cubePixels(allFaces), covered) << "far faces lie inside the near faces' outline";
}

TEST_F(CubeExample, TurnsFromFrameToFrameFromThirtyDegreesAndStandsStillAtAFixedAngle)
{
    const Picture first = picture({"--frames", "1"});
    const Picture later = picture({"--frames", "31"});
    const Picture fixed = picture({"--frames", "31", "--angle", "30"});
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(differingPixels(first, later), cubePixels(first) / 10) << "half a second turns the cube by 20 degrees";
    EXPECT_EQ(differingPixels(first, fixed), 0);
}

// Runs that end without a picture: the status and what the program says.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message; // a part of standard error
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

const Refusal refusals[] = {
    {"UnknownOption", {"--spin"}, 1, "cube: error: unknown option '--spin'"},
    {"OptionWithoutValue", {"--frames"}, 1, "cube: error: --frames needs a value"},
    {"NoFrames", {"--frames", "0"}, 1, "--frames takes a whole number from 1 to 1000000, not '0'"},
    {"FramesNotANumber", {"--frames", "3x"}, 1, "--frames takes a whole number from 1 to 1000000, not '3x'"},
    {"AngleNotANumber", {"--angle", "right"}, 1, "--angle takes degrees from -3600 to 3600, not 'right'"},
    {"SaveWithoutFrames", {"--save", "a.tga"}, 1, "cube: error: --save needs --frames"},
    {"SaveAsJpeg", {"--frames", "1", "--save", "a.jpg"}, 1, "give a file name ending in .png or .tga, not 'a.jpg'"},
    {"SaveIntoAMissingFolder",
     {"--frames", "1", "--save", "missing/a.tga"},
     3,
     "cube: error: cannot write missing/a.tga"},
};

class CubeExampleRefusal : public CubeExample, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CubeExampleRefusal, EndsWithItsStatusAndSaysWhy)
{
    const Run result = run(GetParam().args, false);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    if (GetParam().status == 1) {
        EXPECT_NE(result.err.find("usage: cube "), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CubeExampleRefusal, ::testing::ValuesIn(refusals), caseName<Refusal>);

// The shader is looked for beside the executable; without it, or with a
// broken one, the program refuses to start.
struct ShaderCase {
    const char* name;
    const char* shader; // written as cube.glsl beside the program; null: none
    const char* message;
};

void PrintTo(const ShaderCase& c, std::ostream* os)
{
    *os << c.name;
}

const ShaderCase shaderCases[] = {
    {"Missing", nullptr, "cannot find the shader file cube.glsl beside the executable (looked for '"},
    {"Broken", "--vertex\n#version 330 core\nvoid main() { gl_Position = undefinedName; }\n",
     "cannot build the program from "},
};

class CubeExampleShader : public CubeExample, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(CubeExampleShader, MissingOrBrokenBesideTheExecutableEndsWithStatusTwo)
{
    if (GetParam().shader != nullptr)
        dir.write("bin/cube.glsl", GetParam().shader);
    else
        std::filesystem::remove(binDir / "cube.glsl");
    const Run result = run({"--frames", "1"}, false);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find((binDir / "cube.glsl").string()), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Files, CubeExampleShader, ::testing::ValuesIn(shaderCases), caseName<ShaderCase>);

// The program as a user runs it: a window that animates until it is told to
// quit.
class CubeWindow : public CubeExample {
protected:
    // Starts the program with `args` and waits for its window.
    void open(const std::vector<std::string>& args = {})
    {
        std::string folder;
        const ChildProcess::Launch l = launch(args, folder);
        errPath = l.errPath;
        ASSERT_EQ(process.start(l), "");
        ASSERT_EQ(window.connect(), "");
        ASSERT_NE(window.waitForWindow("verglas cube", process, runSeconds), 0u) << readFile(errPath);
    }

    Picture capture() { return window.capture(dir.file("capture.ppm")); }
    // A frame has been drawn at the picture's size: the corners are the
    // clear colour. Until then a window shows what the X server gives a
    // newly mapped or enlarged window (black here), which is not the
    // background either.
    static bool drawnCorners(const Picture& p)
    {
        return isBackground(p.at(2, 2)) && isBackground(p.at(p.width - 3, p.height - 3));
    }
    // The first frame has come when the corners are the clear colour and the
    // middle of the window is cube.
    Picture captureDrawn()
    {
        return window.captureWhen(
            dir.file("capture.ppm"),
            [](const Picture& p) { return drawnCorners(p) && !isBackground(p.at(p.width / 2, p.height / 2)); },
            runSeconds);
    }

    ChildProcess process;
    WindowDriver window{server};
    std::string errPath;
};

TEST_F(CubeWindow, TurnsTheLitCubeOnTheClearColourUntilQ)
{
    open();
    const Picture first = captureDrawn();
    ASSERT_EQ(first.width, width);
    ASSERT_EQ(first.height, height);
    EXPECT_TRUE(isBackground(first.at(2, 2)));
    EXPECT_TRUE(isBackground(first.at(width - 3, height - 3)));
    EXPECT_FALSE(isBackground(first.at(width / 2, height / 2)));
    // At 40 degrees a second a later capture soon shows another turn; each
    // capture takes a while, so a handful of them is seconds at the most.
    int changed = 0;
    for (int i = 0; i < 50 && changed < cubePixels(first) / 20; ++i)
        changed = differingPixels(first, capture());
    EXPECT_GE(changed, cubePixels(first) / 20) << "the cube does not turn";
    window.pressKey(XK_q);
    EXPECT_EQ(process.waitForExit(runSeconds), 0) << readFile(errPath);
    EXPECT_EQ(readFile(errPath), "");
}

struct Ending {
    const char* name;
    unsigned long keysym; // 0: the window manager's close request
    bool shift;
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

const Ending endings[] = {
    {"Escape", XK_Escape, false},
    {"LowerQ", XK_q, false},
    {"UpperQ", XK_q, true},
    {"WindowClose", 0, false},
};

class CubeWindowEnding : public CubeWindow, public ::testing::WithParamInterface<Ending> {};

TEST_P(CubeWindowEnding, EndsWithStatusZero)
{
    open();
    if (GetParam().keysym != 0)
        window.pressKey(GetParam().keysym, GetParam().shift);
    else
        window.requestClose();
    EXPECT_EQ(process.waitForExit(runSeconds), 0) << readFile(errPath);
    EXPECT_EQ(readFile(errPath), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, CubeWindowEnding, ::testing::ValuesIn(endings), caseName<Ending>);

// The projection follows the window: with a vertical field of view the cube's
// height follows the window's height, and it stays in the middle.
TEST_F(CubeWindow, AResizedWindowKeepsTheCubeInTheMiddleAtASizeSetByTheHeight)
{
    open({"--angle", "0"}); // face on: the picture is symmetric left to right
    const PixelBox before = cubeBox(captureDrawn());
    window.resize(800, 400);
    // Redrawn once the cube stands in the middle of the new size.
    const Picture wide = window.captureWhen(
        dir.file("capture.ppm"),
        [](const Picture& p) {
            return p.width == 800 && p.height == 400 && drawnCorners(p) &&
                   std::abs(cubeBox(p).centreX() - 400.0) <= 1.0;
        },
        runSeconds);
    ASSERT_EQ(wide.width, 800);
    ASSERT_EQ(wide.height, 400);
    const PixelBox after = cubeBox(wide);
    EXPECT_NEAR(before.centreX(), width / 2.0, 1.0);
    EXPECT_NEAR(after.centreX(), 400.0, 1.0);
    EXPECT_NEAR(after.height(), before.height() * 400.0 / height, 2.0);
    EXPECT_TRUE(isBackground(wide.at(5, 200)));
    EXPECT_TRUE(isBackground(wide.at(794, 200)));
    window.pressKey(XK_Escape);
    EXPECT_EQ(process.waitForExit(runSeconds), 0) << readFile(errPath);
}

} // namespace

// The headless mode, with no X server: DISPLAY is empty for every run.
class CubeHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        installCube(binDir);
    }

    struct Run {
        int status = -1;
        std::string out, err, folder;
    };

    Run run(const std::vector<std::string>& args, const char* programPath = nullptr)
    {
        Run result;
        result.folder = dir.file("run" + std::to_string(runs++));
        std::filesystem::create_directory(result.folder);
        const ChildProcess::Launch l =
            cubeLaunch(programPath != nullptr ? std::string(programPath) : program.string(), args, "", result.folder);
        ChildProcess process;
        EXPECT_EQ(process.start(l), "");
        result.status = process.waitForExit(runSeconds);
        result.out = readFile(l.outPath);
        result.err = readFile(l.errPath);
        return result;
    }

    // A headless run's picture (picture.png in its folder).
    verglas::Image picture(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"--headless", "--save", "picture.png"};
        all.insert(all.end(), args.begin(), args.end());
        const Run result = run(all);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        verglas::Image image;
        std::string error;
        EXPECT_TRUE(verglas::readImage((result.folder + "/picture.png").c_str(), image, &error)) << error;
        return image;
    }

    ScratchDir dir{"cube-headless-e2e-"};
    const std::filesystem::path binDir = dir.path() / "bin";
    const std::filesystem::path program = binDir / "cube";
    int runs = 0;
};

TEST_F(CubeHeadless, DrawsTheTexturedCubeIntoAFramebufferAndMatchesTheGoldenPicture)
{
    const Run result = run({"--headless", "--angle", "30", "--save", "picture.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "saved frame 1 (640 x 480) as picture.png\n");
    verglas::Image image;
    std::string error;
    ASSERT_TRUE(verglas::readImage((result.folder + "/picture.png").c_str(), image, &error)) << error;
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    EXPECT_EQ(image.channels(), 3);
    EXPECT_TRUE(verglas::matchesGoldenImage(image, VERGLAS_TEST_DATA_DIR "/golden/cube-headless.png"));
    // The corners are the clear colour, exactly.
    EXPECT_TRUE(isBackground(image.row(0)));
    EXPECT_TRUE(isBackground(image.row(height - 1) + 3 * (width - 1)));
}

TEST_F(CubeHeadless, WithoutAFileNameSavesCubePngAfterOneFrame)
{
    const Run result = run({"--headless"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "saved frame 1 (640 x 480) as cube.png\n");
    EXPECT_TRUE(std::filesystem::exists(result.folder + "/cube.png"));
}

TEST_F(CubeHeadless, AnimatesByTheFrameCountAsTheWindowDoes)
{
    const verglas::Image first = picture({"--frames", "1"});
    const verglas::Image later = picture({"--frames", "31"});
    const verglas::Image fixed = picture({"--frames", "31", "--angle", "30"});
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(verglas::compareImages(later, first).passed);
    EXPECT_TRUE(verglas::compareImages(fixed, first).passed);
}

TEST_F(CubeHeadless, WithoutADisplayTheWindowModeSaysSoAndEndsWithStatusFour)
{
    const Run result = run({"--frames", "1"});
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find("cube: error: no display to open a window on (DISPLAY is not set); run with "
                              "--headless to draw without one"),
              std::string::npos)
        << result.err;
}

TEST_F(CubeHeadless, AMissingTextureEndsWithStatusTwoAndTheReadersReason)
{
    std::filesystem::remove(binDir / "cube-texture.png");
    const Run result = run({"--headless"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("cube: error: cannot load the texture: " + (binDir / "cube-texture.png").string()),
              std::string::npos)
        << result.err;
}

TEST_F(CubeHeadless, TheShippedTextureIsWhatItsProgramMakes)
{
    const Run result = run({"made.png"}, CUBE_MAKE_TEXTURE_PATH);
    ASSERT_EQ(result.status, 0) << result.err;
    verglas::Image made, shipped;
    ASSERT_TRUE(verglas::readImage((result.folder + "/made.png").c_str(), made));
    ASSERT_TRUE(verglas::readImage(CUBE_TEXTURE_PATH, shipped));
    EXPECT_EQ(made, shipped) << "remake it: cube_make_texture examples/cube/cube-texture.png";
}

// The two modes draw the same picture.
TEST_F(CubeExample, TheWindowsPictureIsTheHeadlessOne)
{
    const Run window = run({"--frames", "1", "--angle", "30", "--save", "window.png"}, false);
    ASSERT_EQ(window.status, 0) << window.err;
    verglas::Image fromWindow;
    ASSERT_TRUE(verglas::readImage((window.folder + "/window.png").c_str(), fromWindow));

    std::string headlessFolder;
    ChildProcess::Launch l = launch({"--headless", "--angle", "30", "--save", "headless.png"}, headlessFolder);
    l.environment = {"DISPLAY="};
    ChildProcess process;
    ASSERT_EQ(process.start(l), "");
    ASSERT_EQ(process.waitForExit(runSeconds), 0) << readFile(l.errPath);
    verglas::Image headless;
    ASSERT_TRUE(verglas::readImage((headlessFolder + "/headless.png").c_str(), headless));
    // The driver draws a window's framebuffer upside down against a
    // framebuffer object's, which moves a texture lookup's derivatives by a
    // hair: a few pixels along the texture's dark lines may differ by some
    // steps (13 here), never a shade of a face. 0.1 % of the pixels may.
    verglas::ImageTolerance tolerance;
    tolerance.maxDifferentPixels = width * height / 1000;
    const verglas::ImageComparison comparison = verglas::compareImages(headless, fromWindow, tolerance);
    EXPECT_TRUE(comparison.passed) << "largest difference " << comparison.maxDelta << " at " << comparison.worstX
                                   << ", " << comparison.worstY << ", " << comparison.differentPixels
                                   << " pixels; mean " << comparison.meanDelta;
}
