#pragma once

#include <verglas/math/Mat3.h>
#include <verglas/math/Vec.h>
#include <verglas/math/detail/Mat4Kernels.h>

#include <cstddef>
#include <type_traits>

#pragma GCC visibility push(default)
namespace verglas {

// 4x4 single-precision matrix: every model, view and projection transform.
//
// Conventions (Mat3 and the builders below share them):
//  - Row-major storage: element (row r, column c) is m[4r + c]. Row 0 is
//    m[0..3], row 3 (the projective row) is m[12..15]; a translation sits in
//    m[3], m[7] and m[11].
//  - Column vectors on the right: (M * v).x = m0*v.x + m1*v.y + m2*v.z +
//    m3*v.w. Handed to GL in storage order with transpose GL_TRUE, the GLSL
//    mat4 equals this matrix.
//  - Rotation sense: every rotation builder (here and in Mat3) turns a
//    column vector clockwise by the given angle as seen from the positive
//    end of the axis looking toward the origin; each matrix is the
//    transpose of the common counter-clockwise form. So rotateX(π/2) maps
//    (0,1,0) to (0,0,-1), rotateY(π/2) maps (0,0,1) to (-1,0,0) and
//    rotateZ(π/2) maps (1,0,0) to (0,-1,0).
//  - Angles in radians, except the vertical field of view of perspective(),
//    which is the full angle in degrees.
//  - Eye space is right-handed, the viewer looking along -Z; the projections
//    give GL clip coordinates (near plane at z = -1, far at +1 after the
//    divide by w).
//  - Every stored element is rounded to single precision; the sums are
//    formed in the orders given here (see Vec.h for why that matters).
struct Mat4 {
    float m[16];

    Mat4() = default; // elements unset

    // d on the diagonal, 0 elsewhere: Mat4(1) is the identity.
    explicit constexpr Mat4(float d) : m{d, 0, 0, 0, 0, d, 0, 0, 0, 0, d, 0, 0, 0, 0, d} {}
    // Diagonal (d.x, d.y, d.z, 1).
    explicit constexpr Mat4(const Vec3& d) : m{d.x, 0, 0, 0, 0, d.y, 0, 0, 0, 0, d.z, 0, 0, 0, 0, 1} {}
    // Diagonal (d.x, d.y, d.z, d.w).
    explicit constexpr Mat4(const Vec4& d) : m{d.x, 0, 0, 0, 0, d.y, 0, 0, 0, 0, d.z, 0, 0, 0, 0, d.w} {}
    // Sixteen elements, row by row.
    constexpr Mat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                   float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }
    // Rows (a0, a1, a2, 0), (a3, a4, a5, 0), (a6, a7, a8, 0), (0, 0, 0, 1).
    explicit constexpr Mat4(const Mat3& a)
        : m{a.m[0], a.m[1], a.m[2], 0, a.m[3], a.m[4], a.m[5], 0, a.m[6], a.m[7], a.m[8], 0, 0, 0, 0, 1}
    {
    }

    operator const float*() const { return m; }

