/*
 * Checks the 3x3 matrix operations against values worked out by hand or taken from the Mat4
 * counterparts, from inversion to the normal matrix. In the table-driven groups a struct holds one
 * case, a TEST_P body computes and compares, and INSTANTIATE_TEST_SUITE_P runs that body once per
 * row, so a new case needs only a new row. Plain tests cover random matrices, rounding order and
 * aliasing. The comparisons differ in strictness, from identicalBits to near with a tolerance, and
 * loosening one weakens what its test proves.
 */
#include "MathTestSupport.h"

#include <cmath>
#include <limits>

using namespace verglas;

namespace {

using namespace mathtest;

// Stays above the tables that copy it: objects at namespace scope in one file are initialised in
// order of definition, so a table placed earlier could copy elements that are not set yet.
const Mat3 kSample(1, 2, 3, 4, 5, 6, 7, 8, 10); // determinant -3

// ---------------------------------------------------------------------------
// Inversion

struct Mat3InvertCase {
    const char* name;
    Mat3 m;
    bool invertible;
    Mat3 expected; // unused when not invertible: the matrix must stay
};

class Mat3Invert : public ::testing::TestWithParam<Mat3InvertCase> {};

TEST_P(Mat3Invert, GivesTheInverseOrRefuses)
{
    const Mat3InvertCase& c = GetParam();
    Mat3 m = c.m;
    // A wrong answer ends the case here, because the elements to expect below depend on it.
    ASSERT_EQ(m.invert(), c.invertible);
    // Bits are compared so that a refused matrix holding a NaN still counts as unchanged; under ==
    // a NaN differs even from itself.
    EXPECT_TRUE(identicalBits(m, c.invertible ? c.expected : c.m));
}

// Element 1 of the sample's inverse, traced: the cofactor -(2 * 10 - 3 * 8) is 4, and 4 / -3 gives
// -4/3. The NaN row matters because a NaN determinant compares false with any threshold, so a
// check for "too small" alone would let it pass.
const Mat3InvertCase kMat3InvertCases[] = {
    // Every element is the float nearest to the exact fraction.
    {"sample", kSample, true, Mat3(-2.0f / 3.0f, -4.0f / 3.0f, 1, -2.0f / 3.0f, 11.0f / 3.0f, -2, 1, -2, 1)},
    {"diagonal_powers_of_two", Mat3(Vec3(2, 4, 8)), true, Mat3(Vec3(0.5f, 0.25f, 0.125f))},
    {"identity", Mat3::identity(), true, Mat3::identity()},
    // The refusal is absolute: this matrix is perfectly conditioned, but
    // its determinant is 5e-5.
    {"small_scale_is_refused", Mat3(Vec3(0.01f, 0.1f, 0.05f)), false, {}},
    {"singular", Mat3(1, 2, 3, 2, 4, 6, 0, 0, 1), false, {}},
    {"zero", Mat3(0.0f), false, {}},
    // The threshold itself is accepted (the test is strict), the float
    // below it is not.
    {"determinant_at_threshold_accepted", Mat3(Vec3(0.0001f, 1, 1)), true, Mat3(Vec3(1.0f / 0.0001f, 1, 1))},
    {"determinant_below_threshold_refused", Mat3(Vec3(0x1.a36e2cp-14f, 1, 1)), false, {}},
    {"negative_determinant_below_threshold_refused", Mat3(Vec3(-0x1.a36e2cp-14f, 1, 1)), false, {}},
    // No inverse holds an infinity or a NaN: these once answered true with
    // such elements.
    {"nan_element_refused", Mat3(1, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 0, 0, 0, 1), false, {}},
    {"infinite_element_refused", Mat3(1, 0, 0, std::numeric_limits<float>::infinity(), 1, 0, 0, 0, 1), false, {}},
    {"infinite_diagonal_refused", Mat3(Vec3(2, -std::numeric_limits<float>::infinity(), 2)), false, {}},
    // Finite, with a determinant of 1e21, but 1 / 1e-39 is beyond single
    // precision.
    {"unrepresentable_inverse_refused", Mat3(Vec3(1e30f, 1e30f, 1e-39f)), false, {}},
};

// The last argument names each instance. GoogleTest wants these names unique and made of letters,
// digits and underscores, so the names in the tables must keep to that.
INSTANTIATE_TEST_SUITE_P(Mat3, Mat3Invert, ::testing::ValuesIn(kMat3InvertCases), caseName<Mat3InvertCase>);

// Finite matrices whose single-precision determinant or cofactors overflow:
// the inverse comes from double precision, rounded (in single precision it
// would be the zero matrix, or hold an infinity, with the answer true).
// Expected: the exact inverse rounded to float, element by element.
struct LargeInvertCase {
    const char* name;
    Mat3 m;
    bool invertible;
    double inverse[9]; // exact; unused when refused
};

// The exact reciprocals of the float elements.
const double kInv13 = 1 / static_cast<double>(1e13f);
// The float is widened before the division because 1e20f is not exactly 10^20; the reciprocal has
// to be that of the stored element.
const double kInv20 = 1 / static_cast<double>(1e20f);
const double kInvMinus20 = 1 / static_cast<double>(1e-20f);

// Single precision ends near 3.4e38. In the first row the cofactors, about 1e26, still fit but the
// determinant, about 1e39, does not. In the second a cofactor reaches 1e40 while the exact
// determinant is only about 1e20. Multiplying a matrix by 2^50 divides its inverse by 2^50, hence
// the 0x1p-50 factors in the third.
const LargeInvertCase kLargeInvertCases[] = {
    {"DeterminantOverflows", Mat3(Vec3(1e13f, 1e13f, 1e13f)), true, {kInv13, 0, 0, 0, kInv13, 0, 0, 0, kInv13}},
    {"CofactorOverflows", Mat3(Vec3(1e20f, 1e20f, 1e-20f)), true, {kInv20, 0, 0, 0, kInv20, 0, 0, 0, kInvMinus20}},
    // The sample (determinant -3) times 2^50: determinant -3 * 2^150.
    {"ScaledSample",
     Mat3(0x1p50f, 0x1p51f, 3 * 0x1p50f, 4 * 0x1p50f, 5 * 0x1p50f, 6 * 0x1p50f, 7 * 0x1p50f, 0x1p53f, 10 * 0x1p50f),
     true,
     {-2.0 / 3 * 0x1p-50, -4.0 / 3 * 0x1p-50, 0x1p-50, -2.0 / 3 * 0x1p-50, 11.0 / 3 * 0x1p-50, -2 * 0x1p-50, 0x1p-50,
      -2 * 0x1p-50, 0x1p-50}},
    // Overflowing products that cancel exactly: singular, so refused, as
    // the single-precision test would if it could see the determinant.
    {"SingularWithOverflowingProducts", Mat3(1e20f, 1e20f, 0, 1e20f, 1e20f, 0, 0, 0, 1), false, {}},
};

class Mat3LargeInvert : public ::testing::TestWithParam<LargeInvertCase> {};

TEST_P(Mat3LargeInvert, GivesTheRoundedInverseOrRefuses)
{
    const LargeInvertCase& c = GetParam();
    Mat3 m = c.m;
    ASSERT_EQ(m.invert(), c.invertible);
    for (int i = 0; i < 9; ++i) {
        // The cast rounds the exact value once, to the nearest float. After a refusal the original
        // element is expected instead.
        const float expected = c.invertible ? static_cast<float>(c.inverse[i]) : c.m.m[i];
        // EXPECT_EQ on floats takes -0 and 0 as equal, so the sign of a zero cofactor does not
        // matter here, unlike in the table above.
        EXPECT_EQ(m.m[i], expected) << "element " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Mat3, Mat3LargeInvert, ::testing::ValuesIn(kLargeInvertCases), caseName<LargeInvertCase>);

TEST(Mat3InvertTest, ThresholdCasesStraddleTheConstant)
{
    // Guards the table: 0x1.a36e2cp-14 is the float just below 0.0001f.
    EXPECT_EQ(std::nextafter(0.0001f, 0.0f), 0x1.a36e2cp-14f);
}

TEST(Mat3InvertTest, InverseTimesMatrixIsTheIdentity)
{
    Random rng(31);
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        // The determinant is the product of the three scales, between about 0.125 and 8, so it
        // stays far above the 0.0001 threshold and no matrix should be refused.
        const Mat3 a = Mat3::rotateYawPitchRoll(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3)) *
                       Mat3::scale(Vec3(rng.uniform(0.5f, 2), rng.uniform(0.5f, 2), rng.uniform(0.5f, 2)));
        Mat3 inv = a;
        // Refusals are counted and skipped, then checked once after the loop, so the products
        // below are formed only with real inverses.
        if (!inv.invert()) {
            ++refused;
            continue;
        }
        // Both orders are tested: in exact arithmetic one implies the other, but rounded elements
        // can be close enough on one side and not on the other.
        EXPECT_TRUE(near(a * inv, Mat3::identity(), 2e-6)) << i;
        EXPECT_TRUE(near(inv * a, Mat3::identity(), 2e-6)) << i;
    }
    EXPECT_EQ(refused, 0);
}

