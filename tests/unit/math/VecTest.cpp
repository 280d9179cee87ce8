/*
 * Checks Vec3 arithmetic, the pointer conversion and equality of the vector types, and the scalar
 * math functions against results written out in the code. The tables for vectors, radians and
 * scalar functions share one pattern: a row holds the input or a function to call and the expected
 * result, INSTANTIATE_TEST_SUITE_P turns each row into a test, and the TEST_P body fetches it with
 * GetParam. The remaining tests state a single property directly. Many inputs are chosen so that a
 * different order of operations or a narrower intermediate type would change the last bit, so
 * replacing them with rounder numbers can leave a test that proves nothing.
 */
#include "MathTestSupport.h"

#include <cmath>
#include <limits>

using namespace verglas;

namespace {

using namespace mathtest;

struct Vec3Case {
    const char* name;
    Vec3 (*compute)();
    Vec3 expected;
};

class Vec3Operation : public ::testing::TestWithParam<Vec3Case> {};

TEST_P(Vec3Operation, GivesTheExpectedComponents)
{
    const Vec3Case& c = GetParam();
    // Rows that expect kNaN rely on equalValues matching NaN with NaN, which == on floats doesn't
    // do.
    EXPECT_TRUE(equalValues(c.compute(), c.expected));
}

// cross_general works out as (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). In
// divide_by_zero_mixed_signs only the middle component is NaN, because 0 / 0 has no value while -1
// / 0 and 1 / 0 are infinities.
const Vec3Case kVec3Cases[] = {
    {"normalize_zero_is_nan", [] { return normalize(Vec3(0, 0, 0)); }, Vec3(kNaN, kNaN, kNaN)},
    {"normalize_3_0_4", [] { return normalize(Vec3(3, 0, 4)); }, Vec3(0.6f, 0.0f, 0.8f)},
    {"divide_by_zero_positive", [] { return Vec3(1, 2, 3) / 0.0f; }, Vec3(kInf, kInf, kInf)},
    {"divide_by_zero_mixed_signs", [] { return Vec3(-1, 0, 1) / 0.0f; }, Vec3(-kInf, kNaN, kInf)},
    // Three divisions, not a multiplication by 1/3: 5 * (1/3) rounds
    // differently from 5 / 3.
    {"divide_is_not_reciprocal_multiply", [] { return Vec3(5, 7, 10) / 3.0f; },
     Vec3(5.0f / 3.0f, 7.0f / 3.0f, 10.0f / 3.0f)},
    {"cross_is_right_handed", [] { return cross(Vec3(1, 0, 0), Vec3(0, 1, 0)); }, Vec3(0, 0, 1)},
    {"cross_y_z", [] { return cross(Vec3(0, 1, 0), Vec3(0, 0, 1)); }, Vec3(1, 0, 0)},
    {"cross_z_x", [] { return cross(Vec3(0, 0, 1), Vec3(1, 0, 0)); }, Vec3(0, 1, 0)},
    {"cross_general", [] { return cross(Vec3(1, 2, 3), Vec3(4, 5, 6)); }, Vec3(-3, 6, -3)},
    {"difference", [] { return Vec3(1, 2, 3) - Vec3(0.5f, 4, -3); }, Vec3(0.5f, -2, 6)},
};

INSTANTIATE_TEST_SUITE_P(Vec, Vec3Operation, ::testing::ValuesIn(kVec3Cases), caseName<Vec3Case>);

TEST(Vec3Test, DivisionDiffersFromReciprocalMultiplication)
{
    // Guards the table case above: were the two the same, it would prove
    // nothing.
    EXPECT_NE(5.0f / 3.0f, 5.0f * (1.0f / 3.0f));
}

TEST(Vec3Test, CrossOfAVectorWithItselfIsZero)
{
    Random rng(11);
    for (int i = 0; i < 200; ++i) {
        const Vec3 a(rng.uniform(-1e3f, 1e3f), rng.uniform(-1e3f, 1e3f), rng.uniform(-1e3f, 1e3f));
        // Each component subtracts a product from the same product with its factors swapped. Both
        // round alike, so the difference is exactly +0; a fused multiply-add would leave the
        // rounding error of one product behind.
        EXPECT_TRUE(identicalBits(cross(a, a), Vec3(0, 0, 0))) << i;
    }
}

TEST(Vec3Test, DotSumsLeftToRight)
{
    EXPECT_EQ(dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);
    // (1 + 2^-24) + 2^-24 rounds to 1 twice; 1 + (2^-24 + 2^-24) would not.
    const float t = 0x1p-24f;
    // Floats just above 1 are 2^-23 apart, so adding t lands halfway and the tie goes to the even
    // neighbour, 1.
    EXPECT_EQ(dot(Vec3(1, t, t), Vec3(1, 1, 1)), 1.0f);
}

TEST(Vec3Test, LengthOfOneTwoTwoIsExactlyThree)
{
    // The squares add up to 9, 0 and 25, whose roots are exact, so no tolerance is needed.
    EXPECT_EQ(Vec3(1, 2, 2).length(), 3.0f);
    EXPECT_EQ(Vec3(0, 0, 0).length(), 0.0f);
    EXPECT_EQ(Vec3(-3, 0, 4).length(), 5.0f);
}

TEST(Vec3Test, PointerConversionIsTheComponentArray)
{
    const Vec3 v(1, 2, 3);
    // p points into v and is valid only as long as v lives.
    const float* p = v;
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], 3.0f);
    const Vec2 v2(5, 6);
    EXPECT_EQ(static_cast<const float*>(v2)[1], 6.0f);
    const Vec4 v4(7, 8, 9, 10);
    EXPECT_EQ(static_cast<const float*>(v4)[3], 10.0f);
}

