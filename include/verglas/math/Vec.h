#pragma once

#include <verglas/math/detail/Pin.h>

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
//    with -ffast-math, and the inline code of the headers protects each of
//    its steps from the caller's flags (detail/Pin.h), so the same inputs
//    give the same bits on every build, whatever instruction set the build
//    targets, on x86-64 and on 64-bit ARM alike (and on any other target
//    whose float is IEEE single precision). (Sine, cosine, tangent, arc sine
//    and arc tangent come from the C library, see below, so results that
//    use them follow its double routines.) A process that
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

struct Vec3;
struct Vec4;

struct Vec2 {
    float x, y;

    Vec2() = default; // components unset
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    // The first two components (conversions that drop components are
    // explicit).
    explicit constexpr Vec2(const Vec3& v);
    explicit constexpr Vec2(const Vec4& v);

    operator const float*() const { return &x; }

    // sqrt(x*x + y*y), the sum rounded before the square root.
    float length() const;

    Vec2& operator+=(const Vec2& b);
    Vec2& operator-=(const Vec2& b);
    Vec2& operator*=(float k);
    Vec2& operator*=(const Vec2& b); // component-wise
    Vec2& operator/=(float k);
    Vec2& operator/=(const Vec2& b); // component-wise
};

struct Vec3 {
    float x, y, z;

    Vec3() = default; // components unset
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(const Vec2& xy, float z_) : x(xy.x), y(xy.y), z(z_) {}
    // (v.x, v.y, v.z): w is dropped, never divided by.
    explicit constexpr Vec3(const Vec4& v);

    operator const float*() const { return &x; }

    // sqrt((x*x + y*y) + z*z), the sum rounded before the square root.
    float length() const;

    Vec3& operator+=(const Vec3& b);
    Vec3& operator-=(const Vec3& b);
    Vec3& operator*=(float k);
    Vec3& operator*=(const Vec3& b); // component-wise
    Vec3& operator/=(float k);
    Vec3& operator/=(const Vec3& b); // component-wise
};

struct Vec4 {
    float x, y, z, w;

    Vec4() = default; // components unset
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(const Vec3& xyz, float w_) : x(xyz.x), y(xyz.y), z(xyz.z), w(w_) {}
    constexpr Vec4(const Vec2& xy, float z_, float w_) : x(xy.x), y(xy.y), z(z_), w(w_) {}

    operator const float*() const { return &x; }

    // sqrt(((x*x + y*y) + z*z) + w*w), the sum rounded before the square
    // root.
    float length() const;

    Vec4& operator+=(const Vec4& b);
    Vec4& operator-=(const Vec4& b);
    Vec4& operator*=(float k);
    Vec4& operator*=(const Vec4& b); // component-wise
    Vec4& operator/=(float k);
    Vec4& operator/=(const Vec4& b); // component-wise
};

constexpr Vec2::Vec2(const Vec3& v) : x(v.x), y(v.y) {}
constexpr Vec2::Vec2(const Vec4& v) : x(v.x), y(v.y) {}
constexpr Vec3::Vec3(const Vec4& v) : x(v.x), y(v.y), z(v.z) {}

static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(Vec3) == 3 * sizeof(float) &&
                  sizeof(Vec4) == 4 * sizeof(float),
              "vectors are handed to GL as bare float arrays");
static_assert(std::is_standard_layout<Vec3>::value && std::is_trivially_copyable<Vec3>::value &&
                  offsetof(Vec3, z) == 2 * sizeof(float) && offsetof(Vec4, w) == 3 * sizeof(float),
              "components are contiguous, x first");

