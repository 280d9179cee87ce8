#pragma once

// The Mat4 products, inline because they sit in the inner loops of callers.
// Included by Mat4.h; not meant to be used on its own.
//
// Each element follows the fixed order of Mat4.h: element (r, c) of A * B is
// ((a(r,0)*b(0,c) + a(r,1)*b(1,c)) + a(r,2)*b(2,c)) + a(r,3)*b(3,c), so row r
// of the result is a sum of the rows of B scaled by the elements of row r of
// A, added in that order. There are three forms of that computation, element
// by element the same IEEE operations on the same operands as the plain
// loops the tests hold them to, so every build gives the same bits:
//  - x86-64 (SSE2, which every x86-64 target has): four elements per
//    instruction, or eight with AVX;
//  - 64-bit ARM (NEON, part of every AArch64 target): four per instruction;
//  - any other target with IEEE single precision: plain scalar code. (32-bit
//    ARM takes this one too: its NEON unit flushes denormals to zero, so it
//    is not IEEE arithmetic.)
//
// These functions are compiled with the flags of the file that includes
// them, so they protect their own arithmetic: pin() makes each product and
// each partial sum opaque to the optimiser, so that neither contraction into
// fused multiply-adds nor reassociation (-ffp-contract=fast, -ffast-math in
// a caller) can change a rounding; the explicit SSE2 or AVX operations also
// keep x87 excess precision out.
//
// The form is chosen, and pin() defined, in Pin.h.

#include <verglas/math/detail/Pin.h>

namespace verglas {

namespace detail {

#if defined(VERGLAS_MATH_SSE2)

// Sum of the four scaled rows b0..b3 by the four lanes of aRow, in order.
inline __m128 combineRows(__m128 aRow, __m128 b0, __m128 b1, __m128 b2, __m128 b3)
{
    __m128 p0 = _mm_mul_ps(_mm_shuffle_ps(aRow, aRow, 0x00), b0);
    __m128 p1 = _mm_mul_ps(_mm_shuffle_ps(aRow, aRow, 0x55), b1);
    __m128 p2 = _mm_mul_ps(_mm_shuffle_ps(aRow, aRow, 0xAA), b2);
    __m128 p3 = _mm_mul_ps(_mm_shuffle_ps(aRow, aRow, 0xFF), b3);
    pin(p0);
    pin(p1);
    pin(p2);
    pin(p3);
    __m128 s = _mm_add_ps(p0, p1);
    pin(s);
    s = _mm_add_ps(s, p2);
    pin(s);
    return _mm_add_ps(s, p3);
}

// Four row products r . v, each summed ((r0*v0 + r1*v1) + r2*v2) + r3*v3:
// the products are transposed so that the additions run across vectors.
inline __m128 rowsTimesVector(__m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 v)
{
    __m128 p0 = _mm_mul_ps(r0, v);
    __m128 p1 = _mm_mul_ps(r1, v);
    __m128 p2 = _mm_mul_ps(r2, v);
    __m128 p3 = _mm_mul_ps(r3, v);
    pin(p0);
    pin(p1);
    pin(p2);
    pin(p3);
    const __m128 lo01 = _mm_unpacklo_ps(p0, p1); // p0[0] p1[0] p0[1] p1[1]
    const __m128 lo23 = _mm_unpacklo_ps(p2, p3);
    const __m128 hi01 = _mm_unpackhi_ps(p0, p1); // p0[2] p1[2] p0[3] p1[3]
    const __m128 hi23 = _mm_unpackhi_ps(p2, p3);
    const __m128 t0 = _mm_movelh_ps(lo01, lo23); // the products with v[0]
    const __m128 t1 = _mm_movehl_ps(lo23, lo01); // ... with v[1]
    const __m128 t2 = _mm_movelh_ps(hi01, hi23);
    const __m128 t3 = _mm_movehl_ps(hi23, hi01);
    __m128 s = _mm_add_ps(t0, t1);
    pin(s);
    s = _mm_add_ps(s, t2);
    pin(s);
    return _mm_add_ps(s, t3);
}

#if defined(__AVX__)
// combineRows for two rows at once (one per 128-bit half).
inline __m256 combineRowPairs(__m256 aRows, __m256 b0, __m256 b1, __m256 b2, __m256 b3)
{
    __m256 p0 = _mm256_mul_ps(_mm256_permute_ps(aRows, 0x00), b0);
    __m256 p1 = _mm256_mul_ps(_mm256_permute_ps(aRows, 0x55), b1);
    __m256 p2 = _mm256_mul_ps(_mm256_permute_ps(aRows, 0xAA), b2);
    __m256 p3 = _mm256_mul_ps(_mm256_permute_ps(aRows, 0xFF), b3);
    pin(p0);
    pin(p1);
    pin(p2);
    pin(p3);
    __m256 s = _mm256_add_ps(p0, p1);
    pin(s);
    s = _mm256_add_ps(s, p2);
    pin(s);
    return _mm256_add_ps(s, p3);
}
#endif

#elif defined(VERGLAS_MATH_NEON)

// Sum of the four scaled rows b0..b3 by the four lanes of aRow, in order.
inline float32x4_t combineRows(float32x4_t aRow, float32x4_t b0, float32x4_t b1, float32x4_t b2, float32x4_t b3)
{
    float32x4_t p0 = vmulq_laneq_f32(b0, aRow, 0);
    float32x4_t p1 = vmulq_laneq_f32(b1, aRow, 1);
    float32x4_t p2 = vmulq_laneq_f32(b2, aRow, 2);
    float32x4_t p3 = vmulq_laneq_f32(b3, aRow, 3);
    pin(p0);
    pin(p1);
    pin(p2);
    pin(p3);
    float32x4_t s = vaddq_f32(p0, p1);
    pin(s);
    s = vaddq_f32(s, p2);
    pin(s);
    return vaddq_f32(s, p3);
}

#else

// One row of the product: sum of the four rows of b scaled by a[0..3].
inline void combineRow(float* c, const float* a, const float* b)
{
    for (int col = 0; col < 4; ++col) {
        float p0 = a[0] * b[col];
        float p1 = a[1] * b[4 + col];
        float p2 = a[2] * b[8 + col];
        float p3 = a[3] * b[12 + col];
        pin(p0);
        pin(p1);
        pin(p2);
        pin(p3);
        float s = p0 + p1;
        pin(s);
        s = s + p2;
        pin(s);
        s = s + p3;
        pin(s);
        c[col] = s;
    }
}

#endif

// c = a * b on row-major 4x4 arrays. c may be a or b: every operand is read
// before the first element of c is written.
inline void multiply4x4(float* c, const float* a, const float* b)
{
#if defined(__AVX__)
    // Two rows of the result per instruction: the lower and upper halves of
    // a 256-bit register hold rows r and r + 1.
    const __m256 b0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 0));
    const __m256 b1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 4));
    const __m256 b2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 8));
    const __m256 b3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 12));
    const __m256 a01 = _mm256_loadu_ps(a);
    const __m256 a23 = _mm256_loadu_ps(a + 8);
    const __m256 c01 = combineRowPairs(a01, b0, b1, b2, b3);
    const __m256 c23 = combineRowPairs(a23, b0, b1, b2, b3);
    _mm256_storeu_ps(c, c01);
    _mm256_storeu_ps(c + 8, c23);
