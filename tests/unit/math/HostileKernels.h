#pragma once

// The inline products of Mat4.h and the inline vector arithmetic of Vec.h
// compiled inside a caller's file whose flags
// would change roundings if the kernels let them: -ffast-math and
// -ffp-contract=fast (plus AVX2 and FMA in the "Fma" file, when the machine
// that builds the tests can run them). Each file also computes the same
// products with plain unprotected loops, the control that shows the flags
// do change results when nothing protects the arithmetic.

#include <verglas/math/Mat4.h>

using verglas::Mat4;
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