// The arithmetic of the three vector types. Every function is defined for
// Vec2, Vec3 and Vec4 alike (cross for Vec3 only); none changes its
// operands. Each result component is one IEEE operation on the operands'
// components of the same name, each step rounded to float in the order
// given (inline, with every step pinned, so that a caller's flags cannot
// change it: see detail/Pin.h):
//  - a + b, a - b, -v, v * k, k * v, a * b and a / b (component-wise), v / k
//    (one division per component, never a multiplication by 1 / k), and the
//    compound assignments (members above), which store the same results.
//  - dot(a, b): the products added from x on, left to right:
//    a.x*b.x + a.y*b.y, (... + a.y*b.y) + a.z*b.z, ((...) + a.z*b.z) + a.w*b.w.
//  - v.length(): the correctly rounded square root of dot(v, v).
//  - normalize(v): v / v.length(). No test for a zero length: a zero
//    vector gives NaN.
//  - distance(a, b): (a - b).length().
//  - lerp(a, b, t): a*(1 - t) + b*t per component, 1 - t rounded first, so
//    t = 0 gives a and t = 1 gives b exactly (for finite components); t is
//    not clamped.
//  - min(a, b), max(a, b): per component b < a ? b : a and a < b ? b : a
//    (so a NaN in b gives a's component, a NaN in a gives a NaN). Out of
//    line, like the comparisons below: a caller's -ffast-math may assume
//    there is no NaN, the library does not.
//  - clamp(v, lo, hi): min(max(v, lo), hi) per component, with vectors or
//    with one float for every component; lo > hi gives hi.

// Helpers of the inline code, never part of a library's exported API.
#pragma GCC visibility push(hidden)
namespace detail {

template <typename V>
constexpr int kVecSize = static_cast<int>(sizeof(V) / sizeof(float));

template <typename V>
inline float& component(V& v, int i)
{
    return (&v.x)[i];
}

template <typename V>
inline float component(const V& v, int i)
{
    return (&v.x)[i];
}

inline float pinned(float x)
{
    pin(x);
    return x;
}

// The component operations: each gives the same IEEE operation on one float
// and, where the target has vectors, on four lanes at once (a Vec4 in one
// register: lane for lane the same operations, so the same bits).
#if defined(VERGLAS_MATH_SSE2)
using Lanes = __m128;
inline Lanes load(const float* p)
{
    return _mm_loadu_ps(p);
}
inline void store(float* p, Lanes v)
{
    _mm_storeu_ps(p, v);
}
inline Lanes splat(float k)
{
    return _mm_set1_ps(k);
}
inline Lanes add(Lanes p, Lanes q)
{
    return _mm_add_ps(p, q);
}
inline Lanes sub(Lanes p, Lanes q)
{
    return _mm_sub_ps(p, q);
}
inline Lanes mul(Lanes p, Lanes q)
{
    return _mm_mul_ps(p, q);
}
inline Lanes div(Lanes p, Lanes q)
{
    return divideLanes(p, q);
}
inline Lanes negate(Lanes p)
{
    return _mm_xor_ps(p, _mm_set1_ps(-0.0f));
}
#define VERGLAS_MATH_LANES 1
#elif defined(VERGLAS_MATH_NEON)
using Lanes = float32x4_t;
inline Lanes load(const float* p)
{
    return vld1q_f32(p);
}
inline void store(float* p, Lanes v)
{
    vst1q_f32(p, v);
}
inline Lanes splat(float k)
{
    return vdupq_n_f32(k);
}
inline Lanes add(Lanes p, Lanes q)
{
    return vaddq_f32(p, q);
}
inline Lanes sub(Lanes p, Lanes q)
{
    return vsubq_f32(p, q);
}
inline Lanes mul(Lanes p, Lanes q)
{
    return vmulq_f32(p, q);
}
inline Lanes div(Lanes p, Lanes q)
{
    return divideLanes(p, q);
}
inline Lanes negate(Lanes p)
{
    return vnegq_f32(p);
}
#define VERGLAS_MATH_LANES 1
#endif

struct Add {
    float operator()(float p, float q) const { return p + q; }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p, Lanes q) const
    {
        return add(p, q);
    }
#endif
};

struct Sub {
    float operator()(float p, float q) const { return p - q; }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p, Lanes q) const
    {
        return sub(p, q);
    }
#endif
};

struct Mul {
    float operator()(float p, float q) const { return p * q; }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p, Lanes q) const
    {
        return mul(p, q);
    }
#endif
};

struct Div {
    float operator()(float p, float q) const { return divide(p, q); }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p, Lanes q) const
    {
        return div(p, q);
    }
#endif
};

