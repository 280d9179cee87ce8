/*
 * Turns the timing samples of the benchmark loops into medians and percentages for the report, and
 * runs Google Benchmark from start to shutdown for the programs' main functions.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace benchsupport {

int runBenchmarks(int argc, char** argv)
{
    // Initialize removes the flags it knows from argv, so the next check sees only the leftovers.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

bool smokeRun()
{
    const char* value = std::getenv("VERGLAS_BENCH_SMOKE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

double median(std::vector<double> values)
{
    // Sorts the by-value copy, so the caller's samples keep their pair order.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Samples 1, 2, 4, 9 give 0.5 * (2 + 4) = 3.
    return n == 0 ? 0.0 : (n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

double percentOf(double part, double whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

void setOverheadCounters(benchmark::State& state, const char* baseName, const std::vector<double>& base,
                         const std::vector<double>& difference)
{
    const double baseMedian = median(base);
    const double differenceMedian = median(difference);
    state.counters[baseName] = baseMedian;
    state.counters["overhead_ms"] = differenceMedian;
    state.counters["overhead_pct"] = percentOf(differenceMedian, baseMedian);
}

} // namespace benchsupport
