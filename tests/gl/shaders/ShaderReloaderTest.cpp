// ShaderReloader on the real driver: a program drawn from a file, edits saved
// over it, and the pixels that each state of the file draws.
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderReloader.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace verglas;
using namespace shadertest;

namespace {

// A composite file whose fragment stage is `statement` (in main).
std::string solidComposite(const std::string& statement)
{
    return withFragment("#version 330 core\nout vec4 fragColor;\nvoid main()\n{\n    " + statement + "\n}\n");
}

// The 1-based line of `text` holding `what`.
int32_t lineOf(const std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    return at == std::string::npos ? 0 : 1 + static_cast<int32_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

std::vector<unsigned char> draw(ShaderProgram& program, OffscreenTriangle& triangle)
{
    program.bind();
    triangle.bindForAttributes();
    EXPECT_TRUE(program.setAttrPtr("position", 3, 24, 0, GL_FLOAT, false));
    triangle.unbindAttributes();
    std::vector<unsigned char> pixel = triangle.drawAndReadCentre();
    program.unbind();
    return pixel;
}

const std::vector<unsigned char> kRed{255, 0, 0, 255};
const std::vector<unsigned char> kBlue{0, 0, 255, 255};

// A file "live.glsl" that draws red, a reloader on it, and a target to draw
// into.
class Reloader : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped())
            return;
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        target.emplace(grey);
    }
    void TearDown() override
    {
        target.reset();
        GlTest::TearDown();
    }

    std::vector<unsigned char> drawCurrent() { return draw(reloader.program(), *target); }

    ScratchDir dir;
    const std::string path = dir.write("live.glsl", solidComposite("fragColor = vec4(1.0, 0.0, 0.0, 1.0);"));
    ShaderReloader reloader{path};
    std::optional<OffscreenTriangle> target;
};

TEST_F(Reloader, BrokenEditKeepsTheLastGoodProgramDrawing)
{
    EXPECT_EQ(reloader.program().getProgram(), 0u) << "nothing is built before the first check";
    ASSERT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded) << reloader.getLog();
    EXPECT_EQ(drawCurrent(), kRed);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::unchanged);
    const GLuint good = reloader.program().getProgram();

    // A statement without its semicolon: the error names its line.
    const std::string broken = solidComposite("fragColor = vec4(0.0, 1.0, 0.0, 1.0)  /* no semicolon */");
    dir.write("live.glsl", broken);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::failed);
    ASSERT_FALSE(reloader.getDiagnostics().empty()) << reloader.getLog();
    const Diagnostic& error = reloader.getDiagnostics()[0];
    EXPECT_EQ(error.file, path);
    EXPECT_EQ(error.severity, Severity::error);
    // Mesa reports the token after the statement, the closing brace.
    EXPECT_EQ(error.line, lineOf(broken, "no semicolon") + 1) << formatDiagnostic(error);
    EXPECT_EQ(reloader.program().getProgram(), good);
    EXPECT_TRUE(reloader.program().isOk());
    EXPECT_EQ(drawCurrent(), kRed) << "the old program still draws";
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::unchanged) << "a failed build is not retried";

    dir.write("live.glsl", solidComposite("fragColor = vec4(0.0, 0.0, 1.0, 1.0); // fixed"));
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded) << reloader.getLog();
    EXPECT_TRUE(reloader.getDiagnostics().empty());
    EXPECT_NE(reloader.program().getProgram(), 0u);
    EXPECT_EQ(drawCurrent(), kBlue) << "the new program draws";
    EXPECT_EQ(glIsProgram(good), GL_FALSE) << "the replaced program is deleted";
}

