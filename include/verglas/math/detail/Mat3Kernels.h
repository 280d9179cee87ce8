#pragma once

// The common path of Mat3::invert, inline so that a caller's loads and
// stores of the matrix meet the arithmetic directly (a matrix copied just
// before the call is read from the copy's registers or from its source,
// not through a call and a memory round trip). Included by Mat3.h; not
// meant to be used on its own.
//
// invertModerate() inverts a matrix whose every element is at most 2^40 in
// magnitude and leaves any other matrix to the careful path, which stays
// out of line (Mat3::invertCarefully, Mat3.cpp). Within that bound no
// single-precision step can overflow: products stay below 2^81, the
// determinant below 2^123 and, as |det| >= 0.0001, the results below 2^95.
// The test compares the magnitudes' bit patterns as integers (they order as
// the magnitudes do), so it also sends infinities and NaN to the careful
// path, and no caller's -ffinite-math-only can drop it.
//
// The formula, in every form: the cofactors
//   n0 = e4*e8 - e5*e7, n1 = e2*e7 - e1*e8, n2 = e1*e5 - e2*e4,
//   n3 = e5*e6 - e3*e8, n4 = e0*e8 - e2*e6, n5 = e2*e3 - e0*e5,
//   n6 = e3*e7 - e4*e6, n7 = e1*e6 - e0*e7, n8 = e0*e4 - e1*e3,
// the determinant (n0*e0 + n3*e1) + n6*e2 (the documented
// ((m4*m8 - m5*m7)*m0 - (m3*m8 - m5*m6)*m1) + (m3*m7 - m4*m6)*m2 with
// m3*m8 - m5*m6 = -n3 exactly, and x - (-y)*z is x + y*z; only the sign of
// a zero could differ, and a zero determinant is refused either way), a
// refusal when |det| < 0.0001, and element i = n_i * (1 / det). The SSE2
// form computes the cofactors three at a time as cross products of rows,
// each lane with the scalar formula's two products and their difference,
// and the determinant's three products at once; AArch64 and the portable
// form use the scalar formula. Every product and difference is pinned
// (Pin.h), so a caller's -ffp-contract=fast or -ffast-math cannot fuse or
// reorder them, and the reciprocal is the division instruction itself.

#include <verglas/math/Vec.h>
#include <verglas/math/detail/Pin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace verglas {