#elif defined(VERGLAS_MATH_SSE2)
    const __m128 b0 = _mm_loadu_ps(b + 0);
    const __m128 b1 = _mm_loadu_ps(b + 4);
    const __m128 b2 = _mm_loadu_ps(b + 8);
    const __m128 b3 = _mm_loadu_ps(b + 12);
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    const __m128 c0 = combineRows(a0, b0, b1, b2, b3);
    const __m128 c1 = combineRows(a1, b0, b1, b2, b3);
    const __m128 c2 = combineRows(a2, b0, b1, b2, b3);
    const __m128 c3 = combineRows(a3, b0, b1, b2, b3);
    _mm_storeu_ps(c + 0, c0);
    _mm_storeu_ps(c + 4, c1);
    _mm_storeu_ps(c + 8, c2);
    _mm_storeu_ps(c + 12, c3);
#elif defined(VERGLAS_MATH_NEON)
    const float32x4_t b0 = vld1q_f32(b + 0);
    const float32x4_t b1 = vld1q_f32(b + 4);
    const float32x4_t b2 = vld1q_f32(b + 8);
    const float32x4_t b3 = vld1q_f32(b + 12);
    const float32x4_t a0 = vld1q_f32(a + 0);
    const float32x4_t a1 = vld1q_f32(a + 4);
    const float32x4_t a2 = vld1q_f32(a + 8);
    const float32x4_t a3 = vld1q_f32(a + 12);
    const float32x4_t c0 = combineRows(a0, b0, b1, b2, b3);
    const float32x4_t c1 = combineRows(a1, b0, b1, b2, b3);
    const float32x4_t c2 = combineRows(a2, b0, b1, b2, b3);
    const float32x4_t c3 = combineRows(a3, b0, b1, b2, b3);
    vst1q_f32(c + 0, c0);
    vst1q_f32(c + 4, c1);
    vst1q_f32(c + 8, c2);
    vst1q_f32(c + 12, c3);
