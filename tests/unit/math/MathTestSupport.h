#pragma once

// Helpers shared by the maths tests: readable printing of the types, exact
// and tolerance-bounded comparisons, a reproducible generator of inputs.

#include <verglas/math/Eigen3x3.h>
#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>

#include "BitDigest.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

// gtest finds these through argument-dependent lookup, so they live in the
// types' namespace.
namespace verglas {
inline void printFloats(std::ostream* os, const float* v, int n, int perRow)
{
    *os << std::setprecision(9) << "(";
    for (int i = 0; i < n; ++i) {
        *os << v[i] << (i + 1 == n ? ")" : ((i + 1) % perRow == 0 ? "; " : ", "));
    }
}
inline void PrintTo(const Vec3& v, std::ostream* os)
{
    printFloats(os, v, 3, 3);
}
inline void PrintTo(const Vec4& v, std::ostream* os)
{
    printFloats(os, v, 4, 4);
}
inline void PrintTo(const Mat3& m, std::ostream* os)
{
    printFloats(os, m, 9, 3);
}
inline void PrintTo(const Mat4& m, std::ostream* os)
{
    printFloats(os, m, 16, 4);
}
} // namespace verglas

namespace mathtest {

using namespace verglas;

// The special values the tests feed the maths, one definition for every test file.
inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equal as values (so -0 == 0), with NaN matching NaN.
inline bool sameValue(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

inline ::testing::AssertionResult floatsMatch(const float* actual, const float* expected, int n,
                                              bool (*same)(float, float))
{
    for (int i = 0; i < n; ++i) {
        if (!same(actual[i], expected[i])) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << std::setprecision(9) << actual[i] << " (" << std::hexfloat
                   << actual[i] << "), expected " << std::defaultfloat << expected[i] << " (" << std::hexfloat
                   << expected[i] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult floatsNear(const float* actual, const float* expected, int n, double tolerance)
{
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs(static_cast<double>(actual[i]) - static_cast<double>(expected[i]));
        if (!(d <= tolerance)) {
            return ::testing::AssertionFailure() << "element " << i << " is " << std::setprecision(9) << actual[i]
                                                 << ", expected " << expected[i] << " within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

template <typename T>
constexpr int floatCount()
{
    return static_cast<int>(sizeof(T) / sizeof(float));
}

// Element for element: equal as values, NaN matching NaN.
template <typename T>
::testing::AssertionResult equalValues(const T& actual, const T& expected)
{
    return floatsMatch(actual, expected, floatCount<T>(), sameValue);
}

// Element for element: the same bits (NaN matching NaN).
template <typename T>
::testing::AssertionResult identicalBits(const T& actual, const T& expected)
{
    return floatsMatch(actual, expected, floatCount<T>(), sameBits);
}

template <typename T>
::testing::AssertionResult near(const T& actual, const T& expected, double tolerance)
{
    return floatsNear(actual, expected, floatCount<T>(), tolerance);
}

// SplitMix64: a fixed, platform-independent sequence (the standard
// distributions are not specified to the bit, this is).
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}

    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi), 24 random bits.
    float uniform(float lo, float hi)
    {
        const float unit = static_cast<float>(next() >> 40) * 0x1p-24f;
        return lo + (hi - lo) * unit;
    }

    double uniformDouble(double lo, double hi)
    {
        const double unit = static_cast<double>(next() >> 11) * 0x1p-53;
        return lo + (hi - lo) * unit;
    }

    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state;
};

inline Mat4 randomMat4(Random& rng, float lo = -4.0f, float hi = 4.0f)
{
    Mat4 m;
    for (float& e : m.m) {
        e = rng.uniform(lo, hi);
    }
    return m;
}

inline Mat3 randomMat3(Random& rng, float lo = -4.0f, float hi = 4.0f)
{
    Mat3 m;
    for (float& e : m.m) {
        e = rng.uniform(lo, hi);
    }
    return m;
}

} // namespace mathtest
