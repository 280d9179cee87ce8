#pragma once

// The inline products of Mat4.h compiled inside a caller's file whose flags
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