TEST(Mat3Test, DeterminantOfTheSample)
{
    EXPECT_EQ(kSample.det(), -3.0f);
    EXPECT_EQ(Mat3(Vec3(2, 3, 4)).det(), 24.0f);
    // The second row is twice the first, and products of such small integers are exact in float,
    // so the result is exactly zero and needs no tolerance.
    EXPECT_EQ(Mat3(1, 2, 3, 2, 4, 6, 7, 8, 9).det(), 0.0f);
}

// ---------------------------------------------------------------------------
// Arithmetic, transposition, symmetry

struct ArithmeticCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; they run
    // inside the test body, not while the table is built.
    Mat3 (*compute)();
    Mat3 expected;
};

class Mat3Arithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(Mat3Arithmetic, GivesTheExpectedElements)
{
    EXPECT_TRUE(equalValues(GetParam().compute(), GetParam().expected));
}

// quotient_divides tells division from multiplying by a reciprocal: 5.0f / 3.0f rounds to 13981013
// * 2^-23, while 5.0f * (1.0f / 3.0f) rounds to 13981014 * 2^-23.
const ArithmeticCase kArithmeticCases[] = {
    {"transpose",
     [] {
         Mat3 m = kSample;
         return m.transpose();
     },
     Mat3(1, 4, 7, 2, 5, 8, 3, 6, 10)},
    {"transpose_twice",
     [] {
         Mat3 m = kSample;
         return m.transpose().transpose();
     },
     kSample},
    {"sum", [] { return kSample + kSample; }, kSample * 2.0f},
    {"difference", [] { return kSample - kSample; }, Mat3(0.0f)},
    {"scalar_left", [] { return 2.0f * kSample; }, Mat3(2, 4, 6, 8, 10, 12, 14, 16, 20)},
    {"quotient_divides", [] { return Mat3(5.0f) / 3.0f; }, Mat3(5.0f / 3.0f)},
    {"compound_ops",
     [] {
         // Mat3(1.0f) touches only the diagonal. Element 0 goes 1, 2, 1, 0.5, 2, while element 1,
         // off the diagonal, goes 2, 4, 4, 2, 8.
         Mat3 m = kSample;
         m += kSample;
         m -= Mat3(1.0f);
         m *= 0.5f;
         m /= 0.25f;
         return m;
     },
     Mat3(2, 8, 12, 16, 18, 24, 28, 32, 38)},
    {"product", [] { return kSample * Mat3(0, 1, 0, 1, 0, 0, 0, 0, 1); }, Mat3(2, 1, 3, 5, 4, 6, 8, 7, 10)},
    {"product_rows_by_columns", [] { return Mat3(0, 1, 0, 1, 0, 0, 0, 0, 1) * kSample; },
     Mat3(4, 5, 6, 1, 2, 3, 7, 8, 10)},
    {"from_mat4_block", [] { return Mat3(Mat4(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)); },
     Mat3(0, 1, 2, 4, 5, 6, 8, 9, 10)},
    {"diagonal_from_vector", [] { return Mat3(Vec3(1, 2, 3)); }, Mat3(1, 0, 0, 0, 2, 0, 0, 0, 3)},
};

