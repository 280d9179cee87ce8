// Before any context (the loader never initialised, every entry point null)
// the debug library makes no GL call: installing, grouping and labelling do
// nothing and say so.
#include <verglas/debug/DebugGroup.h>
#include <verglas/debug/DebugRecorder.h>

#include <gtest/gtest.h>

using namespace verglas;

namespace {

TEST(DebugWithoutContext, NothingIsInstalledGroupedOrLabelled)
{
    EXPECT_EQ(availableDebugApi(), DebugApi::none);
    DebugRecorder recorder(DebugFilter::errorsOnly());
    {
        DebugOutput core(recorder, DebugApi::core);
        EXPECT_EQ(core.api(), DebugApi::none);
        DebugOutput arb(recorder, DebugApi::arb);
        EXPECT_EQ(arb.api(), DebugApi::none);
        ScopedDebugGroup group("frame");
    }
    EXPECT_FALSE(objectLabelsSupported());
    EXPECT_FALSE(setObjectLabel(GL_BUFFER, 1, "label"));
    EXPECT_EQ(objectLabel(GL_BUFFER, 1), "");
    EXPECT_EQ(recorder.size(), 0u);
}

} // namespace
