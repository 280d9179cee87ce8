#include <verglas/math/Mat3.h>

#include "MathInternal.h"
#include <verglas/math/Eigen3x3.h>
#include <verglas/math/Mat4.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace verglas {

Mat3& Mat3::operator+=(const Mat3& b)
{
    for (int i = 0; i < 9; ++i) {
        m[i] += b.m[i];
    }
    return *this;
}

Mat3& Mat3::operator-=(const Mat3& b)
{
    for (int i = 0; i < 9; ++i) {
        m[i] -= b.m[i];
    }
    return *this;
}

Mat3& Mat3::operator*=(const Mat3& b)
{
    *this = *this * b;
    return *this;
}

Mat3& Mat3::operator*=(float k)
{
    for (float& e : m) {
        e *= k;
    }
    return *this;
}

Mat3& Mat3::operator/=(float k)
{
    for (float& e : m) {
        e /= k;
    }
    return *this;
}

Mat3 operator+(const Mat3& a, const Mat3& b)
{
    Mat3 c = a;
    return c += b;
}

Mat3 operator-(const Mat3& a, const Mat3& b)
{
    Mat3 c = a;
    return c -= b;
}

Mat3 operator*(const Mat3& a, const Mat3& b)
{
    Mat3 c;
    for (int r = 0; r < 3; ++r) {
        const float* ar = a.m + 3 * r;
        for (int col = 0; col < 3; ++col) {
            c.m[3 * r + col] = (ar[0] * b.m[col] + ar[1] * b.m[3 + col]) + ar[2] * b.m[6 + col];
        }
    }
    return c;
}

Mat3 operator*(const Mat3& a, float k)
{
    Mat3 c = a;
    return c *= k;
}

Mat3 operator*(float k, const Mat3& a)
{
    return a * k;
}

Mat3 operator/(const Mat3& a, float k)
{
    Mat3 c = a;
    return c /= k;
}

Vec3 operator*(const Mat3& m, const Vec3& v)
{
    const float* e = m.m;
    return Vec3((e[0] * v.x + e[1] * v.y) + e[2] * v.z, (e[3] * v.x + e[4] * v.y) + e[5] * v.z,
                (e[6] * v.x + e[7] * v.y) + e[8] * v.z);
}

bool operator==(const Mat3& a, const Mat3& b)
{
    for (int i = 0; i < 9; ++i) {
        if (!(a.m[i] == b.m[i])) {
            return false;
        }
    }
    return true;
}

bool operator!=(const Mat3& a, const Mat3& b)
{
    return !(a == b);
}

namespace {

// The determinant's formula, with its first and last minors handed in: they
// are also elements 0 and 6 of the inverse's numerators.
inline float determinant(const float* e, float minor0, float minor6)
{
    return (minor0 * e[0] - (e[3] * e[8] - e[5] * e[6]) * e[1]) + minor6 * e[2];
}

} // namespace

float Mat3::det() const
{
    return determinant(m, m[4] * m[8] - m[5] * m[7], m[3] * m[7] - m[4] * m[6]);
}

namespace {

inline bool allFinite(const float* v, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

// The single-precision inversion: cofactors times the rounded reciprocal of
// the determinant, which is stored in `det`. Leaves m as it is and answers
// false when |det| < 0.0001.
inline bool invertInFloat(float* m, float& det)
{
    const float* e = m;
    const float minor0 = e[4] * e[8] - e[5] * e[7];
    const float minor6 = e[3] * e[7] - e[4] * e[6];
    const float d = determinant(e, minor0, minor6);
    det = d;
    if (floatAbs(d) < detail::kTolerance) {
        return false;
    }
    const float r = 1.0f / d;
    const float n1 = e[2] * e[7] - e[1] * e[8];
    const float n2 = e[1] * e[5] - e[2] * e[4];
    const float n3 = e[5] * e[6] - e[3] * e[8];
    const float n4 = e[0] * e[8] - e[2] * e[6];
    const float n5 = e[2] * e[3] - e[0] * e[5];
    const float n7 = e[1] * e[6] - e[0] * e[7];
    const float n8 = e[0] * e[4] - e[1] * e[3];
    m[0] = minor0 * r;
    m[1] = n1 * r;
    m[2] = n2 * r;
    m[3] = n3 * r;
    m[4] = n4 * r;
    m[5] = n5 * r;
    m[6] = minor6 * r;
    m[7] = n7 * r;
    m[8] = n8 * r;
    return true;
}

// The inverse in double precision, each element rounded once: for a finite
// matrix whose single-precision determinant or cofactors overflow. Doubles
// hold every product of float elements, so nothing here overflows. The same
// absolute test refuses a determinant below 0.0001, leaving m as it is.
bool invertInDouble(float* m)
{
    double a[9];
    for (int i = 0; i < 9; ++i) {
        a[i] = static_cast<double>(m[i]);
    }
    const double c[9] = {
        a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
        a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
        a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3],
    };
    const double d = a[0] * c[0] + a[1] * c[3] + a[2] * c[6];
    if (!(std::fabs(d) >= static_cast<double>(detail::kTolerance))) {
        return false;
    }
    float inverse[9];
    for (int i = 0; i < 9; ++i) {
        inverse[i] = static_cast<float>(c[i] / d);
    }
    // An inverse beyond single precision is no inverse.
    if (!allFinite(inverse, 9)) {
        return false;
    }
    for (int i = 0; i < 9; ++i) {
        m[i] = inverse[i];
    }
    return true;
}

} // namespace