struct Negate {
    float operator()(float p) const { return -p; }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p) const
    {
        return negate(p);
    }
#endif
};

struct Scale {
    float k;
    float operator()(float p) const { return p * k; }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p) const
    {
        return mul(p, splat(k));
    }
#endif
};

// One division per component (divide(): never a multiplication by 1 / k).
struct DivideBy {
    float k;
    float operator()(float p) const { return divide(p, k); }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p) const
    {
        return div(p, splat(k));
    }
#endif
};

// p*u + q*t, both products rounded (and pinned) before the sum.
struct Lerp {
    float u;
    float t;
    float operator()(float p, float q) const { return pinned(p * u) + pinned(q * t); }
#if defined(VERGLAS_MATH_LANES)
    Lanes operator()(Lanes p, Lanes q) const
    {
        Lanes x = mul(p, splat(u));
        Lanes y = mul(q, splat(t));
        pin(x);
        pin(y);
        return add(x, y);
    }
#endif
};

// r = (f(a.x, b.x), f(a.y, b.y), ...) and (f(a.x), ...), each result pinned.
// Written out per size rather than as loops, so that the components stay in
// registers (a loop through component() would go through memory, and a
// 16-byte load of four 4-byte stores cannot be forwarded); a Vec4 is one
// register where the target has them.
template <typename V, typename F>
inline V zip(const V& a, const V& b, F f)
{
    if constexpr (kVecSize<V> == 2) {
        return V(pinned(f(a.x, b.x)), pinned(f(a.y, b.y)));
    } else if constexpr (kVecSize<V> == 3) {
        return V(pinned(f(a.x, b.x)), pinned(f(a.y, b.y)), pinned(f(a.z, b.z)));
    } else {
#if defined(VERGLAS_MATH_LANES)
        Lanes r = f(load(&a.x), load(&b.x));
        pin(r);
        V v;
        store(&v.x, r);
        return v;
#else
        return V(pinned(f(a.x, b.x)), pinned(f(a.y, b.y)), pinned(f(a.z, b.z)), pinned(f(a.w, b.w)));
#endif
    }
}

template <typename V, typename F>
inline V each(const V& a, F f)
{
    if constexpr (kVecSize<V> == 2) {
        return V(pinned(f(a.x)), pinned(f(a.y)));
    } else if constexpr (kVecSize<V> == 3) {
        return V(pinned(f(a.x)), pinned(f(a.y)), pinned(f(a.z)));
    } else {
#if defined(VERGLAS_MATH_LANES)
        Lanes r = f(load(&a.x));
        pin(r);
        V v;
        store(&v.x, r);
        return v;
#else
        return V(pinned(f(a.x)), pinned(f(a.y)), pinned(f(a.z)), pinned(f(a.w)));
#endif
    }
}

template <typename V>
inline float dot(const V& a, const V& b)
{
    float sum = pinned(pinned(a.x * b.x) + pinned(a.y * b.y));
    if constexpr (kVecSize<V> >= 3) {
        sum = pinned(sum + pinned(a.z * b.z));
    }
    if constexpr (kVecSize<V> == 4) {
        sum = pinned(sum + pinned(a.w * b.w));
    }
    return sum;
}

template <typename V>
inline V quotient(const V& v, float k)
{
    return each(v, DivideBy{k});
}

template <typename V>
inline V lerp(const V& a, const V& b, float t)
{
    return zip(a, b, Lerp{pinned(1.0f - t), t});
}

} // namespace detail
#pragma GCC visibility pop

// Defined further down, with the other scalar functions.
inline float floatSqrt(float x);