INSTANTIATE_TEST_SUITE_P(Mat3, Mat3Arithmetic, ::testing::ValuesIn(kArithmeticCases), caseName<ArithmeticCase>);

TEST(Mat3Test, ProductSumsLeftToRight)
{
    // (1 + t) + t with t = 2^-24 is 1; 1 + (t + t) would be 1 + 2^-23.
    const float t = 0x1p-24f;
    const Mat3 ones(1, 1, 1, 1, 1, 1, 1, 1, 1);
    // Each element of ones * b then sums 1, t, t in that order. 1 + t lies halfway between 1 and
    // the next float and rounds to the even neighbour, 1, both times.
    const Mat3 b(1, 1, 1, t, t, t, t, t, t);
    EXPECT_TRUE(identicalBits(ones * b, ones));
    EXPECT_TRUE(identicalBits(Mat3(1, t, t, 1, t, t, 1, t, t) * Vec3(1, 1, 1), Vec3(1, 1, 1)));
    // The vector is a column on the right: the first element is 1 * 1 - 2 * 1 + 3 * 2 = 5.
    EXPECT_TRUE(identicalBits(kSample * Vec3(1, -1, 2), Vec3(5, 11, 19)));
}

TEST(Mat3Test, CompoundProductWithItselfSquares)
{
    Random rng(32);
    for (int i = 0; i < 50; ++i) {
        Mat3 a = randomMat3(rng);
        // Taken before the compound product, whose operand is also its destination: writing
        // elements of a while its old rows are still being read would spoil the later sums.
        const Mat3 square = a * a;
        Mat3& result = (a *= a);
        EXPECT_EQ(&result, &a);
        ASSERT_TRUE(identicalBits(a, square)) << i;
    }
}

