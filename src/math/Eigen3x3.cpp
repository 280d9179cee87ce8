#include <verglas/math/Eigen3x3.h>

#include "MathInternal.h"

#include <cmath>
#include <limits>

namespace verglas {

// The published procedures written for order 3. Every loop index is a
// compile-time constant (template parameters for the outer loops, full
// unrolling for the inner ones), so that every array element has a fixed
// name and the whole decomposition can live in registers; the operations
// and their order are those of the general procedures.

namespace {

constexpr int kN = 3;

// The convergence tolerance of the QL iteration, relative to the size of
// the tridiagonal form: 2^-52, the spacing of doubles at 1.
constexpr double kEps = 0x1p-52;

using Matrix = double[kN][kN];
using Vector = double[kN];

// sqrt(a*a + b*b) over the rescaled operands, for hypot2 below.
double scaledHypot(double a, double b)
{
    const double aa = std::fabs(a);
    const double ab = std::fabs(b);
    if (std::isinf(aa) || std::isinf(ab)) {
        return std::numeric_limits<double>::infinity();
    }
    const double largest = std::fmax(aa, ab);
    if (!(largest > 0.0)) {
        return largest; // both zero, or a NaN
    }
    // A power of two brings the larger operand near 1: exact, and then
    // neither square can overflow nor lose the bits that matter.
    const int exponent = std::ilogb(largest);
    const double x = std::scalbn(aa, -exponent);
    const double y = std::scalbn(ab, -exponent);
    return std::scalbn(std::sqrt(x * x + y * y), exponent);
}

// sqrt(a*a + b*b). The plain formula is used whenever its sum of squares
// is finite and at least 2^-968: then neither square has overflowed, and a
// square that fell below the normal range is smaller than 2^-54 of the sum,
// where its lost bits cannot matter. Every matrix of moderate elements
// (those from single-precision data, for one) takes only that path. Mixed
// magnitudes (an element of 1e-170 beside one of 1, whose shifted QL ratio
// is 5e169) overflow or underflow it, and the operands are rescaled instead.
inline double hypot2(double a, double b)
{
    const double sum = a * a + b * b;
    if (sum >= 0x1p-968 && sum <= std::numeric_limits<double>::max()) {
        return std::sqrt(sum);
    }
    if (sum == 0.0 && a == 0.0 && b == 0.0) {
        return 0.0;
    }
    return scaledHypot(a, b);
}

// ---------------------------------------------------------------------------
// Phase 1: Householder reduction of the symmetric matrix held in v (lower
// triangle read) to tridiagonal form: diagonal in d, sub-diagonal in e[1],
// e[2], the accumulated orthogonal transformation in v.

// Step 2 of the reduction for row I (2, then 1).
template <int I>
inline void householder(Matrix& v, Vector& d, Vector& e)
{
    double scale = 0.0;
    double h = 0.0;
#pragma GCC unroll 3
    for (int k = 0; k < I; ++k) {
        scale = scale + std::fabs(d[k]);
    }
    if (scale == 0.0) {
        e[I] = d[I - 1];
#pragma GCC unroll 3
        for (int j = 0; j < I; ++j) {
            d[j] = v[I - 1][j];
            v[I][j] = 0.0;
            v[j][I] = 0.0;
        }
    } else {
        // Generate the Householder vector.
#pragma GCC unroll 3
        for (int k = 0; k < I; ++k) {
            d[k] = d[k] / scale;
            h = h + d[k] * d[k];
        }
        double f = d[I - 1];
        double g = std::sqrt(h);
        if (f > 0) {
            g = -g;
        }
        e[I] = scale * g;
        h = h - f * g;
        d[I - 1] = f - g;
#pragma GCC unroll 3
        for (int j = 0; j < I; ++j) {
            e[j] = 0.0;
        }

        // Apply the similarity transformation to the remaining columns.
#pragma GCC unroll 3
        for (int j = 0; j < I; ++j) {
            f = d[j];
            v[j][I] = f;
            g = e[j] + v[j][j] * f;
#pragma GCC unroll 3
            for (int k = j + 1; k <= I - 1; ++k) {
                g = g + v[k][j] * d[k];
                e[k] = e[k] + v[k][j] * f;
            }
            e[j] = g;
        }
        f = 0.0;
#pragma GCC unroll 3
        for (int j = 0; j < I; ++j) {
            e[j] = e[j] / h;
            f = f + e[j] * d[j];
        }
        const double hh = f / (h + h);
#pragma GCC unroll 3
        for (int j = 0; j < I; ++j) {
            e[j] = e[j] - hh * d[j];
        }
#pragma GCC unroll 3
        for (int j = 0; j < I; ++j) {
            f = d[j];
            g = e[j];
#pragma GCC unroll 3
            for (int k = j; k <= I - 1; ++k) {
                v[k][j] = v[k][j] - (f * e[k] + g * d[k]);
            }
            d[j] = v[I - 1][j];
            v[I][j] = 0.0;
        }
    }
    d[I] = h;
}

// Step 3, accumulating the transformations, for column I (0, then 1).
template <int I>
inline void accumulate(Matrix& v, Vector& d)
{
    v[kN - 1][I] = v[I][I];
    v[I][I] = 1.0;
    const double h = d[I + 1];
    if (h != 0.0) {
#pragma GCC unroll 3
        for (int k = 0; k <= I; ++k) {
            d[k] = v[k][I + 1] / h;
        }
#pragma GCC unroll 3
        for (int j = 0; j <= I; ++j) {
            double g = 0.0;
#pragma GCC unroll 3
            for (int k = 0; k <= I; ++k) {
                g = g + v[k][I + 1] * v[k][j];
            }
#pragma GCC unroll 3
            for (int k = 0; k <= I; ++k) {
                v[k][j] = v[k][j] - g * d[k];
            }
        }
    }
#pragma GCC unroll 3
    for (int k = 0; k <= I; ++k) {
        v[k][I + 1] = 0.0;
    }
}

// householder<1> followed by accumulate<0>, in closed form, when that gives
// the same bits: the step for row 1 reduces a one-element vector, d[0], and
// the general code then works only with +-1, 2 and exact multiples of v[0][0].
// With F the sign of d[0] and x = v[0][0] it computes d[0] / |d[0]| = F,
// h = F*F = 1, g = -F (sqrt(1), sign flipped when F > 0), e[1] = |d[0]|*g =
// -d[0], h = 1 - F*g = 2 and the vector element d[0] = F - g = 2F; the
// transformation then forms 2F*x, its half F*x, 2x, x/2 and F*x - (x/2)*(2F)
// = +0, so v[0][0] ends as x - (+-0 +-0) = x; the accumulation gives v[0][1]
// / 2 = F and 1 - 2F*F = -1. Every one of those operations is exact when d[0]
// is finite and not zero and x is a normal double well away from overflow
// and underflow (x = -0 with F < 0 would end as +0, so zero is excluded
// too); then the general code is skipped, saving three divisions and a
// square root. Returns false, doing nothing, otherwise.
inline bool shortcutOrder1(Matrix& v, Vector& d, Vector& e)
{
    const double lead = d[0];
    const double x = v[0][0];
    const double ax = std::fabs(x);
    if (!(std::isfinite(lead) && lead != 0.0 && ax >= 0x1p-1000 && ax <= 0x1p+1000)) {
        return false;
    }
    // householder<1>
    e[1] = -lead;
    e[0] = 0.0;
    d[1] = 2.0;
    v[1][0] = 0.0;
    // accumulate<0> (v[0][1] was 2F, v[0][0] and d[0] were x)
    v[2][0] = x;
    v[0][0] = -1.0;
    d[0] = lead > 0 ? 1.0 : -1.0;
    v[0][1] = 0.0;
    return true;
}

inline void tridiagonalize(Matrix& v, Vector& d, Vector& e)
{
#pragma GCC unroll 3
    for (int j = 0; j < kN; ++j) {
        d[j] = v[kN - 1][j];
    }
    householder<2>(v, d, e);
    // The unit tests build this file once more with the shortcut off: the
    // general path is the reference it is held to, bit for bit.
#if defined(VERGLAS_EIGEN_NO_SHORTCUT)
    constexpr bool shortcut = false;
#else
    constexpr bool shortcut = true;
#endif
    if (!(shortcut && shortcutOrder1(v, d, e))) {
        householder<1>(v, d, e);
        accumulate<0>(v, d);
    }
    accumulate<1>(v, d);
#pragma GCC unroll 3
    for (int j = 0; j < kN; ++j) {
        d[j] = v[kN - 1][j];
        v[kN - 1][j] = 0.0;
    }
    v[kN - 1][kN - 1] = 1.0;
    e[0] = 0.0;
}

// ---------------------------------------------------------------------------
// Phase 2: implicit QL iteration with shifts on the tridiagonal form,
// applying the rotations to v, then the sort into ascending order.

// The iteration for eigenvalue L once the small sub-diagonal element has
// been found at M (> L); M stays fixed while the rounds repeat.
template <int L, int M>
inline void iterate(Matrix& v, Vector& d, Vector& e, double& f, double tst1)
{
    do {
        // Compute the implicit shift.
        double g = d[L];
        double p = (d[L + 1] - g) / (2.0 * e[L]);
        double r = hypot2(p, 1.0);
        if (p < 0) {
            r = -r;
        }
        if (std::isinf(p + r) && std::isfinite(d[L + 1] - g) && std::isfinite(e[L])) {
            // The ratio overflowed (a sub-diagonal element tiny beside the
            // difference of the diagonal ones): then p + r is 2p to far
            // beyond double precision, and e / (p + r) = e*e / (2*e*p) and
            // e * (p + r) = 2*e*p are formed without p.
            const double difference = d[L + 1] - g;
            d[L] = (e[L] / difference) * e[L];
            d[L + 1] = difference;
        } else {
            d[L] = e[L] / (p + r);
            d[L + 1] = e[L] * (p + r);
        }
        const double dl1 = d[L + 1];
        double h = g - d[L];
#pragma GCC unroll 3
        for (int i = L + 2; i < kN; ++i) {
            d[i] = d[i] - h;
        }
        f = f + h;

        // Implicit QL transformation.
        p = d[M];
        double c = 1.0;
        double c2 = c;
        double c3 = c;
        const double el1 = e[L + 1];
        double s = 0.0;
        double s2 = 0.0;
#pragma GCC unroll 3
        for (int i = M - 1; i >= L; --i) {
            c3 = c2;
            c2 = c;
            s2 = s;
            g = c * e[i];
            h = c * p;
            r = hypot2(p, e[i]);
            e[i + 1] = s * r;
            s = e[i] / r;
            c = p / r;
            p = c * d[i] - s * g;
            d[i + 1] = h + s * (c * g + s * d[i]);

            // Accumulate the transformation.
#pragma GCC unroll 3
            for (int k = 0; k < kN; ++k) {
                h = v[k][i + 1];
                v[k][i + 1] = s * v[k][i] + c * h;
                v[k][i] = c * v[k][i] - s * h;
            }
        }
        p = -s * s2 * c3 * el1 * e[L] / dl1;
        e[L] = s * p;
        d[L] = c * p;

        // Check for convergence; a NaN ends the loop.
    } while (std::fabs(e[L]) > kEps * tst1);
}

// Step 3 of the procedure for eigenvalue L.
template <int L>
inline void deflate(Matrix& v, Vector& d, Vector& e, double& f, double& tst1)
{
    // tst1 becomes the larger of itself and the new size, a NaN winning as
    // it does in tql2.
    const double size = std::fabs(d[L]) + std::fabs(e[L]);
    if (size > tst1 || size != size) {
        tst1 = size;
    }
    // Find a small sub-diagonal element: the first index from L with
    // |e[m]| <= kEps * tst1. e[2] is zero, but a NaN fails every comparison,
    // so the search is bounded by the index rather than by finding it.
    if constexpr (L == 0) {
        if (!(std::fabs(e[0]) <= kEps * tst1)) {
            if (std::fabs(e[1]) <= kEps * tst1) {
                iterate<0, 1>(v, d, e, f, tst1);
            } else {
                iterate<0, 2>(v, d, e, f, tst1);
            }
        }
    } else if constexpr (L == 1) {
        if (!(std::fabs(e[1]) <= kEps * tst1)) {
            iterate<1, 2>(v, d, e, f, tst1);
        }
    }
    // For L = 2 the search stops at once: m = L, nothing to iterate.
    d[L] = d[L] + f;
    e[L] = 0.0;
}

inline void tridiagonalQL(Matrix& v, Vector& d, Vector& e)
{
#pragma GCC unroll 3
    for (int i = 1; i < kN; ++i) {
        e[i - 1] = e[i];
    }
    e[kN - 1] = 0.0;

    double f = 0.0;
    double tst1 = 0.0;
    deflate<0>(v, d, e, f, tst1);
    deflate<1>(v, d, e, f, tst1);
    deflate<2>(v, d, e, f, tst1);

    // Sort eigenvalues and corresponding vectors.
#pragma GCC unroll 3
    for (int i = 0; i < kN - 1; ++i) {
        int k = i;
        double p = d[i];
#pragma GCC unroll 3
        for (int j = i + 1; j < kN; ++j) {
            if (d[j] < p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
#pragma GCC unroll 3
            for (int j = 0; j < kN; ++j) {
                const double t = v[j][i];
                v[j][i] = v[j][k];
                v[j][k] = t;
            }
        }
    }
}

// The magnitudes of the largest element for which the procedure keeps its
// accuracy: it squares elements (the hypotenuses, the Householder norms), so
// their squares must stay normal doubles with room to spare, far from
// underflow (below about 1e-154 they start losing bits, below 1e-162 they
// vanish and give NaN) and from overflow (above about 1e154).
constexpr double kSafeLow = 0x1p-480;
constexpr double kSafeHigh = 0x1p+480;

} // namespace

void eigenDecomposition(const double a[3][3], double v[3][3], double d[3])
{
    // A matrix whose largest element lies outside the safe range is scaled
    // by a power of two, which is exact, into it; the eigenvectors are those
    // of the scaled matrix and the eigenvalues are scaled back. Inside the
    // range (every matrix that comes from single precision, for one) the
    // scale is 1 and nothing changes, bit for bit.
    double largest = 0.0;
#pragma GCC unroll 3
    for (int i = 0; i < kN; ++i) {
#pragma GCC unroll 3
        for (int j = 0; j <= i; ++j) {
            largest = std::fmax(largest, std::fabs(a[i][j]));
        }
    }
    int exponent = 0;
    if (largest != 0.0 && std::isfinite(largest) && (largest < kSafeLow || largest > kSafeHigh)) {
        exponent = std::ilogb(largest);
    }

    // The work is done on local arrays, copied out at the end: the caller's
    // v and d could overlap as far as the compiler knows, which would force
    // every value back to memory after each store.
    double lv[kN][kN];
    double ld[kN];
    double le[kN];
#pragma GCC unroll 3
    for (int i = 0; i < kN; ++i) {
#pragma GCC unroll 3
        for (int j = 0; j < kN; ++j) {
            lv[i][j] = exponent == 0 ? a[i][j] : std::scalbn(a[i][j], -exponent);
        }
    }
    tridiagonalize(lv, ld, le);
    tridiagonalQL(lv, ld, le);
#pragma GCC unroll 3
    for (int i = 0; i < kN; ++i) {
        d[i] = exponent == 0 ? ld[i] : std::scalbn(ld[i], exponent);
#pragma GCC unroll 3
        for (int j = 0; j < kN; ++j) {
            v[i][j] = lv[i][j];
        }
    }
}

} // namespace verglas