TEST_F(Reloader, MissingFileFailsAndKeepsTheProgram)
{
    ASSERT_TRUE(reloader.load()) << reloader.getLog();

    std::filesystem::remove(path);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::failed);
    ASSERT_EQ(reloader.getDiagnostics().size(), 1u);
    EXPECT_EQ(formatDiagnostic(reloader.getDiagnostics()[0]), path + ": error: cannot read the file");
    EXPECT_EQ(reloader.getLog(), "Error loading shader from " + path + "\n");
    EXPECT_EQ(drawCurrent(), kRed);

    // Saved back by renaming a new file over it, as editors do.
    const std::string fresh = dir.write("fresh.glsl", solidComposite("fragColor = vec4(0.0, 0.0, 1.0, 1.0);"));
    std::filesystem::rename(fresh, path);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded) << reloader.getLog();
    EXPECT_EQ(drawCurrent(), kBlue);

    // A file without any stage reaches no driver.
    dir.write("live.glsl", "no sections here\n");
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::failed);
    EXPECT_NE(reloader.getLog().find("GL_INVALID_VALUE"), std::string::npos) << "the link of program 0";
    EXPECT_GL_ERROR_MESSAGES();
    ASSERT_EQ(reloader.getDiagnostics().size(), 1u);
    EXPECT_EQ(reloader.getDiagnostics()[0].line, 0);
    EXPECT_EQ(drawCurrent(), kBlue);
}

// A composite file whose fragment stage draws colour() from `include`.
std::string includingComposite(const std::string& include)
{
    return withFragment("#version 330 core\n#include \"" + include +
                        "\"\nout vec4 fragColor;\nvoid main() { fragColor = colour(); }\n");
}

std::string colourFile(const char* rgb)
{
    return std::string("vec4 colour() { return vec4(") + rgb + ", 1.0); }\n";
}

const std::vector<unsigned char> kGreen{0, 255, 0, 255};

TEST_F(Reloader, TouchingALeafRebuildsEachProgramThatUsesItOnce)
{
    // a and b reach the leaf (b through a middle file), c does not.
    dir.write("leaf.glsl", colourFile("1.0, 0.0, 0.0"));
    dir.write("middle.glsl", "#include \"leaf.glsl\"\n");
    dir.write("other.glsl", colourFile("0.0, 0.0, 1.0"));
    ShaderReloader a(dir.write("a.glsl", includingComposite("leaf.glsl")));
    ShaderReloader b(dir.write("b.glsl", includingComposite("middle.glsl")));
    ShaderReloader c(dir.write("c.glsl", includingComposite("other.glsl")));
    for (ShaderReloader* r : {&a, &b, &c})
        ASSERT_EQ(r->reloadIfChanged(), ShaderReloader::Reload::reloaded) << r->getLog();
    ASSERT_EQ(b.watchedFiles().size(), 3u);
    EXPECT_EQ(b.watchedFiles()[0].path, dir.file("b.glsl"));
    EXPECT_EQ(b.watchedFiles()[2].path, dir.file("leaf.glsl"));
    const GLuint cBefore = c.program().getProgram();

    // Same size, other bytes, written at once: the same time step as the
    // builds on a coarse clock.
    dir.write("leaf.glsl", colourFile("0.0, 1.0, 0.0"));
    std::array<int, 3> rebuilt{};
    for (int check = 0; check < 3; ++check) {
        ShaderReloader* all[] = {&a, &b, &c};
        for (std::size_t i = 0; i < 3; ++i) {
            const ShaderReloader::Reload r = all[i]->reloadIfChanged();
            EXPECT_NE(r, ShaderReloader::Reload::failed) << all[i]->getLog();
            rebuilt[i] += r == ShaderReloader::Reload::reloaded ? 1 : 0;
        }
    }
    EXPECT_EQ(rebuilt, (std::array<int, 3>{1, 1, 0}));
    EXPECT_EQ(draw(a.program(), *target), kGreen);
    EXPECT_EQ(draw(b.program(), *target), kGreen);
    EXPECT_EQ(draw(c.program(), *target), kBlue);
    EXPECT_EQ(c.program().getProgram(), cBefore);
}

TEST_F(Reloader, SameSizeRewritesRightAfterABuildAreSeen)
{
    // Each rewrite lands in the time step of the build before it, as a save
    // right after a reload does.
    const std::string red = solidComposite("fragColor = vec4(1.0, 0.0, 0.0, 1.0);");
    const std::string blue = solidComposite("fragColor = vec4(0.0, 0.0, 1.0, 1.0);");
    ASSERT_EQ(red.size(), blue.size());
    ASSERT_TRUE(reloader.load());
    int seen = 0;
    constexpr int rounds = 40;
    for (int i = 0; i < rounds; ++i) {
        dir.write("live.glsl", i % 2 == 0 ? blue : red);
        seen += reloader.reloadIfChanged() == ShaderReloader::Reload::reloaded ? 1 : 0;
    }
    EXPECT_EQ(seen, rounds);
    EXPECT_EQ(drawCurrent(), kRed);
}

