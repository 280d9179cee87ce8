#pragma once

// The AVX-512 intrinsics of transform's four-vectors-per-register path
// (src/math/Mat4.cpp), taken from SIMDe's portable implementations, for a
// test build of the maths library on a machine without AVX-512. The build
// includes this header ahead of each of the library's sources
// (tests/unit/math/CMakeLists.txt), so the library's own source is what
// runs; nothing of it is installed or shipped.
//
// Only the names the path uses are mapped, each of them checked by
// Avx512EmulationTest: any other AVX-512 intrinsic would reach the
// compiler's native one, which does not compile for a target without
// AVX-512, so a path that grew one would fail to build here rather than run
// on an unchecked emulation. (SIMDe's own native aliases would map every
// name it has, and could not count the loads below.)
//
// SIMDe's fallbacks are plain vector or scalar arithmetic that a compiler
// could fuse into multiply-adds: the build keeps -ffp-contract=off and no
// fast-math, as the library does. Avx512EmulationTest holds each mapped
// operation to the instruction's definition, bit for bit.

#include <immintrin.h>
#include <simde/x86/avx512.h>

#define VERGLAS_MATH_AVX512 1

#undef _mm512_loadu_ps
#undef _mm512_storeu_ps
#undef _mm512_broadcast_f32x4
#undef _mm512_mul_ps
#undef _mm512_add_ps
#undef _mm512_permute_ps

namespace avx512emulation {

// The 512-bit loads made so far (by the library and the tests alike): the
// tests read it to see that transform took the four-vector steps and not
// only the AVX or SSE2 ones, which would pass the same tests unseen.
inline unsigned long loads = 0;

inline simde__m512 countedLoad(const void* p)
{
    ++loads;
    return simde_mm512_loadu_ps(p);
}

} // namespace avx512emulation

#define __m512 simde__m512
#define _mm512_loadu_ps(p) avx512emulation::countedLoad(p)
#define _mm512_storeu_ps(p, a) simde_mm512_storeu_ps((p), (a))
#define _mm512_broadcast_f32x4(a) simde_mm512_broadcast_f32x4(a)
#define _mm512_mul_ps(a, b) simde_mm512_mul_ps((a), (b))
#define _mm512_add_ps(a, b) simde_mm512_add_ps((a), (b))
// Debian 12's SIMDe has no vpermilps for 512 bits. With one source the
// in-lane shuffle is that instruction: vshufps fills elements 0 and 1 of
// each 128-bit lane from its first operand and 2 and 3 from its second, by
// the same two-bit fields of the immediate as vpermilps; with both operands
// the same vector the two agree element for element.
#define _mm512_permute_ps(a, imm8) simde_mm512_shuffle_ps((a), (a), (imm8))
