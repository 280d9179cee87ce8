// compareImages: the figures, the verdict under the default tolerance (one
// step of rounding passes, a wrong shade fails) and the difference picture.

#include <verglas/image/ImageCompare.h>

#include "CaseName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

using namespace verglas;

namespace {

// A 4 x 4 grey gradient.
Image reference()
{
    // The 16 values run from 100 to 220 in steps of 8, which leaves room for the small changes of
    // the cases in both directions without wrapping.
    Image image(4, 4, 1, ImageComponent::UnsignedByte);
    for (std::size_t i = 0; i < image.byteSize(); ++i)
        image.data()[i] = uint8_t(100 + 8 * i);
    return image;
}

// One change made to a copy of the reference, with the verdict and figures expected from comparing
// the two.
struct CompareCase {
    const char* name;
    std::function<void(Image&)> change;
    // Set in the order threshold for one pixel, number of pixels allowed beyond it, limit of the
    // mean. {1.0 / 255, 1, 0.5 / 255} allows one step per pixel, one pixel beyond that and a mean
    // of half a step; {} takes the defaults.
    ImageTolerance tolerance;
    bool passes;
    // Counts pixels beyond the threshold, not pixels that changed: one step everywhere still gives
    // 0 under the default.
    std::size_t differentPixels;
    // In steps of 1/255. Setting the first pixel from 100 to 255 gives 155.
    double maxDeltaSteps;
};

const CompareCase kCompareCases[] = {
    {"Identical", [](Image&) {}, {}, true, 0, 0},
    // Driver rounding: one step up or down at half of the pixels.
    {"OneStepAtHalfThePixels",
     [](Image& i) {
         // Pixels 0, 4, 8 and 12 go up, 2, 6, 10 and 14 go down. That is 8 steps over 16 pixels,
         // half a step on average, where the next case has a whole one.
         for (std::size_t p = 0; p < 16; p += 2)
             i.data()[p] += (p % 4 == 0) ? 1 : -1;
     },
     {},
     true,
     0,
     1},
    // One step everywhere is a wrong shade, not rounding: the mean fails it.
    {"OneStepEverywhere",
     [](Image& i) {
         for (std::size_t p = 0; p < 16; ++p)
             i.data()[p] += 1;
     },
     {},
     false,
     0,
     1},
    {"TwoStepsAtOnePixel", [](Image& i) { i.data()[5] += 2; }, {}, false, 1, 2},
    {"TwoStepsAtOnePixelAllowed", [](Image& i) { i.data()[5] += 2; }, {1.0 / 255, 1, 0.5 / 255}, true, 1, 2},
    {"TwoPixelsWhereOneIsAllowed",
     [](Image& i) {
         // 140 becomes 142 and 148 becomes 145. The mean limit of 1.0 is the full range, so only
         // the count of pixels can fail this case.
         i.data()[5] += 2;
         i.data()[6] -= 3;
     },
     {1.0 / 255, 1, 1.0},
     false,
     2,
     3},
    {"AWrongShadeAtOnePixelFailsTheMean",
     [](Image& i) { i.data()[0] = 255; },
     {1.0 / 255, 1, 0.5 / 255},
     false,
     1,
     155},
    {"ALooserThreshold", [](Image& i) { i.data()[5] += 3; }, {3.0 / 255, 0, 1.0}, true, 0, 3},
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, FiguresAndVerdict)
{
    const CompareCase& c = GetParam();
    const Image expected = reference();
    Image actual = expected;
    c.change(actual);
    const ImageComparison result = compareImages(actual, expected, c.tolerance);
    EXPECT_EQ(result.passed, c.passes) << result.summary;
    // The layout text is filled only when the two images cannot be compared pixel by pixel, which
    // no case here brings about.
    EXPECT_TRUE(result.layout.empty());
    EXPECT_EQ(result.differentPixels, c.differentPixels) << result.summary;
    // Deltas are fractions of the full range, so times 255 gives 8-bit steps.
    EXPECT_NEAR(result.maxDelta * 255.0, c.maxDeltaSteps, 1e-9) << result.summary;
    EXPECT_EQ(result.summary.rfind(c.passes ? "images match: " : "images differ: ", 0), 0u) << result.summary;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareTest, ::testing::ValuesIn(kCompareCases), caseName<CompareCase>);

TEST(CompareImagesTest, MeanAndWorstPixelAndTheSummary)
{
    const Image expected = reference();
    Image actual = expected;
    // Index 11 holds 100 + 8 * 11 = 188 and becomes 192, the two values the summary must name.
    actual.data()[4 * 2 + 3] += 4; // (3, 2)
    // Within the threshold, so the summary counts 1 pixel and not 2, yet the step still enters the
    // mean: (4 + 1) / 16.
    actual.data()[0] += 1;
    const ImageComparison result = compareImages(actual, expected);
    EXPECT_NEAR(result.meanDelta * 255.0, 5.0 / 16.0, 1e-9);
    EXPECT_EQ(result.worstX, 3);
    EXPECT_EQ(result.worstY, 2);
    EXPECT_NE(result.summary.find("1 of 16 pixels beyond"), std::string::npos) << result.summary;
    EXPECT_NE(result.summary.find("at (3, 2): actual (192), expected (188)"), std::string::npos) << result.summary;
}

// Black where equal, dim grey within the threshold, red beyond it, the worst
// pixel brightest.
TEST(CompareImagesTest, DifferencePicture)
{
    const Image expected = reference();
    Image actual = expected;
    actual.data()[1] += 1;
    actual.data()[2] += 2;
    actual.data()[3] += 4;
    const ImageComparison result = compareImages(actual, expected);
    const Image& d = result.difference;
    ASSERT_EQ(d.width(), 4);
    ASSERT_EQ(d.channels(), 3);
    ASSERT_EQ(d.component(), ImageComponent::UnsignedByte);
    // Points at the three bytes of pixel x in the top row, the row that holds all the changes.
    auto px = [&](int x) { return d.row(0) + 3 * x; };
    EXPECT_EQ(px(0)[0] + px(0)[1] + px(0)[2], 0);
    EXPECT_GT(px(1)[0], 0);
    EXPECT_EQ(px(1)[0], px(1)[1]); // grey
    EXPECT_GT(px(2)[0], 0);
    EXPECT_EQ(px(2)[1], 0); // red
    EXPECT_EQ(px(3)[0], 255);
    // Brightness follows the size of the difference: 2 steps must come out darker than the worst
    // pixel's 4.
    EXPECT_LT(px(2)[0], px(3)[0]);
}

TEST(CompareImagesTest, ComponentTypesMayDifferLayoutsMayNot)
{
    const Image eight = reference();
    Image sixteen(4, 4, 1, ImageComponent::UnsignedShort);
    for (std::size_t i = 0; i < 16; ++i) {
        // 257 carries the 8-bit range exactly onto the 16-bit one, 255 * 257 = 65535, so both
        // images state the same fractions and the largest delta is exactly 0.
        const auto v = uint16_t(eight.data()[i] * 257);
        std::memcpy(sixteen.data() + 2 * i, &v, 2);
    }
    EXPECT_TRUE(compareImages(sixteen, eight).passed);
    EXPECT_EQ(compareImages(sixteen, eight).maxDelta, 0.0);

    const ImageComparison size = compareImages(Image(4, 3, 1, ImageComponent::UnsignedByte), eight);
    EXPECT_FALSE(size.passed);
    EXPECT_EQ(size.layout, "the actual image is 4 x 3 with 1 channel(s), the expected one 4 x 4 with 1 channel(s)");
    // Without matching layouts there are no pixel pairs, hence no picture.
    EXPECT_TRUE(size.difference.empty());
    EXPECT_FALSE(compareImages(Image(4, 4, 3, ImageComponent::UnsignedByte), eight).passed);
    EXPECT_FALSE(compareImages(Image(), eight).passed);
}

TEST(CompareImagesTest, FloatNanIsADifference)
{
    Image a(2, 1, 1, ImageComponent::Float), b(2, 1, 1, ImageComponent::Float);
    // NaN is unequal even to itself, so the comparison has to treat a pair of NaNs as a case of
    // its own.
    const float values[2] = {1.5f, __builtin_nanf("")};
    std::memcpy(a.data(), values, sizeof values);
    std::memcpy(b.data(), values, sizeof values);
    EXPECT_TRUE(compareImages(a, b).passed) << "NaN against NaN is equal";
    // A delta computed from NaN is NaN, and "greater than the threshold" is false for it; such a
    // pixel must fail all the same.
    const float other[2] = {1.5f, 0.0f};
    std::memcpy(b.data(), other, sizeof other);
    EXPECT_FALSE(compareImages(a, b).passed);
}

} // namespace
