#pragma once

#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>

#include <type_traits>

#pragma GCC visibility push(default)
namespace verglas {

// Single-precision unit quaternions for rotations: built from an axis and an
// angle, from yaw, pitch and roll or from a rotation matrix; turned back into
// matrices and angles; multiplied, conjugated, inverted, normalised;
// applied to vectors; interpolated with slerp and nlerp.
//
// Rules every function shares:
//  - A quaternion stands for the rotation whose matrix the framework's
//    builders give (Mat4.h: clockwise as seen from the positive end of the
//    axis): fromAxisAngle(axis, angle).toMat3() is Mat3::rotate(axis,
//    angle), element for element within 1e-6 for a unit axis (the two
//    formulas round differently: the worst of a million random unit axes
//    and angles in [-7, 7] is 7.7e-7), and exactly for angle 0 and for half
//    and full turns (±kPi, 2*kPi) about the coordinate axes. The algebra is
//    Hamilton's, so p * q is the rotation
//    q followed by p, whose matrix is p.toMat3() * q.toMat3(), the same
//    order as matrix products. (Because the framework's sense is clockwise,
//    the quaternion of an axis and an angle holds sin(-angle/2) times the
//    axis: the one glm's angleAxis gives for -angle.)
//  - Components are stored x, y, z (the vector part), then w (the scalar
//    part), as glm stores them.
//  - Arithmetic is single precision with each sum in the order given, like
//    the rest of the library, so results are the same bits on every build;
//    fromMatrix, slerp and the angle functions work in double precision
//    and round once, with sine, cosine and arc tangent from the C library
//    (see Vec.h).
//  - Nothing normalises behind the caller's back: a quaternion that is not
//    of unit length gives scaled results (normalize() is there for that).
//    NaN and infinite components give NaN results, with no error reported.
struct Quat {
    float x, y, z, w;

    Quat() = default; // components unset
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat identity() { return Quat(0, 0, 0, 1); }

    // (axis * s, c) with s = sin(-angle/2) and c = cos(angle/2), each rounded
    // once, and then each product axis.k * s rounded. The axis is taken as
    // passed: a unit axis is the caller's business.
    static Quat fromAxisAngle(const Vec3& axis, float angle);
    // (fromAxisAngle(X, pitch) * fromAxisAngle(Y, yaw)) * fromAxisAngle(Z,
    // roll): the rotation of Mat4::rotateYawPitchRoll(yaw, pitch, roll).
    static Quat fromYawPitchRoll(float yaw, float pitch, float roll);
    // The quaternion of a rotation matrix (Shepperd's method in double
    // precision, each component rounded once): from the trace when it is
    // positive, otherwise from the largest diagonal element. The matrix is
    // taken to be a rotation (orthonormal, determinant 1); of the two
    // quaternions of a rotation, q and -q, it gives the one with w >= 0
    // when the trace is positive and either one otherwise. For a Mat4 the
    // upper-left 3x3 block is read, the rest ignored.
    static Quat fromMatrix(const Mat3& m);
    static Quat fromMatrix(const Mat4& m);

    // The rotation matrix, row-major like the builders: with xx = x*x,
    // xy = x*y, wx = w*x and so on (each product rounded),
    //   (1 - 2*(yy + zz), 2*(xy - wz),     2*(xz + wy)),
    //   (2*(xy + wz),     1 - 2*(xx + zz), 2*(yz - wx)),
    //   (2*(xz - wy),     2*(yz + wx),     1 - 2*(xx + yy)).
    // These are the elements of glm's mat3_cast of the same quaternion, in
    // the transposed storage order. toMat4 adds the row and column of the
    // identity. Inline, each step pinned (detail/Pin.h).
    inline Mat3 toMat3() const;
    inline Mat4 toMat4() const;

    // this = this * b.
    Quat& operator*=(const Quat& b);

