#include "framework/math/Mat4.h"

#include "framework/math/MathInternal.h"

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

namespace {

// The pivot exchange: Ra and Rb swap when |Ra[k]| > |Rb[k]| strictly, so
// equal magnitudes (and NaN) leave the order alone and the topmost of equal
// candidates ends up as the pivot.
inline void compareExchange(float*& ra, float*& rb, int k)
{
    if (floatAbs(ra[k]) > floatAbs(rb[k])) {
        float* t = ra;
        ra = rb;
        rb = t;
    }
}

} // namespace

bool Mat4::invert()
{
    // Working rows [row i of M | row i of I], reached through references
    // that the pivoting exchanges; the row data never moves.
    float rows[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            rows[i][k] = m[4 * i + k];
            rows[i][4 + k] = i == k ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Column 0.
    compareExchange(r3, r2, 0);
    compareExchange(r2, r1, 0);
    compareExchange(r1, r0, 0);
    if (r0[0] == 0.0f) {
        return false;
    }
    {
        const float m1 = r1[0] / r0[0];
        const float m2 = r2[0] / r0[0];
        const float m3 = r3[0] / r0[0];
        for (int k = 1; k < 4; ++k) {
            r1[k] -= m1 * r0[k];
            r2[k] -= m2 * r0[k];
            r3[k] -= m3 * r0[k];
        }
        // On the identity half a zero in the pivot row leaves the column
        // alone. (No value depends on it: the skipped update would subtract
        // a zero from an entry that cannot be -0 at this point, or use a NaN
        // multiplier whose row makes the whole result NaN anyway.)
        for (int k = 4; k < 8; ++k) {
            if (r0[k] != 0.0f) {
                r1[k] -= m1 * r0[k];
                r2[k] -= m2 * r0[k];
                r3[k] -= m3 * r0[k];
            }
        }
    }

    // Column 1.
    compareExchange(r3, r2, 1);
    compareExchange(r2, r1, 1);
    if (r1[1] == 0.0f) {
        return false;
    }
    {
        const float m2 = r2[1] / r1[1];
        const float m3 = r3[1] / r1[1];
        for (int k = 2; k < 4; ++k) {
            r2[k] -= m2 * r1[k];
            r3[k] -= m3 * r1[k];
        }
        for (int k = 4; k < 8; ++k) {
            if (r1[k] != 0.0f) {
                r2[k] -= m2 * r1[k];
                r3[k] -= m3 * r1[k];
            }
        }
    }

    // Column 2.
    compareExchange(r3, r2, 2);
    if (r2[2] == 0.0f) {
        return false;
    }
    {
        const float m3 = r3[2] / r2[2];
        for (int k = 3; k < 8; ++k) {
            r3[k] -= m3 * r2[k];
        }
    }

    if (r3[3] == 0.0f) {
        return false;
    }

    // Back substitution on the identity half.
    const float s3 = 1.0f / r3[3];
    const float s2 = 1.0f / r2[2];
    const float s1 = 1.0f / r1[1];
    const float s0 = 1.0f / r0[0];
    for (int k = 4; k < 8; ++k) {
        r3[k] = r3[k] * s3;
        r2[k] = (r2[k] - r3[k] * r2[3]) * s2;
        r1[k] = r1[k] - r3[k] * r1[3];
        r0[k] = r0[k] - r3[k] * r0[3];
        r1[k] = (r1[k] - r2[k] * r1[2]) * s1;
        r0[k] = r0[k] - r2[k] * r0[2];
        r0[k] = (r0[k] - r1[k] * r0[1]) * s0;
    }

    float* const ordered[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            m[4 * i + k] = ordered[i][4 + k];
        }
    }
    return true;
}
