#pragma once

// Inputs shared by every benchmark of the maths library and its peers, as
// plain float and double arrays so that each side builds its own types from
// the same numbers. A benchmark walks through kCount inputs, one per
// iteration, so no result can be folded into a constant.

#include <cmath>
#include <cstdint>

namespace mathbench {

constexpr int kCount = 256; // a power of two: the index is masked
constexpr unsigned kMask = kCount - 1;

class Generator {
public:
    explicit Generator(uint64_t seed) : state(seed) {}
    double uniform(double lo, double hi)
    {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return lo + (hi - lo) * static_cast<double>(z >> 11) * 0x1p-53;
    }

private:
    uint64_t state;
};

struct Inputs {
    // Row-major 4x4 and 3x3 matrices, well conditioned (diagonal weight), so
    // that the inversions take their normal path.
    float mat4a[kCount][16];
    float mat4b[kCount][16];
    float mat3[kCount][9];
    float vec4[kCount][4];
    // Unit quaternions, x y z w, and interpolation parameters in [0, 1].
    float quat[kCount][4];
    float t[kCount];
    // perspective: fov (degrees), aspect, near, far
    float projection[kCount][4];
    // lookAt: eye, center, up
    float view[kCount][9];

    Inputs()
    {
        Generator g(2024);
        for (int i = 0; i < kCount; ++i) {
            for (int k = 0; k < 16; ++k) {
                mat4a[i][k] = static_cast<float>(g.uniform(-1, 1)) + (k % 5 == 0 ? 3.0f : 0.0f);
                mat4b[i][k] = static_cast<float>(g.uniform(-1, 1));
            }
            for (int k = 0; k < 9; ++k) {
                mat3[i][k] = static_cast<float>(g.uniform(-1, 1)) + (k % 4 == 0 ? 3.0f : 0.0f);
            }
            for (float& v : vec4[i]) {
                v = static_cast<float>(g.uniform(-2, 2));
            }
            double q[4];
            double norm = 0;
            for (double& c : q) {
                c = g.uniform(-1, 1);
                norm += c * c;
            }
            for (int k = 0; k < 4; ++k) {
                quat[i][k] = static_cast<float>(q[k] / std::sqrt(norm));
            }
            t[i] = static_cast<float>(g.uniform(0, 1));
            projection[i][0] = static_cast<float>(g.uniform(30, 120));
            projection[i][1] = static_cast<float>(g.uniform(0.5, 2));
            projection[i][2] = static_cast<float>(g.uniform(0.1, 1));
            projection[i][3] = static_cast<float>(g.uniform(10, 100));
            for (int k = 0; k < 6; ++k) {
                view[i][k] = static_cast<float>(g.uniform(-10, 10));
            }
            view[i][6] = static_cast<float>(g.uniform(-0.3, 0.3));
            view[i][7] = 1.0f;
            view[i][8] = static_cast<float>(g.uniform(-0.3, 0.3));
        }
    }
};

inline const Inputs& inputs()
{
    static const Inputs shared;
    return shared;
}

// Symmetric 3x3 matrices Q diag(l) Q^T for the eigen solvers, full (both
// triangles filled). Near-degenerate sets have two or three eigenvalues
// within 1e-7 (relative) of each other.
enum class Spectrum { random, nearDegenerate };

struct SymmetricInputs {
    double a[kCount][3][3];

    explicit SymmetricInputs(Spectrum spectrum)
    {
        Generator g(spectrum == Spectrum::random ? 7 : 8);
        for (int n = 0; n < kCount; ++n) {
            double l[3];
            if (spectrum == Spectrum::random) {
                for (double& v : l) {
                    v = g.uniform(-10, 10);
                }
            } else {
                const double base = g.uniform(-10, 10);
                l[0] = base;
                l[1] = base * (1 + 1e-7 * g.uniform(-1, 1));
                l[2] = n % 2 ? base * (1 + 1e-7 * g.uniform(-1, 1)) : g.uniform(-10, 10);
            }
            // A rotation from three angles (any orthonormal Q will do).
            const double y = g.uniform(-3, 3), p = g.uniform(-3, 3), r = g.uniform(-3, 3);
            const double cy = std::cos(y), sy = std::sin(y), cp = std::cos(p), sp = std::sin(p), cr = std::cos(r),
                         sr = std::sin(r);
            const double q[3][3] = {{cy * cr, cy * sr, -sy},
                                    {sp * sy * cr - cp * sr, sp * sy * sr + cp * cr, sp * cy},
                                    {cp * sy * cr + sp * sr, cp * sy * sr - sp * cr, cp * cy}};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    double s = 0;
                    for (int k = 0; k < 3; ++k) {
                        s += q[i][k] * l[k] * q[j][k];
                    }
                    a[n][i][j] = s;
                }
            }
            // Exactly symmetric.
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < i; ++j) {
                    a[n][j][i] = a[n][i][j];
                }
            }
        }
    }
};

inline const SymmetricInputs& symmetricInputs(Spectrum spectrum)
{
    static const SymmetricInputs random(Spectrum::random);
    static const SymmetricInputs near(Spectrum::nearDegenerate);
    return spectrum == Spectrum::random ? random : near;
}

} // namespace mathbench
