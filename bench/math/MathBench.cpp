// The maths library against its peers in one run: glm for the 4x4 and 3x3
// operations and Eigen for the symmetric 3x3 eigen solver. Each benchmark is
// named Operation/implementation; after the usual output the program prints
// the ratio of our time to the peer's for each operation (the median when
// --benchmark_repetitions gives one, CPU time) and the accuracy of the
// eigen solvers.
//
//   math_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "BenchInputs.h"
#include "EigenPeer.h"

#include <verglas/math/Eigen3x3.h>
#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Quat.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace verglas;

void registerGlmBenchmarks();
void registerGlmInlineBenchmarks();
#if defined(MATH_BENCH_BASELINE_ISA_GLM)
void registerGlmBaselineIsaBenchmarks();
#endif

namespace {

using mathbench::inputs;
using mathbench::kCount;
using mathbench::kMask;
using mathbench::Spectrum;
using mathbench::symmetricInputs;

struct OurData {
    Mat4 a[kCount];
    Mat4 b[kCount];
    Mat3 m3[kCount];
    Vec4 v[kCount];
    Vec3 v3[kCount];
    Quat q[kCount];
    OurData()
    {
        for (int i = 0; i < kCount; ++i) {
            std::memcpy(&v3[i], inputs().vec4[i], sizeof v3[i]);
            std::memcpy(&q[i], inputs().quat[i], sizeof q[i]);
            std::memcpy(a[i].m, inputs().mat4a[i], sizeof a[i]);
            std::memcpy(b[i].m, inputs().mat4b[i], sizeof b[i]);
            std::memcpy(m3[i].m, inputs().mat3[i], sizeof m3[i]);
            std::memcpy(&v[i], inputs().vec4[i], sizeof v[i]);
        }
    }
};

const OurData& data()
{
    static const OurData d;
    return d;
}

void product(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Mat4 c = d.a[i & kMask] * d.b[(i + 1) & kMask];
        benchmark::DoNotOptimize(c);
        ++i;
    }
}

