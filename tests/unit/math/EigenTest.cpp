#include "MathTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace verglas;

namespace {

using namespace mathtest;

const double kR = std::sqrt(0.5);

struct Decomposition {
    double v[3][3];
    double d[3];
};

Decomposition decompose(const double (&a)[3][3])
{
    Decomposition r;
    eigenDecomposition(a, r.v, r.d);
    return r;
}

// ---------------------------------------------------------------------------
// Known decompositions

struct EigenCase {
    const char* name;
    double a[3][3];
    double values[3];
    double vectors[3][3]; // column k belongs to values[k], sign included
    double tolerance;
};

class KnownDecomposition : public ::testing::TestWithParam<EigenCase> {};

TEST_P(KnownDecomposition, GivesTheValuesAndVectors)
{
    const EigenCase& c = GetParam();
    const Decomposition r = decompose(c.a);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.d[k], c.values[k], c.tolerance) << "value " << k;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(r.v[i][k], c.vectors[i][k], c.tolerance) << "vector " << k << " row " << i;
        }
    }
}

TEST_P(KnownDecomposition, ComesBackRoundedThroughMat3)
{
    const EigenCase& c = GetParam();
    Mat3 m;
    for (int i = 0; i < 9; ++i) {
        m.m[i] = static_cast<float>(c.a[i / 3][i % 3]);
    }
    Vec3 values;
    Mat3 vectors;
    m.eigen(values, vectors);
    const float* pv = values;
    // Each result is the float nearest to the double one, so within half an
    // ulp of the exact value plus the double's own error.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(pv[k], c.values[k], 1e-7 * std::max(1.0, std::fabs(c.values[k])));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(vectors.m[3 * i + k], c.vectors[i][k], 1e-7);
        }
    }
}

const EigenCase kEigenCases[] = {
    {"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},
    {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},
    {"diagonal_sorted", {{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {1, 2, 3}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 0},
    // Equal values keep their order: the sort exchanges only on a strictly
    // smaller value.
    {"equal_values_keep_order", {{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {1, 1, 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},
    {"equal_values_after_a_larger_one",
     {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     {1, 1, 2},
     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
     0},
    {"tridiagonal",
     {{2, 1, 0}, {1, 2, 1}, {0, 1, 2}},
     {2 - std::sqrt(2.0), 2, 2 + std::sqrt(2.0)},
     {{-0.5, -kR, 0.5}, {kR, 0, kR}, {-0.5, kR, 0.5}},
     1e-15},
    {"block", {{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}, {1, 3, 5}, {{kR, kR, 0}, {-kR, kR, 0}, {0, 0, 1}}, 1e-15},
    // The upper triangle is never read: these are the tridiagonal case.
    {"upper_triangle_ignored",
     {{2, 9, 9}, {1, 2, 9}, {0, 1, 2}},
     {2 - std::sqrt(2.0), 2, 2 + std::sqrt(2.0)},
     {{-0.5, -kR, 0.5}, {kR, 0, kR}, {-0.5, kR, 0.5}},
     1e-15},
};

INSTANTIATE_TEST_SUITE_P(Eigen, KnownDecomposition, ::testing::ValuesIn(kEigenCases), caseName<EigenCase>);

TEST(EigenTest, SingularMatrixHasAZeroValue)
{
    const double a[3][3] = {{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 1}};
    const Decomposition r = decompose(a);
    EXPECT_NEAR(r.d[0], 0.0, 3e-15);
    EXPECT_NEAR(r.d[1], 2.5, 1e-14);
    EXPECT_NEAR(r.d[2], 5.5, 1e-14);
}

TEST(EigenTest, UpperTriangleIsNeverRead)
{
    // NaN above the diagonal must not reach any result, bit for bit.
    Random rng(41);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int n = 0; n < 200; ++n) {
        double sym[3][3];
        double lower[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j <= i; ++j) {
                sym[i][j] = sym[j][i] = lower[i][j] = rng.uniformDouble(-5, 5);
                if (j < i) {
                    lower[j][i] = nan;
                }
            }
        }
        const Decomposition a = decompose(sym);
        const Decomposition b = decompose(lower);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(bitsOf(a.d[k]), bitsOf(b.d[k])) << n;
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(bitsOf(a.v[i][k]), bitsOf(b.v[i][k])) << n;
            }
        }
    }
}

TEST(EigenTest, InputIsNotModified)
{
    const double a[3][3] = {{2, 1, 0}, {1, 2, 1}, {0, 1, 2}};
    double copy[3][3];
    std::copy(&a[0][0], &a[0][0] + 9, &copy[0][0]);
    decompose(copy);
    EXPECT_TRUE(std::equal(&a[0][0], &a[0][0] + 9, &copy[0][0]));
}

TEST(EigenTest, NonFiniteInputsEndWithNaN)
{
    // The iteration has no round limit; NaN and infinite inputs must still
    // end (a NaN fails every convergence test) and report NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double inputs[][3][3] = {
        {{nan, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {{1, 0, 0}, {nan, 1, 0}, {0, 0, 2}}, {{1, 0, 0}, {0, 1, 0}, {3, nan, 2}},
        {{inf, 0, 0}, {1, 1, 0}, {0, 1, 2}}, {{1, 0, 0}, {inf, 1, 0}, {0, 1, 2}},
    };
    for (const auto& a : inputs) {
        const Decomposition r = decompose(a);
        EXPECT_TRUE(std::isnan(r.d[0]) || std::isnan(r.d[1]) || std::isnan(r.d[2]));
    }
}

// ---------------------------------------------------------------------------
// Properties on random symmetric inputs

// Q * diag(lambda) * Q^T with a random rotation Q (lower triangle used).
void randomSymmetric(Random& rng, const double lambda[3], double a[3][3])
{
    const Mat3 q = Mat3::rotateYawPitchRoll(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) {
                s += static_cast<double>(q.m[3 * i + k]) * lambda[k] * static_cast<double>(q.m[3 * j + k]);
            }
            a[i][j] = s;
        }
    }
}

struct Quality {
    double residual = 0;       // max |A v_k - d_k v_k| / max(1, |A|)
    double orthonormality = 0; // max |V^T V - I|
    bool ascending = true;
};

template <typename Vectors, typename Values>
Quality measure(const double a[3][3], const Vectors& v, const Values& d)
{
    Quality q;
    double norm = 1;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            norm = std::max(norm, std::fabs(a[i][j]));
        }
    }
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            double av = 0;
            for (int j = 0; j < 3; ++j) {
                av += a[i][j] * static_cast<double>(v(j, k));
            }
            q.residual =
                std::max(q.residual, std::fabs(av - static_cast<double>(d(k)) * static_cast<double>(v(i, k))) / norm);
        }
        for (int l = 0; l < 3; ++l) {
            double dotKl = 0;
            for (int i = 0; i < 3; ++i) {
                dotKl += static_cast<double>(v(i, k)) * static_cast<double>(v(i, l));
            }
            q.orthonormality = std::max(q.orthonormality, std::fabs(dotKl - (k == l ? 1.0 : 0.0)));
        }
    }
    q.ascending = d(0) <= d(1) && d(1) <= d(2);
    return q;
}