namespace detail {

// The single-precision 0.0001 of the 3x3 inversion, the symmetry test and
// the angle recovery.
constexpr float kTolerance = 0.0001f;

// 2^40 as a bit pattern: the largest element magnitude invertModerate
// takes.
constexpr uint32_t kModerateLimit = 0x53800000;

// |x| < kTolerance, for the finite determinants of invertModerate.
inline bool belowTolerance(float x)
{
    return static_cast<float>(std::fabs(static_cast<double>(x))) < kTolerance;
}

#if defined(VERGLAS_MATH_SSE2)
// Four floats from p, read as the caller's copy of a matrix wrote them. A
// compiler moves a Mat3 in 16, 16 and 4 bytes of integer type, so
// invertModerate reads it in the same pieces and types: then the compiler
// sees that a load reads what a copy made just before has stored and takes
// the copy's register instead (g++ 12 otherwise stores the copy and loads it
// back, and the processor's forwarding of those stores to the loads made
// `Mat3 m = a; m.invert();` cost 7 to 15 ns instead of 5.7, depending on the
// code's arrangement alone).
inline __m128 loadCopied(const float* p)
{
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Bits;
    Bits bits;
    std::memcpy(&bits, p, sizeof bits);
    __m128 v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
#else
    return _mm_loadu_ps(p);
#endif
}
#endif

// Answers false, leaving m as it is, when an element exceeds 2^40 in
// magnitude (or is not finite). Otherwise answers true and sets `inverted`:
// m replaced by its inverse, or m left as it is when |det| < 0.0001.
inline bool invertModerate(float* m, bool& inverted)
{
#if defined(VERGLAS_MATH_SSE2)
    const __m128 v0 = loadCopied(m);     // e0 e1 e2 e3
    const __m128 v1 = loadCopied(m + 4); // e4 e5 e6 e7
    int bits8;
    std::memcpy(&bits8, m + 8, sizeof bits8);
    const __m128 v8 = _mm_castsi128_ps(_mm_cvtsi32_si128(bits8)); // e8 0 0 0

    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const __m128i limit = _mm_set1_epi32(static_cast<int>(kModerateLimit));
    const __m128i over =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(_mm_and_si128(_mm_castps_si128(v0), magnitude), limit),
                                  _mm_cmpgt_epi32(_mm_and_si128(_mm_castps_si128(v1), magnitude), limit)),
                     _mm_cmpgt_epi32(_mm_and_si128(_mm_castps_si128(v8), magnitude), limit));
    if (_mm_movemask_epi8(over) != 0) {
        return false;
    }

    // The rows r0 = (e0 e1 e2), r1 = (e3 e4 e5), r2 = (e6 e7 e8), and each
    // turned by one lane (y z x). The cofactors are cross products of rows,
    // r1 x r2 = (n0 n3 n6), r2 x r0 = (n1 n4 n7), r0 x r1 = (n2 n5 n8),
    // formed as a * b' - a' * b: lane k is a_k * b_k+1 - a_k+1 * b_k, which
    // is the scalar formula of one cofactor (the products commuted at most,
    // which changes no bit), in the order (z x y). Lane 3 is unused.
    const __m128 r0 = v0;
    const __m128 r0y = _mm_shuffle_ps(v0, v0, _MM_SHUFFLE(3, 0, 2, 1)); // e1 e2 e0
    const __m128 r1y = _mm_shuffle_ps(v1, v0, _MM_SHUFFLE(3, 3, 1, 0)); // e4 e5 e3
    const __m128 r1 = _mm_shuffle_ps(r1y, v1, _MM_SHUFFLE(1, 1, 0, 2)); // e3 e4 e5
    const __m128 r2 = _mm_shuffle_ps(v1, v8, _MM_SHUFFLE(0, 0, 3, 2));  // e6 e7 e8
    const __m128 r2y = _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(0, 0, 2, 1)); // e7 e8 e6
    const auto cross = [](__m128 a, __m128 ay, __m128 b, __m128 by) {
        __m128 p = _mm_mul_ps(a, by);
        __m128 q = _mm_mul_ps(ay, b);
        pin(p);
        pin(q);
        __m128 c = _mm_sub_ps(p, q);
        pin(c);
        return c;
    };
    const __m128 c0 = cross(r1, r1y, r2, r2y); // n6 n0 n3
    const __m128 c1 = cross(r2, r2y, r0, r0y); // n7 n1 n4
    const __m128 c2 = cross(r0, r0y, r1, r1y); // n8 n2 n5

    // The determinant (n0*e0 + n3*e1) + n6*e2.
    __m128 p = _mm_mul_ps(c0, _mm_shuffle_ps(v0, v0, _MM_SHUFFLE(3, 1, 0, 2))); // n6*e2 n0*e0 n3*e1
    pin(p);
    __m128 s = _mm_add_ss(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 1)), _mm_movehl_ps(p, p));
    pin(s);
    const float det = _mm_cvtss_f32(_mm_add_ss(s, p));
    if (belowTolerance(det)) {
        inverted = false;
        return true;
    }
    const __m128 rv = _mm_set1_ps(divide(1.0f, det));
    // Row by row: (n0 n1 n2 n3), (n4 n5 n6 n7), n8.
    const __m128 lo = _mm_unpacklo_ps(c0, c1);                           // n6 n7 n0 n1
    const __m128 n2n3 = _mm_shuffle_ps(c2, c0, _MM_SHUFFLE(2, 2, 1, 1)); // n2 n2 n3 n3
    const __m128 n4n5 = _mm_unpackhi_ps(c1, c2);                         // n4 n5
    const __m128 row0 = _mm_mul_ps(_mm_shuffle_ps(lo, n2n3, _MM_SHUFFLE(2, 0, 3, 2)), rv);
    const __m128 row1 = _mm_mul_ps(_mm_movelh_ps(n4n5, lo), rv);
    const __m128 row2 = _mm_mul_ss(c2, rv);
    _mm_storeu_ps(m, row0);
    _mm_storeu_ps(m + 4, row1);
    _mm_store_ss(m + 8, row2);
    inverted = true;
    return true;
#else
    for (int i = 0; i < 9; ++i) {
        uint32_t bits;
        std::memcpy(&bits, m + i, sizeof bits);
        if ((bits & 0x7fffffffu) > kModerateLimit) {
            return false;
        }
    }
    const float* e = m;
    const auto cofactor = [](float p, float q, float s, float t) { return pinned(pinned(p * q) - pinned(s * t)); };
    const float n0 = cofactor(e[4], e[8], e[5], e[7]);
    const float n3 = cofactor(e[5], e[6], e[3], e[8]);
    const float n6 = cofactor(e[3], e[7], e[4], e[6]);
    const float det = pinned(pinned(pinned(n0 * e[0]) + pinned(n3 * e[1])) + pinned(n6 * e[2]));
    if (belowTolerance(det)) {
        inverted = false;
        return true;
    }
    const float r = divide(1.0f, det);
    const float n1 = cofactor(e[2], e[7], e[1], e[8]);
    const float n2 = cofactor(e[1], e[5], e[2], e[4]);
    const float n4 = cofactor(e[0], e[8], e[2], e[6]);
    const float n5 = cofactor(e[2], e[3], e[0], e[5]);
    const float n7 = cofactor(e[1], e[6], e[0], e[7]);
    const float n8 = cofactor(e[0], e[4], e[1], e[3]);
    m[0] = pinned(n0 * r);
    m[1] = pinned(n1 * r);
    m[2] = pinned(n2 * r);
    m[3] = pinned(n3 * r);
    m[4] = pinned(n4 * r);
    m[5] = pinned(n5 * r);
    m[6] = pinned(n6 * r);
    m[7] = pinned(n7 * r);
    m[8] = pinned(n8 * r);
    inverted = true;
    return true;
#endif
}

} // namespace detail

} // namespace verglas
