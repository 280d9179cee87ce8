#pragma once

// Which form the inline arithmetic of the maths headers takes on this
// target, and pin(), which protects each of its steps from the caller's
// flags. Included by Vec.h and Mat4Kernels.h; not meant to be used on its
// own.
//
// The inline code is compiled with the flags of the file that includes it,
// so it protects its own arithmetic: pin() makes a value opaque to the
// optimiser, so that neither contraction into fused multiply-adds nor
// reassociation nor any other rewriting (-ffp-contract=fast, -ffast-math in
// a caller) can reach across it and change a rounding. On x86-64 and
// AArch64 it keeps the value in its vector register and costs no
// instruction (on x86 that also rounds away the x87 unit's excess precision
// of a caller built with -mfpmath=387). In the portable scalar form it
// passes the value through memory, which also rounds away any excess
// precision of the target's float arithmetic. divide() protects a division
// (see there).
//
// The forms: SSE2 on x86 (every x86-64 target has it), NEON on 64-bit ARM
// (every AArch64 target has it), plain scalar code on any other target with
// IEEE single precision (32-bit ARM too: its NEON unit flushes denormals to
// zero, so it is not IEEE arithmetic). Defining VERGLAS_MATH_PORTABLE (for
// the library and everything that includes its headers alike) selects the
// scalar form on any target; the tests use it to hold that form to the same
// bits on x86-64.

#if defined(VERGLAS_MATH_PORTABLE)
#define VERGLAS_MATH_SCALAR 1
#elif defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define VERGLAS_MATH_SSE2 1
#include <emmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif
#elif defined(__aarch64__) && defined(__ARM_NEON)
#define VERGLAS_MATH_NEON 1
#include <arm_neon.h>
#else
#define VERGLAS_MATH_SCALAR 1
#endif

// The asm operand that keeps a value in its vector register.
#if defined(VERGLAS_MATH_SSE2)
#define VERGLAS_MATH_PIN_CONSTRAINT(v) "+x"(v)
#elif defined(VERGLAS_MATH_NEON)
#define VERGLAS_MATH_PIN_CONSTRAINT(v) "+w"(v)
#endif

namespace verglas {

namespace detail {

template <typename V>
inline void pin(V& v)
{
#if defined(VERGLAS_MATH_PIN_CONSTRAINT)
    asm("" : VERGLAS_MATH_PIN_CONSTRAINT(v));
#elif defined(__GNUC__)
    asm("" : "+m"(v));
#else
    // No way to hide a value from the optimiser: a volatile round trip.
    volatile V copy = v;
    v = copy;
#endif
}

// p / q, the division instruction itself where there is one: under
// -ffast-math a compiler may replace a division by a reciprocal estimate and
// a refinement step (clang does so for vectors of floats), which is not the
// correctly rounded quotient, and may share one reciprocal among divisions
// by the same value. Elsewhere the divisor is pinned anew by a volatile
// statement for each division, so that no reciprocal can be shared.
inline float divide(float p, float q)
{
#if defined(VERGLAS_MATH_SSE2) && defined(__AVX__)
    float r;
    asm("vdivss %2, %1, %0" : "=x"(r) : "x"(p), "x"(q));
    return r;
#elif defined(VERGLAS_MATH_SSE2)
    asm("divss %1, %0" : "+x"(p) : "x"(q));
    return p;
#elif defined(VERGLAS_MATH_NEON)
    float r;
    asm("fdiv %s0, %s1, %s2" : "=w"(r) : "w"(p), "w"(q));
    return r;
#else
#if defined(__GNUC__)
    asm volatile("" : "+m"(q));
#else
    volatile float copy = q;
    q = copy;
#endif
    return p / q;
#endif
}

#if defined(VERGLAS_MATH_SSE2)
// Four divisions in one instruction, for the same reason.
inline __m128 divideLanes(__m128 p, __m128 q)
{
#if defined(__AVX__)
    __m128 r;
    asm("vdivps %2, %1, %0" : "=x"(r) : "x"(p), "x"(q));
    return r;
#else
    asm("divps %1, %0" : "+x"(p) : "x"(q));
    return p;
#endif
}
#elif defined(VERGLAS_MATH_NEON)
inline float32x4_t divideLanes(float32x4_t p, float32x4_t q)
{
    float32x4_t r;
    asm("fdiv %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(p), "w"(q));
    return r;
}
#endif

} // namespace detail

} // namespace verglas
