/*
 * Computes componentwise minimum, maximum, clamping and exact comparison for the two-, three- and
 * four-component vectors, and the degree conversion and single-precision trigonometry that the
 * quaternion and angle code calls. Loop templates reach the components by index, and one macro
 * turns them into the public functions of each vector type. The trigonometric functions share one
 * scheme: widen the argument to double, call the standard library, and narrow the result once.
 */
#include <verglas/math/Vec.h>

#include "MathInternal.h"

#include <cmath>

namespace verglas {

namespace {

// The component arrays of the three types (contiguous floats, x first).
template <typename V, typename F>
inline V zip(const V& a, const V& b, F f)
{
    // f receives a's component first. That order matters to minOf and maxOf, which return their
    // first argument when the comparison fails.
    V r;
    for (int i = 0; i < detail::kVecSize<V>; ++i) {
        detail::component(r, i) = f(detail::component(a, i), detail::component(b, i));
    }
    return r;
}

template <typename V>
inline bool equal(const V& a, const V& b)
{
    for (int i = 0; i < detail::kVecSize<V>; ++i) {
        // Written as a negated equality so that a NaN component counts as a difference; +0 and -0
        // count as equal.
        if (!(detail::component(a, i) == detail::component(b, i))) {
            return false;
        }
    }
    return true;
}

// A tie or a NaN on either side makes the comparison false and returns a: minOf(NaN, 1) is NaN,
// but minOf(1, NaN) is 1.
inline float minOf(float a, float b)
{
    return b < a ? b : a;
}

// Like minOf, this keeps a on a tie or a NaN. The clamps pass the value as a, so a NaN component
// comes out as NaN instead of turning into a bound.
inline float maxOf(float a, float b)
{
    return a < b ? b : a;
}

} // namespace

// The operations that stay out of line (Vec.h says why), the same templates
// for all three types.
#define VERGLAS_VECTOR_OPERATIONS(V)                                                                                  \
    V min(const V& a, const V& b)                                                                                     \
    {                                                                                                                 \
        return zip(a, b, minOf);                                                                                      \
    }                                                                                                                 \
    V max(const V& a, const V& b)                                                                                     \
    {                                                                                                                 \
        return zip(a, b, maxOf);                                                                                      \
    }                                                                                                                 \
    V clamp(const V& v, const V& lo, const V& hi)                                                                     \
    {                                                                                                                 \
        return min(max(v, lo), hi);                                                                                   \
    }                                                                                                                 \
    V clamp(const V& v, float lo, float hi)                                                                           \
    {                                                                                                                 \
        V r;                                                                                                          \
        for (int i = 0; i < detail::kVecSize<V>; ++i) {                                                               \
            detail::component(r, i) = minOf(maxOf(detail::component(v, i), lo), hi);                                  \
        }                                                                                                             \
        return r;                                                                                                     \
    }                                                                                                                 \
    bool operator==(const V& a, const V& b)                                                                           \
    {                                                                                                                 \
        return equal(a, b);                                                                                           \
    }                                                                                                                 \
    bool operator!=(const V& a, const V& b)                                                                           \
    {                                                                                                                 \
        return !equal(a, b);                                                                                          \
    }

// Each use defines the same overloads for one type, and a further type would need its own kVecSize
// and component. Both clamps apply the lower bound first, so hi wins when the bounds cross: 5
// clamped to lo = 8, hi = 2 becomes 8, then 2.
VERGLAS_VECTOR_OPERATIONS(Vec2)
VERGLAS_VECTOR_OPERATIONS(Vec3)
VERGLAS_VECTOR_OPERATIONS(Vec4)

#undef VERGLAS_VECTOR_OPERATIONS

float toRadians(float deg)
{
    // The single-precision π widened to double, so that toRadians(180) is
    // that π exactly: 180 * π has at most 30 significant bits and is exact
    // in double, and so is the division by 180 that undoes it.
    return detail::radians(deg);
}

// Double carries 29 more significand bits than float, so the final narrowing dominates the error.
// The result belongs to the float given: for the float nearest π it is about -8.7e-8, not 0.
float floatSin(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

// At the float nearest π/2 this gives about -4.4e-8 instead of 0, so a test for a vanishing cosine
// needs a tolerance, as yawPitchRollOf has.
float floatCos(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

// No float equals π/2 exactly, so the result stays finite there: the nearest float lies just above
// it and gives about -2.29e7.
float floatTan(float x)
{
    return static_cast<float>(std::tan(static_cast<double>(x)));
}

// The argument must lie in [-1, 1]; anything outside, even by one rounding step, gives NaN.
float floatAsin(float x)
{
    return static_cast<float>(std::asin(static_cast<double>(x)));
}

// y comes first, and the signs of both arguments choose the quadrant. Narrowing can step just past
// π: (0, -1) gives the float 3.14159274.
float floatAtan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

} // namespace verglas