// The vectors convert to const float*, so without their own operator== the expression a == b could
// still compile and compare two addresses. Here a and b are separate objects with equal
// components, which tells the two meanings apart.
TEST(Vec3Test, EqualityComparesComponentsNotAddresses)
{
    const Vec3 a(1, 2, 3);
    const Vec3 b(1, 2, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != Vec3(1, 2, 4));
    EXPECT_TRUE(Vec4(1, 2, 3, 4) == Vec4(1, 2, 3, 4));
    EXPECT_TRUE(Vec2(1, 2) != Vec2(1, 3));
}

struct RadiansCase {
    const char* name;
    float degrees;
    float expected;
};

class ToRadians : public ::testing::TestWithParam<RadiansCase> {};

TEST_P(ToRadians, IsOneRoundingOfTheDoubleProductAndQuotient)
{
    const RadiansCase& c = GetParam();
    // A difference of one bit fails, and hexfloat shows it in the message where the default
    // decimal output could print both values alike.
    EXPECT_TRUE(sameBits(toRadians(c.degrees), c.expected))
        << std::hexfloat << toRadians(c.degrees) << " vs " << c.expected;
}

const RadiansCase kRadiansCases[] = {
    {"half_turn_is_pi", 180.0f, kPi},
    {"quarter_turn", 90.0f, 0x1.921fb6p+0f}, // the float nearest to π/2
    {"sixty", 60.0f, 0x1.0c1524p+0f},        // the float nearest to π/3
    {"zero", 0.0f, 0.0f},
    {"negative_half_turn", -180.0f, -kPi},
    // Values where the order or precision of the intermediate shows: in
    // float, (deg * π) / 180 and deg * (π / 180) both give one ulp less.
    {"intermediate_kept_in_double_a", 0.37f, 0x1.a7368ap-8f},
    {"intermediate_kept_in_double_b", 2.59f, 0x1.724fb8p-5f},
};

INSTANTIATE_TEST_SUITE_P(Vec, ToRadians, ::testing::ValuesIn(kRadiansCases), caseName<RadiansCase>);

TEST(ScalarFunctions, PiIsTheNearestFloat)
{
    // Widening to double is exact, so this sees the float's true value. It lies about 8.7e-8 above
    // π, less than half the spacing of 2.4e-7 between floats there, so no other float is nearer.
    EXPECT_EQ(static_cast<double>(kPi), 3.1415927410125732);
}

struct ScalarCase {
    const char* name;
    // Both pointers take two arguments so that one row type also fits atan2; there x is the first
    // argument, the ordinate, and y the second.
    float (*wide)(float, float);   // the library's function
    float (*narrow)(float, float); // the float variant of the C library
    float x;
    float y; // second argument of atan2, unused otherwise
    float expected;
};

class ScalarFunction : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarFunction, IsTheDoubleRoutineRoundedBack)
{
    const ScalarCase& c = GetParam();
    EXPECT_TRUE(sameBits(c.wide(c.x, c.y), c.expected)) << std::hexfloat << c.wide(c.x, c.y) << " vs " << c.expected;
    // Each argument is one where the float variant rounds the other way, so
    // the case tells the two routes apart.
    EXPECT_FALSE(sameBits(c.narrow(c.x, c.y), c.expected));
}

// With a float argument std::sin and its siblings pick their float overloads, so narrow does take
// the float route. A new row needs an argument where the two routes end in different floats.
const ScalarCase kScalarCases[] = {
    {"sin", [](float x, float) { return floatSin(x); }, [](float x, float) { return std::sin(x); }, 0x1.0ba172p-7f,
     0.0f, 0x1.0ba0aep-7f},
    {"cos", [](float x, float) { return floatCos(x); }, [](float x, float) { return std::cos(x); }, 0x1.a04cbp-6f,
     0.0f, 0x1.ffd5b0p-1f},
    {"tan", [](float x, float) { return floatTan(x); }, [](float x, float) { return std::tan(x); }, 0x1.8ae6d6p-7f,
     0.0f, 0x1.8aebbap-7f},
    {"asin", [](float x, float) { return floatAsin(x); }, [](float x, float) { return std::asin(x); }, 0x1.02256ap-7f,
     0.0f, 0x1.022618p-7f},
    {"atan2", [](float x, float y) { return floatAtan2(x, y); }, [](float x, float y) { return std::atan2(x, y); },
     0x1.000184p-7f, 1.3f, 0x1.89d9bcp-8f},
};

INSTANTIATE_TEST_SUITE_P(Vec, ScalarFunction, ::testing::ValuesIn(kScalarCases), caseName<ScalarCase>);

TEST(ScalarFunctions, FailuresGiveNaN)
{
    EXPECT_TRUE(std::isnan(floatSqrt(-1.0f)));
    EXPECT_TRUE(std::isnan(floatAsin(2.0f)));
    EXPECT_EQ(floatAbs(-0.0f), 0.0f);
    // The comparison above can't see the sign, since -0 == 0, so the sign bit is checked
    // separately.
    EXPECT_FALSE(std::signbit(floatAbs(-0.0f)));
}

} // namespace
