/*
 * Checks Mat4, a row-major 4x4 float matrix that multiplies column vectors, mostly bit for bit.
 * Fixed cases sit in tables that parameterised tests run entry by entry, while random inputs are
 * compared with plain scalar references for the products, the determinant and the inversion. Those
 * references fix the order of operations as well as the formula, because float rounding depends on
 * both. The random sequences start from fixed seeds, so the index printed with a failure leads
 * back to the same input on the next run. Tolerances appear only where an inverse is multiplied
 * back or a reciprocal is not exact.
 */
#include "MathTestSupport.h"

#include <cmath>
#include <limits>
#include <utility>

using namespace verglas;

namespace {

using namespace mathtest;

// Element i holds i, so row r, column c holds 4r + c and a misplaced element tells where it came
// from. The case tables further down read this matrix while they are being initialised, so it has
// to stay above them.
const Mat4 kCounting(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);

// ---------------------------------------------------------------------------
// Construction and access

struct ConstructionCase {
    const char* name;
    Mat4 actual;
    Mat4 expected;
};

class Mat4Construction : public ::testing::TestWithParam<ConstructionCase> {};

TEST_P(Mat4Construction, GivesTheListedElements)
{
    // Compares bits, so a -0 where the table lists 0 would fail here although the two are equal as
    // values.
    EXPECT_TRUE(identicalBits(GetParam().actual, GetParam().expected));
}

// The scalar form fills all four diagonal elements, so Mat4(2.5f) ends in 2.5, while the Vec3 and
// Mat3 forms put 1 in the last place.
const ConstructionCase kConstructionCases[] = {
    {"diagonal_from_vec3_keeps_w_one", Mat4(Vec3(2, 3, 4)), Mat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)},
    {"diagonal_from_scalar", Mat4(2.5f), Mat4(2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f)},
    {"diagonal_from_vec4", Mat4(Vec4(2, 3, 4, 5)), Mat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5)},
    {"identity_is_mat4_of_one", Mat4::identity(), Mat4(1.0f)},
    {"from_mat3_pads_with_identity", Mat4(Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9)),
     Mat4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1)},
};

INSTANTIATE_TEST_SUITE_P(Mat4, Mat4Construction, ::testing::ValuesIn(kConstructionCases), caseName<ConstructionCase>);

TEST(Mat4Test, PointerConversionYieldsTheArgumentsInOrder)
{
    const float* p = kCounting;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i], static_cast<float>(i));
    }
    // The same address shows that the conversion gives a view of the matrix's own storage and not
    // of a copy.
    EXPECT_EQ(static_cast<const void*>(p), static_cast<const void*>(&kCounting.m[0]));
}

TEST(Mat4Test, ConversionToMat3TakesTheUpperLeftBlock)
{
    EXPECT_TRUE(identicalBits(Mat3(kCounting), Mat3(0, 1, 2, 4, 5, 6, 8, 9, 10)));
}

TEST(Mat4Test, EqualityComparesElements)
{
    Mat4 other = kCounting;
    EXPECT_TRUE(other == kCounting);
    // Only the last element changes, from 15 to 16, so a comparison that stopped short of it would
    // still report equality.
    other.m[15] = 16;
    EXPECT_TRUE(other != kCounting);
    EXPECT_FALSE(other == kCounting);
}

// ---------------------------------------------------------------------------
// Products

// The products as written out element by element in the documented order:
// the reference the vectorised kernels are checked against.
Mat4 referenceProduct(const Mat4& a, const Mat4& b)
{
    Mat4 c;
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            // The parentheses are part of the specification: moving them can change the last bits
            // of the result.
            c.m[4 * r + k] = ((a.m[4 * r] * b.m[k] + a.m[4 * r + 1] * b.m[4 + k]) + a.m[4 * r + 2] * b.m[8 + k]) +
                             a.m[4 * r + 3] * b.m[12 + k];
        }
    }
    return c;
}

Vec4 referenceProduct(const Mat4& m, const Vec4& v)
{
    float r[4];
    for (int i = 0; i < 4; ++i) {
        const float* row = m.m + 4 * i;
        // The vector is a column, so w multiplies elements 3, 7 and 11, where a translation is
        // stored.
        r[i] = ((row[0] * v.x + row[1] * v.y) + row[2] * v.z) + row[3] * v.w;
    }
    return Vec4(r[0], r[1], r[2], r[3]);
}

