// The inline Mat4 products, vector arithmetic, Mat3 inversion and quaternion
// matrix keep their bits whatever floating-point flags the including file
// is compiled with (see HostileKernels.h).

#include "HostileKernels.h"
#include "MathTestSupport.h"

#define KERNELS_SUFFIX Reference
#include "HostileKernels.inc"

#include <cmath>

using namespace verglas;

namespace {

using namespace mathtest;

bool same(const KernelResults& x, const KernelResults& y)
{
    return identicalBits(x.product, y.product) && identicalBits(x.squared, y.squared) &&
           identicalBits(x.vector, y.vector) && identicalBits(x.point, y.point) &&
           identicalBits(x.scaledSum, y.scaledSum) && identicalBits(x.difference, y.difference) &&
           identicalBits(x.quotients, y.quotients) && identicalBits(x.lerped, y.lerped) &&
           identicalBits(x.normalized, y.normalized) && identicalBits(x.crossed, y.crossed) &&
           sameBits(x.dotted, y.dotted) && sameBits(x.length, y.length) && x.inverted == y.inverted &&
           identicalBits(x.inverse, y.inverse) && identicalBits(x.rotation, y.rotation);
}

using Kernels = KernelResults (*)(const Mat4&, const Mat4&, const Vec4&);

struct FlagsCase {
    const char* name;
    Kernels library;
    Kernels naive;
    bool controlMustDiffer; // the flags are known to change unprotected results
};

class HostileFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(HostileFlags, InlineProductsMatchTheDocumentedOrder)
{
    const FlagsCase& c = GetParam();
    Random rng(77);
    int naiveDiffers = 0;
    const int rounds = 20000;
    for (int i = 0; i < rounds; ++i) {
        // Finite values over a wide range of exponents: -ffast-math assumes
        // there are no infinities or NaN, and roundings must matter.
        Mat4 a;
        Mat4 b;
        for (int k = 0; k < 16; ++k) {
            const float ma = rng.uniform(-1, 1);
            a.m[k] = std::ldexp(ma, rng.below(30) - 15);
            const float mb = rng.uniform(-1, 1);
            b.m[k] = std::ldexp(mb, rng.below(30) - 15);
        }
        Vec4 v;
        v.x = rng.uniform(-8, 8);
        v.y = rng.uniform(-8, 8);
        v.z = rng.uniform(-8, 8);
        v.w = rng.uniform(-8, 8);
        // The documented element order: the plain loops of the hostile
        // files, compiled here under the project's own flags.
        const KernelResults expected = naiveKernelsReference(a, b, v);
        ASSERT_TRUE(same(c.library(a, b, v), expected)) << "round " << i;
        naiveDiffers += same(c.naive(a, b, v), expected) ? 0 : 1;
    }
    std::printf("unprotected loops under these flags differ in %d of %d rounds\n", naiveDiffers, rounds);
    if (c.controlMustDiffer) {
        EXPECT_GT(naiveDiffers, 0) << "the control shows no effect: are the hostile flags applied?";
    }
}

// Only g++ gets the x87 unit for the baseline file; clang at the x86-64
// baseline instruction set has no fused multiply-add to contract into and
// leaves these sums in order even under -ffast-math, so there the control
// may show nothing. AArch64 always has fused multiply-adds.
#if (defined(__GNUC__) && !defined(__clang__)) || defined(__aarch64__)
constexpr bool kBaselineControlDiffers = true;
#else
constexpr bool kBaselineControlDiffers = false;
#endif

const FlagsCase kFlagsCases[] = {
    {"fast_math_and_contraction", libraryKernelsBaseline, naiveKernelsBaseline, kBaselineControlDiffers},
#if defined(MATH_TEST_FMA_KERNELS)
    {"fast_math_contraction_avx2_fma", libraryKernelsFma, naiveKernelsFma, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Math, HostileFlags, ::testing::ValuesIn(kFlagsCases), caseName<FlagsCase>);

} // namespace