struct SpectrumCase {
    const char* name;
    double lambda[3];
    double doubleBound; // residual and orthonormality of the double solver
    double floatBound;  // of Mat3::eigen
};

class RandomSymmetric : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(RandomSymmetric, IsOrthonormalAndSolvesTheEigenEquation)
{
    const SpectrumCase& c = GetParam();
    Random rng(42);
    for (int n = 0; n < 300; ++n) {
        // Each input differs by a random rotation and a common scale, which
        // keeps the relative gaps of the spectrum.
        const double scale = 1.0 + 1e-3 * rng.uniformDouble(-1, 1);
        double lambda[3] = {c.lambda[0] * scale, c.lambda[1] * scale, c.lambda[2] * scale};
        double a[3][3];
        randomSymmetric(rng, lambda, a);

        const Decomposition r = decompose(a);
        const Quality qd = measure(
            a, [&](int i, int k) { return r.v[i][k]; }, [&](int k) { return r.d[k]; });
        ASSERT_LE(qd.residual, c.doubleBound) << n;
        ASSERT_LE(qd.orthonormality, c.doubleBound) << n;
        ASSERT_TRUE(qd.ascending) << n;

        Mat3 m;
        for (int i = 0; i < 9; ++i) {
            m.m[i] = static_cast<float>(a[i / 3][i % 3]);
        }
        // The float matrix is what Mat3::eigen decomposes.
        double af[3][3];
        for (int i = 0; i < 9; ++i) {
            af[i / 3][i % 3] = static_cast<double>(m.m[i]);
        }
        Vec3 values;
        Mat3 vectors;
        m.eigen(values, vectors);
        const float* pv = values;
        const Quality qf = measure(
            af, [&](int i, int k) { return vectors.m[3 * i + k]; }, [&](int k) { return pv[k]; });
        ASSERT_LE(qf.residual, c.floatBound) << n;
        ASSERT_LE(qf.orthonormality, c.floatBound) << n;
        ASSERT_TRUE(qf.ascending) << n;
    }
}

