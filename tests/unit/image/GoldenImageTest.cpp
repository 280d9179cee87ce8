// matchesGoldenImage: the verdict, the files a failure leaves beside the
// test's output, and VERGLAS_UPDATE_GOLDEN.

#include <verglas/testing/GoldenImage.h>

#include <verglas/image/ImageFile.h>

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace verglas;

namespace {

// Each byte is one more than the byte before, so no two components are alike. Pictures of
// different shades differ by the same amount everywhere: picture(30) is 20 above picture(10) in
// every component.
Image picture(uint8_t shade)
{
    Image image(3, 2, 3, ImageComponent::UnsignedByte);
    for (std::size_t i = 0; i < image.byteSize(); ++i)
        image.data()[i] = uint8_t(shade + i);
    return image;
}

class GoldenImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without its folder.
        ASSERT_TRUE(dir.ok());
        // The folder starts out empty for every test, which is what lets a test take is_empty as
        // proof that nothing was written.
        std::filesystem::create_directory(dir.file("output"));
        ::setenv(testOutputDirVariable, dir.file("output").c_str(), 1);
        ::unsetenv(updateGoldenVariable);
        golden = dir.file("scene.png");
    }
    // The environment belongs to the whole process, so both variables are cleared for the tests
    // that run after this one.
    void TearDown() override
    {
        ::unsetenv(testOutputDirVariable);
        ::unsetenv(updateGoldenVariable);
    }

    // Builds the name a failure file is expected to have: suite, test, the golden file's stem and
    // the kind. For the mismatch test this ends in
    // "AMismatchFailsAndWritesTheActualAndTheDifference.scene.actual.png".
    std::string outputFile(const char* kind) const
    {
        return dir.file(std::string("output/GoldenImageTest.") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".scene." + kind + ".png");
    }

    ScratchDir dir{"golden-test-"};
    std::string golden;
};

TEST_F(GoldenImageTest, AMatchPassesAndWritesNothing)
{
    ASSERT_TRUE(writePng(picture(10), golden.c_str()));
    Image rounded = picture(10);
    rounded.data()[4] += 1; // a driver's rounding
    EXPECT_TRUE(matchesGoldenImage(rounded, golden));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("output")));
}

TEST_F(GoldenImageTest, AMismatchFailsAndWritesTheActualAndTheDifference)
{
    ASSERT_TRUE(writePng(picture(10), golden.c_str()));
    // Read before the comparison, so that the last check can tell whether the failure rewrote the
    // golden file.
    const std::string before = readFile(golden);
    const Image wrong = picture(30);
    const ::testing::AssertionResult result = matchesGoldenImage(wrong, golden);
    EXPECT_FALSE(result);
    const std::string message = result.message();
    // All 6 pixels count because the two shades are 20 steps apart in every component.
    EXPECT_NE(message.find(golden + ": images differ: 6 of 6 pixels beyond"), std::string::npos) << message;
    EXPECT_NE(message.find("actual: " + outputFile("actual")), std::string::npos) << message;
    EXPECT_NE(message.find("difference: " + outputFile("difference")), std::string::npos) << message;
    EXPECT_NE(message.find("VERGLAS_UPDATE_GOLDEN=1"), std::string::npos) << message;

    Image actual, difference;
    ASSERT_TRUE(readImage(outputFile("actual").c_str(), actual));
    EXPECT_TRUE(actual == wrong);
    ASSERT_TRUE(readImage(outputFile("difference").c_str(), difference));
    EXPECT_EQ(difference.width(), 3);
    EXPECT_EQ(readFile(golden), before) << "a failure leaves the golden file alone";
}

TEST_F(GoldenImageTest, AMissingGoldenFailsWithTheWayToMakeIt)
{
    const ::testing::AssertionResult result = matchesGoldenImage(picture(10), golden);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("no golden image to compare with: " + golden + ": cannot open"),
              std::string::npos)
        << result.message();
    EXPECT_TRUE(std::filesystem::exists(outputFile("actual")));
    // With the update variable unset, a missing golden file must not be created by the run that
    // misses it.
    EXPECT_FALSE(std::filesystem::exists(golden));
}

TEST_F(GoldenImageTest, UpdateWritesMissingAndMismatchingGoldensOnly)
{
    ::setenv(updateGoldenVariable, "1", 1);
    EXPECT_TRUE(matchesGoldenImage(picture(10), golden));
    Image written;
    ASSERT_TRUE(readImage(golden.c_str(), written));
    EXPECT_TRUE(written == picture(10));

    // The golden file now holds shade 10, so this call takes the mismatch path and not the
    // missing-file path.
    EXPECT_TRUE(matchesGoldenImage(picture(40), golden));
    ASSERT_TRUE(readImage(golden.c_str(), written));
    EXPECT_TRUE(written == picture(40));

    // Within the tolerance: the golden file keeps its bytes.
    const std::string before = readFile(golden);
    Image rounded = picture(40);
    // One step up at the first component, 40 to 41. Had the file been rewritten from this picture,
    // its bytes would differ from those read before.
    rounded.data()[0] += 1;
    EXPECT_TRUE(matchesGoldenImage(rounded, golden));
    EXPECT_EQ(readFile(golden), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("output")));

    // "0" and empty ask for nothing.
    for (const char* value : {"0", ""}) {
        ::setenv(updateGoldenVariable, value, 1);
        // Shade 90 is 50 steps from the stored 40. If either value turned updating on, the call
        // would pass and replace the file, so the verdict and the bytes are both checked.
        EXPECT_FALSE(matchesGoldenImage(picture(90), golden)) << "value \"" << value << "\"";
        EXPECT_EQ(readFile(golden), before);
    }
}

} // namespace
