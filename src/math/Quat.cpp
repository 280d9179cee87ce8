/*
 * Builds rotation quaternions from an axis and angle, from Euler angles and from matrices, and
 * composes, inverts, interpolates and applies them. The matrix constructors share one extraction
 * done in double precision, and both interpolations first choose the nearer of b and -b before
 * they blend. Rotating a vector and slerp expect unit quaternions, which they do not check. The
 * float sums are grouped by explicit parentheses, so regrouping them can change the last bits of a
 * result.
 */
#include <verglas/math/Quat.h>

#include "MathInternal.h"

#include <cmath>

namespace verglas {

// The sine is taken of -half, so a positive angle turns against the right-hand rule: 90 degrees
// about z gives (0, 0, -0.7071, 0.7071), which takes (1, 0, 0) to (0, -1, 0). The axis must have
// length 1 for the result to be a unit quaternion.
Quat Quat::fromAxisAngle(const Vec3& axis, float angle)
{
    const float half = angle * 0.5f;
    const float s = floatSin(-half);
    const float c = floatCos(half);
    return Quat(axis.x * s, axis.y * s, axis.z * s, c);
}

// The right factor of a product acts on a vector first, so this rolls about z, then yaws about y,
// then pitches about x.
Quat Quat::fromYawPitchRoll(float yaw, float pitch, float roll)
{
    return (fromAxisAngle(Vec3(1, 0, 0), pitch) * fromAxisAngle(Vec3(0, 1, 0), yaw)) *
           fromAxisAngle(Vec3(0, 0, 1), roll);
}

namespace {

// Shepperd's method on the nine elements of a row-major rotation whose rows
// are `stride` floats apart.
Quat quaternionOf(const float* e, int stride)
{
    const auto at = [e, stride](int r, int c) { return static_cast<double>(e[stride * r + c]); };
    const double m00 = at(0, 0), m11 = at(1, 1), m22 = at(2, 2);
    // For a rotation the trace is 4w*w - 1. The branch taken has a component whose square is at
    // least 1/4, so the divisor s is 2 or more. Ties fall to a later branch: 120 degrees about (1,
    // 1, 1) has a zero diagonal, ends in the last one with s = 2 and gives 0.5 four times.
    const double trace = (m00 + m11) + m22;
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2.0; // 4w
        w = s * 0.25;
        x = (at(2, 1) - at(1, 2)) / s;
        y = (at(0, 2) - at(2, 0)) / s;
        z = (at(1, 0) - at(0, 1)) / s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(((1.0 + m00) - m11) - m22) * 2.0; // 4x
        w = (at(2, 1) - at(1, 2)) / s;
        x = s * 0.25;
        y = (at(0, 1) + at(1, 0)) / s;
        z = (at(0, 2) + at(2, 0)) / s;
    } else if (m11 > m22) {
        const double s = std::sqrt(((1.0 + m11) - m00) - m22) * 2.0; // 4y
        w = (at(0, 2) - at(2, 0)) / s;
        x = (at(0, 1) + at(1, 0)) / s;
        y = s * 0.25;
        z = (at(1, 2) + at(2, 1)) / s;
    } else {
        const double s = std::sqrt(((1.0 + m22) - m00) - m11) * 2.0; // 4z
        w = (at(1, 0) - at(0, 1)) / s;
        x = (at(0, 2) + at(2, 0)) / s;
        y = (at(1, 2) + at(2, 1)) / s;
        z = s * 0.25;
    }
    return Quat(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w));
}

// The shorter-way rule of the interpolations: b, or -b when dot(a, b) < 0.
inline Quat nearSide(const Quat& a, const Quat& b, float& c)
{
    // q and -q are the same rotation, so flipping b changes only the path taken. c leaves as the
    // absolute dot product, which slerp compares with its threshold.
    c = dot(a, b);
    if (c < 0.0f) {
        c = -c;
        return -b;
    }
    return b;
}

inline Quat nlerpOf(const Quat& a, const Quat& b, float t)
{
    const float u = 1.0f - t;
    return normalize(Quat(a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t, a.w * u + b.w * t));
}

} // namespace

Quat Quat::fromMatrix(const Mat3& m)
{
    return quaternionOf(m.m, 3);
}

Quat Quat::fromMatrix(const Mat4& m)
{
    return quaternionOf(m.m, 4);
}

Quat& Quat::operator*=(const Quat& b)
{
    return *this = *this * b;
}

Quat operator*(const Quat& a, const Quat& b)
{
    return Quat(((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y + a.y * b.w) + a.z * b.x) - a.x * b.z,
                ((a.w * b.z + a.z * b.w) + a.x * b.y) - a.y * b.x, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z);
}

Vec3 operator*(const Quat& q, const Vec3& v)
{
    // This is q * v * conjugate(q) multiplied out, which holds only for a unit q.
    const Vec3 u(q.x, q.y, q.z);
    const Vec3 uv = cross(u, v);
    const Vec3 uuv = cross(u, uv);
    return Vec3(v.x + (uv.x * q.w + uuv.x) * 2.0f, v.y + (uv.y * q.w + uuv.y) * 2.0f,
                v.z + (uv.z * q.w + uuv.z) * 2.0f);
}

Quat operator-(const Quat& q)
{
    return Quat(-q.x, -q.y, -q.z, -q.w);
}

float dot(const Quat& a, const Quat& b)
{
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

Quat conjugate(const Quat& q)
{
    return Quat(-q.x, -q.y, -q.z, q.w);
}

// Dividing by the squared length also inverts a quaternion that is not unit: (0, 0, 0, 2) has n =
// 4 and gives w = 0.5. A zero quaternion gives NaN.
Quat inverse(const Quat& q)
{
    const float n = dot(q, q);
    return Quat(-q.x / n, -q.y / n, -q.z / n, q.w / n);
}

Quat normalize(const Quat& q)
{
    const float length = floatSqrt(dot(q, q));
    return Quat(q.x / length, q.y / length, q.z / length, q.w / length);
}

Quat nlerp(const Quat& a, const Quat& b, float t)
{
    float c;
    const Quat near = nearSide(a, b, c);
    return nlerpOf(a, near, t);
}

Quat slerp(const Quat& a, const Quat& b, float t)
{
    float c;
    const Quat near = nearSide(a, b, c);
    // Below about 1.8 degrees between a and near, the sine that slerp divides by approaches 0, so
    // the normalised linear blend takes over. It also keeps a dot product rounded above 1 away
    // from the square root below.
    if (c > 0.9995f) {
        return nlerpOf(a, near, t);
    }
    const double cd = static_cast<double>(c);
    // atan2 of sine and cosine stays accurate at small angles, where acos loses digits. With c = 0
    // and t = 0.5, theta is a quarter turn and both weights are 0.7071.
    const double theta = std::atan2(std::sqrt((1.0 - cd) * (1.0 + cd)), cd);
    const double sine = std::sin(theta);
    const double td = static_cast<double>(t);
    const float wa = static_cast<float>(std::sin((1.0 - td) * theta) / sine);
    const float wb = static_cast<float>(std::sin(td * theta) / sine);
    return Quat(a.x * wa + near.x * wb, a.y * wa + near.y * wb, a.z * wa + near.z * wb, a.w * wa + near.w * wb);
}

Vec3 yawPitchRoll(const Quat& q)
{
    return yawPitchRoll(q.toMat3());
}

bool operator==(const Quat& a, const Quat& b)
{
    // The comparison is exact and by component, so q and -q differ although they rotate alike, and
    // a NaN makes a quaternion unequal to itself.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool operator!=(const Quat& a, const Quat& b)
{
    return !(a == b);
}

} // namespace verglas
