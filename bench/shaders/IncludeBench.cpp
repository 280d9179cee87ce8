// What includes cost: bench/shaders/include-tree/lit.glsl (lit.glsl cut into
// four included files, a guarded one included three times, two #pragma once
// files) built with ShaderProgram::loadComposite against the same sources
// with the includes pasted in by hand, built the same way. The difference
// is the expansion, its line tables and the mapping of the (empty) logs; it
// must stay below 2% of the build.
//
// BM_IncludeOverhead runs both builds in every iteration in alternating
// order (AlternatingPair, process CPU time); its counters give the median
// pasted build, the median per-pair difference and that difference in
// percent. BM_DriverOnExpandedText is the driver's share of it: the
// expanded texts against the pasted ones, built from memory. The GL-free
// parts are timed on their own too: the expansion of the tree beside the
// preparation of the pasted file, and the placing of many messages on one
// long line (linear in the line and the messages: the time per message
// stays flat as their count grows).
//
// Mesa's shader cache is disabled unless the caller chose otherwise, so each
// build compiles and links.
#include "BenchSupport.h"
#include "GlBench.h"

#include <verglas/composite/CompositeSources.h>
#include <verglas/shaders/ShaderProgram.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace verglas;

namespace {

const std::string kTree = SHADER_BENCH_DIR "/include-tree/lit.glsl";

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The includes of `path`, pasted as a person would: each file once per
// stage where it is first needed, without its #pragma once; a new stage
// header starts the count again.
std::string pasted(const std::string& path, std::set<std::string>& done)
{
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::istringstream lines(readText(path));
    std::string out;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("--", 0) == 0)
            done.clear();
        if (line == "#pragma once")
            continue;
        if (line.rfind("#include \"", 0) == 0) {
            const std::string name = folder + line.substr(10, line.size() - 11);
            if (done.insert(name).second)
                out += pasted(name, done);
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// The pasted file, written once in the temporary folder.
const std::string& pastedFile()
{
    static const std::string file = [] {
        std::set<std::string> done;
        // Named by the process: two runs at once (two builds of the tree)
        // must not remove each other's file.
        const std::string name = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                                 "/verglas-bench-lit-pasted-" + std::to_string(::getpid()) + ".glsl";
        std::ofstream(name, std::ios::binary) << pasted(kTree, done);
        return name;
    }();
    return file;
}

bool build(const std::string& file)
{
    ShaderProgram program;
    const bool built = program.loadComposite(file);
    benchmark::DoNotOptimize(program.getDiagnostics().size());
    return built;
}

void BM_BuildPasted(benchmark::State& state)
{
    for (auto _ : state)
        if (!build(pastedFile()))
            state.SkipWithError("the pasted file did not build");
}
BENCHMARK(BM_BuildPasted)->Unit(benchmark::kMillisecond);

void BM_BuildWithIncludes(benchmark::State& state)
{
    for (auto _ : state)
        if (!build(kTree))
            state.SkipWithError("the include tree did not build");
}
BENCHMARK(BM_BuildWithIncludes)->Unit(benchmark::kMillisecond);

void BM_IncludeOverhead(benchmark::State& state)
{
    std::vector<double> base;
    std::vector<double> difference;
    // Process CPU time: other work on a busy machine stretches it less than
    // the wall clock.
    benchsupport::AlternatingPair<benchsupport::CpuMs> pair;
    for (auto _ : state) {
        const auto [pastedMs, includesMs] = pair.time([] { build(pastedFile()); }, [] { build(kTree); });
        base.push_back(pastedMs);
        difference.push_back(includesMs - pastedMs);
    }
    benchsupport::setOverheadCounters(state, "pasted_ms", base, difference);
}
BENCHMARK(BM_IncludeOverhead)->Unit(benchmark::kMillisecond);

// The expansion alone: both stages of the tree, their includes read from
// disk, their line tables built.
void BM_ExpandTree(benchmark::State& state)
{
    const std::string text = readText(kTree);
    for (auto _ : state) {
        const PreparedSources prepared = prepareComposite(text, SourceFile{kTree, 1, true}, BuildOptions{});
        benchmark::DoNotOptimize(prepared.stages[1].text().size());
    }
}
BENCHMARK(BM_ExpandTree)->Unit(benchmark::kMicrosecond);

// The same with no file kept between builds, as in a process's first build:
// every included file opened and read each time.
void BM_ExpandTreeReadingEveryFile(benchmark::State& state)
{
    const std::string text = readText(kTree);
    setSettledFileAge(std::chrono::hours(24 * 365 * 100));
    for (auto _ : state) {
        const PreparedSources prepared = prepareComposite(text, SourceFile{kTree, 1, true}, BuildOptions{});
        benchmark::DoNotOptimize(prepared.stages[1].text().size());
    }
    setSettledFileAge(settledFileAge);
}
BENCHMARK(BM_ExpandTreeReadingEveryFile)->Unit(benchmark::kMicrosecond);

// The same for the pasted file, which a build reads and scans too: what
// BM_ExpandTree costs beyond it is the expansion's part of the difference.
void BM_PreparePasted(benchmark::State& state)
{
    const std::string text = readText(pastedFile());
    for (auto _ : state) {
        const PreparedSources prepared = prepareComposite(text, SourceFile{pastedFile(), 1, true}, BuildOptions{});
        benchmark::DoNotOptimize(prepared.stages[1].text().size());
    }
}
BENCHMARK(BM_PreparePasted)->Unit(benchmark::kMicrosecond);

// The driver's part of the difference: the expanded texts (with their
// "#line" directives and the blank lines of includes that add nothing)
// against the pasted ones, both compiled and linked from memory with the
// bare GL calls, in alternating pairs.
benchsupport::StageSources stageTexts(const PreparedSources& prepared)
{
    benchsupport::StageSources texts;
    for (std::size_t i = 0; i < compositeStageCount; ++i)
        if (prepared.present[i])
            texts[i] = std::string(prepared.stages[i].text());
    return texts;
}

void BM_DriverOnExpandedText(benchmark::State& state)
{
    const std::string tree = readText(kTree);
    const std::string flat = readText(pastedFile());
    const benchsupport::StageSources pastedTexts =
        stageTexts(prepareComposite(flat, SourceFile{pastedFile(), 1, true}, BuildOptions{}));
    const benchsupport::StageSources expandedTexts =
        stageTexts(prepareComposite(tree, SourceFile{kTree, 1, true}, BuildOptions{}));
    std::vector<double> base;
    std::vector<double> difference;
    bool built = true;
    benchsupport::AlternatingPair<benchsupport::CpuMs> pair;
    for (auto _ : state) {
        const auto [pastedMs, expandedMs] =
            pair.time([&] { built = benchsupport::bareBuild(pastedTexts) && built; },
                      [&] { built = benchsupport::bareBuild(expandedTexts) && built; });
        base.push_back(pastedMs);
        difference.push_back(expandedMs - pastedMs);
    }
    if (!built)
        state.SkipWithError("a text did not build");
    benchsupport::setOverheadCounters(state, "pasted_ms", base, difference);
}
BENCHMARK(BM_DriverOnExpandedText)->Unit(benchmark::kMillisecond);

// N messages on one line of about 1 MB: the line is walked once for all.
void BM_PlaceMessagesOnOneLine(benchmark::State& state)
{
    std::string line = "void main() {";
    while (line.size() < (1u << 20))
        line += " x = y  +  z; /* c */";
    const std::string source = "#version 330 core\n" + line + "}\n";
    const SourceLines lines(source, 1);
    std::vector<SourceLines::DriverPlace> at;
    const auto count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i)
        at.push_back({2, 1 + static_cast<int32_t>((static_cast<int64_t>(i) * 700000) / count), LineCount::compiler});
    for (auto _ : state)
        benchmark::DoNotOptimize(lines.places(source, at).size());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlaceMessagesOnOneLine)->Arg(1000)->Arg(10000)->Arg(70000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("MESA_SHADER_CACHE_DISABLE") == nullptr && std::getenv("MESA_SHADER_CACHE_DIR") == nullptr)
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const int status = benchsupport::runOnHeadlessContext(argc, argv, "include benchmark");
    std::remove(pastedFile().c_str());
    return status;
}
