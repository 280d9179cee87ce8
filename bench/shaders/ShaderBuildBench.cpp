// Building a realistic two-stage program with ShaderProgram::loadComposite
// against the bare GL calls on the same sources (already split, in memory):
// source, compile, attach, link, the status and info-log queries. What the
// framework adds - the file read, the section split, the log, the error
// checks - must stay below 2% of the build.
//
// BM_BuildOverhead runs both builds in every iteration, in alternating
// order, so the driver's and the machine's drift hits both alike; its
// counters give the median bare build, the median of the per-pair
// differences and that difference in percent of the build.
//
// The driver's shader cache would turn every build after the first into a
// cache lookup; unless the caller chose otherwise, the cache is disabled so
// each iteration measures a real compile and link.
#include "BenchSupport.h"
#include "GlBench.h"

#include <verglas/composite/CompositeParser.h>
#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace verglas;

namespace {

const std::string kFile = SHADER_BENCH_DIR "/lit.glsl";

// The sections, cut out once, as a program without the framework would
// hold them.
benchsupport::StageSources loadSources()
{
    DataBuffer file(kFile);
    const auto* base = reinterpret_cast<const char*>(file.getPtr(0));
    const CompositeLayout layout = parseComposite(file);
    benchsupport::StageSources sources;
    for (std::size_t s = 0; s < compositeStageCount; ++s) {
        const CompositeRange& r = layout.stages[s];
        if (!r.isEmpty())
            sources[s] = std::string(base + r.start, static_cast<std::size_t>(r.end - r.start));
    }
    return sources;
}

bool frameworkBuild()
{
    ShaderProgram program;
    const bool built = program.loadComposite(kFile);
    benchmark::DoNotOptimize(program.getLog());
    return built;
}

void BM_RawGlBuild(benchmark::State& state)
{
    const benchsupport::StageSources sources = loadSources();
    for (auto _ : state) {
        if (!benchsupport::bareBuild(sources)) {
            state.SkipWithError("the bare GL build failed");
            break;
        }
    }
    glFinish();
}
BENCHMARK(BM_RawGlBuild)->Unit(benchmark::kMillisecond);

void BM_LoadComposite(benchmark::State& state)
{
    for (auto _ : state) {
        if (!frameworkBuild()) {
            state.SkipWithError("loadComposite failed");
            break;
        }
    }
    glFinish();
}
BENCHMARK(BM_LoadComposite)->Unit(benchmark::kMillisecond);

void BM_BuildOverhead(benchmark::State& state)
{
    const benchsupport::StageSources sources = loadSources();
    std::vector<double> raw;
    std::vector<double> difference;
    benchsupport::AlternatingPair<benchsupport::WallMs> pair;
    for (auto _ : state) {
        const auto [rawMs, frameworkMs] =
            pair.time([&] { benchsupport::bareBuild(sources); }, [] { frameworkBuild(); });
        raw.push_back(rawMs);
        difference.push_back(frameworkMs - rawMs);
    }
    // Medians; the difference is taken per pair.
    benchsupport::setOverheadCounters(state, "raw_ms", raw, difference);
}
BENCHMARK(BM_BuildOverhead)->Unit(benchmark::kMillisecond);

// The framework's own work on the way to the GL calls: the file read, the
// split and the section views; included in BM_LoadComposite's time.
void BM_ReadAndSplit(benchmark::State& state)
{
    for (auto _ : state) {
        DataBuffer file(kFile);
        const CompositeLayout layout = parseComposite(file);
        for (const CompositeRange& r : layout.stages) {
            DataBuffer section(r.isEmpty() ? nullptr : file.getPtr(r.start), r.end - r.start);
            benchmark::DoNotOptimize(section.getLength());
        }
    }
}
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("MESA_SHADER_CACHE_DISABLE") == nullptr && std::getenv("MESA_SHADER_CACHE_DIR") == nullptr)
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return benchsupport::runOnHeadlessContext(argc, argv, "shader build benchmark");
}
