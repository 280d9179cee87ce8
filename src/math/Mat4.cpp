#include <verglas/math/Mat4.h>

#include "MathInternal.h"

#include <cmath>
// transform's AVX-512 path, taken where the target has AVX-512. The suite
// also runs it on machines without: a test build of the library puts a
// portable implementation of the same intrinsics ahead of this file and
// defines VERGLAS_MATH_AVX512 itself (tests/unit/math/Avx512Emulation.h).
#if defined(__AVX512F__)
#include <immintrin.h>
#if !defined(VERGLAS_MATH_AVX512)
#define VERGLAS_MATH_AVX512 1
#endif
#endif

namespace verglas {

Mat4& Mat4::operator+=(const Mat4& b)
{
    for (int i = 0; i < 16; ++i) {
        m[i] += b.m[i];
    }
    return *this;
}

Mat4& Mat4::operator-=(const Mat4& b)
{
    for (int i = 0; i < 16; ++i) {
        m[i] -= b.m[i];
    }
    return *this;
}

Mat4& Mat4::operator*=(float k)
{
    for (float& e : m) {
        e *= k;
    }
    return *this;
}

Mat4& Mat4::operator/=(float k)
{
    for (float& e : m) {
        e /= k;
    }
    return *this;
}

Mat4 operator+(const Mat4& a, const Mat4& b)
{
    Mat4 c = a;
    return c += b;
}

Mat4 operator-(const Mat4& a, const Mat4& b)
{
    Mat4 c = a;
    return c -= b;
}

Mat4 operator*(const Mat4& a, float k)
{
    Mat4 c = a;
    return c *= k;
}

Mat4 operator*(float k, const Mat4& a)
{
    return a * k;
}

bool operator==(const Mat4& a, const Mat4& b)
{
    for (int i = 0; i < 16; ++i) {
        if (!(a.m[i] == b.m[i])) {
            return false;
        }
    }
    return true;
}

bool operator!=(const Mat4& a, const Mat4& b)
{
    return !(a == b);
}

Mat4& Mat4::transpose()
{
    const int pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (const auto& p : pairs) {
        const float t = m[p[0]];
        m[p[0]] = m[p[1]];
        m[p[1]] = t;
    }
    return *this;
}

Mat4& Mat4::transposeTo(Mat4& out) const
{
    // Through a copy, so that out may be this matrix: writing the transpose
    // straight into itself would overwrite elements before they are read.
    const Mat4 source = *this;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[4 * r + c] = source.m[4 * c + r];
        }
    }
    return out;
}

Mat4& Mat4::setTransposeOf(const Mat4& a)
{
    a.transposeTo(*this);
    return *this;
}

float Mat4::det() const
{
    const float* e = m;
    const float t0 = (e[0] * e[5] - e[1] * e[4]) * (e[10] * e[15] - e[11] * e[14]);
    const float t1 = (e[0] * e[6] - e[2] * e[4]) * (e[9] * e[15] - e[11] * e[13]);
    const float t2 = (e[0] * e[7] - e[3] * e[4]) * (e[9] * e[14] - e[10] * e[13]);
    const float t3 = (e[1] * e[6] - e[2] * e[5]) * (e[8] * e[15] - e[11] * e[12]);
    const float t4 = (e[1] * e[7] - e[3] * e[5]) * (e[8] * e[14] - e[10] * e[12]);
    const float t5 = (e[2] * e[7] - e[3] * e[6]) * (e[8] * e[13] - e[9] * e[12]);
    return ((((t0 - t1) + t2) + t3) - t4) + t5;
}

#if defined(VERGLAS_MATH_SSE2)