TEST(Mat4Product, MatchesTheElementByElementOrderOnRandomInputs)
{
    Random rng(1);
    for (int i = 0; i < 2000; ++i) {
        // Wide exponent range so that roundings differ between orders.
        const float scale = std::ldexp(1.0f, rng.below(40) - 20);
        const Mat4 a = randomMat4(rng) * scale;
        const Mat4 b = randomMat4(rng);
        const Vec4 v(rng.uniform(-8, 8), rng.uniform(-8, 8), rng.uniform(-8, 8), rng.uniform(-8, 8));
        // ASSERT ends the test at the first mismatch, so a broken kernel does not report thousands
        // of failures.
        ASSERT_TRUE(identicalBits(a * b, referenceProduct(a, b))) << i;
        ASSERT_TRUE(identicalBits(a * v, referenceProduct(a, v))) << i;
        const Vec3 p(v.x, v.y, v.z);
        // A Vec3 is treated as a point: its product must equal the Vec4 product with w = 1, with
        // the fourth component dropped.
        const Vec4 asPoint = referenceProduct(a, Vec4(v.x, v.y, v.z, 1.0f));
        ASSERT_TRUE(identicalBits(a * p, Vec3(asPoint.x, asPoint.y, asPoint.z))) << i;
    }
}

TEST(Mat4Product, SumsEachElementLeftToRight)
{
    // Every element is ((1 + t) + t) + t with t = 2^-24, which rounds back to
    // 1 at each step; pairwise or reversed sums give 1 + 2^-23 or 1 + 2^-22.
    const float t = 0x1p-24f;
    const Mat4 ones(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    // Row 0 supplies the 1 and rows 1 to 3 the three t, so each column sum meets the large term
    // first. 1 + 2^-24 lies halfway between two floats and rounds to the even one, 1.
    const Mat4 b(1, 1, 1, 1, t, t, t, t, t, t, t, t, t, t, t, t);
    EXPECT_TRUE(identicalBits(ones * b, ones));
    // The same sum laid out along the rows for the vector products. With a Vec3 the last t comes
    // from the translation column, multiplied by the implied w of 1.
    const Mat4 rows(1, t, t, t, 1, t, t, t, 1, t, t, t, 1, t, t, t);
    EXPECT_TRUE(identicalBits(rows * Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1)));
    EXPECT_TRUE(identicalBits(rows * Vec3(1, 1, 1), Vec3(1, 1, 1)));
}

TEST(Mat4Product, CountingMatrixTimesOnes)
{
    // The implied w of 1 brings in the fourth column: row 0 gives 0 + 1 + 2 + 3 = 6, not 3.
    EXPECT_TRUE(identicalBits(kCounting * Vec3(1, 1, 1), Vec3(6, 22, 38)));
    EXPECT_TRUE(identicalBits(kCounting * Vec4(1, 1, 1, 1), Vec4(6, 22, 38, 54)));
}

TEST(Mat4Product, Vec3IsAPointAndRowThreeIsIgnored)
{
    // Row 3 would scale w by 2; the point product neither uses nor divides by it.
    const Mat4 m(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 2);
    // The translation is added as it stands: 1 + 5, 2 + 6, 3 + 7. Dividing by the 2 in row 3 would
    // give (3, 4, 5).
    EXPECT_TRUE(identicalBits(m * Vec3(1, 2, 3), Vec3(6, 8, 10)));
}

