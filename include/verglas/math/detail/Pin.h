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
// precision of the target's float arithmetic. pinDivisor() is the same for
// a divisor used by several divisions, as a volatile statement: each
// division gets a value the optimiser cannot prove equal to the others', so
// no reciprocal is shared among them (-freciprocal-math).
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

namespace verglas {

namespace detail {

template <typename V>
inline void pin(V& v)
{
#if defined(VERGLAS_MATH_SSE2)
    asm("" : "+x"(v));
#elif defined(VERGLAS_MATH_NEON)
    asm("" : "+w"(v));
#elif defined(__GNUC__)
    asm("" : "+m"(v));
#else
    // No way to hide a value from the optimiser: a volatile round trip.
    volatile V copy = v;
    v = copy;
#endif
}

inline float pinDivisor(float v)
{
#if defined(VERGLAS_MATH_SSE2)
    asm volatile("" : "+x"(v));
#elif defined(VERGLAS_MATH_NEON)
    asm volatile("" : "+w"(v));
#elif defined(__GNUC__)
    asm volatile("" : "+m"(v));
#else
    volatile float copy = v;
    v = copy;
#endif
    return v;
}

} // namespace detail

} // namespace verglas