#define VERGLAS_VECTOR_ARITHMETIC(V)                                                                                  \
    inline V operator+(const V& a, const V& b)                                                                        \
    {                                                                                                                 \
        return detail::zip(a, b, detail::Add{});                                                                      \
    }                                                                                                                 \
    inline V operator-(const V& a, const V& b)                                                                        \
    {                                                                                                                 \
        return detail::zip(a, b, detail::Sub{});                                                                      \
    }                                                                                                                 \
    inline V operator-(const V& v)                                                                                    \
    {                                                                                                                 \
        return detail::each(v, detail::Negate{});                                                                     \
    }                                                                                                                 \
    inline V operator*(const V& v, float k)                                                                           \
    {                                                                                                                 \
        return detail::each(v, detail::Scale{k});                                                                     \
    }                                                                                                                 \
    inline V operator*(float k, const V& v)                                                                           \
    {                                                                                                                 \
        return v * k;                                                                                                 \
    }                                                                                                                 \
    inline V operator*(const V& a, const V& b)                                                                        \
    {                                                                                                                 \
        return detail::zip(a, b, detail::Mul{});                                                                      \
    }                                                                                                                 \
    inline V operator/(const V& v, float k)                                                                           \
    {                                                                                                                 \
        return detail::quotient(v, k);                                                                                \
    }                                                                                                                 \
    inline V operator/(const V& a, const V& b)                                                                        \
    {                                                                                                                 \
        return detail::zip(a, b, detail::Div{});                                                                      \
    }                                                                                                                 \
    inline V& V::operator+=(const V& b)                                                                               \
    {                                                                                                                 \
        return *this = *this + b;                                                                                     \
    }                                                                                                                 \
    inline V& V::operator-=(const V& b)                                                                               \
    {                                                                                                                 \
        return *this = *this - b;                                                                                     \
    }                                                                                                                 \
    inline V& V::operator*=(float k)                                                                                  \
    {                                                                                                                 \
        return *this = *this * k;                                                                                     \
    }                                                                                                                 \
    inline V& V::operator*=(const V& b)                                                                               \
    {                                                                                                                 \
        return *this = *this * b;                                                                                     \
    }                                                                                                                 \
    inline V& V::operator/=(float k)                                                                                  \
    {                                                                                                                 \
        return *this = *this / k;                                                                                     \
    }                                                                                                                 \
    inline V& V::operator/=(const V& b)                                                                               \
    {                                                                                                                 \
        return *this = *this / b;                                                                                     \
    }                                                                                                                 \
    inline float dot(const V& a, const V& b)                                                                          \
    {                                                                                                                 \
        return detail::dot(a, b);                                                                                     \
    }                                                                                                                 \
    inline float V::length() const                                                                                    \
    {                                                                                                                 \
        return floatSqrt(detail::dot(*this, *this));                                                                  \
    }                                                                                                                 \
    inline V normalize(const V& v)                                                                                    \
    {                                                                                                                 \
        return detail::quotient(v, v.length());                                                                       \
    }                                                                                                                 \
    inline float distance(const V& a, const V& b)                                                                     \
    {                                                                                                                 \
        return (a - b).length();                                                                                      \
    }                                                                                                                 \
    inline V lerp(const V& a, const V& b, float t)                                                                    \
    {                                                                                                                 \
        return detail::lerp(a, b, t);                                                                                 \
    }                                                                                                                 \
    V min(const V& a, const V& b);                                                                                    \
    V max(const V& a, const V& b);                                                                                    \
    V clamp(const V& v, const V& lo, const V& hi);                                                                    \
    V clamp(const V& v, float lo, float hi);

VERGLAS_VECTOR_ARITHMETIC(Vec2)
VERGLAS_VECTOR_ARITHMETIC(Vec3)
VERGLAS_VECTOR_ARITHMETIC(Vec4)

#undef VERGLAS_VECTOR_ARITHMETIC

// Right-handed: cross((1,0,0), (0,1,0)) = (0,0,1). Components
// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x).
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    using detail::pinned;
    return Vec3(pinned(pinned(a.y * b.z) - pinned(a.z * b.y)), pinned(pinned(a.z * b.x) - pinned(a.x * b.z)),
                pinned(pinned(a.x * b.y) - pinned(a.y * b.x)));
}

// Exact comparison of the components (so -0 equals 0 and NaN equals
// nothing). Defined so that a == b never falls back to comparing the
// addresses that the pointer conversions yield. Vectors have no ordering.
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
// run-time library. (Debian 12's C libraries for x86-64 and 64-bit ARM
// give the same bits on the arguments the tests use: the digest tests run
// on both.)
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