TEST(Mat4Product, OfCountingMatrices)
{
    // For example row 1, column 2: (4, 5, 6, 7) times (2, 6, 10, 14) is 8 + 30 + 60 + 98 = 196.
    const Mat4 expected(56, 62, 68, 74, 152, 174, 196, 218, 248, 286, 324, 362, 344, 398, 452, 506);
    EXPECT_TRUE(identicalBits(kCounting * kCounting, expected));
    // The right operand's rows are scaled, not its columns.
    const Mat4 swapXY(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Row 0 of the left operand selects row 1 of the right one, hence 4, 5, 6, 7 first. With the
    // operands exchanged, columns would swap instead and the result would start 1, 0, 2, 3.
    EXPECT_TRUE(identicalBits(swapXY * kCounting, Mat4(4, 5, 6, 7, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15)));
}

TEST(Mat4Product, CompoundAssignmentWithItselfSquares)
{
    Random rng(2);
    for (int i = 0; i < 100; ++i) {
        Mat4 a = randomMat4(rng);
        // Has to be computed before the compound product overwrites a.
        const Mat4 square = referenceProduct(a, a);
        // Both operands are the same object, so a row stored too early would be read back as input
        // for the later rows.
        a *= a;
        ASSERT_TRUE(identicalBits(a, square)) << i;
    }
    Mat4 a = kCounting;
    const Mat4 b = randomMat4(rng);
    Mat4& result = (a *= b);
    EXPECT_EQ(&result, &a);
    EXPECT_TRUE(identicalBits(a, referenceProduct(kCounting, b)));
}

// ---------------------------------------------------------------------------
// Element-wise arithmetic

struct ElementwiseCase {
    const char* name;
    // A function pointer, so the operation under test runs inside the test body; the expected
    // matrix is computed earlier, when the table is initialised.
    Mat4 (*compute)();
    Mat4 expected;
};

class Mat4Elementwise : public ::testing::TestWithParam<ElementwiseCase> {};

TEST_P(Mat4Elementwise, GivesTheExpectedElements)
{
    // Compares values and lets NaN match NaN, which the division by zero needs because NaN never
    // equals itself.
    EXPECT_TRUE(equalValues(GetParam().compute(), GetParam().expected));
}

Mat4 filled(float v)
{
    Mat4 m;
    for (float& e : m.m) {
        e = v;
    }
    return m;
}

// Some expectations use scalar multiplication themselves. They rest on the scalar_on_the_right
// entry, whose sixteen results are written out; the sum and the left-hand scalar are then compared
// with that operator.
const ElementwiseCase kElementwiseCases[] = {
    {"sum", [] { return kCounting + kCounting; }, kCounting * 2.0f},
    {"difference", [] { return kCounting - kCounting; }, filled(0)},
    {"scalar_on_the_right", [] { return kCounting * 0.5f; },
     Mat4(0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f)},
    {"scalar_on_the_left", [] { return 0.5f * kCounting; }, kCounting * 0.5f},
    {"compound_sum",
     [] {
         Mat4 m = kCounting;
         m += filled(1);
         return m;
     },
     Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)},
    {"compound_difference",
     [] {
         Mat4 m = kCounting;
         m -= kCounting;
         return m;
     },
     filled(0)},
    {"compound_scale",
     [] {
         Mat4 m = filled(3);
         m *= -2.0f;
         return m;
     },
     filled(-6)},
    // Sixteen divisions: 5 / 3 differs from 5 * (1/3) in the last bit.
    {"compound_divide_divides",
     [] {
         Mat4 m = filled(5);
         m /= 3.0f;
         return m;
     },
     filled(5.0f / 3.0f)},
    {"divide_by_zero_follows_ieee",
     [] {
         // The ones on the diagonal become 1 / 0 = infinity, and the zeros elsewhere become 0 / 0
         // = NaN.
         Mat4 m = Mat4::identity();
         m /= 0.0f;
         return m;
     },
     Mat4(kInf, NAN, NAN, NAN, NAN, kInf, NAN, NAN, NAN, NAN, kInf, NAN, NAN, NAN, NAN, kInf)},
};

INSTANTIATE_TEST_SUITE_P(Mat4, Mat4Elementwise, ::testing::ValuesIn(kElementwiseCases), caseName<ElementwiseCase>);

TEST(Mat4Test, CompoundOperatorsReturnTheTarget)
{
    Mat4 m = kCounting;
    // Only the identity of the returned reference is checked here; the resulting values are
    // covered by the table above.
    EXPECT_EQ(&(m += kCounting), &m);
    EXPECT_EQ(&(m -= kCounting), &m);
    EXPECT_EQ(&(m *= 2.0f), &m);
    EXPECT_EQ(&(m /= 2.0f), &m);
}

// ---------------------------------------------------------------------------
// Transposition

const Mat4 kCountingTransposed(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);

struct TransposeCase {
    const char* name;
    // Transposes the counting matrix held in `m` by one of the entry points
    // and returns what that entry point returned.
    Mat4& (*apply)(Mat4& m, Mat4& scratch);
    bool resultInM; // where the transpose must end up: m or scratch
};