const SpectrumCase kSpectrumCases[] = {
    {"far_apart", {-3, 1, 7}, 1e-14, 2e-7},
    {"near_equal_pair", {1, 1 + 1e-9, 5}, 1e-14, 2e-7},
    {"near_equal_triple", {2, 2 + 1e-10, 2 - 1e-10}, 1e-14, 2e-7},
    {"wide_range", {1e-6, 1, 1e6}, 1e-14, 2e-7},
    {"negative_and_tiny", {-1e-3, -1e-3, 1e-3}, 1e-14, 2e-7},
};

INSTANTIATE_TEST_SUITE_P(Eigen, RandomSymmetric, ::testing::ValuesIn(kSpectrumCases), caseName<SpectrumCase>);

// Mixed magnitudes: elements tiny beside others once overflowed the QL
// iteration's sqrt(p*p + 1) (p, the shift ratio, was 5e169 for the first
// case) and gave NaN. Every finite symmetric matrix whose eigenvalues are
// representable decomposes into finite, orthonormal vectors that solve the
// eigen equation to double precision relative to the largest element.
struct MixedCase {
    const char* name;
    double a[3][3];
};

class MixedMagnitudes : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MixedMagnitudes, GiveFiniteOrthonormalResults)
{
    const MixedCase& c = GetParam();
    const Decomposition r = decompose(c.a);
    const Quality q = measure(
        c.a, [&](int i, int k) { return r.v[i][k]; }, [&](int k) { return r.d[k]; });
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(r.d[k])) << k;
    }
    EXPECT_LE(q.residual, 1e-15);
    EXPECT_LE(q.orthonormality, 1e-15);
    EXPECT_TRUE(q.ascending);
}

// The residual is measured relative to max(1, largest element), so the
// cases keep their largest element at 1 or above.
const MixedCase kMixedCases[] = {
    {"tiny_coupling_beside_one", {{0, 0, 1e-170}, {0, 0, 0}, {1e-170, 0, 1}}},
    {"tiny_coupling_beside_huge", {{0, 1e-200, 0}, {1e-200, 1e140, 0}, {0, 0, 1}}},
    {"denormal_coupling", {{1, 0, 4e-320}, {0, 2, 0}, {4e-320, 0, 0}}},
    {"three_scales",
     {{0x1.5a11f7fe1fe5p+589, 0x1.77899b1e40cccp-360, -0x1.077f4ab591cdcp+69},
      {0x1.77899b1e40cccp-360, 0, 0x1.da565ae500d04p-560},
      {-0x1.077f4ab591cdcp+69, 0x1.da565ae500d04p-560, -0x1.a4d0ef0492d6cp-924}}},
    {"huge_diagonal_tiny_rest",
     {{0, -0x1.9cdfd686275fcp-238, 0},
      {-0x1.9cdfd686275fcp-238, -0x1.9fd750a72f0cp+744, -0x1.87d07e4651e24p+551},
      {0, -0x1.87d07e4651e24p+551, 0x1.51ef29fdef254p+424}}},
};

INSTANTIATE_TEST_SUITE_P(Eigen, MixedMagnitudes, ::testing::ValuesIn(kMixedCases), caseName<MixedCase>);

TEST(EigenTest, RandomMixedMagnitudesGiveFiniteResults)
{
    // Elements of random sign and exponent from denormal to 2^1000, a
    // quarter of them zero: 7.5% of such matrices once gave NaN.
    Random rng(44);
    int zeroes = 0;
    for (int n = 0; n < 20000; ++n) {
        double a[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j <= i; ++j) {
                double x = 0;
                if (rng.below(4) != 0) {
                    const double mantissa = rng.uniformDouble(-1, 1);
                    x = std::ldexp(mantissa, rng.below(2074) - 1074);
                } else {
                    ++zeroes;
                }
                a[i][j] = x;
                a[j][i] = x;
            }
        }
        const Decomposition r = decompose(a);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(std::isfinite(r.d[k])) << n;
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(std::isfinite(r.v[i][k])) << n;
            }
        }
    }
    EXPECT_GT(zeroes, 0);
}

// A well-conditioned matrix scaled far from 1 decomposes as well as the
// unscaled one: the procedure squares elements, so without scaling such
// matrices lose bits below about 1e-154, give NaN below 1e-162 and overflow
// above 1e154. The values are compared with those of the unscaled matrix,
// relative to the largest; the vectors for orthonormality and the eigen
// equation.
struct ScaleCase {
    const char* name;
    double scale;
    double bound; // relative; looser for subnormal elements, which hold fewer bits
};