    operator const float*() const { return &x; }
};

static_assert(sizeof(Quat) == 4 * sizeof(float) && std::is_standard_layout<Quat>::value &&
                  std::is_trivially_copyable<Quat>::value,
              "a Quat is four contiguous floats, x first");

// Helpers of the inline code, never part of a library's exported API.
#pragma GCC visibility push(hidden)
namespace detail {

// The nine elements of toMat3, row by row, into rows `stride` floats apart.
inline void rotationOf(const Quat& q, float* e, int stride)
{
    const float xx = pinned(q.x * q.x);
    const float yy = pinned(q.y * q.y);
    const float zz = pinned(q.z * q.z);
    const float xy = pinned(q.x * q.y);
    const float xz = pinned(q.x * q.z);
    const float yz = pinned(q.y * q.z);
    const float wx = pinned(q.w * q.x);
    const float wy = pinned(q.w * q.y);
    const float wz = pinned(q.w * q.z);
    // 2 * s is exact, so only the sums and the differences from 1 round.
    const auto twice = [](float s) { return 2.0f * pinned(s); };
    e[0] = 1.0f - pinned(twice(yy + zz));
    e[1] = twice(xy - wz);
    e[2] = twice(xz + wy);
    e[stride + 0] = twice(xy + wz);
    e[stride + 1] = 1.0f - pinned(twice(xx + zz));
    e[stride + 2] = twice(yz - wx);
    e[2 * stride + 0] = twice(xz - wy);
    e[2 * stride + 1] = twice(yz + wx);
    e[2 * stride + 2] = 1.0f - pinned(twice(xx + yy));
}

#if defined(VERGLAS_MATH_SSE2)
// toMat4's sixteen elements, the nine of rotationOf three at a time: with
// a = (y z x) and b = (z x y) the turned components of q, a*b holds
// (yz zx xy), w*q holds (wx wy wz) and a*a + b*b holds (yy + zz, zz + xx,
// xx + yy), so the differences, sums and doublings of those lanes are
// rotationOf's operations on the same operands (products and sums commuted
// at most, which changes no bit). Lane 3 is cleared before the rows are put
// together.
inline void rotationRowsOf(const Quat& q, float* e)
{
    const __m128 v = _mm_loadu_ps(&q.x);                                      // x y z w
    const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));           // y z x
    const __m128 b = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2));           // z x y
    __m128 ab = _mm_mul_ps(a, b);                                             // yz zx xy
    __m128 wv = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), v); // wx wy wz
    __m128 aa = _mm_mul_ps(a, a);
    __m128 bb = _mm_mul_ps(b, b);
    pin(ab);
    pin(wv);
    pin(aa);
    pin(bb);
    __m128 squares = _mm_add_ps(aa, bb); // yy + zz, zz + xx, xx + yy
    __m128 minus = _mm_sub_ps(ab, wv);   // yz - wx, zx - wy, xy - wz
    __m128 plus = _mm_add_ps(ab, wv);    // yz + wx, zx + wy, xy + wz
    pin(squares);
    pin(minus);
    pin(plus);
    __m128 twiceSquares = _mm_add_ps(squares, squares);
    pin(twiceSquares);
    const __m128 lanes012 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 d = _mm_sub_ps(_mm_set1_ps(1.0f), twiceSquares); // e0 e5 e10
    __m128 m = _mm_add_ps(minus, minus);                          // e6 e8 e1
    __m128 p = _mm_add_ps(plus, plus);                            // e9 e2 e4
    pin(m);
    pin(p);
    const __m128 d0 = _mm_and_ps(d, lanes012);
    const __m128 m0 = _mm_and_ps(m, lanes012);
    const __m128 p0 = _mm_and_ps(p, lanes012);
    // Rows (e0 e1 e2 0), (e4 e5 e6 0), (e8 e9 e10 0).
    const __m128 row0 = _mm_shuffle_ps(_mm_shuffle_ps(d, m, _MM_SHUFFLE(2, 2, 0, 0)), p0, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 row1 = _mm_shuffle_ps(_mm_shuffle_ps(p, d, _MM_SHUFFLE(1, 1, 2, 2)), m0, _MM_SHUFFLE(3, 0, 2, 0));
    const __m128 row2 = _mm_shuffle_ps(_mm_shuffle_ps(m, p, _MM_SHUFFLE(0, 0, 1, 1)), d0, _MM_SHUFFLE(3, 2, 2, 0));
    _mm_storeu_ps(e, row0);
    _mm_storeu_ps(e + 4, row1);
    _mm_storeu_ps(e + 8, row2);
    _mm_storeu_ps(e + 12, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}
#endif

} // namespace detail
#pragma GCC visibility pop

