#include <verglas/math/Vec.h>

#include "MathInternal.h"

#include <cmath>

namespace verglas {

float Vec3::length() const
{
    const float sumOfSquares = (x * x + y * y) + z * z;
    return floatSqrt(sumOfSquares);
}

Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vec3 operator-(const Vec3& v)
{
    return Vec3(-v.x, -v.y, -v.z);
}

Vec3 operator*(const Vec3& v, float k)
{
    return Vec3(v.x * k, v.y * k, v.z * k);
}

Vec3 operator*(float k, const Vec3& v)
{
    return v * k;
}

Vec3 operator/(const Vec3& v, float k)
{
    return Vec3(v.x / k, v.y / k, v.z / k);
}

float dot(const Vec3& a, const Vec3& b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3 normalize(const Vec3& v)
{
    return v / v.length();
}

bool operator==(const Vec2& a, const Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}

bool operator!=(const Vec2& a, const Vec2& b)
{
    return !(a == b);
}

bool operator==(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool operator!=(const Vec3& a, const Vec3& b)
{
    return !(a == b);
}

bool operator==(const Vec4& a, const Vec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool operator!=(const Vec4& a, const Vec4& b)
{
    return !(a == b);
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