struct SymmetryCase {
    const char* name;
    Mat3 m;
    bool symmetric;
};

class Mat3Symmetry : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(Mat3Symmetry, ComparesTheOffDiagonalPairs)
{
    EXPECT_EQ(GetParam().m.isSymmetric(), GetParam().symmetric);
}

// Elements are numbered by rows, so the pairs are 1 and 3, 2 and 6, 5 and 7, and each has a row
// where it alone differs too much. The first two rows place the tolerance between 0.00005 and
// 0.0002. NaN must be refused although "difference greater than tolerance" is false for it.
const SymmetryCase kSymmetryCases[] = {
    {"within_tolerance", Mat3(1, 2, 3, 2.00005f, 5, 6, 3, 6, 9), true},
    {"beyond_tolerance", Mat3(1, 2, 3, 2.0002f, 5, 6, 3, 6, 9), false},
    {"pair_2_6_differs", Mat3(1, 2, 3, 2, 5, 6, 3.001f, 6, 9), false},
    {"pair_5_7_differs", Mat3(1, 2, 3, 2, 5, 6, 3, 6.001f, 9), false},
    {"diagonal_is_not_examined", Mat3(1, 0, 0, 0, -7, 0, 0, 0, 1e9f), true},
    {"nan_is_not_symmetric", Mat3(1, NAN, 0, NAN, 1, 0, 0, 0, 1), false},
    {"general_matrix", kSample, false},
};

INSTANTIATE_TEST_SUITE_P(Mat3, Mat3Symmetry, ::testing::ValuesIn(kSymmetryCases), caseName<SymmetryCase>);

// ---------------------------------------------------------------------------
// Builders: the blocks of the Mat4 ones

struct BlockCase {
    const char* name;
    Mat3 (*build3)(float);
    Mat4 (*build4)(float);
};

class Mat3Block : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Mat3Block, IsTheUpperLeftBlockOfTheMat4Builder)
{
    const BlockCase& c = GetParam();
    // 1.5707964f is the float nearest a quarter turn, where the cosine is tiny but not zero; -100
    // lies many turns outside the usual range.
    for (float a : {0.0f, 0.3f, -0.7f, 1.5707964f, 3.0f, -100.0f}) {
        EXPECT_TRUE(equalValues(c.build3(a), Mat3(c.build4(a)))) << a;
    }
}

