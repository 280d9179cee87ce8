// The arithmetic of Vec2, Vec3 and Vec4: against glm on random inputs (the
// same IEEE operations give the same bits; where glm's order or formula
// differs, within a bound), the exact cases the formulas allow, and the
// stated orders of the sums.

#include "MathTestSupport.h"

#include <glm/glm.hpp>

#include <cmath>
#include <limits>

using namespace verglas;

namespace {

using namespace mathtest;

// Our vectors and glm's hold the same floats in the same order.
template <int N>
struct Types;
// The primary template is declared but has no body, so toGlm or randomVector with an N other than
// 2, 3 or 4 fails to compile instead of picking a wrong type.
template <>
struct Types<2> {
    using V = Vec2;
    using G = glm::vec2;
};
template <>
struct Types<3> {
    using V = Vec3;
    using G = glm::vec3;
};
template <>
struct Types<4> {
    using V = Vec4;
    using G = glm::vec4;
};

// N appears only inside Types<N>, where the compiler can't deduce it, so callers have to write
// toGlm<N>(v).
template <int N>
typename Types<N>::G toGlm(const typename Types<N>::V& v)
{
    typename Types<N>::G g;
    for (int i = 0; i < N; ++i) {
        // Reads through the vector's own conversion to const float*, so index i is the i-th
        // component counted from x.
        g[i] = static_cast<const float*>(v)[i];
    }
    return g;
}

template <int N>
typename Types<N>::V fromGlm(const typename Types<N>::G& g)
{
    typename Types<N>::V v;
    for (int i = 0; i < N; ++i) {
        (&v.x)[i] = g[i];
    }
    return v;
}

// Components over many exponents, with zeros, and now and then an infinity
// or a NaN; one draw per statement.
template <int N>
typename Types<N>::V randomVector(Random& rng)
{
    typename Types<N>::V v;
    for (int i = 0; i < N; ++i) {
        // Of the 50 equally likely kinds, 0 is an infinity, 1 a NaN, 2 to 4 a zero, and the other
        // 45 a finite value. A special component thus turns up often in 3000 rounds without
        // crowding out ordinary arithmetic.
        const int kind = rng.below(50);
        float x;
        if (kind == 0) {
            x = kInf;
        } else if (kind == 1) {
            x = kNaN;
        } else if (kind < 5) {
            x = 0.0f;
        } else {
            // The exponent runs from -20 to 19, so sums of two components often lose low bits to
            // rounding, while products stay far from overflow.
            x = std::ldexp(rng.uniform(-1, 1), rng.below(40) - 20);
        }
        (&v.x)[i] = x;
    }
    return v;
}

// One operation on (a, b, k) in both libraries, its result as floats.
struct Result {
    float f[4];
    // How many entries of f count. The rest stay zero from the r{} initialisation, and agree()
    // doesn't look at them.
    int n;
};

// Together with the float overload below, this lets PEER_CASE wrap either a vector or a scalar
// expression in the same call: for a float argument the non-template function is the better match,
// and for a vector only this template fits.
template <typename V>
Result resultOf(const V& v)
{
    Result r{};
    r.n = floatCount<V>();
    for (int i = 0; i < r.n; ++i) {
        r.f[i] = static_cast<const float*>(v)[i];
    }
    return r;
}

Result resultOf(float x)
{
    Result r{};
    r.f[0] = x;
    r.n = 1;
    return r;
}

template <typename G>
Result glmResultOf(const G& g)
{
    Result r{};
    // glm's static length() is the number of components, not the geometric length. For the vec1
    // that GLM_SCALAR makes it is 1, which matches the n that resultOf(float) sets.
    r.n = G::length();
    for (int i = 0; i < r.n; ++i) {
        r.f[i] = g[i];
    }
    return r;
}

// Each case is run for the three sizes: ours(a, b, k) and glm's (the
// operands are copies, which the compound assignments change).
template <int N>
using Ours = Result (*)(typename Types<N>::V, typename Types<N>::V, float);
// Plain function pointers, so the lambdas in the table must not capture anything; all they need
// comes in through a, b and k.
template <int N>
using Theirs = Result (*)(typename Types<N>::G, typename Types<N>::G, float);

// Filled by position from PEER_CASE, so the order of the fields here and of the initialisers in
// the macro must change together.
struct PeerCase {
    const char* name;
    Ours<2> ours2;
    Theirs<2> theirs2;
    Ours<3> ours3;
    Theirs<3> theirs3;
    Ours<4> ours4;
    Theirs<4> theirs4;
    // 0: the same bits (NaN matching NaN); -1: the same values (-0 matching
    // 0); otherwise the bound, relative to the larger magnitude, for finite
    // results.
    double tolerance;
    // Sizes up to this one are held to the same bits whatever `tolerance`
    // says (glm's order differs only for larger ones).
    int exactUpTo;
};

// Pastes the same two expressions into six lambdas, where a and b take the type of each size in
// turn and overload resolution picks the matching operator. The casts to void quiet warnings about
// operands an expression leaves out, such as b and k in a negation. An expression with a comma at
// its top level needs its own parentheses, as in (a += b, a), or the preprocessor would split it
// into two arguments.
#define PEER_CASE(name, ours, theirs, tolerance, exactUpTo)                                                           \
    {                                                                                                                 \
        name,                                                                                                         \
            [](Vec2 a, Vec2 b, float k) {                                                                             \
                (void)a, (void)b, (void)k;                                                                            \
                return resultOf(ours);                                                                                \
            },                                                                                                        \
            [](glm::vec2 a, glm::vec2 b, float k) {                                                                   \
                (void)a, (void)b, (void)k;                                                                            \
                return glmResultOf(theirs);                                                                           \
            },                                                                                                        \
            [](Vec3 a, Vec3 b, float k) {                                                                             \
                (void)a, (void)b, (void)k;                                                                            \
                return resultOf(ours);                                                                                \
            },                                                                                                        \
            [](glm::vec3 a, glm::vec3 b, float k) {                                                                   \
                (void)a, (void)b, (void)k;                                                                            \
                return glmResultOf(theirs);                                                                           \
            },                                                                                                        \
            [](Vec4 a, Vec4 b, float k) {                                                                             \
                (void)a, (void)b, (void)k;                                                                            \
                return resultOf(ours);                                                                                \
            },                                                                                                        \
            [](glm::vec4 a, glm::vec4 b, float k) {                                                                   \
                (void)a, (void)b, (void)k;                                                                            \
                return glmResultOf(theirs);                                                                           \
            },                                                                                                        \
            tolerance, exactUpTo                                                                                      \
    }

// glm's scalar results wrapped as one-component vectors.
#define GLM_SCALAR(x) glm::vec1(x)

// The last two numbers work together. "sum" with 0, 4 is held to the same bits at every size;
// "dot" with 1e-6, 3 to the same bits for two and three components and to the bound for four;
// "normalize" with 1e-6, 0 to the bound at every size. The clamp rows build their limits from b
// and -b, or from k * k and its negative, so that the lower one doesn't exceed the upper: a
// component of -2 in b gives the range -2 to 2.
const PeerCase kPeerCases[] = {
    PEER_CASE("sum", a + b, a + b, 0, 4),
    PEER_CASE("difference", a - b, a - b, 0, 4),
    // glm negates by subtracting from zero, so its -(+0) is +0.
    PEER_CASE("negation", -a, -a, -1, 4),
    PEER_CASE("times_scalar", a* k, a* k, 0, 4),
    PEER_CASE("scalar_times", k* a, k* a, 0, 4),
    PEER_CASE("component_product", a* b, a* b, 0, 4),
    PEER_CASE("divided_by_scalar", a / k, a / k, 0, 4),
    PEER_CASE("component_quotient", a / b, a / b, 0, 4),
    PEER_CASE("compound_sum", (a += b, a), (a += b, a), 0, 4),
    PEER_CASE("compound_difference", (a -= b, a), (a -= b, a), 0, 4),
    PEER_CASE("compound_scale", (a *= k, a), (a *= k, a), 0, 4),
    PEER_CASE("compound_product", (a *= b, a), (a *= b, a), 0, 4),
    PEER_CASE("compound_divide", (a /= k, a), (a /= k, a), 0, 4),
    PEER_CASE("compound_quotient", (a /= b, a), (a /= b, a), 0, 4),
    PEER_CASE("length", a.length(), GLM_SCALAR(glm::length(a)), 1e-6, 3),
    PEER_CASE("distance", distance(a, b), GLM_SCALAR(glm::distance(a, b)), 1e-6, 3),
    PEER_CASE("lerp", lerp(a, b, k), glm::mix(a, b, k), 0, 4),
    PEER_CASE("min", min(a, b), glm::min(a, b), 0, 4),
    PEER_CASE("max", max(a, b), glm::max(a, b), 0, 4),
    PEER_CASE("clamp", clamp(a, min(b, -b), max(b, -b)), glm::clamp(a, glm::min(b, -b), glm::max(b, -b)), 0, 4),
    PEER_CASE("clamp_scalar", clamp(a, -k* k, k* k), glm::clamp(a, -k* k, k* k), 0, 4),
    // glm adds a vec4's products pairwise, ((x + y) + (z + w)) (so its
    // lengths and distances of vec4 too), and normalises by a
    // multiplication with 1 / sqrt: the same values to a few ulps.
    PEER_CASE("dot", dot(a, b), GLM_SCALAR(glm::dot(a, b)), 1e-6, 3),
    PEER_CASE("normalize", normalize(a), glm::normalize(a), 1e-6, 0),
};

// Each row of kPeerCases becomes a test of its own, so one failing operation doesn't hide the
// others.
class AgainstGlm : public ::testing::TestWithParam<PeerCase> {};

::testing::AssertionResult agree(const Result& ours, const Result& theirs, double tolerance)
{
    // Catches a row whose two expressions differ in shape, such as a scalar against a vector,
    // before components without a counterpart are compared.
    if (ours.n != theirs.n) {
        return ::testing::AssertionFailure() << ours.n << " components against " << theirs.n;
    }
    for (int i = 0; i < ours.n; ++i) {
        const float x = ours.f[i];
        const float y = theirs.f[i];
        // The sign of the tolerance chooses the mode: zero compares bits, so -0 against 0 fails;
        // negative compares values, so that pair passes; positive applies a relative bound.
        if (tolerance == 0) {
            if (!sameBits(x, y)) {
                return ::testing::AssertionFailure()
                       << "component " << i << ": " << std::hexfloat << x << " against " << y;
            }
        } else if (tolerance < 0) {
            if (!sameValue(x, y)) {
                return ::testing::AssertionFailure()
                       << "component " << i << ": " << std::hexfloat << x << " against " << y;
            }
        } else if (std::isfinite(x) && std::isfinite(y)) {
            // A relative bound has no meaning for an infinity or a NaN, so it applies only where
            // both results are finite. Working in double keeps the check from adding float
            // rounding of its own. For 1000 against 1000.0005 the bound is about 0.001 and the
            // pair passes; for two zeros the scale is 0, but so is the difference, and 0 > 0 is
            // false.
            const double scale = std::fmax(std::fabs(static_cast<double>(x)), std::fabs(static_cast<double>(y)));
            if (std::fabs(static_cast<double>(x) - static_cast<double>(y)) > tolerance * scale) {
                return ::testing::AssertionFailure()
                       << "component " << i << ": " << std::hexfloat << x << " against " << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The function pointer types don't let N be deduced, so each size is called for by name, as
// compare<3>(...).
template <int N>
void compare(Ours<N> ours, Theirs<N> theirs, double tolerance, int exactUpTo, uint64_t seed)
{
    // Only a positive tolerance is tightened. The negation row has -1 with exactUpTo 4 and must
    // keep its -1, since a comparison of bits would reject glm's +0 against our -0.
    if (N <= exactUpTo && tolerance > 0) {
        tolerance = 0;
    }
    // A fixed seed makes a failing round come back on the next run. The draws don't depend on the
    // operation, so every row sees the same operands at a given size.
    Random rng(seed);
    for (int i = 0; i < 3000; ++i) {
        const auto a = randomVector<N>(rng);
        const auto b = randomVector<N>(rng);
        // One k in twenty is zero, which brings division by zero into the scalar quotients; the
        // others have a magnitude of at most 16.
        const float k = rng.below(20) == 0 ? 0.0f : std::ldexp(rng.uniform(-1, 1), rng.below(10) - 5);
        // Both functions take their operands by value, so a compound assignment in one can't alter
        // what the other receives. ASSERT_TRUE returns from compare alone: after a mismatch the
        // remaining rounds of this size are skipped, but OnRandomInputs still goes on to the next
        // size.
        ASSERT_TRUE(agree(ours(a, b, k), theirs(toGlm<N>(a), toGlm<N>(b), k), tolerance))
            << "Vec" << N << ", round " << i;
    }
}

TEST_P(AgainstGlm, OnRandomInputs)
{
    // The seed of each call is its size, which gives the three sizes different streams of
    // operands.
    const PeerCase& c = GetParam();
    compare<2>(c.ours2, c.theirs2, c.tolerance, c.exactUpTo, 2);
    compare<3>(c.ours3, c.theirs3, c.tolerance, c.exactUpTo, 3);
    compare<4>(c.ours4, c.theirs4, c.tolerance, c.exactUpTo, 4);
}

INSTANTIATE_TEST_SUITE_P(Vec, AgainstGlm, ::testing::ValuesIn(kPeerCases), caseName<PeerCase>);

// ---------------------------------------------------------------------------
// Exact cases

struct ExactCase {
    // One result type serves all sizes: a scalar goes into x and a shorter vector into the leading
    // components, with zeros after it. The dot product of two Vec2 that equals 4 is expected as
    // (4, 0, 0, 0).
    const char* name;
    // Called inside the test body, so the operation runs when its own test does, not while the
    // table is being initialised.
    Vec4 (*compute)();
    Vec4 expected;
};

class ExactVector : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactVector, GivesTheExpectedComponents)
{
    const ExactCase& c = GetParam();
    // Bits, not ==, because several rows turn on the sign of a zero or expect a NaN, and == can't
    // tell -0 from 0 or match a NaN.
    EXPECT_TRUE(identicalBits(c.compute(), c.expected));
}

// Several rows pin down an order of steps. In dot4_sums_from_x_on, 1e8 + 1 rounds back to 1e8 in
// float, subtracting 1e8 leaves 0, and the last 1 gives 1. In lerp_at_1_is_b, the form a + (b - a)
// * t would turn 1e20 and -1 into 0, not -1. In clamp_empty_range_gives_hi, the lower limit 2 is
// above the upper limit 1, and the result 1 requires the upper limit to be applied last.
const ExactCase kExactCases[] = {
    // (1e8 + 1) - 1e8 + 1 from the left is 1; glm's pairs give 0.
    {"dot4_sums_from_x_on", [] { return Vec4(dot(Vec4(1e8f, 1, -1e8f, 1), Vec4(1, 1, 1, 1)), 0, 0, 0); },
     Vec4(1, 0, 0, 0)},
    {"dot2", [] { return Vec4(dot(Vec2(3, -4), Vec2(2, 0.5f)), 0, 0, 0); }, Vec4(4, 0, 0, 0)},
    {"length2_3_4_is_5", [] { return Vec4(Vec2(3, 4).length(), 0, 0, 0); }, Vec4(5, 0, 0, 0)},
    {"length4_is_2", [] { return Vec4(Vec4(1, -1, 1, -1).length(), 0, 0, 0); }, Vec4(2, 0, 0, 0)},
    {"normalize4", [] { return normalize(Vec4(0, 3, 0, -4)); }, Vec4(0, 0.6f, 0, -0.8f)},
    {"normalize2_zero_is_nan", [] { return Vec4(normalize(Vec2(0, 0)), 0, 0); }, Vec4(kNaN, kNaN, 0, 0)},
    {"distance3", [] { return Vec4(distance(Vec3(1, 2, 3), Vec3(1, 5, 7)), 0, 0, 0); }, Vec4(5, 0, 0, 0)},
    // The end points are exact, even where a + (b - a) * t would round.
    {"lerp_at_0_is_a", [] { return lerp(Vec4(0.1f, 1e20f, -3, 7), Vec4(0.7f, -1, 1e-20f, 3), 0); },
     Vec4(0.1f, 1e20f, -3, 7)},
    {"lerp_at_1_is_b", [] { return lerp(Vec4(0.1f, 1e20f, -3, 7), Vec4(0.7f, -1, 1e-20f, 3), 1); },
     Vec4(0.7f, -1, 1e-20f, 3)},
    {"lerp_half", [] { return Vec4(lerp(Vec3(0, 2, -4), Vec3(2, 4, 4), 0.5f), 0); }, Vec4(1, 3, 0, 0)},
    {"lerp_extrapolates", [] { return Vec4(lerp(Vec2(0, 1), Vec2(1, 3), 2), 0, 0); }, Vec4(2, 5, 0, 0)},
    // The first operand wins where the comparison fails: a NaN in b gives
    // a, a NaN in a gives NaN; -0 and 0 are equal, so a is kept.
    {"min_nan_rules", [] { return min(Vec4(1, kNaN, -0.0f, 2), Vec4(kNaN, 1, 0, 1)); }, Vec4(1, kNaN, -0.0f, 1)},
    {"max_nan_rules", [] { return max(Vec4(1, kNaN, -0.0f, 2), Vec4(kNaN, 1, 0, 1)); }, Vec4(1, kNaN, -0.0f, 2)},
    {"clamp_into_box", [] { return clamp(Vec4(-5, 0.5f, 5, kInf), Vec4(0, 0, 0, 0), Vec4(1, 1, 1, 1)); },
     Vec4(0, 0.5f, 1, 1)},
    {"clamp_scalar_bounds", [] { return clamp(Vec4(-5, 0.5f, 5, -kInf), 0.0f, 1.0f); }, Vec4(0, 0.5f, 1, 0)},
    {"clamp_empty_range_gives_hi", [] { return clamp(Vec4(-5, 0.5f, 5, 0), 2.0f, 1.0f); }, Vec4(1, 1, 1, 1)},
    {"component_product", [] { return Vec4(1, 2, 3, 4) * Vec4(-1, 0.5f, 0, 2); }, Vec4(-1, 1, 0, 8)},
    {"component_quotient", [] { return Vec4(1, 2, 3, 4) / Vec4(2, -4, 0, 3); }, Vec4(0.5f, -0.5f, kInf, 4.0f / 3.0f)},
    // Three divisions, not a multiplication by 1/3.
    {"divide_is_not_reciprocal_multiply", [] { return Vec4(5, 7, 10, 1) / 3.0f; },
     Vec4(5.0f / 3.0f, 7.0f / 3.0f, 10.0f / 3.0f, 1.0f / 3.0f)},
    {"negation_flips_zero", [] { return -Vec4(0, -0.0f, 1, -kInf); }, Vec4(-0.0f, 0, -1, kInf)},
    {"compound_chain",
     [] {
         // Step by step: adding gives (2, 3, 4, 5), doubling (4, 6, 8, 10), subtracting (4, 5, 6,
         // 7), and dividing (4, 1, 2, 1). Each value is a small integer, so no step rounds.
         Vec4 v(1, 2, 3, 4);
         v += Vec4(1, 1, 1, 1);
         v *= 2.0f;
         v -= Vec4(0, 1, 2, 3);
         v /= Vec4(1, 5, 3, 7);
         return v;
     },
     Vec4(4, 1, 2, 1)},
};

INSTANTIATE_TEST_SUITE_P(Vec, ExactVector, ::testing::ValuesIn(kExactCases), caseName<ExactCase>);

// Most of this is checked while compiling: the constexpr objects need constexpr constructors, and
// a wrong component breaks the build before any test runs.
TEST(VecConversions, KeepOrDropComponentsInOrder)
{
    constexpr Vec2 xy(1, 2);
    constexpr Vec3 xyz(xy, 3);
    constexpr Vec4 xyzw(xyz, 4);
    static_assert(xyzw.x == 1 && xyzw.y == 2 && xyzw.z == 3 && xyzw.w == 4, "widening keeps x first");
    static_assert(Vec4(xy, 5, 6).z == 5 && Vec4(xy, 5, 6).w == 6, "Vec2 with z and w");
    // A w of 10 shows which rule holds: dividing by it would give x = 0.7 where dropping it keeps
    // 7.
    constexpr Vec3 dropped(Vec4(7, 8, 9, 10));
    static_assert(dropped.x == 7 && dropped.z == 9, "w is dropped, not divided by");
    static_assert(Vec2(xyzw).y == 2 && Vec2(xyz).x == 1, "the first two components");
    // Narrowing is explicit only.
    static_assert(!std::is_convertible<Vec4, Vec3>::value && !std::is_convertible<Vec3, Vec2>::value,
                  "dropping components is never implicit");
    EXPECT_TRUE(Vec3(Vec4(xyz, 0)) == xyz);
}

TEST(VecCompoundAssignment, ReturnsTheTargetWithTheBinaryResult)
{
    Random rng(5);
    for (int i = 0; i < 200; ++i) {
        const Vec3 a = randomVector<3>(rng);
        const Vec3 b = randomVector<3>(rng);
        Vec3 c = a;
        Vec3& r = (c += b);
        // Comparing addresses shows that += hands back its left operand itself; a returned copy
        // could hold equal components and still break chained assignments.
        EXPECT_EQ(&r, &c);
        EXPECT_TRUE(identicalBits(c, a + b));
        // The previous operator has changed c, so it is set back to a before each new one.
        c = a;
        EXPECT_TRUE(identicalBits(c *= b, a * b));
        c = a;
        EXPECT_TRUE(identicalBits(c /= 3.0f, a / 3.0f));
    }
}

} // namespace
