// windowshot, the demo script's screenshot program, on the demo's window:
// its PNG must hold exactly the pixels ImageMagick's import captures from
// the same window (both ask the X server; neither knows GL), and every
// refusal has its status and one line.

#include "DemoFixture.h"

#include <verglas/image/ImageFile.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

// Runs windowshot with `arguments` on the test's server; its exit status,
// its standard error in `err`.
int windowshot(const XServer& server, const ScratchDir& dir, const std::string& arguments, std::string& err)
{
    const std::string errFile = dir.file("windowshot.err");
    const std::string command =
        "DISPLAY=" + server.displayName() + " '" WINDOWSHOT_PATH "' " + arguments + " 2>'" + errFile + "'";
    const int status = std::system(command.c_str());
    err = readFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool drawn(const Picture& picture)
{
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        if (picture.rgb[i] > 16)
            return true;
    return false;
}

class Windowshot : public Demo {
protected:
    void SetUp() override
    {
        Demo::SetUp();
        ASSERT_TRUE(dir.ok());
    }
    ScratchDir dir{"windowshot-test-"};
};

TEST_F(Windowshot, SavesWhatTheWindowShows)
{
    ASSERT_EQ(demo.start({}), "");
    const Window window = demo.waitForWindow(startSeconds);
    ASSERT_NE(window, 0u) << demo.standardError();
    const Picture imported = demo.captureWhen(drawn, startSeconds);
    ASSERT_GT(imported.width, 0);

    const std::string file = dir.file("shot.png");
    std::string err;
    ASSERT_EQ(windowshot(server, dir, std::to_string(window) + " '" + file + "'", err), 0) << err;
    EXPECT_EQ(err, "");
    verglas::Image shot;
    std::string error;
    ASSERT_TRUE(verglas::readImage(file.c_str(), shot, &error)) << error;
    ASSERT_EQ(shot.width(), imported.width);
    ASSERT_EQ(shot.height(), imported.height);
    ASSERT_EQ(shot.channels(), 3);
    ASSERT_EQ(shot.byteSize(), imported.rgb.size());
    EXPECT_EQ(std::string(shot.data(), shot.data() + shot.byteSize()),
              std::string(imported.rgb.begin(), imported.rgb.end()));

    // The same id in hexadecimal.
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", window);
    EXPECT_EQ(windowshot(server, dir, std::string(hex) + " '" + dir.file("hex.png") + "'", err), 0) << err;

    demo.pressKey(XK_Escape);
    EXPECT_EQ(demo.waitForExit(exitSeconds), 0) << demo.standardError();
}

TEST_F(Windowshot, Refusals)
{
    std::string err;
    EXPECT_EQ(windowshot(server, dir, "", err), 1);
    EXPECT_EQ(err, "usage: windowshot <window id> <file.png>\n");
    EXPECT_EQ(windowshot(server, dir, "tree out.png", err), 1);
    EXPECT_EQ(err, "windowshot: \"tree\" is not a window id (decimal or 0x hexadecimal)\n");
    EXPECT_EQ(windowshot(server, dir, "12345678 '" + dir.file("none.png") + "'", err), 2);
    EXPECT_EQ(err, "windowshot: no window 12345678 on the display\n");
    const std::string noDisplay = "env -u DISPLAY '" WINDOWSHOT_PATH "' 1 x.png 2>'" + dir.file("e") + "'";
    const int status = std::system(noDisplay.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(dir.file("e")), "windowshot: cannot open the display (DISPLAY is not set)\n");
}

} // namespace
