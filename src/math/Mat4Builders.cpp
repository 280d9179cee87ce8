#include <verglas/math/Mat4.h>

#include "MathInternal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace verglas {

Mat4 Mat4::translate(const Vec3& t)
{
    return Mat4(1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1);
}

Mat4 Mat4::scale(const Vec3& s)
{
    return Mat4(s);
}

Mat4 Mat4::rotateX(float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    return Mat4(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotateY(float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    return Mat4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotateZ(float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    return Mat4(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotate(const Vec3& axis, float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float xyt = x * y * t;
    const float xzt = x * z * t;
    const float yzt = y * z * t;
    return Mat4(xx + (1.0f - xx) * c, xyt + z * s, xzt - y * s, 0, xyt - z * s, yy + (1.0f - yy) * c, yzt + x * s, 0,
                xzt + y * s, yzt - x * s, zz + (1.0f - zz) * c, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotateYawPitchRoll(float yaw, float pitch, float roll)
{
    // Formed with the matrix product itself, so the elements carry exactly
    // the roundings of that product.
    return (rotateX(pitch) * rotateY(yaw)) * rotateZ(roll);
}

Mat4 Mat4::ortho(float left, float right, float bottom, float top, float near, float far)
{
    return Mat4(2.0f / (right - left), 0, 0, (left + right) / (left - right), 0, 2.0f / (top - bottom), 0,
                (bottom + top) / (bottom - top), 0, 0, 2.0f / (near - far), (near + far) / (near - far), 0, 0, 0, 1);
}

namespace {

// cot(h) = 1/h - h * P(h*h) for 0 < h <= π/4, with P a polynomial of degree
// 8 that matches (1/h - cot h) / h to about 1e-16 on that range (a
// Chebyshev fit). In double the result is within 2^-50 (relative) of cot h.
inline double cotangent(double h)
{
    const double c0 = 0x1.5555555555556p-2;
    const double c1 = 0x1.6c16c16c16338p-6;
    const double c2 = 0x1.1566abc0d0affp-9;
    const double c3 = 0x1.bbd7786d01370p-13;
    const double c4 = 0x1.66a9261a08d97p-16;
    const double c5 = 0x1.2278eb73af379p-19;
    const double c6 = 0x1.d81df74c650adp-23;
    const double c7 = 0x1.6de36255fe538p-26;
    const double c8 = 0x1.9c9fed4576d1dp-29;
    const double x = h * h;
    const double x2 = x * x;
    const double x4 = x2 * x2;
    // Estrin's scheme: a short chain of dependent operations.
    const double p01 = c0 + c1 * x;
    const double p23 = c2 + c3 * x;
    const double p45 = c4 + c5 * x;
    const double p67 = c6 + c7 * x;
    const double p03 = p01 + p23 * x2;
    const double p47 = p45 + p67 * x2;
    const double p = (p03 + p47 * x4) + c8 * (x4 * x4);
    return 1.0 / h - h * p;
}

} // namespace

// F = float(1 / tan(h)) with the quotient formed in double. The C library's
// tan is what defines it; computing it takes most of perspective()'s time,
// so the common case is answered without it, to the same bit:
//
// For h in [2^-10, π/2 - 2^-10] (fields of view of about 0.1 to 179.9
// degrees) cotangent() gives c within 2^-50 of cot h, and the library route
// gives a double within 2^-51 of it (tan within an ulp, then one division).
// When c lies farther than 2^-44 (relative) from both rounding boundaries
// around float(c), that whole neighbourhood rounds to float(c), the library
// route's double included, so float(c) is the answer. Otherwise (105 of the
// 88.7 million floats of that range) and outside it, the library is asked.
float detail::reciprocalTangent(float h)
{
    if (h >= 0x1p-10f && h <= 1.5698f) {
        const double hd = static_cast<double>(h);
        double c;
        if (hd <= 0.78539816339744831) {
            c = cotangent(hd);
        } else {
            // cot h = tan(π/2 - h) = 1 / cot(π/2 - h). π/2 in two parts:
            // the first difference is exact (h is within a factor of two of
            // π/2), the second adds the low part of π/2.
            const double r = (0x1.921fb54442d18p+0 - hd) + 0x1.1a62633145c07p-54;
            c = 1.0 / cotangent(r);
        }
        const float f = static_cast<float>(c);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const uint32_t belowBits = bits - 1;
        const uint32_t aboveBits = bits + 1;
        float below;
        float above;
        std::memcpy(&below, &belowBits, sizeof below);
        std::memcpy(&above, &aboveBits, sizeof above);
        // The midpoints to the neighbouring floats, exact in double.
        const double low = (static_cast<double>(below) + static_cast<double>(f)) * 0.5;
        const double high = (static_cast<double>(f) + static_cast<double>(above)) * 0.5;
        const double slack = c * 0x1p-44;
        if (c - slack > low && c + slack < high) {
            return f;
        }
    }
    return static_cast<float>(1.0 / std::tan(static_cast<double>(h)));
}

Mat4 Mat4::perspective(float fovY, float aspect, float near, float far)
{
    const float h = detail::radians(fovY) * 0.5f;
    // F is one rounding of the double quotient 1 / tan(h): the tangent is
    // not rounded to float on its own first. That is what makes the demo's
    // 60 degrees give exactly the float nearest to sqrt(3) (rounding the
    // tangent first would land one ulp above it).
    const float f = detail::reciprocalTangent(h);
    const float depth = near - far;
    return Mat4(f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (near + far) / depth, 2.0f * far * near / depth, 0, 0, -1, 0);
}

Mat4 Mat4::frustum(float left, float right, float bottom, float top, float near, float far)
{
    return Mat4(2.0f * near / (right - left), 0, (right + left) / (right - left), 0, 0, 2.0f * near / (top - bottom),
                (top + bottom) / (top - bottom), 0, 0, 0, (near + far) / (near - far),
                2.0f * near * far / (near - far), 0, 0, -1, 0);
}

#if defined(VERGLAS_MATH_SSE2)

namespace {

// (a.y, a.z, a.x, -) and (a.z, a.x, a.y, -)
inline __m128 yzx(__m128 a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
}

inline __m128 zxy(__m128 a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
}

// cross(a, b) lane by lane: (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z,
// a.x*b.y - a.y*b.x).
inline __m128 crossLanes(__m128 a, __m128 b)
{
    return _mm_sub_ps(_mm_mul_ps(yzx(a), zxy(b)), _mm_mul_ps(zxy(a), yzx(b)));
}

// (a, with lane 3 replaced by lane 0 of w)
inline __m128 withW(__m128 a, __m128 w)
{
    const __m128 zw = _mm_shuffle_ps(a, w, _MM_SHUFFLE(0, 0, 2, 2)); // a.z a.z w w
    return _mm_shuffle_ps(a, zw, _MM_SHUFFLE(2, 0, 1, 0));
}

} // namespace

Mat4 Mat4::lookAt(const Vec3& eye, const Vec3& center, const Vec3& up)
{
    // The vector operations of the header's formula, several per
    // instruction.
    const __m128 e = detail::load3(eye);
    const __m128 d = _mm_sub_ps(e, detail::load3(center));

    // z: d over its length, the sum of squares (x*x + y*y) + z*z in lane 0,
    // its square root taken in double and rounded back.
    const __m128 dd = _mm_mul_ps(d, d);
    const __m128 sum =
        _mm_add_ss(_mm_add_ss(dd, _mm_shuffle_ps(dd, dd, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(dd, dd));
    const __m128 length = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_cvtps_pd(sum)));
    const __m128 z = _mm_div_ps(d, _mm_shuffle_ps(length, length, _MM_SHUFFLE(0, 0, 0, 0)));

    // A view matrix is a rigid transform, so the side vector is normalised:
    // x = cross(up, eye - center) divided by its length, the direction of
    // cross(normalize(up), z) without waiting for either. It is worked out
    // in double precision, where products of float elements cannot
    // overflow, so the path runs beside z's normalisation, not after it.
    const __m128 u = detail::load3(up);
    const __m128d dxy = _mm_cvtps_pd(d);                   // dx dy
    const __m128d dzz = _mm_cvtps_pd(_mm_movehl_ps(d, d)); // dz -
    const __m128d uxy = _mm_cvtps_pd(u);                   // ux uy
    const __m128d uzz = _mm_cvtps_pd(_mm_movehl_ps(u, u)); // uz -
    // (sx, sy) = (uy*dz - uz*dy, uz*dx - ux*dz); sz = ux*dy - uy*dx.
    const __m128d sxy = _mm_sub_pd(_mm_mul_pd(_mm_shuffle_pd(uxy, uzz, 1), _mm_unpacklo_pd(dzz, dxy)),
                                   _mm_mul_pd(_mm_unpacklo_pd(uzz, uxy), _mm_shuffle_pd(dxy, dzz, 1)));
    const __m128d zTerms = _mm_mul_pd(uxy, _mm_shuffle_pd(dxy, dxy, 1)); // ux*dy uy*dx
    const __m128d sz = _mm_sub_sd(zTerms, _mm_unpackhi_pd(zTerms, zTerms));
    // (sx*sx + sy*sy) + sz*sz
    const __m128d squares = _mm_mul_pd(sxy, sxy);
    const __m128d sideSum = _mm_add_sd(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)), _mm_mul_sd(sz, sz));
    const __m128d sideLength = _mm_sqrt_sd(sideSum, sideSum);
    const __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(sxy, _mm_unpacklo_pd(sideLength, sideLength))),
                                   _mm_cvtpd_ps(_mm_div_sd(sz, sideLength)));
    const __m128 y = crossLanes(z, x);

    // The three dot products with eye, each (a.x*e.x + a.y*e.y) + a.z*e.z:
    // the products transposed so that lane i sums row i.
    const __m128 px = _mm_mul_ps(x, e);
    const __m128 py = _mm_mul_ps(y, e);
    const __m128 pz = _mm_mul_ps(z, e);
    const __m128 lo = _mm_unpacklo_ps(px, py);                         // px.x py.x px.y py.y
    const __m128 hi = _mm_unpackhi_ps(px, py);                         // px.z py.z -    -
    const __m128 tx = _mm_movelh_ps(lo, pz);                           // px.x py.x pz.x pz.y
    const __m128 ty = _mm_shuffle_ps(lo, pz, _MM_SHUFFLE(1, 1, 3, 2)); // px.y py.y pz.y
    const __m128 tz = _mm_shuffle_ps(hi, pz, _MM_SHUFFLE(2, 2, 1, 0)); // px.z py.z pz.z
    const __m128 dots = _mm_add_ps(_mm_add_ps(tx, ty), tz);
    const __m128 negated = _mm_xor_ps(dots, _mm_set1_ps(-0.0f));

    Mat4 v;
    _mm_storeu_ps(v.m + 0, withW(x, negated));
    _mm_storeu_ps(v.m + 4, withW(y, _mm_shuffle_ps(negated, negated, _MM_SHUFFLE(1, 1, 1, 1))));
    _mm_storeu_ps(v.m + 8, withW(z, _mm_shuffle_ps(negated, negated, _MM_SHUFFLE(2, 2, 2, 2))));
    _mm_storeu_ps(v.m + 12, _mm_setr_ps(0, 0, 0, 1));
    return v;
}

#else

// The same steps on plain floats and doubles, one component at a time:
// every value is the one the SSE2 form holds in the corresponding lane.
Mat4 Mat4::lookAt(const Vec3& eye, const Vec3& center, const Vec3& up)
{
    const Vec3 d(eye.x - center.x, eye.y - center.y, eye.z - center.z);
    const float sum = (d.x * d.x + d.y * d.y) + d.z * d.z;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    const Vec3 z(d.x / length, d.y / length, d.z / length);

    const double dx = static_cast<double>(d.x);
    const double dy = static_cast<double>(d.y);
    const double dz = static_cast<double>(d.z);
    const double ux = static_cast<double>(up.x);
    const double uy = static_cast<double>(up.y);
    const double uz = static_cast<double>(up.z);
    const double sx = uy * dz - uz * dy;
    const double sy = uz * dx - ux * dz;
    const double sz = ux * dy - uy * dx;
    const double sideLength = std::sqrt((sx * sx + sy * sy) + sz * sz);
    const Vec3 x(static_cast<float>(sx / sideLength), static_cast<float>(sy / sideLength),
                 static_cast<float>(sz / sideLength));
    const Vec3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);

    const float tx = -((x.x * eye.x + x.y * eye.y) + x.z * eye.z);
    const float ty = -((y.x * eye.x + y.y * eye.y) + y.z * eye.z);
    const float tz = -((z.x * eye.x + z.y * eye.y) + z.z * eye.z);
    return Mat4(x.x, x.y, x.z, tx, y.x, y.y, y.z, ty, z.x, z.y, z.z, tz, 0, 0, 0, 1);
}

#endif

Vec3 yawPitchRoll(const Mat4& m)
{
    return detail::yawPitchRollOf(m.m, 4);
}

Vec4 unproject(const Vec3& win, const Mat4& modelView, const Mat4& projection, const int viewport[4])
{
    Mat4 t = projection * modelView;
    const Vec4 n((win.x - static_cast<float>(viewport[0])) * 2.0f / static_cast<float>(viewport[2]) - 1.0f,
                 (win.y - static_cast<float>(viewport[1])) * 2.0f / static_cast<float>(viewport[3]) - 1.0f,
                 win.z * 2.0f - 1.0f, 1.0f);
    // A singular product stays as it was and is applied uninverted.
    t.invert();
    return t * n;
}

} // namespace verglas