    // The upper-left 3x3 block (elements 0, 1, 2, 4, 5, 6, 8, 9, 10).
    explicit constexpr operator Mat3() const { return Mat3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]); }

    static constexpr Mat4 identity() { return Mat4(1.0f); }

    Mat4& operator+=(const Mat4& b);
    Mat4& operator-=(const Mat4& b);
    // this = this * b; the whole product is formed before it is stored, so
    // b may be this matrix (a *= a squares a).
    Mat4& operator*=(const Mat4& b)
    {
        detail::multiply4x4(m, m, b.m);
        return *this;
    }
    Mat4& operator*=(float k);
    Mat4& operator/=(float k); // sixteen divisions, never a multiplication by 1 / k

    // In place, by exchanging the six pairs above and below the diagonal.
    Mat4& transpose();
    // Writes the transpose of this matrix into out and returns out; out may
    // be this matrix, which is then transposed in place.
    Mat4& transposeTo(Mat4& out) const;
    // Sets this matrix to the transpose of a; a may be this matrix.
    Mat4& setTransposeOf(const Mat4& a);

    // From the products of complementary 2x2 minors of rows 0-1 and 2-3:
    // (m0m5-m1m4)(m10m15-m11m14) - (m0m6-m2m4)(m9m15-m11m13)
    // + (m0m7-m3m4)(m9m14-m10m13) + (m1m6-m2m5)(m8m15-m11m12)
    // - (m1m7-m3m5)(m8m14-m10m12) + (m2m7-m3m6)(m8m13-m9m12),
    // the six terms added from left to right.
    float det() const;

    // Gauss-Jordan elimination on [M | I] with partial pivoting by exchange
    // of row references and exact zero tests only: there is no tolerance,
    // so tiny non-zero pivots give huge elements. Returns false, with the
    // matrix unchanged, when a pivot is exactly zero, when an element is
    // infinite or NaN, or when the inverse would hold an infinity or a NaN
    // (a pivot whose reciprocal overflows, such as a denormal on the
    // diagonal).
    bool invert();

    // Builders. Elements not named are 0, with 1 on the diagonal of the
    // translation, scale, rotation and mirror matrices.

    // Identity with m3, m7, m11 = t.
    static Mat4 translate(const Vec3& t);
    // Diagonal (s.x, s.y, s.z, 1).
    static Mat4 scale(const Vec3& s);
    // With c = cos(angle), s = sin(angle), each rounded once:
    // rotateX rows (1,0,0,0) (0,c,s,0) (0,-s,c,0) (0,0,0,1);
    // rotateY rows (c,0,-s,0) (0,1,0,0) (s,0,c,0) (0,0,0,1);
    // rotateZ rows (c,s,0,0) (-s,c,0,0) (0,0,1,0) (0,0,0,1).
    static Mat4 rotateX(float angle);
    static Mat4 rotateY(float angle);
    static Mat4 rotateZ(float angle);
    // About (x, y, z), taken as passed (a unit axis is the caller's
    // business), with t = 1 - c: row 0 (x² + (1-x²)c, xyt + zs, xzt - ys),
    // row 1 (xyt - zs, y² + (1-y²)c, yzt + xs), row 2 (xzt + ys, yzt - xs,
    // z² + (1-z²)c).
    static Mat4 rotate(const Vec3& axis, float angle);
    // (rotateX(pitch) * rotateY(yaw)) * rotateZ(roll): yaw about Y, pitch
    // about X, roll about Z, yaw first in the argument list.
    static Mat4 rotateYawPitchRoll(float yaw, float pitch, float roll);
    static constexpr Mat4 mirrorX() { return Mat4(Vec4(-1.0f, 1.0f, 1.0f, 1.0f)); }
    static constexpr Mat4 mirrorY() { return Mat4(Vec4(1.0f, -1.0f, 1.0f, 1.0f)); }
    static constexpr Mat4 mirrorZ() { return Mat4(Vec4(1.0f, 1.0f, -1.0f, 1.0f)); }

    // Orthographic projection: rows (2/(r-l), 0, 0, (l+r)/(l-r)),
    // (0, 2/(t-b), 0, (b+t)/(b-t)), (0, 0, 2/(n-f), (n+f)/(n-f)), (0,0,0,1).
    static Mat4 ortho(float left, float right, float bottom, float top, float near, float far);
    // fovY is the full vertical angle in DEGREES; aspect is width / height.
    // h = toRadians(fovY) * 0.5, rounded, and F = 1 / tan(h) formed in double
    // and rounded once; rows
    // (F/aspect, 0, 0, 0), (0, F, 0, 0), (0, 0, (n+f)/(n-f), 2*f*n/(n-f)),
    // (0, 0, -1, 0). Near and far are distances along -Z, not checked.
    static Mat4 perspective(float fovY, float aspect, float near, float far);
    // Rows (2n/(r-l), 0, (r+l)/(r-l), 0), (0, 2n/(t-b), (t+b)/(t-b), 0),
    // (0, 0, (n+f)/(n-f), 2*n*f/(n-f)), (0, 0, -1, 0).
    static Mat4 frustum(float left, float right, float bottom, float top, float near, float far);
    // View matrix: z = normalize(eye - center), x = cross(up, eye - center)
    // over its length (in double precision, rounded: the direction of
    // cross(normalize(up), z)) and y = cross(z, x); rows
    // (x, -x.eye), (y, -y.eye), (z, -z.eye), (0,0,0,1). The rows are unit
    // vectors whatever the angle between up and the view direction (a rigid
    // transform, as a camera needs); only up parallel to the view direction,
    // a zero up or eye equal to center have no such rows and give NaN.
    static Mat4 lookAt(const Vec3& eye, const Vec3& center, const Vec3& up);
};

