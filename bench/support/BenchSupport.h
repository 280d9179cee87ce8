#pragma once
// What the benchmark programs share apart from GL: their main function and
// the timing of a comparison in pairs (AlternatingPair; pairedMedians and
// setRatioCounters for the whole loop of a ratio benchmark).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

namespace benchsupport {

// Runs the benchmarks the command line selects, as BENCHMARK_MAIN does: 1
// for an argument Google Benchmark does not know, else 0.
int runBenchmarks(int argc, char** argv);

// True in the test suite's smoke run of a benchmark (the environment has
// VERGLAS_BENCH_SMOKE=1, which verglas_add_benchmark sets on the test): one
// short pass that shows the benchmark still builds and runs, where its
// figures mean nothing. A benchmark whose inputs are big, or that fixes
// its own time or count, takes a small one then. Usable from the
// initialisers of BENCHMARK registrations.
bool smokeRun();

// The median of `values` (0 for none). A run that another process on the
// machine slowed down moves a mean, hardly a median.
double median(std::vector<double> values);

// `part` in percent of `whole`; 0 when `whole` is not positive.
double percentOf(double part, double whole);

// The counters of an overhead benchmark, from the base times and the
// differences of its pairs (each taken per pair): `baseName` (e.g.
// "raw_ms") the base's median, overhead_ms the difference's median and
// overhead_pct that in percent of the base.
void setOverheadCounters(benchmark::State& state, const char* baseName, const std::vector<double>& base,
                         const std::vector<double>& difference);

// The milliseconds `work` takes by the steady wall clock.
struct WallMs {
    template <class Work>
    double operator()(Work&& work) const
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

// The milliseconds of the process's CPU time (every thread's) `work` takes;
// other work on a busy machine does not stretch it as it stretches the
// wall-clock time.
struct CpuMs {
    template <class Work>
    double operator()(Work&& work) const
    {
        const double start = now();
        work();
        return now() - start;
    }
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
    }
};

// Times the two sides of a comparison once per call, in an order that
// alternates from one call to the next, so the driver's and the machine's
// drift hits both alike. time() gives the two times in the order of its
// arguments.
template <class Measure>
class AlternatingPair {
public:
    template <class A, class B>
    std::pair<double, double> time(A&& a, B&& b)
    {
        double aMs = 0;
        double bMs = 0;
        if (aFirst_) {
            aMs = measure_(a);
            bMs = measure_(b);
        } else {
            bMs = measure_(b);
            aMs = measure_(a);
        }
        aFirst_ = !aFirst_;
        return {aMs, bMs};
    }

private:
    Measure measure_;
    bool aFirst_ = true;
};

// The loop of a benchmark that compares two sides: each iteration of
// `state` times `a` and `b` once (AlternatingPair, `a` first in the first
// iteration); answers the median time of `a` and of `b`.
template <class Measure, class A, class B>
std::pair<double, double> pairedMedians(benchmark::State& state, A&& a, B&& b)
{
    std::vector<double> aMs, bMs;
    AlternatingPair<Measure> pair;
    for (auto _ : state) {
        const auto [at, bt] = pair.time(a, b);
        aMs.push_back(at);
        bMs.push_back(bt);
    }
    return {median(std::move(aMs)), median(std::move(bMs))};
}

// The counters of such a comparison: both medians under their names and
// `ratio`, ours / the peer's (0 when the peer's is not positive).
inline void setRatioCounters(benchmark::State& state, const char* oursName, double ours, const char* peerName,
                             double peer)
{
    state.counters[oursName] = ours;
    state.counters[peerName] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0.0;
}

} // namespace benchsupport