// Everything but the single-precision inversion of moderate elements
// (detail::invertModerate, inline in Mat3.h): out of line, so that the
// common path stays short. An infinite or NaN element has no inverse:
// refused. Large finite elements can overflow a step: the determinant (then
// the reciprocal is 0 and the "inverse" the zero matrix) or a cofactor (an
// infinite element). Only those matrices take the double-precision route;
// all others keep the single-precision result, bit for bit.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool Mat3::invertCarefully()
{
    if (!allFinite(m, 9)) {
        return false;
    }
    float original[9];
    for (int i = 0; i < 9; ++i) {
        original[i] = m[i];
    }
    float d = 0.0f;
    if (!invertInFloat(m, d)) {
        return false;
    }
    if (std::isfinite(d) && allFinite(m, 9)) {
        return true;
    }
    for (int i = 0; i < 9; ++i) {
        m[i] = original[i];
    }
    return invertInDouble(m);
}

Mat3& Mat3::transpose()
{
    const float* e = m;
    *this = Mat3(e[0], e[3], e[6], e[1], e[4], e[7], e[2], e[5], e[8]);
    return *this;
}

bool Mat3::isSymmetric() const
{
    using detail::kTolerance;
    return floatAbs(m[1] - m[3]) < kTolerance && floatAbs(m[2] - m[6]) < kTolerance &&
           floatAbs(m[5] - m[7]) < kTolerance;
}

void Mat3::eigen(Vec3& values, Mat3& vectors) const
{
    double a[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = static_cast<double>(m[3 * i + j]);
        }
    }
    double v[3][3];
    double d[3];
    eigenDecomposition(a, v, d);
    values = Vec3(static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            vectors.m[3 * i + j] = static_cast<float>(v[i][j]);
        }
    }
}

Mat3 Mat3::scale(const Vec3& s)
{
    return Mat3(s);
}

// The 3x3 builders take their blocks from the Mat4 ones, which keeps the
// two families equal element for element by construction.
Mat3 Mat3::rotateX(float angle)
{
    return Mat3(Mat4::rotateX(angle));
}

Mat3 Mat3::rotateY(float angle)
{
    return Mat3(Mat4::rotateY(angle));
}

Mat3 Mat3::rotateZ(float angle)
{
    return Mat3(Mat4::rotateZ(angle));
}

Mat3 Mat3::rotate(const Vec3& axis, float angle)
{
    return Mat3(Mat4::rotate(axis, angle));
}

Mat3 Mat3::rotateYawPitchRoll(float yaw, float pitch, float roll)
{
    // The 3x3 product, not the block of the 4x4 one: the two differ only in
    // the sign of a zero element (the 4x4 product adds one more +0 term).
    return (rotateX(pitch) * rotateY(yaw)) * rotateZ(roll);
}

Vec3 yawPitchRoll(const Mat3& m)
{
    return detail::yawPitchRollOf(m.m, 3);
}

Mat3 normalMatrix(const Mat4& m)
{
    Mat4 inverse = m;
    // A singular matrix stays as it was; its block is used as it stands.
    inverse.invert();
    Mat3 n(inverse);
    return n.transpose();
}

} // namespace verglas