namespace {

// One working row [matrix half | identity half] in two registers.
struct Row {
    __m128 l; // positions 0 to 3
    __m128 r; // positions 4 to 7
};

template <int K>
inline __m128 broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

inline __m128 magnitude(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// Exchanges rows a and b where `swap` is all ones (a masked swap, without a
// branch). The rows live in registers, so exchanging them moves their
// values; which row holds which values afterwards is exactly what
// exchanging references gives.
inline void exchange(Row& a, Row& b, __m128 swap)
{
    const __m128 dl = _mm_and_ps(_mm_xor_ps(a.l, b.l), swap);
    const __m128 dr = _mm_and_ps(_mm_xor_ps(a.r, b.r), swap);
    a.l = _mm_xor_ps(a.l, dl);
    b.l = _mm_xor_ps(b.l, dl);
    a.r = _mm_xor_ps(a.r, dr);
    b.r = _mm_xor_ps(b.r, dr);
}

// The compare-exchanges (r3, r2), (r2, r1), ... (r[first+1], r[first]) on
// position K, in that order. Each exchanges when |upper[K]| > |lower[K]|
// strictly, so equal magnitudes and NaN leave the order alone and the
// topmost of equal candidates ends up as the pivot.
//
// The decisions are found before any row moves: the row that reaches
// position i from below carries the magnitude w(i+1) = |r3| for i = 2 and
// maxps(w(i+2), |r(i+1)|) above, since maxps(a, b) is exactly "a > b ? a :
// b" (b when either is NaN), the choice the exchange itself makes. So
// exchange i happens when w(i+1) > |r(i)|, and the row moves follow.
template <int K>
inline void pivotFrom0(Row& r0, Row& r1, Row& r2, Row& r3)
{
    const __m128 a1 = magnitude(r1.l);
    const __m128 a2 = magnitude(r2.l);
    const __m128 a3 = magnitude(r3.l);
    const __m128 w2 = _mm_max_ps(a3, a2);
    const __m128 w1 = _mm_max_ps(w2, a1);
    exchange(r3, r2, broadcast<K>(_mm_cmpgt_ps(a3, a2)));
    exchange(r2, r1, broadcast<K>(_mm_cmpgt_ps(w2, a1)));
    exchange(r1, r0, broadcast<K>(_mm_cmpgt_ps(w1, magnitude(r0.l))));
}

template <int K>
inline void pivotFrom1(Row& r1, Row& r2, Row& r3)
{
    const __m128 a2 = magnitude(r2.l);
    const __m128 a3 = magnitude(r3.l);
    const __m128 w2 = _mm_max_ps(a3, a2);
    exchange(r3, r2, broadcast<K>(_mm_cmpgt_ps(a3, a2)));
    exchange(r2, r1, broadcast<K>(_mm_cmpgt_ps(w2, magnitude(r1.l))));
}

template <int K>
inline void pivotFrom2(Row& r2, Row& r3)
{
    exchange(r3, r2, broadcast<K>(_mm_cmpgt_ps(magnitude(r3.l), magnitude(r2.l))));
}

template <int K>
inline bool isZeroAt(__m128 v)
{
    // NaN compares unequal to zero, as in the scalar test.
    return (_mm_movemask_ps(_mm_cmpeq_ps(v, _mm_setzero_ps())) & (1 << K)) != 0;
}

// row -= multiplier * pivot on both halves; on the identity half only where
// the pivot row is non-zero (`nonZero` is that mask). Masking the product to
// +0 elsewhere leaves the entry exactly as it was: x - (+0) is x for every
// x, -0 included.
inline void eliminate(Row& row, __m128 multiplier, const Row& pivot, __m128 nonZero)
{
    row.l = _mm_sub_ps(row.l, _mm_mul_ps(multiplier, pivot.l));
    row.r = _mm_sub_ps(row.r, _mm_and_ps(_mm_mul_ps(multiplier, pivot.r), nonZero));
}

} // namespace

bool Mat4::invert()
{
    // Positions that are no longer read (column 0 of the rows below the
    // first pivot, and so on) are updated along with the others and never
    // looked at again.
    Row r0 = {_mm_loadu_ps(m + 0), _mm_setr_ps(1, 0, 0, 0)};
    Row r1 = {_mm_loadu_ps(m + 4), _mm_setr_ps(0, 1, 0, 0)};
    Row r2 = {_mm_loadu_ps(m + 8), _mm_setr_ps(0, 0, 1, 0)};
    Row r3 = {_mm_loadu_ps(m + 12), _mm_setr_ps(0, 0, 0, 1)};
    const __m128 zero = _mm_setzero_ps();
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));

    // Column 0.
    pivotFrom0<0>(r0, r1, r2, r3);
    if (isZeroAt<0>(r0.l)) {
        return false;
    }
    {
        // (r1[0], r2[0], r3[0], -) / r0[0]: three divisions in one.
        const __m128 numerators = _mm_movelh_ps(_mm_unpacklo_ps(r1.l, r2.l), r3.l);
        const __m128 q = _mm_div_ps(numerators, broadcast<0>(r0.l));
        const __m128 nonZero = _mm_cmpneq_ps(r0.r, zero);
        eliminate(r1, broadcast<0>(q), r0, nonZero);
        eliminate(r2, broadcast<1>(q), r0, nonZero);
        eliminate(r3, broadcast<2>(q), r0, nonZero);
    }

    // Column 1.
    pivotFrom1<1>(r1, r2, r3);
    if (isZeroAt<1>(r1.l)) {
        return false;
    }
    {
        // (-, -, r2[1], r3[1]) / r1[1]
        const __m128 q = _mm_div_ps(_mm_unpacklo_ps(r2.l, r3.l), broadcast<1>(r1.l));
        const __m128 nonZero = _mm_cmpneq_ps(r1.r, zero);
        eliminate(r2, broadcast<2>(q), r1, nonZero);
        eliminate(r3, broadcast<3>(q), r1, nonZero);
    }

    // Column 2 (no zero tests on the identity half from here on).
    pivotFrom2<2>(r2, r3);
    if (isZeroAt<2>(r2.l)) {
        return false;
    }
    {
        const __m128 q = _mm_div_ps(r3.l, broadcast<2>(r2.l));
        eliminate(r3, broadcast<2>(q), r2, all);
    }

    if (isZeroAt<3>(r3.l)) {
        return false;
    }

    // Back substitution on the identity half. The reciprocals of the pivots
    // r0[0], r1[1], r2[2] in one division, that of r3[3] (the last value to
    // be ready) on its own.
    const __m128 pivots =
        _mm_shuffle_ps(_mm_unpacklo_ps(r0.l, r1.l), _mm_unpackhi_ps(r2.l, r2.l), _MM_SHUFFLE(0, 0, 3, 0));
    const __m128 s = _mm_div_ps(_mm_set1_ps(1.0f), pivots);
    const __m128 s3 = _mm_div_ps(_mm_set1_ps(1.0f), broadcast<3>(r3.l));
    const __m128 h3 = _mm_mul_ps(r3.r, s3);
    const __m128 h2 = _mm_mul_ps(_mm_sub_ps(r2.r, _mm_mul_ps(h3, broadcast<3>(r2.l))), broadcast<2>(s));
    __m128 h1 = _mm_sub_ps(r1.r, _mm_mul_ps(h3, broadcast<3>(r1.l)));
    __m128 h0 = _mm_sub_ps(r0.r, _mm_mul_ps(h3, broadcast<3>(r0.l)));
    h1 = _mm_mul_ps(_mm_sub_ps(h1, _mm_mul_ps(h2, broadcast<2>(r1.l))), broadcast<1>(s));
    h0 = _mm_sub_ps(h0, _mm_mul_ps(h2, broadcast<2>(r0.l)));
    h0 = _mm_mul_ps(_mm_sub_ps(h0, _mm_mul_ps(h1, broadcast<1>(r0.l))), broadcast<0>(s));

    // A matrix with an infinite or NaN element has no inverse, and neither
    // does one whose inverse is not finite (a pivot whose reciprocal
    // overflows): both are refused. x - x is +0 for every finite x and NaN
    // for an infinity or a NaN, and the bitwise or of such values is a NaN
    // exactly when one of them is. (The elements are read again from m,
    // still unchanged: keeping them in registers all along costs spills, so
    // the compiler is kept from reusing the first loads.)
    const auto finiteProbe = [](__m128 x) { return _mm_sub_ps(x, x); };
    asm volatile("" ::: "memory");
    const __m128 i0 = _mm_loadu_ps(m);
    const __m128 i1 = _mm_loadu_ps(m + 4);
    const __m128 i2 = _mm_loadu_ps(m + 8);
    const __m128 i3 = _mm_loadu_ps(m + 12);
    const __m128 probe =
        _mm_or_ps(_mm_or_ps(_mm_or_ps(finiteProbe(i0), finiteProbe(i1)), _mm_or_ps(finiteProbe(i2), finiteProbe(i3))),
                  _mm_or_ps(_mm_or_ps(finiteProbe(h0), finiteProbe(h1)), _mm_or_ps(finiteProbe(h2), finiteProbe(h3))));
    if (_mm_movemask_ps(_mm_cmpunord_ps(probe, probe)) != 0) {
        return false;
    }

    _mm_storeu_ps(m + 0, h0);
    _mm_storeu_ps(m + 4, h1);
    _mm_storeu_ps(m + 8, h2);
    _mm_storeu_ps(m + 12, h3);
    return true;
}