inline Mat3 Quat::toMat3() const
{
    Mat3 r;
    detail::rotationOf(*this, r.m, 3);
    return r;
}

inline Mat4 Quat::toMat4() const
{
    Mat4 r;
#if defined(VERGLAS_MATH_SSE2)
    detail::rotationRowsOf(*this, r.m);
    return r;
#else
    detail::rotationOf(*this, r.m, 4);
    r.m[3] = 0.0f;
    r.m[7] = 0.0f;
    r.m[11] = 0.0f;
    r.m[12] = 0.0f;
    r.m[13] = 0.0f;
    r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
#endif
}

// Hamilton's product, in glm's order of terms:
//   x = ((a.w*b.x + a.x*b.w) + a.y*b.z) - a.z*b.y
//   y = ((a.w*b.y + a.y*b.w) + a.z*b.x) - a.x*b.z
//   z = ((a.w*b.z + a.z*b.w) + a.x*b.y) - a.y*b.x
//   w = ((a.w*b.w - a.x*b.x) - a.y*b.y) - a.z*b.z
Quat operator*(const Quat& a, const Quat& b);

// v rotated by q, with u = (q.x, q.y, q.z): v + ((cross(u, v) * q.w) +
// cross(u, cross(u, v))) * 2, component by component in that order (glm's
// formula). The same rotation as q.toMat3() * v, not always the same bits.
Vec3 operator*(const Quat& q, const Vec3& v);

// All four components negated: the same rotation.
Quat operator-(const Quat& q);

// ((a.x*b.x + a.y*b.y) + a.z*b.z) + a.w*b.w
float dot(const Quat& a, const Quat& b);
// (-x, -y, -z, w): the inverse rotation of a unit quaternion.
Quat conjugate(const Quat& q);
// conjugate(q) with each component divided by dot(q, q): the inverse of any
// non-zero quaternion. Zero gives NaN.
Quat inverse(const Quat& q);
// q with each component divided by sqrt(dot(q, q)). Zero gives NaN.
Quat normalize(const Quat& q);

// Interpolation from a (t = 0) to b (t = 1); t is not clamped. Both take
// the shorter way round: when dot(a, b) < 0, b is replaced by -b (the same
// rotation), so the path never turns by more than half a turn.
//  - nlerp: normalize(a*(1 - t) + b*t), per component.
//  - slerp: constant angular speed. With c = dot(a, b) after the sign rule,
//    when c > 0.9995 the two are so close that nlerp is used (the sine of
//    the angle would lose its bits); otherwise, in double precision, theta =
//    atan2(sqrt((1 - c)(1 + c)), c) and the weights sin((1 - t)*theta) /
//    sin(theta) and sin(t*theta) / sin(theta), rounded, give a*wa + b*wb
//    per component.
Quat nlerp(const Quat& a, const Quat& b, float t);
Quat slerp(const Quat& a, const Quat& b, float t);

// (yaw, pitch, roll) in x, y, z: yawPitchRoll(q.toMat3()) (Mat3.h), so
// fromYawPitchRoll of the result gives q's rotation back away from the
// gimbal lock (yaw at ±π/2).
Vec3 yawPitchRoll(const Quat& q);

// Exact comparison of the components: -0 equals 0, NaN equals nothing, and
// q and -q (the same rotation) are different quaternions.
bool operator==(const Quat& a, const Quat& b);
bool operator!=(const Quat& a, const Quat& b);

} // namespace verglas
#pragma GCC visibility pop