const ScaleCase kScaleCases[] = {
    {"Subnormal", 1e-310, 1e-8},  {"Tiny1e300", 1e-300, 1e-14}, {"Tiny1e200", 1e-200, 1e-14},
    {"Tiny1e162", 1e-162, 1e-14}, {"Tiny1e160", 1e-160, 1e-14}, {"Tiny1e150", 1e-150, 1e-14},
    {"Huge1e150", 1e150, 1e-14},  {"Huge1e160", 1e160, 1e-14},  {"Huge1e300", 1e300, 1e-14},
};

class ScaledSymmetric : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledSymmetric, DecomposesAsTheUnscaledMatrix)
{
    const ScaleCase& c = GetParam();
    const double lambda[3] = {-3, 1, 7};
    Random rng(43);
    for (int n = 0; n < 100; ++n) {
        double unit[3][3];
        randomSymmetric(rng, lambda, unit);
        double a[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                a[i][j] = unit[i][j] * c.scale;
            }
        }
        // The rotation is made in single precision, so the spectrum of
        // `unit` is only near lambda: the reference is its own decomposition.
        const Decomposition reference = decompose(unit);
        const Decomposition r = decompose(a);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(r.d[k] / c.scale, reference.d[k], 7 * c.bound) << n << ", value " << k;
        }
        // The eigen equation of the unscaled matrix, whose vectors these are.
        const Quality q = measure(
            unit, [&](int i, int k) { return r.v[i][k]; }, [&](int k) { return r.d[k] / c.scale; });
        ASSERT_LE(q.residual, 7 * c.bound) << n;
        ASSERT_LE(q.orthonormality, 1e-14) << n;
        ASSERT_TRUE(q.ascending) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Eigen, ScaledSymmetric, ::testing::ValuesIn(kScaleCases), caseName<ScaleCase>);

// Inside the safe range a power-of-two scale changes nothing but the
// exponents: the decomposition of 2^k A is that of A, values times 2^k, bit
// for bit, which an extra scaling step there would break.
TEST(EigenTest, PowerOfTwoScalesInsideTheSafeRangeAreExact)
{
    const double lambda[3] = {-3, 1, 7};
    Random rng(44);
    double a[3][3];
    randomSymmetric(rng, lambda, a);
    const Decomposition base = decompose(a);
    for (int exponent : {-400, -100, -1, 1, 100, 400}) {
        double scaled[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                scaled[i][j] = std::ldexp(a[i][j], exponent);
            }
        }
        const Decomposition r = decompose(scaled);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.d[k], std::ldexp(base.d[k], exponent)) << exponent;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(r.v[i][k], base.v[i][k]) << exponent;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The order-1 shortcut against the general path

} // namespace

// The same source built without the shortcut (tests/unit/math/CMakeLists.txt).
namespace verglas_general {
void eigenDecomposition(const double a[3][3], double v[3][3], double d[3]);
} // namespace verglas_general

namespace {

// An element of one of the kinds that reach both sides of the shortcut's
// test and its edges: ordinary values, small integers and zeros (exact and
// cancelling steps), exponents from far below to far above the scaling
// range and the shortcut's bounds, and now and then an infinity or a NaN.
double anyElement(Random& rng)
{
    const int kind = rng.below(100);
    if (kind < 40)
        return rng.uniformDouble(-10, 10);
    if (kind < 60)
        return static_cast<double>(rng.below(5) - 2);
    if (kind < 65)
        return rng.below(2) ? 0.0 : -0.0;
    if (kind < 97)
        return std::ldexp(rng.uniformDouble(-1, 1), rng.below(2200) - 1100);
    const double specials[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    return specials[rng.below(3)];
}

TEST(EigenTest, ShortcutGivesTheGeneralPathsBits)
{
    Random rng(43);
    for (int n = 0; n < 300000; ++n) {
        double a[3][3];
        // One scale for the whole matrix now and then, so that every element
        // is tiny or huge together, as the scaling sees such matrices.
        const int shared = rng.below(4) == 0 ? rng.below(2100) - 1050 : 0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j <= i; ++j) {
                a[i][j] = a[j][i] = std::ldexp(anyElement(rng), shared);
            }
        }
        double v[3][3], d[3], gv[3][3], gd[3];
        eigenDecomposition(a, v, d);
        verglas_general::eigenDecomposition(a, gv, gd);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(sameBits(d[k], gd[k])) << "matrix " << n << ", value " << k;
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(sameBits(v[i][k], gv[i][k])) << "matrix " << n << ", vector " << k;
            }
        }
    }
}

} // namespace