#else

// The same elimination written for any target, operation for operation what
// the SSE2 form computes in each lane (the tests' digests hold the two to
// the same bits): the same exchanges decided on the same magnitudes, the
// same products and differences, the same reciprocals.

namespace {

struct Row {
    float e[8]; // [matrix half | identity half]
};

inline void exchange(Row*& a, Row*& b, bool swap)
{
    if (swap) {
        Row* t = a;
        a = b;
        b = t;
    }
}

// maxps(a, b): a > b ? a : b, so b when either is NaN.
inline float maxLane(float a, float b)
{
    return a > b ? a : b;
}

// The compare-exchanges from the bottom row up to row `first` on position
// k, each decided on the magnitudes before any row moves (see the SSE2
// form above for why that is the sequential choice).
inline void pivotFrom(Row** r, int first, int k)
{
    bool swap[3] = {false, false, false};
    float w = std::fabs(r[3]->e[k]);
    for (int i = 2; i >= first; --i) {
        const float below = std::fabs(r[i]->e[k]);
        swap[i - first] = w > below;
        w = maxLane(w, below);
    }
    for (int i = 2; i >= first; --i) {
        exchange(r[i + 1], r[i], swap[i - first]);
    }
}

// row -= multiplier * pivot on both halves, the identity half's products
// replaced by +0 where the pivot row holds a zero (when `masked`).
inline void eliminate(Row& row, float multiplier, const Row& pivot, bool masked)
{
    for (int j = 0; j < 4; ++j) {
        row.e[j] = row.e[j] - multiplier * pivot.e[j];
    }
    for (int j = 4; j < 8; ++j) {
        const float p = multiplier * pivot.e[j];
        row.e[j] = row.e[j] - (masked && !(pivot.e[j] != 0.0f) ? 0.0f : p);
    }
}

} // namespace

