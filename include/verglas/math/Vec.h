#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#pragma GCC visibility push(default)
namespace verglas {

// Single-precision vectors and the scalar functions of the maths library.
//
// Conventions shared by every type of verglas::math:
//  - A vector that stands for a point or a direction is a column, multiplied
//    on the right of a matrix (M * v).
//  - Angles are in radians, with one exception named in Mat4.h (the field
//    of view of Mat4::perspective).
//  - Every stored result (a component, a length, a dot product, a matrix
//    element) is rounded to single precision, and the arithmetic of each
//    operation is fixed step by step: summation orders are part of the
//    contract. The library is compiled with -ffp-contract=off and never
//    with -ffast-math, so the same inputs give the same bits on every build,
//    whatever instruction set the build targets, on x86-64 and on 64-bit ARM
//    alike (and on any other target whose float is IEEE single precision). (Sine, cosine,
//    tangent, arc sine and arc tangent come from the C library, see below,
//    so results that use them follow its double routines.) A process that
//    turns on flush-to-zero (which -ffast-math does when it links the
//    program) gets different results for denormal values; nothing in the
//    library can protect against that.
//  - No operation reports an error: division by zero and the like follow
//    IEEE 754 with exceptions masked (infinities and NaN come out).
//
// The types are plain values: their components are contiguous floats and
// nothing else, so the pointer conversion yields a float array of the
// type's length that GL can read directly.

// The single-precision π: the float nearest to π (3.14159274..., held as the
// double 3.1415927410125732 where a computation widens it). The vector
// operations use no epsilon.
constexpr float kPi = 3.14159265358979323846f;

struct Vec2 {
    float x, y;

    Vec2() = default; // components unset
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    operator const float*() const { return &x; }
};

struct Vec3 {
    float x, y, z;

    Vec3() = default; // components unset
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    operator const float*() const { return &x; }

    // sqrt((x*x + y*y) + z*z), the sum rounded before the square root.
    float length() const;
};

struct Vec4 {
    float x, y, z, w;

    Vec4() = default; // components unset
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    operator const float*() const { return &x; }
};

static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(Vec3) == 3 * sizeof(float) &&
                  sizeof(Vec4) == 4 * sizeof(float),
    "vectors are handed to GL as bare float arrays");
static_assert(std::is_standard_layout<Vec3>::value && std::is_trivially_copyable<Vec3>::value &&
                  offsetof(Vec3, z) == 2 * sizeof(float) && offsetof(Vec4, w) == 3 * sizeof(float),
    "components are contiguous, x first");

// Component-wise; none changes its operands. Division divides each
// component by k (three divisions, never a multiplication by 1 / k).
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& v);
Vec3 operator*(const Vec3& v, float k);
Vec3 operator*(float k, const Vec3& v);
Vec3 operator/(const Vec3& v, float k);

// (a.x*b.x + a.y*b.y) + a.z*b.z
float dot(const Vec3& a, const Vec3& b);

// Right-handed: cross((1,0,0), (0,1,0)) = (0,0,1).
Vec3 cross(const Vec3& a, const Vec3& b);

// v divided by v.length(). No test for a zero length: (0,0,0) gives NaN.
Vec3 normalize(const Vec3& v);

// Exact comparison of the components (so -0 equals 0 and NaN equals
// nothing). Defined so that a == b never falls back to comparing the
// addresses that the pointer conversions yield.
bool operator==(const Vec2& a, const Vec2& b);
bool operator!=(const Vec2& a, const Vec2& b);
bool operator==(const Vec3& a, const Vec3& b);
bool operator!=(const Vec3& a, const Vec3& b);
bool operator==(const Vec4& a, const Vec4& b);
bool operator!=(const Vec4& a, const Vec4& b);

// Degrees to radians: deg * π / 180 in double precision, with the
// single-precision π, the product first, rounded once at the end. So
// toRadians(180) is exactly kPi.
float toRadians(float deg);

// The scalar library functions, always applied the same way: the argument
// is widened to double, the double routine of the C library is applied and
// the result is rounded back to float. The float variants (sinf ...) are
// never used: the results follow the double routines alone (and differ
// from the float variants' for many arguments). For absolute value and
// square root the detour cannot change a bit
// (both are exact or correctly rounded in either precision); the
// trigonometric functions are kept out of line so that no caller's
// compile-time evaluation of a constant argument can differ from the
// run-time library.
inline float floatAbs(float x)
{
    return static_cast<float>(std::fabs(static_cast<double>(x)));
}

// The square root is the instruction itself where there is one (correctly
// rounded, like std::sqrt), because this function is compiled with its
// caller's flags: under -ffast-math a compiler may replace a square root by
// a reciprocal square-root estimate refined by a Newton step, which misses
// the correctly rounded result by an ulp or more. The double square root
// rounded to float is the correctly rounded float square root (a double
// holds more than twice the bits of a float), so the x86-64 instruction on
// the widened value and the AArch64 single-precision one give the same
// bits. Elsewhere std::sqrt of the double is the IEEE operation.
inline float floatSqrt(float x)
{
#if defined(__SSE2__) && defined(__x86_64__)
    double d = static_cast<double>(x);
    asm("sqrtsd %1, %0" : "=x"(d) : "x"(d));
    return static_cast<float>(d);
#elif defined(__aarch64__) && defined(__GNUC__)
    float r;
    asm("fsqrt %s0, %s1" : "=w"(r) : "w"(x));
    return r;
#else
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
#endif
}

float floatSin(float x);
float floatCos(float x);
float floatTan(float x);
float floatAsin(float x);
float floatAtan2(float y, float x); // numerator first, like atan2

} // namespace verglas
#pragma GCC visibility pop
