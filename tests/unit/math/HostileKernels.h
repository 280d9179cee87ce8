#pragma once

// The inline products of Mat4.h, the inline vector arithmetic of Vec.h,
// the inline Mat3::invert and Quat::toMat4 compiled inside a caller's file
// whose flags
// would change roundings if the kernels let them: -ffast-math and
// -ffp-contract=fast (plus AVX2 and FMA in the "Fma" file, when the machine
// that builds the tests can run them). Each file also computes the same
// products with plain unprotected loops, the control that shows the flags
// do change results when nothing protects the arithmetic.

#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Quat.h>

using verglas::Mat3;
using verglas::Mat4;
using verglas::Quat;
using verglas::Vec3;
using verglas::Vec4;

struct KernelResults {
    Mat4 product; // a * b
    Mat4 squared; // a *= a
    Vec4 vector;  // a * v
    Vec3 point;   // a * (v.x, v.y, v.z)
    // The inline vector arithmetic, on rows r0..r3 of a and the vector v:
    // expressions a compiler under these flags would fuse, reassociate or
    // turn into reciprocal multiplications if nothing stopped it.
    Vec4 scaledSum;  // r0 * v.x + r1
    Vec4 difference; // (r0 + r1) - r1
    Vec4 quotients;  // r0 / v.y, then r1 / v.y added
    Vec4 lerped;     // lerp(r0, r1, v.z)
    Vec3 normalized; // normalize of r2's first three
    Vec3 crossed;    // cross of r2's and r3's first three
    float dotted;    // dot(r0, r1) + dot(r2, r3)
    float length;    // r3's length
    // The upper-left 3x3 block of a inverted (a refusal leaves it as it
    // was), and the matrix of the quaternion (v.x, v.y, v.z, v.w).
    Mat3 inverse;
    bool inverted;
    Mat4 rotation;
};

// Under the project's own flags (HostileFlagsTest.cpp).
KernelResults libraryKernelsReference(const Mat4& a, const Mat4& b, const Vec4& v);
KernelResults naiveKernelsReference(const Mat4& a, const Mat4& b, const Vec4& v);
KernelResults libraryKernelsBaseline(const Mat4& a, const Mat4& b, const Vec4& v);
KernelResults naiveKernelsBaseline(const Mat4& a, const Mat4& b, const Vec4& v);
#if defined(MATH_TEST_FMA_KERNELS)
KernelResults libraryKernelsFma(const Mat4& a, const Mat4& b, const Vec4& v);
KernelResults naiveKernelsFma(const Mat4& a, const Mat4& b, const Vec4& v);
#endif