bool Mat4::invert()
{
    Row rows[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            rows[i].e[j] = m[4 * i + j];
            rows[i].e[4 + j] = i == j ? 1.0f : 0.0f;
        }
    }
    Row* r[4] = {&rows[0], &rows[1], &rows[2], &rows[3]};
    for (int k = 0; k < 3; ++k) {
        pivotFrom(r, k, k);
        if (r[k]->e[k] == 0.0f) {
            return false;
        }
        float q[3];
        for (int i = k + 1; i < 4; ++i) {
            q[i - k - 1] = r[i]->e[k] / r[k]->e[k];
        }
        for (int i = k + 1; i < 4; ++i) {
            eliminate(*r[i], q[i - k - 1], *r[k], k < 2);
        }
    }
    if (r[3]->e[3] == 0.0f) {
        return false;
    }

    const float s0 = 1.0f / r[0]->e[0];
    const float s1 = 1.0f / r[1]->e[1];
    const float s2 = 1.0f / r[2]->e[2];
    const float s3 = 1.0f / r[3]->e[3];
    float h[4][4];
    for (int j = 0; j < 4; ++j) {
        const float* e0 = r[0]->e;
        const float* e1 = r[1]->e;
        const float* e2 = r[2]->e;
        const float* e3 = r[3]->e;
        h[3][j] = e3[4 + j] * s3;
        h[2][j] = (e2[4 + j] - h[3][j] * e2[3]) * s2;
        h[1][j] = ((e1[4 + j] - h[3][j] * e1[3]) - h[2][j] * e1[2]) * s1;
        h[0][j] = (((e0[4 + j] - h[3][j] * e0[3]) - h[2][j] * e0[2]) - h[1][j] * e0[1]) * s0;
    }
    // A non-finite element or inverse is refused, as in the SSE2 form.
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m[i])) {
            return false;
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (!std::isfinite(h[i][j])) {
                return false;
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[4 * i + j] = h[i][j];
        }
    }
    return true;
}

#endif

// --- Many vectors through one matrix ------------------------------------------
//
// Lane i of every result is ((m(i,0)*x + m(i,1)*y) + m(i,2)*z) + m(i,3)*w, the
// order of operator*: with the matrix turned into its columns once, each
// vector costs four broadcasts, four multiplies and three adds, with no
// transpose of its products. Products and sums are the same IEEE operations
// on the same operands as the per-vector product (multiplication and addition
// commute bit for bit), so the bits are the same. A build for AVX-512 does
// four vectors per instruction, AVX two, SSE2 one. The library is built
// without contraction or fast-math, so nothing fuses or reorders them.

#if defined(VERGLAS_MATH_SSE2)

