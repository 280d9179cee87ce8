// Checking fifty realistic composite files (CheckSet.h) through the
// shadercheck command's own code path (the library's check,
// verglas/shaders/ShaderCheck.h: read, lint, split, compile every stage,
// link, map the logs) against the bare GL
// compile and link calls on the same sources, already split in memory.
// What the checker adds beyond the GL - above all the log parsing and the
// mapping to file lines - must stay under 2% of the build.
//
// BM_CheckOverhead times, in every iteration, the whole set both ways in
// alternating order (so drift hits both alike) and the checker's GL-free
// part alone (prepare and report over the logs of the first build); its
// counters are the medians: bare_ms (the bare GL build of the set), the
// per-pair difference overhead_ms / overhead_pct (everything the checker
// adds, the file reads included) and mapping_ms / mapping_pct (parsing,
// lint and mapping only). They are the process's CPU time (every thread of
// the driver included), which other work on a busy machine does not
// stretch as it stretches the wall-clock time.
//
// The driver's shader cache would turn the builds after the first into
// cache lookups (and hide warnings), so it is off, as in the command.
#include "BenchSupport.h"
#include "CheckSet.h"
#include "GlBench.h"

#include <verglas/shaders/ShaderCheck.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace verglas;

namespace {

ShaderCheckInput textInput(const std::string& name, const std::string& text)
{
    ShaderCheckInput input;
    input.name = name;
    input.text = text;
    return input;
}

// The fifty files on disk, in a folder of this run.
struct CheckSetFiles {
    std::filesystem::path dir;
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    // Each file's stage sources, cut out once, as a program without the
    // checker would hold them.
    std::vector<benchsupport::StageSources> sources;

    CheckSetFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "verglas-checkset-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        dir = pattern;
        texts = checkset::texts();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            paths.push_back((dir / ("shader" + std::to_string(i) + ".glsl")).string());
            std::ofstream(paths.back(), std::ios::binary) << texts[i];
            const PreparedShaders file = prepareShaders({textInput(paths.back(), texts[i])}, {});
            benchsupport::StageSources split;
            for (const PreparedStage& s : file.stages)
                split[static_cast<std::size_t>(s.stage)] = s.source;
            sources.push_back(std::move(split));
        }
    }
    ~CheckSetFiles()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    CheckSetFiles(const CheckSetFiles&) = delete;
    CheckSetFiles& operator=(const CheckSetFiles&) = delete;
};

const CheckSetFiles& checkSet()
{
    static const CheckSetFiles files;
    return files;
}

bool bareBuildSet()
{
    bool all = true;
    for (const auto& sources : checkSet().sources)
        all = benchsupport::bareBuild(sources) && all;
    return all;
}

bool checkerBuildSet()
{
    bool all = true;
    for (const std::string& path : checkSet().paths) {
        const ShaderCheckResult check = checkShaderFile(path);
        benchmark::DoNotOptimize(check.diagnostics.data());
        all = check.built && all;
    }
    return all;
}

void BM_BareGlCheckSet(benchmark::State& state)
{
    for (auto _ : state) {
        if (!bareBuildSet()) {
            state.SkipWithError("a bare GL build of the set failed");
            break;
        }
    }
    glFinish();
}
BENCHMARK(BM_BareGlCheckSet)->Unit(benchmark::kMillisecond);

void BM_ShadercheckCheckSet(benchmark::State& state)
{
    for (auto _ : state) {
        if (!checkerBuildSet()) {
            state.SkipWithError("the checker found a file of the set that does not build");
            break;
        }
    }
    glFinish();
}
BENCHMARK(BM_ShadercheckCheckSet)->Unit(benchmark::kMillisecond);

// The checker's GL-free work on the set, over the logs a real build gave:
// the split and lint (prepare) and the log parsing and mapping (report).
struct CapturedSet {
    std::vector<ShaderBuildLogs> logs;
    CapturedSet()
    {
        for (std::size_t i = 0; i < checkSet().texts.size(); ++i)
            logs.push_back(buildShaders(prepareShaders({textInput(checkSet().paths[i], checkSet().texts[i])}, {})));
    }
};

std::size_t mapSet(const CapturedSet& captured)
{
    std::size_t messages = 0;
    for (std::size_t i = 0; i < captured.logs.size(); ++i) {
        const PreparedShaders file = prepareShaders({textInput(checkSet().paths[i], checkSet().texts[i])}, {});
        messages += reportShaders(file, captured.logs[i], {}).diagnostics.size();
    }
    return messages;
}

void BM_MappingAndParsingCheckSet(benchmark::State& state)
{
    const CapturedSet captured;
    for (auto _ : state)
        benchmark::DoNotOptimize(mapSet(captured));
}
BENCHMARK(BM_MappingAndParsingCheckSet)->Unit(benchmark::kMicrosecond);

void BM_CheckOverhead(benchmark::State& state)
{
    const CapturedSet captured;
    std::vector<double> bare;
    std::vector<double> difference;
    std::vector<double> mapping;
    benchsupport::AlternatingPair<benchsupport::CpuMs> pair;
    for (auto _ : state) {
        const auto [bareMs, checkerMs] = pair.time(bareBuildSet, checkerBuildSet);
        bare.push_back(bareMs);
        difference.push_back(checkerMs - bareMs);
        mapping.push_back(benchsupport::CpuMs{}([&] { benchmark::DoNotOptimize(mapSet(captured)); }));
    }
    // Medians; the difference is taken per pair.
    benchsupport::setOverheadCounters(state, "bare_ms", bare, difference);
    const double bareMedian = benchsupport::median(bare);
    state.counters["mapping_ms"] = benchsupport::median(mapping);
    state.counters["mapping_pct"] = benchsupport::percentOf(benchsupport::median(mapping), bareMedian);
}
BENCHMARK(BM_CheckOverhead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (checkSet().paths.size() != 50) {
        std::fprintf(stderr, "shader check benchmark: cannot write the fifty files\n");
        return 1;
    }
    return benchsupport::runOnHeadlessContext(argc, argv, "shader check benchmark");
}
