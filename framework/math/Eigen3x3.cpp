#include "framework/math/Eigen3x3.h"

#include "framework/math/MathInternal.h"

#include <cmath>

namespace {

constexpr int kN = 3;

// sqrt(a*a + b*b) without rescaling: the inputs come from single-precision
// data or from values of that order, far from overflow.
inline double hypot2(double a, double b)
{
    return std::sqrt(a * a + b * b);
}

// Householder reduction of the symmetric matrix held in v (lower triangle
// read) to tridiagonal form: diagonal in d, sub-diagonal in e[1], e[2], the
// accumulated orthogonal transformation in v.
void tridiagonalize(double v[3][3], double d[3], double e[3])
{
    for (int j = 0; j < kN; ++j) {
        d[j] = v[kN - 1][j];
    }

    for (int i = kN - 1; i > 0; --i) {
        double scale = 0.0;
        double h = 0.0;
        for (int k = 0; k < i; ++k) {
            scale = scale + std::fabs(d[k]);
        }
        if (scale == 0.0) {
            e[i] = d[i - 1];
            for (int j = 0; j < i; ++j) {
                d[j] = v[i - 1][j];
                v[i][j] = 0.0;
                v[j][i] = 0.0;
            }
        } else {
            for (int k = 0; k < i; ++k) {
                d[k] = d[k] / scale;
                h = h + d[k] * d[k];
            }
            double f = d[i - 1];
            double g = std::sqrt(h);
            if (f > 0) {
                g = -g;
            }
            e[i] = scale * g;
            h = h - f * g;
            d[i - 1] = f - g;
            for (int j = 0; j < i; ++j) {
                e[j] = 0.0;
            }
            for (int j = 0; j < i; ++j) {
                f = d[j];
                v[j][i] = f;
                g = e[j] + v[j][j] * f;
                for (int k = j + 1; k <= i - 1; ++k) {
                    g = g + v[k][j] * d[k];
                    e[k] = e[k] + v[k][j] * f;
                }
                e[j] = g;
            }
            f = 0.0;
            for (int j = 0; j < i; ++j) {
                e[j] = e[j] / h;
                f = f + e[j] * d[j];
            }
            const double hh = f / (h + h);
            for (int j = 0; j < i; ++j) {
                e[j] = e[j] - hh * d[j];
            }
            for (int j = 0; j < i; ++j) {
                f = d[j];
                g = e[j];
                for (int k = j; k <= i - 1; ++k) {
                    v[k][j] = v[k][j] - (f * e[k] + g * d[k]);
                }
                d[j] = v[i - 1][j];
                v[i][j] = 0.0;
            }
        }
        d[i] = h;
    }

    // Accumulate the transformations.
    for (int i = 0; i < kN - 1; ++i) {
        v[kN - 1][i] = v[i][i];
        v[i][i] = 1.0;
        const double h = d[i + 1];
        if (h != 0.0) {
            for (int k = 0; k <= i; ++k) {
                d[k] = v[k][i + 1] / h;
            }
            for (int j = 0; j <= i; ++j) {
                double g = 0.0;
                for (int k = 0; k <= i; ++k) {
                    g = g + v[k][i + 1] * v[k][j];
                }
                for (int k = 0; k <= i; ++k) {
                    v[k][j] = v[k][j] - g * d[k];
                }
            }
        }
        for (int k = 0; k <= i; ++k) {
            v[k][i + 1] = 0.0;
        }
    }
    for (int j = 0; j < kN; ++j) {
        d[j] = v[kN - 1][j];
        v[kN - 1][j] = 0.0;
    }
    v[kN - 1][kN - 1] = 1.0;
    e[0] = 0.0;
}

// Implicit QL iteration with shifts on the tridiagonal form, applying the
// rotations to v, then the sort into ascending order.
void tridiagonalQL(double v[3][3], double d[3], double e[3])
{
    for (int i = 1; i < kN; ++i) {
        e[i - 1] = e[i];
    }
    e[kN - 1] = 0.0;

    double f = 0.0;
    double tst1 = 0.0;
    const double eps = std::pow(2.0, -52.0);
    for (int l = 0; l < kN; ++l) {
        // Find a small sub-diagonal element. e[2] is zero, but a NaN
        // fails every comparison, so the search is bounded by the index
        // rather than by finding that zero.
        const double size = std::fabs(d[l]) + std::fabs(e[l]);
        if (size > tst1 || size != size) {
            tst1 = size; // the larger of the two, a NaN winning as in the original
        }
        int m = l;
        while (m < kN - 1 && !(std::fabs(e[m]) <= eps * tst1)) {
            ++m;
        }

        // If m == l, d[l] is already an eigenvalue; otherwise iterate.
        if (m > l) {
            do {
                // Compute the implicit shift.
                double g = d[l];
                double p = (d[l + 1] - g) / (2.0 * e[l]);
                double r = hypot2(p, 1.0);
                if (p < 0) {
                    r = -r;
                }
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                const double dl1 = d[l + 1];
                double h = g - d[l];
                for (int i = l + 2; i < kN; ++i) {
                    d[i] = d[i] - h;
                }
                f = f + h;

                // Implicit QL transformation.
                p = d[m];
                double c = 1.0;
                double c2 = c;
                double c3 = c;
                const double el1 = e[l + 1];
                double s = 0.0;
                double s2 = 0.0;
                for (int i = m - 1; i >= l; --i) {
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
                    for (int k = 0; k < kN; ++k) {
                        h = v[k][i + 1];
                        v[k][i + 1] = s * v[k][i] + c * h;
                        v[k][i] = c * v[k][i] - s * h;
                    }
                }
                p = -s * s2 * c3 * el1 * e[l] / dl1;
                e[l] = s * p;
                d[l] = c * p;

                // Check for convergence; a NaN ends the loop.
            } while (std::fabs(e[l]) > eps * tst1);
        }
        d[l] = d[l] + f;
        e[l] = 0.0;
    }

    // Sort eigenvalues and corresponding vectors.
    for (int i = 0; i < kN - 1; ++i) {
        int k = i;
        double p = d[i];
        for (int j = i + 1; j < kN; ++j) {
            if (d[j] < p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int j = 0; j < kN; ++j) {
                const double t = v[j][i];
                v[j][i] = v[j][k];
                v[j][k] = t;
            }
        }
    }
}

} // namespace

void eigenDecomposition(const double a[3][3], double v[3][3], double d[3])
{
    for (int i = 0; i < kN; ++i) {
        for (int j = 0; j < kN; ++j) {
            v[i][j] = a[i][j];
        }
    }
    double e[kN];
    tridiagonalize(v, d, e);
    tridiagonalQL(v, d, e);
}