class Mat4Transpose : public ::testing::TestWithParam<TransposeCase> {};

TEST_P(Mat4Transpose, GivesTheTransposeWhereverItIsWritten)
{
    const TransposeCase& c = GetParam();
    Mat4 m = kCounting;
    // -1 occurs nowhere in the transposed matrix, so an element that was never written shows up.
    Mat4 scratch = filled(-1);
    Mat4& returned = c.apply(m, scratch);
    Mat4& target = c.resultInM ? m : scratch;
    // Compares addresses: an entry point that returned the other matrix would fail even if the
    // contents were right.
    EXPECT_EQ(&returned, &target);
    EXPECT_TRUE(identicalBits(target, kCountingTransposed));
    if (!c.resultInM) {
        EXPECT_TRUE(identicalBits(m, kCounting)) << "the source must be left alone";
    }
}

const TransposeCase kTransposeCases[] = {
    {"transpose_in_place", [](Mat4& m, Mat4&) -> Mat4& { return m.transpose(); }, true},
    {"transpose_to_another", [](Mat4& m, Mat4& s) -> Mat4& { return m.transposeTo(s); }, false},
    {"set_transpose_of_another",
     [](Mat4& m, Mat4& s) -> Mat4& {
         // Ignores the call's own return value, so this entry checks the write alone; the next one
         // also checks the returned reference.
         s.setTransposeOf(m);
         return s;
     },
     false},
    {"set_transpose_of_returns_target", [](Mat4& m, Mat4& s) -> Mat4& { return s.setTransposeOf(m); }, false},
    // Aliased calls: written naively they would overwrite elements before
    // reading them and give a wrong matrix.
    {"transpose_to_itself", [](Mat4& m, Mat4&) -> Mat4& { return m.transposeTo(m); }, true},
    {"set_transpose_of_itself", [](Mat4& m, Mat4&) -> Mat4& { return m.setTransposeOf(m); }, true},
};

INSTANTIATE_TEST_SUITE_P(Mat4, Mat4Transpose, ::testing::ValuesIn(kTransposeCases), caseName<TransposeCase>);

TEST(Mat4Test, TransposeTwiceIsTheOriginal)
{
    Random rng(3);
    const Mat4 a = randomMat4(rng);
    Mat4 b = a;
    // The second call works on the reference returned by the first. Were that a copy, b would end
    // up transposed only once.
    b.transpose().transpose();
    EXPECT_TRUE(identicalBits(b, a));
}

// ---------------------------------------------------------------------------
// Determinant

struct DetCase {
    const char* name;
    Mat4 m;
    float expected;
};

class Mat4Det : public ::testing::TestWithParam<DetCase> {};

TEST_P(Mat4Det, IsExact)
{
    // Exact equality is sound because the entries are small whole numbers, so no product or sum on
    // the way has to round.
    EXPECT_EQ(GetParam().m.det(), GetParam().expected);
}

const DetCase kDetCases[] = {
    {"counting_is_singular", kCounting, 0.0f},
    {"diagonal", Mat4(Vec4(2, 3, 4, 5)), 120.0f},
    {"shear_and_translation", Mat4(2, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1), 2.0f},
    {"row_swap_is_negative", Mat4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1.0f},
    {"identity", Mat4::identity(), 1.0f},
};

INSTANTIATE_TEST_SUITE_P(Mat4, Mat4Det, ::testing::ValuesIn(kDetCases), caseName<DetCase>);