namespace {

struct Columns {
    __m128 c0, c1, c2, c3;
};

Columns columnsOf(const Mat4& m)
{
    Columns c{_mm_loadu_ps(m.m + 0), _mm_loadu_ps(m.m + 4), _mm_loadu_ps(m.m + 8), _mm_loadu_ps(m.m + 12)};
    _MM_TRANSPOSE4_PS(c.c0, c.c1, c.c2, c.c3);
    return c;
}

// pshufd rather than shufps: it writes a register other than its source, so
// the four broadcasts of a vector need no register copies.
template <int Lane>
inline __m128 splat(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

// ((c0*x + c1*y) + c2*z) + c3*w, lane by lane.
inline __m128 timesColumns(const Columns& c, __m128 v)
{
    __m128 s = _mm_add_ps(_mm_mul_ps(c.c0, splat<0>(v)), _mm_mul_ps(c.c1, splat<1>(v)));
    s = _mm_add_ps(s, _mm_mul_ps(c.c2, splat<2>(v)));
    return _mm_add_ps(s, _mm_mul_ps(c.c3, splat<3>(v)));
}

} // namespace

#if defined(__AVX512F__) && defined(__GNUC__) && !defined(__clang__)
// g++ 12's own AVX-512 intrinsics leave their unused merge operand
// uninitialised on purpose, and its warnings then report their inlined
// copies here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void transform(const Mat4& m, const Vec4* in, Vec4* out, size_t n)
{
    const Columns c = columnsOf(m);
    const auto* src = reinterpret_cast<const float*>(in);
    auto* dst = reinterpret_cast<float*>(out);
    size_t k = 0;
#if defined(VERGLAS_MATH_AVX512)
    // Four vectors per instruction, one in each 128-bit quarter: the in-lane
    // permutes broadcast each vector's components within its quarter, and
    // the columns are repeated in every quarter.
    const __m512 w0 = _mm512_broadcast_f32x4(c.c0);
    const __m512 w1 = _mm512_broadcast_f32x4(c.c1);
    const __m512 w2 = _mm512_broadcast_f32x4(c.c2);
    const __m512 w3 = _mm512_broadcast_f32x4(c.c3);
    for (; k + 4 <= n; k += 4) {
        const __m512 v = _mm512_loadu_ps(src + 4 * k);
        __m512 s = _mm512_add_ps(_mm512_mul_ps(w0, _mm512_permute_ps(v, 0x00)),
                                 _mm512_mul_ps(w1, _mm512_permute_ps(v, 0x55)));
        s = _mm512_add_ps(s, _mm512_mul_ps(w2, _mm512_permute_ps(v, 0xAA)));
        s = _mm512_add_ps(s, _mm512_mul_ps(w3, _mm512_permute_ps(v, 0xFF)));
        _mm512_storeu_ps(dst + 4 * k, s);
    }
#endif
#if defined(__AVX__)
    // Two vectors per instruction, one in each 128-bit half (all of them
    // without AVX-512, the last two or three with it).
    const __m256 c0 = _mm256_set_m128(c.c0, c.c0);
    const __m256 c1 = _mm256_set_m128(c.c1, c.c1);
    const __m256 c2 = _mm256_set_m128(c.c2, c.c2);
    const __m256 c3 = _mm256_set_m128(c.c3, c.c3);
    for (; k + 2 <= n; k += 2) {
        const __m256 v = _mm256_loadu_ps(src + 4 * k);
        __m256 s = _mm256_add_ps(_mm256_mul_ps(c0, _mm256_permute_ps(v, 0x00)),
                                 _mm256_mul_ps(c1, _mm256_permute_ps(v, 0x55)));
        s = _mm256_add_ps(s, _mm256_mul_ps(c2, _mm256_permute_ps(v, 0xAA)));
        s = _mm256_add_ps(s, _mm256_mul_ps(c3, _mm256_permute_ps(v, 0xFF)));
        _mm256_storeu_ps(dst + 4 * k, s);
    }
#endif
    for (; k < n; ++k) {
        _mm_storeu_ps(dst + 4 * k, timesColumns(c, _mm_loadu_ps(src + 4 * k)));
    }
}
#if defined(__AVX512F__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void transform(const Mat4& m, const Vec3* in, Vec3* out, size_t n)
{
    // As points, w = 1: m(i,3)*1 is m(i,3) exactly, so column 3 is added as
    // it stands. Lane 3 (row 3) is computed and dropped.
    const Columns c = columnsOf(m);
    for (size_t k = 0; k < n; ++k) {
        const __m128 v = detail::load3(in[k]);
        __m128 s = _mm_add_ps(_mm_mul_ps(c.c0, splat<0>(v)), _mm_mul_ps(c.c1, splat<1>(v)));
        s = _mm_add_ps(s, _mm_mul_ps(c.c2, splat<2>(v)));
        s = _mm_add_ps(s, c.c3);
        _mm_storel_pi(reinterpret_cast<__m64*>(&out[k].x), s);
        _mm_store_ss(&out[k].z, _mm_movehl_ps(s, s));
    }
}

#else

// Row i of each result formed as in operator*: the same products, the same
// three additions in the same order.

void transform(const Mat4& m, const Vec4* in, Vec4* out, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const Vec4 v = in[k];
        out[k] = m * v;
    }
}

void transform(const Mat4& m, const Vec3* in, Vec3* out, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const Vec3 v = in[k];
        out[k] = m * v;
    }
}

#endif

} // namespace verglas