// Builders that take no angle, or more than one argument, are wrapped to fit the shared signature.
// The axis (0.48, -0.6, 0.64) has unit length: 0.2304 + 0.36 + 0.4096 = 1. For (1, 2, 3) the test
// asks only that both classes agree.
const BlockCase kBlockCases[] = {
    {"rotate_x", Mat3::rotateX, Mat4::rotateX},
    {"rotate_y", Mat3::rotateY, Mat4::rotateY},
    {"rotate_z", Mat3::rotateZ, Mat4::rotateZ},
    {"rotate_about_axis", [](float a) { return Mat3::rotate(Vec3(0.48f, -0.6f, 0.64f), a); },
     [](float a) { return Mat4::rotate(Vec3(0.48f, -0.6f, 0.64f), a); }},
    {"rotate_about_unnormalised_axis", [](float a) { return Mat3::rotate(Vec3(1, 2, 3), a); },
     [](float a) { return Mat4::rotate(Vec3(1, 2, 3), a); }},
    {"yaw_pitch_roll", [](float a) { return Mat3::rotateYawPitchRoll(a, 0.5f * a, -a); },
     [](float a) { return Mat4::rotateYawPitchRoll(a, 0.5f * a, -a); }},
    {"scale", [](float a) { return Mat3::scale(Vec3(a, 2, -3)); },
     [](float a) { return Mat4::scale(Vec3(a, 2, -3)); }},
    {"mirror_x", [](float) { return Mat3::mirrorX(); }, [](float) { return Mat4::mirrorX(); }},
    {"mirror_y", [](float) { return Mat3::mirrorY(); }, [](float) { return Mat4::mirrorY(); }},
    {"mirror_z", [](float) { return Mat3::mirrorZ(); }, [](float) { return Mat4::mirrorZ(); }},
    {"identity", [](float) { return Mat3::identity(); }, [](float) { return Mat4::identity(); }},
};

INSTANTIATE_TEST_SUITE_P(Mat3, Mat3Block, ::testing::ValuesIn(kBlockCases), caseName<BlockCase>);

TEST(Mat3Test, YawPitchRollOfTheBuilderAndItsGimbalCase)
{
    const Mat3 m = Mat3::rotateYawPitchRoll(0.3f, 0.5f, 0.7f);
    EXPECT_TRUE(equalValues(m, Mat3(Mat4::rotateYawPitchRoll(0.3f, 0.5f, 0.7f))));
    EXPECT_TRUE(near(yawPitchRoll(m), Vec3(0.3f, 0.5f, 0.7f), 1e-6));
    // With the first angle at a quarter turn the other two act about the same axis, and only their
    // difference can be recovered: 0.5 - 0.7 = -0.2 is reported in z, and y is set to exactly 0.
    const Vec3 locked = yawPitchRoll(Mat3::rotateYawPitchRoll(1.5707964f, 0.5f, 0.7f));
    EXPECT_TRUE(near(locked, Vec3(1.5707964f, 0, -0.2f), 1e-6));
    EXPECT_EQ(locked.y, 0.0f);
}

// ---------------------------------------------------------------------------
// Conversions and the normal matrix

TEST(Mat3Test, ConversionsBetweenMat3AndMat4)
{
    const Mat4 up(Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_TRUE(identicalBits(up, Mat4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1)));
    EXPECT_TRUE(identicalBits(Mat3(up), Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9)));
    // Relies on the implicit conversion to a pointer to the first element; index 8 is the last of
    // the nine.
    const float* p = kSample;
    EXPECT_EQ(p[8], 10.0f);
}

struct NormalCase {
    const char* name;
    Mat4 m;
    Mat3 expected;
};

class NormalMatrix : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalMatrix, IsTheTransposedInverseBlock)
{
    EXPECT_TRUE(equalValues(normalMatrix(GetParam().m), GetParam().expected));
}

// The fourth column holds the translation and must not affect the result. For the shear, the
// inverse has -2 at element 1, and transposing moves it to element 3. A rotation's inverse is its
// transpose, so transposing again returns the rotation.
const NormalCase kNormalCases[] = {
    {"scale_with_translation", Mat4(2, 0, 0, 5, 0, 4, 0, 6, 0, 0, 8, 7, 0, 0, 0, 1), Mat3(Vec3(0.5f, 0.25f, 0.125f))},
    {"shear_with_translation", Mat4(1, 2, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1), Mat3(1, 0, 0, -2, 1, 0, 0, 0, 1)},
    // Singular: the inversion leaves the copy alone, so the result is the
    // transpose of the matrix's own block.
    {"singular_gives_transposed_block", Mat4(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1),
     Mat3(1, 2, 0, 2, 4, 0, 3, 6, 1)},
    {"rotation_is_itself", Mat4::rotateZ(0.5f), Mat3(Mat4::rotateZ(0.5f))},
};

INSTANTIATE_TEST_SUITE_P(Mat3, NormalMatrix, ::testing::ValuesIn(kNormalCases), caseName<NormalCase>);

} // namespace