#else
    // Through a copy, so that c may be a or b.
    float result[16];
    for (int r = 0; r < 4; ++r) {
        combineRow(result + 4 * r, a + 4 * r, b);
    }
    for (int i = 0; i < 16; ++i) {
        c[i] = result[i];
    }
#endif
}

// out = m * (v0, v1, v2, v3) for the first `rows` rows (3 or 4) of m.
inline void multiply4x4Vector(float* out, const float* m, float v0, float v1, float v2, float v3, int rows)
{
#if defined(__AVX__)
    // Rows 0 and 1 in one register, rows 2 and 3 in the other. After the
    // interleave, lanes 0-1 of each half hold the products with v0 and v1 of
    // two rows and lanes 2-3 those with v2 and v3 (and the swapped copies
    // line up the next term), so three additions in order finish all four
    // rows; additions are commutative bit for bit, only the order of the
    // three sums matters.
    const __m128 v128 = _mm_setr_ps(v0, v1, v2, v3);
    const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(v128), v128, 1);
    __m256 p01 = _mm256_mul_ps(_mm256_loadu_ps(m), v);
    // With three rows the fourth is row 2 again, computed and dropped.
    __m256 p23 = _mm256_mul_ps(
        rows == 4 ? _mm256_loadu_ps(m + 8)
                  : _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(m + 8)), _mm_loadu_ps(m + 8), 1),
        v);
    pin(p01);
    pin(p23);
    const __m256 lo = _mm256_unpacklo_ps(p01, p23); // p0[0] p2[0] p0[1] p2[1] | p1[0] p3[0] p1[1] p3[1]
    const __m256 hi = _mm256_unpackhi_ps(p01, p23); // p0[2] p2[2] p0[3] p2[3] | p1[2] p3[2] p1[3] p3[3]
    __m256 s = _mm256_add_ps(lo, _mm256_permute_ps(lo, 0x4E));
    pin(s);
    s = _mm256_add_ps(s, hi);
    pin(s);
    s = _mm256_add_ps(s, _mm256_permute_ps(hi, 0x4E));
    // Lanes 0 and 1 of the halves hold rows 0, 2 and 1, 3.
    const __m128 result = _mm_unpacklo_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, result);
    for (int i = 0; i < rows; ++i) {
        out[i] = lanes[i];
    }
#elif defined(VERGLAS_MATH_SSE2)
    const __m128 v = _mm_setr_ps(v0, v1, v2, v3);
    const __m128 r0 = _mm_loadu_ps(m + 0);
    const __m128 r1 = _mm_loadu_ps(m + 4);
    const __m128 r2 = _mm_loadu_ps(m + 8);
    // With three rows the fourth lane is computed from row 2 again and
    // dropped.
    const __m128 r3 = rows == 4 ? _mm_loadu_ps(m + 12) : r2;
    const __m128 s = rowsTimesVector(r0, r1, r2, r3, v);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, s);
    for (int i = 0; i < rows; ++i) {
        out[i] = lanes[i];
    }
#elif defined(VERGLAS_MATH_NEON)
    // The deinterleaving load gives the columns of m, so lane i of the sum
    // is row i's ((m(i,0)*v0 + m(i,1)*v1) + m(i,2)*v2) + m(i,3)*v3 without a
    // transpose. A Mat4 always has its sixteen elements, whatever `rows`.
    const float32x4x4_t c = vld4q_f32(m);
    float32x4_t p0 = vmulq_n_f32(c.val[0], v0);
    float32x4_t p1 = vmulq_n_f32(c.val[1], v1);
    float32x4_t p2 = vmulq_n_f32(c.val[2], v2);
    float32x4_t p3 = vmulq_n_f32(c.val[3], v3);
    pin(p0);
    pin(p1);
    pin(p2);
    pin(p3);
    float32x4_t s = vaddq_f32(p0, p1);
    pin(s);
    s = vaddq_f32(s, p2);
    pin(s);
    s = vaddq_f32(s, p3);
    float lanes[4];
    vst1q_f32(lanes, s);
    for (int i = 0; i < rows; ++i) {
        out[i] = lanes[i];
    }
#else
    for (int i = 0; i < rows; ++i) {
        const float* r = m + 4 * i;
        float p0 = r[0] * v0;
        float p1 = r[1] * v1;
        float p2 = r[2] * v2;
        float p3 = r[3] * v3;
        pin(p0);
        pin(p1);
        pin(p2);
        pin(p3);
        float s = p0 + p1;
        pin(s);
        s = s + p2;
        pin(s);
        s = s + p3;
        pin(s);
        out[i] = s;
    }
#endif
}

} // namespace detail

} // namespace verglas