TEST(Mat4Test, DetRoundsEveryMinorAndAddsTheTermsLeftToRight)
{
    // Random dense matrices: every minor, product and partial sum rounds, so
    // any other grouping or a fused multiply-add shows in some of them.
    Random rng(4);
    for (int i = 0; i < 500; ++i) {
        const Mat4 a = randomMat4(rng);
        const float* e = a.m;
        // Each term is a 2x2 minor of rows 0 and 1 times the minor of rows 2 and 3 in the two
        // remaining columns. The column pairs of the first minor run 01, 02, 03, 12, 13, 23.
        const float terms[6] = {
            (e[0] * e[5] - e[1] * e[4]) * (e[10] * e[15] - e[11] * e[14]),
            (e[0] * e[6] - e[2] * e[4]) * (e[9] * e[15] - e[11] * e[13]),
            (e[0] * e[7] - e[3] * e[4]) * (e[9] * e[14] - e[10] * e[13]),
            (e[1] * e[6] - e[2] * e[5]) * (e[8] * e[15] - e[11] * e[12]),
            (e[1] * e[7] - e[3] * e[5]) * (e[8] * e[14] - e[10] * e[12]),
            (e[2] * e[7] - e[3] * e[6]) * (e[8] * e[13] - e[9] * e[12]),
        };
        // The signs follow the column pairs: + - + + - +. For the counting matrix the terms are
        // 16, 64, 48, 48, 64, 16, and 16 - 64 + 48 + 48 - 64 + 16 = 0.
        const float expected = ((((terms[0] - terms[1]) + terms[2]) + terms[3]) - terms[4]) + terms[5];
        ASSERT_TRUE(sameBits(a.det(), expected)) << i;
    }
}

// ---------------------------------------------------------------------------
// Inversion

// The Gauss-Jordan procedure step by step, in the plainest transcription:
// row references exchanged, exact zero tests, every value a float. The
// library's version is checked against it bit for bit.
bool referenceInvert(Mat4& matrix)
{
    // The matrix with the identity appended as columns 4 to 7. Row operations that reduce the left
    // half turn the right half into the inverse.
    float w[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            w[i][k] = matrix.m[4 * i + k];
            w[i][4 + k] = i == k ? 1.0f : 0.0f;
        }
    }
    // Rows are exchanged by swapping these pointers, which moves both halves at once. From here on
    // elements must be reached through r, because w keeps the original row order.
    float* r[4] = {w[0], w[1], w[2], w[3]};
    auto exchange = [&](int a, int b, int k) {
        // Strictly greater, so equal magnitudes keep their order, and a comparison with NaN is
        // false and exchanges nothing.
        if (std::fabs(r[a][k]) > std::fabs(r[b][k])) {
            std::swap(r[a], r[b]);
        }
    };
    for (int col = 0; col < 3; ++col) {
        // Neighbours are compared from the bottom up, which lifts the largest magnitude to row col
        // and shifts the rows it passes down by one. Magnitudes 1, 3, 2, 5 become 5, 1, 3, 2,
        // whereas a single swap with the largest would give 5, 3, 2, 1. The row order affects
        // later roundings and ties.
        for (int i = 3; i > col; --i) {
            exchange(i, i - 1, col);
        }
        // Matches 0 and -0 only. A NaN pivot passes this test and is refused by the finiteness
        // check at the end.
        if (r[col][col] == 0.0f) {
            return false;
        }
        float mult[4] = {};
        for (int i = col + 1; i < 4; ++i) {
            mult[i] = r[i][col] / r[col][col];
        }
        // Starts right of the pivot column: the elements below the pivot are not cleared, since no
        // later step reads them.
        for (int k = col + 1; k < 8; ++k) {
            // For the first two pivots, a zero in the pivot row's right half skips the update.
            // This is more than a shortcut: an infinite multiplier times zero would write NaN, and
            // -0 - (-0) would turn into +0.
            const bool guarded = col < 2 && k >= 4;
            if (guarded && r[col][k] == 0.0f) {
                continue;
            }
            for (int i = col + 1; i < 4; ++i) {
                r[i][k] = r[i][k] - mult[i] * r[col][k];
            }
        }
    }
    // The last pivot has no rows below it to eliminate, so the loop above does not reach it, but
    // the back substitution divides by it.
    if (r[3][3] == 0.0f) {
        return false;
    }
    // Solves one column of the inverse at a time, from row 3 up, since each row needs the solved
    // values of the rows below it. Multiplying by the reciprocal rounds twice, so a direct
    // division could differ in the last bit.
    for (int k = 4; k < 8; ++k) {
        float s = 1.0f / r[3][3];
        r[3][k] = r[3][k] * s;
        s = 1.0f / r[2][2];
        r[2][k] = (r[2][k] - r[3][k] * r[2][3]) * s;
        r[1][k] = r[1][k] - r[3][k] * r[1][3];
        r[0][k] = r[0][k] - r[3][k] * r[0][3];
        s = 1.0f / r[1][1];
        r[1][k] = (r[1][k] - r[2][k] * r[1][2]) * s;
        r[0][k] = r[0][k] - r[2][k] * r[0][2];
        s = 1.0f / r[0][0];
        r[0][k] = (r[0][k] - r[1][k] * r[0][1]) * s;
    }
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            // The input is tested as well as the result, because an infinite input can give a
            // finite inverse: 1 / -infinity is -0. On the result side, a pivot of 2^-140 has a
            // reciprocal beyond the float range and is refused, while 2^-127 gives a finite 2^127.
            if (!std::isfinite(matrix.m[4 * i + k]) || !std::isfinite(r[i][4 + k])) {
                return false;
            }
        }
    }
    // The first write to the argument, reached only after every check has passed, so each false
    // return leaves the matrix as it was.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            matrix.m[4 * i + k] = r[i][4 + k];
        }
    }
    return true;
}

