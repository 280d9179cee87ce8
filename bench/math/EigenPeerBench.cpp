/*
 * Times Eigen's symmetric 3x3 solver and offers the same solver to callers through plain arrays.
 * The timed path converts the shared double matrices to Eigen's types up front, then solves one
 * per iteration; the array path builds and solves one matrix per call. Registration has to precede
 * the benchmark run.
 */
#include "EigenPeer.h"

#include "BenchInputs.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

namespace {

using mathbench::kCount;
using mathbench::kMask;
using mathbench::Spectrum;
using mathbench::symmetricInputs;

template <typename Matrix>
struct EigenData {
    Matrix a[kCount];
    explicit EigenData(Spectrum spectrum)
    {
        for (int n = 0; n < kCount; ++n) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    // For Matrix3f this rounds each entry by up to about 6e-8 relative, comparable
                    // to the 1e-7 gaps of the near-degenerate set.
                    a[n](i, j) = static_cast<typename Matrix::Scalar>(symmetricInputs(spectrum).a[n][i][j]);
                }
            }
        }
    }
};

template <typename Matrix>
void solve(benchmark::State& state, Spectrum spectrum)
{
    // Both sets are built on the first call for each Matrix, ahead of the loop, so conversion is
    // not timed.
    static const EigenData<Matrix> random(Spectrum::random);
    static const EigenData<Matrix> near(Spectrum::nearDegenerate);
    const EigenData<Matrix>& data = spectrum == Spectrum::random ? random : near;
    Eigen::SelfAdjointEigenSolver<Matrix> solver;
    unsigned i = 0;
    for (auto _ : state) {
        // The mask wraps the index: i = 256 reads matrix 0 again.
        solver.compute(data.a[i & kMask]);
        benchmark::DoNotOptimize(solver.eigenvalues().data());
        benchmark::DoNotOptimize(solver.eigenvectors().data());
        benchmark::ClobberMemory();
        ++i;
    }
}

// Both peers of EigenPeer.h, for Scalar = double and float.
template <typename Scalar>
void eigenPeer(const Scalar a[3][3], Scalar v[3][3], Scalar d[3])
{
    Eigen::Matrix<Scalar, 3, 3> m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m(i, j) = a[i][j];
        }
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<Scalar, 3, 3>> solver(m);
    for (int i = 0; i < 3; ++i) {
        d[i] = solver.eigenvalues()(i);
        for (int k = 0; k < 3; ++k) {
            // Copying by (row, column) keeps eigenvector k in column k, whatever Eigen's storage
            // order.
            v[i][k] = solver.eigenvectors()(i, k);
        }
    }
}

} // namespace

void eigenPeerDouble(const double a[3][3], double v[3][3], double d[3])
{
    eigenPeer(a, v, d);
}

void eigenPeerFloat(const float a[3][3], float v[3][3], float d[3])
{
    eigenPeer(a, v, d);
}

void registerEigenBenchmarks()
{
    benchmark::RegisterBenchmark("EigenDouble_random/Eigen", solve<Eigen::Matrix3d>, Spectrum::random);
    benchmark::RegisterBenchmark("EigenDouble_nearDegenerate/Eigen", solve<Eigen::Matrix3d>, Spectrum::nearDegenerate);
    benchmark::RegisterBenchmark("Mat3Eigen_random/Eigen", solve<Eigen::Matrix3f>, Spectrum::random);
    benchmark::RegisterBenchmark("Mat3Eigen_nearDegenerate/Eigen", solve<Eigen::Matrix3f>, Spectrum::nearDegenerate);
}
