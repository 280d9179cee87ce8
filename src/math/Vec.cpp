#include <verglas/math/Vec.h>

#include "MathInternal.h"

#include <cmath>

namespace verglas {

namespace {

// The component arrays of the three types (contiguous floats, x first).
template <typename V>
constexpr int kSize = static_cast<int>(sizeof(V) / sizeof(float));

template <typename V>
inline float* components(V& v)
{
    return &v.x;
}

template <typename V>
inline const float* components(const V& v)
{
    return &v.x;
}

// One operation per component on two vectors, a vector and a float, or one
// vector.
template <typename V, typename F>
inline V zip(const V& a, const V& b, F f)
{
    V r;
    for (int i = 0; i < kSize<V>; ++i) {
        components(r)[i] = f(components(a)[i], components(b)[i]);
    }
    return r;
}

template <typename V, typename F>
inline V each(const V& a, F f)
{
    V r;
    for (int i = 0; i < kSize<V>; ++i) {
        components(r)[i] = f(components(a)[i]);
    }
    return r;
}

template <typename V>
inline float dotOf(const V& a, const V& b)
{
    float sum = a.x * b.x;
    for (int i = 1; i < kSize<V>; ++i) {
        sum = sum + components(a)[i] * components(b)[i];
    }
    return sum;
}

template <typename V>
inline bool equal(const V& a, const V& b)
{
    for (int i = 0; i < kSize<V>; ++i) {
        if (!(components(a)[i] == components(b)[i])) {
            return false;
        }
    }
    return true;
}

inline float minOf(float a, float b)
{
    return b < a ? b : a;
}

inline float maxOf(float a, float b)
{
    return a < b ? b : a;
}

inline float lerpOf(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

} // namespace

// Each type's operations, the same templates for all three.
#define VERGLAS_VECTOR_OPERATIONS(V)                                                              \
    float V::length() const { return floatSqrt(dotOf(*this, *this)); }                            \
    V& V::operator+=(const V& b) { return *this = *this + b; }                                    \
    V& V::operator-=(const V& b) { return *this = *this - b; }                                    \
    V& V::operator*=(float k) { return *this = *this * k; }                                       \
    V& V::operator*=(const V& b) { return *this = *this * b; }                                    \
    V& V::operator/=(float k) { return *this = *this / k; }                                       \
    V& V::operator/=(const V& b) { return *this = *this / b; }                                    \
    V operator+(const V& a, const V& b) { return zip(a, b, [](float p, float q) { return p + q; }); } \
    V operator-(const V& a, const V& b) { return zip(a, b, [](float p, float q) { return p - q; }); } \
    V operator-(const V& v) { return each(v, [](float p) { return -p; }); }                       \
    V operator*(const V& v, float k) { return each(v, [k](float p) { return p * k; }); }         \
    V operator*(float k, const V& v) { return v * k; }                                            \
    V operator*(const V& a, const V& b) { return zip(a, b, [](float p, float q) { return p * q; }); } \
    V operator/(const V& v, float k) { return each(v, [k](float p) { return p / k; }); }         \
    V operator/(const V& a, const V& b) { return zip(a, b, [](float p, float q) { return p / q; }); } \
    float dot(const V& a, const V& b) { return dotOf(a, b); }                                     \
    V normalize(const V& v) { return v / v.length(); }                                            \
    float distance(const V& a, const V& b) { return (a - b).length(); }                           \
    V lerp(const V& a, const V& b, float t)                                                       \
    {                                                                                             \
        return zip(a, b, [t](float p, float q) { return lerpOf(p, q, t); });                      \
    }                                                                                             \
    V min(const V& a, const V& b) { return zip(a, b, minOf); }                                    \
    V max(const V& a, const V& b) { return zip(a, b, maxOf); }                                    \
    V clamp(const V& v, const V& lo, const V& hi) { return min(max(v, lo), hi); }                 \
    V clamp(const V& v, float lo, float hi)                                                       \
    {                                                                                             \
        return each(v, [lo, hi](float p) { return minOf(maxOf(p, lo), hi); });                    \
    }                                                                                             \
    bool operator==(const V& a, const V& b) { return equal(a, b); }                               \
    bool operator!=(const V& a, const V& b) { return !equal(a, b); }

VERGLAS_VECTOR_OPERATIONS(Vec2)
VERGLAS_VECTOR_OPERATIONS(Vec3)
VERGLAS_VECTOR_OPERATIONS(Vec4)

#undef VERGLAS_VECTOR_OPERATIONS

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float toRadians(float deg)
{
    // The single-precision π widened to double, so that toRadians(180) is
    // that π exactly: 180 * π has at most 30 significant bits and is exact
    // in double, and so is the division by 180 that undoes it.
    return detail::radians(deg);
}

float floatSin(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

float floatCos(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

float floatTan(float x)
{
    return static_cast<float>(std::tan(static_cast<double>(x)));
}

float floatAsin(float x)
{
    return static_cast<float>(std::asin(static_cast<double>(x)));
}

float floatAtan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

} // namespace verglas