struct InvertCase {
    const char* name;
    Mat4 m;
    bool invertible;
    Mat4 expected; // the inverse, or (when not invertible) unused: m must stay
};

class Mat4Invert : public ::testing::TestWithParam<InvertCase> {};

TEST_P(Mat4Invert, GivesTheExactInverseOrLeavesTheMatrix)
{
    const InvertCase& c = GetParam();
    Mat4 m = c.m;
    ASSERT_EQ(m.invert(), c.invertible);
    // After a refusal the matrix must still hold its input. Inputs containing NaN can be compared
    // this way because NaN matches NaN here.
    EXPECT_TRUE(identicalBits(m, c.invertible ? c.expected : c.m));
}

// In shear_and_translation x' = 2x + 1 and z' = x + z, so x = 0.5x' - 0.5 and z = z' - 0.5x' +
// 0.5, which are rows 0 and 2 of the expected inverse. In fails_on_column_1 the row (2, 4) becomes
// the pivot row, and eliminating (1, 2) with the multiplier 0.5 leaves 2 - 0.5 * 4 = 0 as the next
// pivot.
const InvertCase kInvertCases[] = {
    {"identity", Mat4::identity(), true, Mat4::identity()},
    {"translation", Mat4(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1), true,
     Mat4(1, 0, 0, -5, 0, 1, 0, -6, 0, 0, 1, -7, 0, 0, 0, 1)},
    {"shear_and_translation", Mat4(2, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1), true,
     Mat4(0.5f, 0, 0, -0.5f, 0, 1, 0, 0, -0.5f, 0, 1, 0.5f, 0, 0, 0, 1)},
    {"permutation_is_its_own_inverse", Mat4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0), true,
     Mat4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0)},
    // Row 3 is scaled by 1 / -8 in the back substitution, which turns its
    // zeros into -0.
    {"diagonal_powers_of_two", Mat4(Vec4(2, 4, 0.5f, -8)), true,
     Mat4(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -0.0f, -0.0f, -0.0f, -0.125f)},
    // No tolerance: a tiny pivot is a pivot.
    {"tiny_pivot_is_accepted", Mat4(Vec4(0x1p-100f, 1, 1, 1)), true, Mat4(Vec4(0x1p100f, 1, 1, 1))},
    {"zero_matrix", Mat4(0.0f), false, {}},
    {"two_equal_rows", Mat4(1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 9, 2, 1, 0, 3), false, {}},
    // One case for each of the four zero tests.
    {"fails_on_column_0", Mat4(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1), false, {}},
    {"fails_on_column_1", Mat4(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), false, {}},
    {"fails_on_column_2", Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1), false, {}},
    {"fails_on_the_last_pivot", Mat4(Vec4(1, 1, 1, 0)), false, {}},
    // A non-finite inverse is refused (these once answered true with NaN or
    // infinite elements).
    {"denormal_diagonal_is_refused", Mat4(Vec4(0x1p-140f, 1, 1, 1)), false, {}},
    {"nan_element_is_refused", Mat4(1, 0, 0, kNaN, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), false, {}},
    {"nan_pivot_is_refused", Mat4(Vec4(1, kNaN, 1, 1)), false, {}},
    {"infinite_element_is_refused", Mat4(1, 0, 0, 0, 0, 1, 0, 0, kInf, 0, 1, 0, 0, 0, 0, 1), false, {}},
    {"infinite_diagonal_is_refused", Mat4(Vec4(1, 1, -kInf, 1)), false, {}},
    // A denormal pivot whose reciprocal is finite is a pivot like any other.
    {"denormal_pivot_with_finite_reciprocal", Mat4(Vec4(0x1p-127f, 1, 1, 1)), true, Mat4(Vec4(0x1p127f, 1, 1, 1))},
};

