// HeadlessContext on the real driver, beside the harness's own context (one
// of the same class): what each kind of context is, that contexts live side
// by side, move and fail as documented. Every test makes the harness's
// context current again before it ends.
#include "CaseName.h"
#include "ContextProbe.h"
#include "GlHarness.h"

#include <verglas/context/HeadlessContext.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

using namespace verglas;

namespace {

class HeadlessContextTest : public GlTest {
protected:
    void TearDown() override
    {
        ASSERT_TRUE(makeHarnessContextCurrent());
        GlTest::TearDown();
    }
};

struct ContextCase {
    const char* name;
    bool debug;
    int width;
    int height;
};

const ContextCase contextCases[] = {
    {"Plain", false, 0, 0},
    {"Debug", true, 0, 0},
    {"WithFramebuffer", false, 32, 16},
    {"DebugWithFramebuffer", true, 32, 16},
    // Half a size is no framebuffer, not a failure.
    {"ZeroHeightMeansNoFramebuffer", false, 32, 0},
};

class HeadlessContextKinds : public HeadlessContextTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(HeadlessContextKinds, IsACurrentCoreContextOfTheKindAskedFor)
{
    const ContextCase& c = GetParam();
    HeadlessContextOptions options;
    options.debug = c.debug;
    options.framebufferWidth = c.width;
    options.framebufferHeight = c.height;
    HeadlessContext context(options);
    ASSERT_TRUE(context.isValid()) << context.failure();
    EXPECT_EQ(context.failure(), "");
    // EGL's surfaceless platform comes first and is there on this machine.
    EXPECT_EQ(context.platform(), ContextPlatform::eglSurfaceless);
    EXPECT_STREQ(contextPlatformName(context.platform()), "EGL surfaceless");