TEST_F(Reloader, AnEditWhoseModificationTimeIsPutBackIsSeen)
{
    ASSERT_TRUE(reloader.load());
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Long after the build's time step, then stamped with the old time, as
    // "cp -p" or "touch -r" leave a file.
    ::usleep(30000);
    dir.write("live.glsl", solidComposite("fragColor = vec4(0.0, 0.0, 1.0, 1.0);"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::reloaded);
    EXPECT_EQ(drawCurrent(), kBlue);
    EXPECT_EQ(reloader.reloadIfChanged(), ShaderReloader::Reload::unchanged);
}

TEST_F(Reloader, AFifoIsRefusedAsNotARegularFile)
{
    const std::string fifo = dir.file("pipe.glsl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ShaderReloader onFifo(fifo);
    // Never opened: with no writer an open would wait for ever.
    EXPECT_EQ(onFifo.reloadIfChanged(), ShaderReloader::Reload::failed);
    ASSERT_EQ(onFifo.getDiagnostics().size(), 1u);
    EXPECT_EQ(formatDiagnostic(onFifo.getDiagnostics()[0]),
              fifo + ": error: cannot read the file: not a regular file");
    EXPECT_EQ(onFifo.reloadIfChanged(), ShaderReloader::Reload::unchanged);
}

TEST_F(Reloader, AnIncludeThatAppearsRebuilds)
{
    ShaderReloader waiting(dir.write("w.glsl", includingComposite("later.glsl")));
    EXPECT_EQ(waiting.reloadIfChanged(), ShaderReloader::Reload::failed);
    ASSERT_FALSE(waiting.getDiagnostics().empty());
    EXPECT_NE(waiting.getDiagnostics()[0].text.find("cannot find \"later.glsl\""), std::string::npos);
    EXPECT_EQ(waiting.reloadIfChanged(), ShaderReloader::Reload::unchanged);
    ASSERT_EQ(waiting.watchedFiles().size(), 2u);
    EXPECT_EQ(waiting.watchedFiles()[1].path, dir.file("later.glsl"));

    dir.write("later.glsl", colourFile("0.0, 1.0, 0.0"));
    EXPECT_EQ(waiting.reloadIfChanged(), ShaderReloader::Reload::reloaded) << waiting.getLog();
    EXPECT_EQ(draw(waiting.program(), *target), kGreen);
}

TEST_F(Reloader, AFileRewrittenWhileTheBuildRunsIsNotSwappedInStale)
{
    // The include is rewritten (other colour, same size) the moment the
    // build has read it, while the build goes on to compile and link what
    // it read: the program that is swapped in must be the new text's.
    const std::string leaf = dir.write("leaf.glsl", colourFile("1.0, 0.0, 0.0"));
    ShaderReloader r(dir.write("p.glsl", includingComposite("leaf.glsl")));
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, leaf.c_str(), IN_CLOSE_NOWRITE), 0);
    std::thread writer([&] {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 10000) == 1)
            dir.write("leaf.glsl", colourFile("0.0, 1.0, 0.0"));
    });
    const bool built = r.load();
    writer.join();
    ::close(watch);
    ASSERT_TRUE(built) << r.getLog();
    EXPECT_EQ(draw(r.program(), *target), kGreen) << "the text the file holds, not the one first read";
    EXPECT_EQ(r.reloadIfChanged(), ShaderReloader::Reload::unchanged);
}

TEST_F(Reloader, DefinesReachEveryBuild)
{
    dir.write("pick.glsl", solidComposite("fragColor = vec4(RGB, 1.0);"));
    ShaderReloader picked(dir.file("pick.glsl"), BuildOptions{}.define("RGB=vec3(0.0, 1.0, 0.0)"));
    ASSERT_TRUE(picked.load()) << picked.getLog();
    EXPECT_EQ(draw(picked.program(), *target), kGreen);
}

} // namespace