INSTANTIATE_TEST_SUITE_P(Mat4, Mat4Invert, ::testing::ValuesIn(kInvertCases), caseName<InvertCase>);

TEST(Mat4InvertTest, TinyDiagonalGivesAHugeElement)
{
    Mat4 m(Vec4(1e-30f, 1, 1, 1));
    ASSERT_TRUE(m.invert());
    // 1e-30 is not a power of two, so its reciprocal is rounded. Dividing by 1e30 first makes the
    // tolerance a relative one.
    EXPECT_NEAR(m.m[0] / 1e30f, 1.0f, 1e-6f);
    EXPECT_EQ(m.m[5], 1.0f);
}

TEST(Mat4InvertTest, FollowsTheProcedureBitForBit)
{
    // Random matrices, plus matrices of small integers and zeros, which
    // exercise ties in the pivot search and zero pivots, and some with
    // infinite elements (NaN multipliers, pivot comparisons with NaN).
    Random rng(6);
    // The infinities must stay in the last two places: a draw from the first 8 entries leaves them
    // out.
    const float small[] = {-2, -1, -0.0f, 0, 0, 1, 2, 0.5f, kInf, -kInf};
    int inverted = 0;
    for (int i = 0; i < 20000; ++i) {
        Mat4 a;
        if (i % 2 == 0) {
            a = randomMat4(rng);
        } else {
            // Every tenth matrix may contain infinities; the other odd-numbered ones are finite.
            const int choices = i % 10 == 1 ? 10 : 8;
            for (float& e : a.m) {
                e = small[rng.below(choices)];
            }
        }
        Mat4 expected = a;
        const bool expectedOk = referenceInvert(expected);
        Mat4 actual = a;
        ASSERT_EQ(actual.invert(), expectedOk) << i;
        // This also covers the refusals, where both copies must still equal a.
        ASSERT_TRUE(identicalBits(actual, expected)) << i;
        inverted += expectedOk ? 1 : 0;
    }
    // The two bounds guard the test itself: both successful and refused inversions have to occur
    // among the inputs.
    EXPECT_GT(inverted, 5000);
    EXPECT_LT(inverted, 20000) << "the singular paths were never taken";
}

TEST(Mat4InvertTest, InverseTimesMatrixIsTheIdentity)
{
    // Well-conditioned inputs: a random rotation, scale and translation.
    Random rng(7);
    for (int i = 0; i < 500; ++i) {
        const Mat4 a = Mat4::translate(Vec3(rng.uniform(-9, 9), rng.uniform(-9, 9), rng.uniform(-9, 9))) *
                       Mat4::rotateYawPitchRoll(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3)) *
                       Mat4::scale(Vec3(rng.uniform(0.5f, 2), rng.uniform(0.5f, 2), rng.uniform(0.5f, 2)));
        Mat4 inv = a;
        ASSERT_TRUE(inv.invert());
        // Both orders are checked, the inverse on the right here and on the left below.
        EXPECT_TRUE(near(a * inv, Mat4::identity(), 2e-5)) << i;
        EXPECT_TRUE(near(inv * a, Mat4::identity(), 2e-5)) << i;
    }
    // And dense random matrices that are diagonally dominant.
    for (int i = 0; i < 500; ++i) {
        Mat4 a = randomMat4(rng, -1, 1);
        for (int d = 0; d < 4; ++d) {
            // 5 * d walks the diagonal: 0, 5, 10, 15. Its magnitudes end up at 4 or more, while
            // the other three elements of a row add up to at most 3, so the matrix cannot be
            // singular.
            a.m[5 * d] += rng.below(2) ? 5.0f : -5.0f;
        }
        Mat4 inv = a;
        ASSERT_TRUE(inv.invert());
        EXPECT_TRUE(near(a * inv, Mat4::identity(), 1e-6)) << i;
    }
}

} // namespace