    const ContextProbe p = probeCurrentContext();
    EXPECT_TRUE(p.major > 3 || (p.major == 3 && p.minor >= 3)) << p.major << "." << p.minor;
    EXPECT_TRUE(p.coreProfile);
    EXPECT_TRUE(p.forwardCompatible);
    EXPECT_EQ(p.debugFlag, c.debug);
    EXPECT_EQ(p.debugOutputEnabled, c.debug);
    EXPECT_EQ(p.debugMessageReceived, c.debug);
    EXPECT_EQ(p.clearedPixel, probeClearBytes);
    const bool framebuffer = c.width > 0 && c.height > 0;
    if (framebuffer) {
        EXPECT_EQ(p.defaultFramebufferStatus, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(p.defaultPixel, probeClearBytes);
        EXPECT_EQ(p.viewport[2], c.width);
        EXPECT_EQ(p.viewport[3], c.height);
    } else {
        EXPECT_EQ(p.defaultFramebufferStatus, static_cast<GLenum>(GL_FRAMEBUFFER_UNDEFINED));
    }
    EXPECT_EQ(p.errors, std::vector<GLenum>{});
}

INSTANTIATE_TEST_SUITE_P(Options, HeadlessContextKinds, ::testing::ValuesIn(contextCases), caseName<ContextCase>);

// The EGL display is shared by every context of the process: releasing one
// context must not end the display under another.
TEST_F(HeadlessContextTest, ReleasingOneContextLeavesAnotherWorking)
{
    HeadlessContext first{HeadlessContextOptions{}};
    HeadlessContext second{HeadlessContextOptions{}};
    ASSERT_TRUE(first.isValid()) << first.failure();
    ASSERT_TRUE(second.isValid()) << second.failure();
    first.reset();
    EXPECT_FALSE(first.isValid());
    EXPECT_EQ(first.platform(), ContextPlatform::none);
    EXPECT_FALSE(first.makeCurrent());
    ASSERT_TRUE(second.makeCurrent());
    const ContextProbe p = probeCurrentContext();
    EXPECT_EQ(p.clearedPixel, probeClearBytes);
    EXPECT_EQ(p.errors, std::vector<GLenum>{});
    // ... and the harness's context, made before both, still works too.
    second.reset();
    ASSERT_TRUE(makeHarnessContextCurrent());
    EXPECT_EQ(probeCurrentContext().clearedPixel, probeClearBytes);
}

TEST_F(HeadlessContextTest, MovingHandsTheContextOverAndKeepsItCurrent)
{
    HeadlessContext original{HeadlessContextOptions{}};
    ASSERT_TRUE(original.isValid()) << original.failure();
    HeadlessContext moved(std::move(original));
    EXPECT_FALSE(original.isValid()); // NOLINT(bugprone-use-after-move): the moved-from state is documented
    EXPECT_EQ(original.platform(), ContextPlatform::none);
    EXPECT_NE(original.failure(), "");
    ASSERT_TRUE(moved.isValid());
    EXPECT_EQ(moved.platform(), ContextPlatform::eglSurfaceless);
    // Still current after the move: no makeCurrent in between.
    EXPECT_EQ(probeCurrentContext().clearedPixel, probeClearBytes);

    // Move assignment releases the context it replaces.
    HeadlessContext target{HeadlessContextOptions{}};
    ASSERT_TRUE(target.isValid());
    target = std::move(moved);
    EXPECT_FALSE(moved.isValid()); // NOLINT(bugprone-use-after-move)
    ASSERT_TRUE(target.makeCurrent());
    EXPECT_EQ(probeCurrentContext().clearedPixel, probeClearBytes);

    HeadlessContext empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_NE(empty.failure(), "");
}

struct RefusedSize {
    const char* name;
    int width;
    int height;
    const char* failure; // what failure() holds
};

// Sizes the GL cannot give whole are refused, not clamped or ignored. Only
// EGL is tried (GLX's answer is in the GLX test of tests/e2e).
const RefusedSize refusedSizes[] = {
    {"NegativeWidth", -5, 10, "no default framebuffer of -5 x 10: a size is negative"},
    {"NegativeHeight", 10, -1, "no default framebuffer of 10 x -1: a size is negative"},
    {"WiderThanTheGlDraws", 16385, 10,
     "no OpenGL 3.3 context (EGL surfaceless: the default framebuffer would be 16384 x 10, not the 16385 x 10 "
     "asked for (the GL draws at most 16384 x 16384))"},
    {"Huge", 100000, 100000,
     "no OpenGL 3.3 context (EGL surfaceless: the default framebuffer would be 16384 x 16384, not the 100000 x "
     "100000 asked for (the GL draws at most 16384 x 16384))"},
};

void PrintTo(const RefusedSize& c, std::ostream* os)
{
    *os << c.name;
}

class HeadlessContextSizes : public HeadlessContextTest, public ::testing::WithParamInterface<RefusedSize> {};

TEST_P(HeadlessContextSizes, ASizeTheGlCannotGiveIsRefused)
{
    HeadlessContextOptions options;
    options.allowGlx = false;
    options.framebufferWidth = GetParam().width;
    options.framebufferHeight = GetParam().height;
    HeadlessContext context(options);
    EXPECT_FALSE(context.isValid());
    EXPECT_EQ(context.platform(), ContextPlatform::none);
    EXPECT_EQ(context.failure(), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeadlessContextSizes, ::testing::ValuesIn(refusedSizes), caseName<RefusedSize>);

// Restores DISPLAY as it was.
class DisplayVariable {
public:
    DisplayVariable()
    {
        if (const char* d = std::getenv("DISPLAY"))
            saved = d;
    }
    ~DisplayVariable()
    {
        if (saved)
            setenv("DISPLAY", saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

private:
    std::optional<std::string> saved;
};

TEST_F(HeadlessContextTest, AFailureSaysWhyForEveryPlatformTried)
{
    DisplayVariable restore;
    HeadlessContextOptions options;
    options.allowEgl = false;

    unsetenv("DISPLAY");
    HeadlessContext noDisplay(options);
    EXPECT_FALSE(noDisplay.isValid());
    EXPECT_EQ(noDisplay.platform(), ContextPlatform::none);
    EXPECT_EQ(noDisplay.failure(), "no OpenGL 3.3 context (GLX: DISPLAY is not set)");

    // A display that no server answers on.
    setenv("DISPLAY", ":65000", 1);
    HeadlessContext unreachable(options);
    EXPECT_FALSE(unreachable.isValid());
    EXPECT_EQ(unreachable.failure(), "no OpenGL 3.3 context (GLX: cannot open the X display :65000)");

    options.allowGlx = false;
    HeadlessContext nothingAllowed(options);
    EXPECT_FALSE(nothingAllowed.isValid());
    EXPECT_EQ(nothingAllowed.failure(), "no platform was allowed");
}

} // namespace