void timesVector(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Vec4 r = d.a[i & kMask] * d.v[(i + 1) & kMask];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

// The same two kernels over a batch of 16 inputs per iteration, written
// to an array: the per-call loop above spends about as long on its own
// bookkeeping (index, forced store of the result) as on a product.
constexpr int kBatch = 16;

void productBatch(benchmark::State& state)
{
    const OurData& d = data();
    Mat4 out[kBatch];
    unsigned i = 0;
    for (auto _ : state) {
        const unsigned base = (i * kBatch) & kMask;
        for (int j = 0; j < kBatch; ++j) {
            out[j] = d.a[(base + j) & kMask] * d.b[(base + j + 1) & kMask];
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void timesVectorBatch(benchmark::State& state)
{
    const OurData& d = data();
    Vec4 out[kBatch];
    unsigned i = 0;
    for (auto _ : state) {
        const unsigned base = (i * kBatch) & kMask;
        for (int j = 0; j < kBatch; ++j) {
            out[j] = d.a[(base + j) & kMask] * d.v[(base + j + 1) & kMask];
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// All kCount vectors through one matrix per iteration, with the batch
// transform; glm's side is its product in a loop over the same data.
void transformBatch(benchmark::State& state)
{
    const OurData& d = data();
    static Vec4 out[kCount];
    unsigned i = 0;
    for (auto _ : state) {
        transform(d.a[i & kMask], d.v, out, kCount);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The inversions replace matrix i of an array by its inverse, on both
// sides: the values alternate between M and its inverse and never fold to a
// constant. (Copying a matrix to one scratch place and inverting it there
// each iteration would time mostly the processor sorting out the stores to
// that place from one iteration to the next.)
void invert4(benchmark::State& state)
{
    OurData d = data();
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.a[i & kMask].invert());
        ++i;
    }
    benchmark::ClobberMemory();
}

void invert3(benchmark::State& state)
{
    OurData d = data();
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.m3[i & kMask].invert());
        ++i;
    }
    benchmark::ClobberMemory();
}

// The copy the caller makes just before: its stores must reach the
// inversion's loads (a load that spans two stores waits for both to retire).
void invert3Copy(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Mat3 m = d.m3[i & kMask];
        benchmark::DoNotOptimize(m.invert());
        benchmark::DoNotOptimize(m);
        ++i;
    }
}

// Vector arithmetic: a sum, a scalar product and a difference of Vec4s;
// the dot product and normalisation of Vec3s.
void vectorArithmetic(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        const float k = inputs().t[i & kMask];
        Vec4 r = (d.v[i & kMask] + d.v[(i + 1) & kMask]) * k - d.v[(i + 2) & kMask];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void vectorDot(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        float r = dot(d.v3[i & kMask], d.v3[(i + 1) & kMask]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void vectorNormalize(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Vec3 r = normalize(d.v3[i & kMask]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void quatProduct(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Quat r = d.q[i & kMask] * d.q[(i + 1) & kMask];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void quatSlerp(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Quat r = slerp(d.q[i & kMask], d.q[(i + 1) & kMask], inputs().t[i & kMask]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void quatToMat4(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Mat4 r = d.q[i & kMask].toMat4();
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void quatRotate(benchmark::State& state)
{
    const OurData& d = data();
    unsigned i = 0;
    for (auto _ : state) {
        Vec3 r = d.q[i & kMask] * d.v3[(i + 1) & kMask];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void perspective(benchmark::State& state)
{
    unsigned i = 0;
    for (auto _ : state) {
        const float* p = inputs().projection[i & kMask];
        Mat4 r = Mat4::perspective(p[0], p[1], p[2], p[3]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void lookAt(benchmark::State& state)
{
    unsigned i = 0;
    for (auto _ : state) {
        const float* v = inputs().view[i & kMask];
        Mat4 r = Mat4::lookAt(Vec3(v[0], v[1], v[2]), Vec3(v[3], v[4], v[5]), Vec3(v[6], v[7], v[8]));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

void eigenDouble(benchmark::State& state, Spectrum spectrum)
{
    const auto& in = symmetricInputs(spectrum);
    double v[3][3];
    double d[3];
    unsigned i = 0;
    for (auto _ : state) {
        eigenDecomposition(in.a[i & kMask], v, d);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(d);
        ++i;
    }
}

struct FloatSymmetric {
    Mat3 m[kCount];
    explicit FloatSymmetric(Spectrum spectrum)
    {
        for (int n = 0; n < kCount; ++n) {
            for (int k = 0; k < 9; ++k) {
                m[n].m[k] = static_cast<float>(symmetricInputs(spectrum).a[n][k / 3][k % 3]);
            }
        }
    }
};

const FloatSymmetric& floatSymmetric(Spectrum spectrum)
{
    static const FloatSymmetric random(Spectrum::random);
    static const FloatSymmetric near(Spectrum::nearDegenerate);
    return spectrum == Spectrum::random ? random : near;
}

void eigenFloat(benchmark::State& state, Spectrum spectrum)
{
    const FloatSymmetric& in = floatSymmetric(spectrum);
    Vec3 values;
    Mat3 vectors;
    unsigned i = 0;
    for (auto _ : state) {
        in.m[i & kMask].eigen(values, vectors);
        benchmark::DoNotOptimize(values);
        benchmark::DoNotOptimize(vectors);
        ++i;
    }
}

void registerOurBenchmarks()
{
    benchmark::RegisterBenchmark("Mat4Product/ours", product);
    benchmark::RegisterBenchmark("Mat4TimesVec4/ours", timesVector);
    benchmark::RegisterBenchmark("Mat4Product_x16/ours", productBatch);
    benchmark::RegisterBenchmark("Mat4TimesVec4_x16/ours", timesVectorBatch);
    benchmark::RegisterBenchmark("Mat4Transform_x256/ours", transformBatch);
    benchmark::RegisterBenchmark("Mat4Invert/ours", invert4);
    benchmark::RegisterBenchmark("Mat3Invert/ours", invert3);
    benchmark::RegisterBenchmark("Mat3InvertCopy/ours", invert3Copy);
    benchmark::RegisterBenchmark("VecArithmetic/ours", vectorArithmetic);
    benchmark::RegisterBenchmark("Vec3Dot/ours", vectorDot);
    benchmark::RegisterBenchmark("Vec3Normalize/ours", vectorNormalize);
    benchmark::RegisterBenchmark("QuatProduct/ours", quatProduct);
    benchmark::RegisterBenchmark("QuatSlerp/ours", quatSlerp);
    benchmark::RegisterBenchmark("QuatToMat4/ours", quatToMat4);
    benchmark::RegisterBenchmark("QuatRotateVec3/ours", quatRotate);
    benchmark::RegisterBenchmark("Mat4Perspective/ours", perspective);
    benchmark::RegisterBenchmark("Mat4LookAt/ours", lookAt);
    benchmark::RegisterBenchmark("EigenDouble_random/ours", eigenDouble, Spectrum::random);
    benchmark::RegisterBenchmark("EigenDouble_nearDegenerate/ours", eigenDouble, Spectrum::nearDegenerate);
    benchmark::RegisterBenchmark("Mat3Eigen_random/ours", eigenFloat, Spectrum::random);
    benchmark::RegisterBenchmark("Mat3Eigen_nearDegenerate/ours", eigenFloat, Spectrum::nearDegenerate);
}

// ---------------------------------------------------------------------------
// The ratio table

// Keeps the normal console output and remembers one time per benchmark:
// the median aggregate when there is one, otherwise the fastest repetition.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            const double ns = run.GetAdjustedCPUTime() * nanosecondsPer(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians[name] = ns;
                }
            } else {
                auto it = fastest.find(name);
                fastest[name] = it == fastest.end() ? ns : std::min(it->second, ns);
            }
        }
    }

    // Time of operation/implementation, or a negative value when absent.
    double time(const std::string& operation, const std::string& implementation) const
    {
        const std::string name = operation + "/" + implementation;
        auto m = medians.find(name);
        if (m != medians.end()) {
            return m->second;
        }
        auto f = fastest.find(name);
        return f != fastest.end() ? f->second : -1.0;
    }

private:
    static double nanosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }

    std::map<std::string, double> medians;
    std::map<std::string, double> fastest;
};

// A target is a ratio against Eigen, or against the faster glm column: glm as
// the compiler builds it by default (in a -march=native build the faster of
// glm for the host and glm for baseline x86-64) and glm with
// GLM_FORCE_INLINE.
struct Target {
    const char* operation;
    const char* peer;
    double ratio; // 0: the ratio is shown, with no target
};

#if defined(MATH_BENCH_NATIVE)
constexpr bool kNative = true;
#else
constexpr bool kNative = false;
#endif

// The targets are what a fixed summation order without fused multiply-add
// allows (README, Benchmarks): glm may sum in any order, the library may not.
void printRatios(const RatioReporter& reporter)
{
    const Target targets[] = {
        {"Mat4Product", "glm", kNative ? 0.5 : 1.0},
        {"Mat4TimesVec4", "glm", kNative ? 1.2 : 1.6},
        {"Mat4Product_x16", "glm", kNative ? 0.5 : 1.0},
        {"Mat4TimesVec4_x16", "glm", kNative ? 1.2 : 1.6},
        {"Mat4Transform_x256", "glm", kNative ? 0.8 : 1.0},
        {"Mat4Invert", "glm", 1.5},
        {"Mat3Invert", "glm", 1.10},
        {"Mat3InvertCopy", "glm", 1.10},
        {"VecArithmetic", "glm", 0},
        {"Vec3Dot", "glm", 0},
        {"Vec3Normalize", "glm", 0},
        {"QuatProduct", "glm", 0},
        {"QuatSlerp", "glm", 0},
        {"QuatToMat4", "glm", 1.0},
        {"QuatRotateVec3", "glm", 0},
        {"Mat4Perspective", "glm", 1.0},
        {"Mat4LookAt", "glm", 1.0},
        {"EigenDouble_random", "Eigen", 1.0},
        {"EigenDouble_nearDegenerate", "Eigen", 1.0},
        {"Mat3Eigen_random", "Eigen", 1.3},
        {"Mat3Eigen_nearDegenerate", "Eigen", 3.7},
    };
    std::printf("\n%-27s %8s | %8s %6s | %8s %6s | %s\n", "operation", "ours ns", "peer ns", "ratio", "inline",
                "ratio", "target");
    for (const Target& t : targets) {
        const double ours = reporter.time(t.operation, "ours");
        double plain = reporter.time(t.operation, t.peer);
        // In a -march=native build glm is also timed as compiled for the
        // baseline instruction set; the faster of the two is the column.
        const double baselineGlm = reporter.time(t.operation, "glm_baseline_isa");
        if (baselineGlm > 0 && (plain < 0 || baselineGlm < plain)) {
            plain = baselineGlm;
        }
        const double inlined = reporter.time(t.operation, "glm_inline");
        if (ours < 0 || plain < 0) {
            continue;
        }
        const bool inlineFaster = inlined > 0 && inlined < plain;
        const double reference = inlineFaster ? inlined : plain;
        std::printf("%-27s %8.2f | %8.2f %6.2f | ", t.operation, ours, plain, ours / plain);
        if (inlined > 0) {
            std::printf("%8.2f %6.2f | ", inlined, ours / inlined);
        } else {
            std::printf("%8s %6s | ", "-", "-");
        }
        if (t.ratio <= 0) {
            std::printf("(no target)\n");
            continue;
        }
        std::printf("<= %.2f against %s%s\n", t.ratio, inlineFaster ? "glm_inline" : t.peer,
                    ours / reference <= t.ratio ? "" : "  over target");
    }
}

// ---------------------------------------------------------------------------
// Accuracy of the eigen solvers

struct Accuracy {
    double residual = 0;       // max over inputs and k of |A v - d v|_inf / |A|_max
    double orthonormality = 0; // max over inputs of |V^T V - I|_max
};

void account(Accuracy& acc, const double a[3][3], const double v[3][3], const double d[3])
{
    double norm = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            norm = std::max(norm, std::fabs(a[i][j]));
        }
    }
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            double av = 0;
            for (int j = 0; j < 3; ++j) {
                av += a[i][j] * v[j][k];
            }
            acc.residual = std::max(acc.residual, std::fabs(av - d[k] * v[i][k]) / norm);
        }
        for (int l = 0; l < 3; ++l) {
            double s = 0;
            for (int i = 0; i < 3; ++i) {
                s += v[i][k] * v[i][l];
            }
            acc.orthonormality = std::max(acc.orthonormality, std::fabs(s - (k == l ? 1.0 : 0.0)));
        }
    }
}

void printAccuracy()
{
    std::printf("\n%-28s %-16s %12s %12s\n", "eigen solver accuracy", "inputs", "residual", "orthonorm.");
    for (Spectrum spectrum : {Spectrum::random, Spectrum::nearDegenerate}) {
        const char* inputsName = spectrum == Spectrum::random ? "random" : "near-degenerate";
        const auto& in = symmetricInputs(spectrum);
        Accuracy oursDouble, eigenDouble, oursFloat, eigenFloat;
        for (int n = 0; n < kCount; ++n) {
            double v[3][3];
            double d[3];
            eigenDecomposition(in.a[n], v, d);
            account(oursDouble, in.a[n], v, d);
            eigenPeerDouble(in.a[n], v, d);
            account(eigenDouble, in.a[n], v, d);

            // The float solvers are measured against the float matrix they
            // were given, widened back to double.
            float af[3][3];
            double aw[3][3];
            Mat3 m;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    af[i][j] = static_cast<float>(in.a[n][i][j]);
                    aw[i][j] = static_cast<double>(af[i][j]);
                    m.m[3 * i + j] = af[i][j];
                }
            }
            Vec3 values;
            Mat3 vectors;
            m.eigen(values, vectors);
            const float* pv = values;
            for (int i = 0; i < 3; ++i) {
                d[i] = static_cast<double>(pv[i]);
                for (int k = 0; k < 3; ++k) {
                    v[i][k] = static_cast<double>(vectors.m[3 * i + k]);
                }
            }
            account(oursFloat, aw, v, d);
            float vf[3][3];
            float df[3];
            eigenPeerFloat(af, vf, df);
            for (int i = 0; i < 3; ++i) {
                d[i] = static_cast<double>(df[i]);
                for (int k = 0; k < 3; ++k) {
                    v[i][k] = static_cast<double>(vf[i][k]);
                }
            }
            account(eigenFloat, aw, v, d);
        }
        const struct {
            const char* name;
            const Accuracy& acc;
        } rows[] = {{"eigenDecomposition (double)", oursDouble},
                    {"Eigen Matrix3d", eigenDouble},
                    {"Mat3::eigen (float)", oursFloat},
                    {"Eigen Matrix3f", eigenFloat}};
        for (const auto& row : rows) {
            std::printf("%-28s %-16s %12.3g %12.3g\n", row.name, inputsName, row.acc.residual, row.acc.orthonormality);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    registerOurBenchmarks();
    registerGlmBenchmarks();
    registerGlmInlineBenchmarks();
#if defined(MATH_BENCH_BASELINE_ISA_GLM)
    registerGlmBaselineIsaBenchmarks();
#endif
    registerEigenBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    printAccuracy();
    benchmark::Shutdown();
    return 0;
}