static_assert(sizeof(Mat4) == 16 * sizeof(float) && std::is_standard_layout<Mat4>::value &&
                  std::is_trivially_copyable<Mat4>::value,
              "a Mat4 is handed to GL as a bare array of sixteen floats");

Mat4 operator+(const Mat4& a, const Mat4& b);
Mat4 operator-(const Mat4& a, const Mat4& b);
Mat4 operator*(const Mat4& a, float k);
Mat4 operator*(float k, const Mat4& a);

// Matrix product: element (r, c) is
// ((a(r,0)*b(0,c) + a(r,1)*b(1,c)) + a(r,2)*b(2,c)) + a(r,3)*b(3,c).
inline Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 c;
    detail::multiply4x4(c.m, a.m, b.m);
    return c;
}

// The full product with a column vector: x' = ((m0*x + m1*y) + m2*z) + m3*w,
// likewise y', z', w' from rows 1 to 3.
inline Vec4 operator*(const Mat4& m, const Vec4& v)
{
    float r[4];
    detail::multiply4x4Vector(r, m.m, v.x, v.y, v.z, v.w, 4);
    return Vec4(r[0], r[1], r[2], r[3]);
}

// v as a point (w = 1) through rows 0 to 2: x' = ((m0*x + m1*y) + m2*z) + m3.
// Row 3 is ignored and nothing is divided by w.
inline Vec3 operator*(const Mat4& m, const Vec3& v)
{
    float r[4];
    detail::multiply4x4Vector(r, m.m, v.x, v.y, v.z, 1.0f, 3);
    return Vec3(r[0], r[1], r[2]);
}

// Many vectors through one matrix: out[k] = m * in[k] for k < n, the same
// bits as the products above one at a time (the matrix is turned into
// columns once instead of each product transposing its row sums). `out` may
// be `in` itself; otherwise the two arrays must not overlap.
void transform(const Mat4& m, const Vec4* in, Vec4* out, size_t n);
void transform(const Mat4& m, const Vec3* in, Vec3* out, size_t n);

// Exact element comparison (-0 equals 0, NaN equals nothing).
bool operator==(const Mat4& a, const Mat4& b);
bool operator!=(const Mat4& a, const Mat4& b);

// (yaw, pitch, roll) in x, y, z: the angles of a matrix made by
// Mat4::rotateYawPitchRoll. yaw = -asin(m2) and c = cos(yaw); when |c| >
// 0.0001, pitch = atan2(m6/c, m10/c) and roll = atan2(m1/c, m0/c); otherwise
// (yaw at ±π/2, or NaN) pitch = 0 and roll = atan2(m4, m5).
Vec3 yawPitchRoll(const Mat4& m);

// Window coordinates (x, y, depth 0..1) back to homogeneous object
// coordinates through projection * modelView, viewport = x, y, width,
// height. The result is NOT divided by w; a caller that wants a point
// divides x, y, z by w. When projection * modelView is singular it is used
// uninverted (Mat4::invert leaves it as it was).
Vec4 unproject(const Vec3& win, const Mat4& modelView, const Mat4& projection, const int viewport[4]);

} // namespace verglas
#pragma GCC visibility pop
