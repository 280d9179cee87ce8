#pragma once
// GoogleTest helpers over DebugRecorder (header only, in verglas::testing so
// that verglas::debug itself needs no GoogleTest). Include it in test
// programs only.
//
//   DebugRecorder recorder;
//   DebugOutput output(recorder);
//   {
//       ExpectNoGlErrorMessages guard(recorder);
//       drawTheScene();          // a GL error in here fails the test
//   }

#include <verglas/debug/DebugRecorder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace verglas {

// Success when none of `messages` is a GL error; otherwise a failure that
// lists the errors in the block format.
inline ::testing::AssertionResult noGlErrorMessages(const std::vector<DebugMessage>& messages)
{
    std::string errors;
    int count = 0;
    for (const DebugMessage& m : messages) {
        if (m.isGlError()) {
            errors += formatDebugMessage(m);
            ++count;
        }
    }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " GL error message(s) arrived:\n" << errors;
}

// Fails the current test, where it is destroyed, for every GL error message
// that the recorder received during its lifetime, also one taken from the
// recorder in the meantime; the recorder forgets them. Messages that were
// already there are left alone, for an outer scope.
class ExpectNoGlErrorMessages {
public:
    explicit ExpectNoGlErrorMessages(DebugRecorder& recorder) : recorder_(recorder), start_(recorder.mark()) {}
    ~ExpectNoGlErrorMessages()
    {
        const std::vector<DebugMessage> errors = recorder_.takeGlErrorsSince(start_);
        EXPECT_TRUE(noGlErrorMessages(errors));
        const std::uint64_t taken = recorder_.glErrorsSince(start_) - errors.size();
        EXPECT_EQ(taken, 0u) << "GL error message(s) arrived in the scope and were taken from the recorder";
    }
    ExpectNoGlErrorMessages(const ExpectNoGlErrorMessages&) = delete;
    ExpectNoGlErrorMessages& operator=(const ExpectNoGlErrorMessages&) = delete;

private:
    DebugRecorder& recorder_;
    DebugRecorder::Mark start_;
};

} // namespace verglas
