#pragma once

#include <verglas/math/Vec.h>
#include <verglas/math/detail/Mat3Kernels.h>

#include <type_traits>

#pragma GCC visibility push(default)
namespace verglas {

struct Mat4;

// 3x3 single-precision matrix: rotations without translation, normal
// transforms, symmetric tensors.
//
// Storage is row-major, element (row r, column c) is m[3r + c]; everything
// else follows the conventions of Mat4 (Mat4.h): column vectors on the
// right, clockwise rotation sense, single-precision rounding of every
// stored element. GL gets the nine floats with its transpose flag set.
struct Mat3 {
    float m[9];

    Mat3() = default; // elements unset

    // d on the diagonal, 0 elsewhere.
    explicit constexpr Mat3(float d) : m{d, 0, 0, 0, d, 0, 0, 0, d} {}
    explicit constexpr Mat3(const Vec3& d) : m{d.x, 0, 0, 0, d.y, 0, 0, 0, d.z} {}

    // Nine elements, row by row.
    constexpr Mat3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
    {
    }

    operator const float*() const { return m; }

    Mat3& operator+=(const Mat3& b);
    Mat3& operator-=(const Mat3& b);
    // this = this * b; b may be this matrix.
    Mat3& operator*=(const Mat3& b);
    Mat3& operator*=(float k);
    Mat3& operator/=(float k); // nine divisions

    // ((m4*m8 - m5*m7)*m0 - (m3*m8 - m5*m6)*m1) + (m3*m7 - m4*m6)*m2
    float det() const;

    // Cofactors times the rounded reciprocal of det(). Refuses (returns
    // false, matrix unchanged) when |det| < 0.0001: the test is absolute, so
    // a well-conditioned matrix of small scale such as diagonal
    // (0.01, 0.1, 0.05) is refused too. Where a step overflows single
    // precision on finite elements (diag(1e13): the determinant; diag(1e20,
    // 1e20, 1e-20): a cofactor), the inverse is computed in double precision
    // and rounded instead, with the same refusal on that determinant; so a
    // matrix whose inverse is representable gets it. A matrix with an
    // infinite or NaN element, or whose inverse is not representable, is
    // refused. Inline (detail/Mat3Kernels.h, each step pinned against the
    // caller's flags), with the path for large, infinite and NaN elements
    // out of line.
    inline bool invert();

    Mat3& transpose();

    // True when |m1 - m3|, |m2 - m6| and |m5 - m7| are all below 0.0001.
    // The diagonal is not examined.
    bool isSymmetric() const;

    // Eigenvalues (ascending, in x, y, z) and unit eigenvectors (column k of
    // `vectors` belongs to value k) of a symmetric matrix, through the
    // double-precision eigenDecomposition (Eigen3x3.h). Only the diagonal
    // and the elements below it are read; symmetry is not checked.
    void eigen(Vec3& values, Mat3& vectors) const;

    // The upper-left blocks of the Mat4 builders of the same names, element
    // for element (same rounding, same clockwise sense).
    static constexpr Mat3 identity() { return Mat3(1.0f); }
    static Mat3 scale(const Vec3& s);
    static Mat3 rotateX(float angle);
    static Mat3 rotateY(float angle);
    static Mat3 rotateZ(float angle);
    static Mat3 rotate(const Vec3& axis, float angle); // axis taken as passed
    // (rotateX(pitch) * rotateY(yaw)) * rotateZ(roll)
    static Mat3 rotateYawPitchRoll(float yaw, float pitch, float roll);
    static constexpr Mat3 mirrorX() { return Mat3(Vec3(-1.0f, 1.0f, 1.0f)); }
    static constexpr Mat3 mirrorY() { return Mat3(Vec3(1.0f, -1.0f, 1.0f)); }
    static constexpr Mat3 mirrorZ() { return Mat3(Vec3(1.0f, 1.0f, -1.0f)); }

private:
    // invert() for a matrix with an element beyond 2^40 in magnitude or not
    // finite: refuses the non-finite ones, inverts in single precision
    // where no step overflows and in double precision where one does.
    bool invertCarefully();
};

inline bool Mat3::invert()
{
    bool inverted = false;
    if (detail::invertModerate(m, inverted)) {
        return inverted;
    }
    return invertCarefully();
}

static_assert(sizeof(Mat3) == 9 * sizeof(float) && std::is_standard_layout<Mat3>::value &&
                  std::is_trivially_copyable<Mat3>::value,
              "a Mat3 is handed to GL as a bare array of nine floats");

Mat3 operator+(const Mat3& a, const Mat3& b);
Mat3 operator-(const Mat3& a, const Mat3& b);
// Element (r, c) is (a(r,0)*b(0,c) + a(r,1)*b(1,c)) + a(r,2)*b(2,c).
Mat3 operator*(const Mat3& a, const Mat3& b);
Mat3 operator*(const Mat3& a, float k);
Mat3 operator*(float k, const Mat3& a);
Mat3 operator/(const Mat3& a, float k);
// x' = (m0*x + m1*y) + m2*z, likewise rows 1 and 2.
Vec3 operator*(const Mat3& m, const Vec3& v);

// Exact element comparison (-0 equals 0, NaN equals nothing).
bool operator==(const Mat3& a, const Mat3& b);
bool operator!=(const Mat3& a, const Mat3& b);

// (yaw, pitch, roll) of a matrix made by Mat3::rotateYawPitchRoll: the
// steps of the Mat4 overload (Mat4.h) on the same upper-left elements.
Vec3 yawPitchRoll(const Mat3& m);

// The normal transform of m: m inverted with Mat4::invert, its upper-left
// block taken and transposed. When m is singular the inversion leaves it as
// it was, so the result is the transpose of m's own upper-left block.
Mat3 normalMatrix(const Mat4& m);

} // namespace verglas
#pragma GCC visibility pop
