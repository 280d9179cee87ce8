// Checking fifty realistic composite files (CheckSet.h) through the
// shadercheck command's own code path (tools/shadercheck/ShaderCheck.h: read,
// lint, split, compile every stage, link, map the logs) against the bare GL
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
#include "CheckSet.h"
#include "ShaderCheck.h"

#include <verglas/context/HeadlessContext.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace verglas;

namespace {

const GLenum kStageTypes[compositeStageCount] = {
    GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
};

// The fifty files on disk, in a folder of this run.
struct CheckSetFiles {
    std::filesystem::path dir;
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    // Each file's stage sources, cut out once, as a program without the
    // checker would hold them.
    std::vector<std::array<std::string, compositeStageCount>> sources;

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
            const shadercheck::PreparedFile file = shadercheck::prepare(paths.back(), texts[i]);
            std::array<std::string, compositeStageCount> split;
            for (std::size_t s = 0; s < compositeStageCount; ++s)
                split[s] = std::string(file.source(static_cast<CompositeStage>(s)));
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

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text;
}

// The bare GL build of one file: source, compile, status and log for each
// stage, attach, link, status and log.
bool bareBuild(const std::array<std::string, compositeStageCount>& sources)
{
    std::string log;
    GLuint shaders[compositeStageCount] = {};
    bool compiled = true;
    for (std::size_t s = 0; s < compositeStageCount; ++s) {
        if (sources[s].empty())
            continue;
        shaders[s] = glCreateShader(kStageTypes[s]);
        const GLchar* text = sources[s].data();
        const auto length = static_cast<GLint>(sources[s].size());
        glShaderSource(shaders[s], 1, &text, &length);
        glCompileShader(shaders[s]);
        GLint status = 0;
        glGetShaderiv(shaders[s], GL_COMPILE_STATUS, &status);
        log += infoLog(shaders[s], false);
        compiled = compiled && status != 0;
    }
    GLint linked = 0;
    if (compiled) {
        const GLuint program = glCreateProgram();
        for (GLuint shader : shaders)
            if (shader != 0)
                glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        log += infoLog(program, true);
        glDeleteProgram(program);
    }
    for (GLuint shader : shaders)
        if (shader != 0)
            glDeleteShader(shader);
    benchmark::DoNotOptimize(log);
    return linked != 0;
}

bool bareBuildSet()
{
    bool all = true;
    for (const auto& sources : checkSet().sources)
        all = bareBuild(sources) && all;
    return all;
}

bool checkerBuildSet()
{
    bool all = true;
    for (const std::string& path : checkSet().paths) {
        const shadercheck::FileCheck check = shadercheck::checkFile(path);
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
    std::vector<shadercheck::BuildLogs> logs;
    CapturedSet()
    {
        for (std::size_t i = 0; i < checkSet().texts.size(); ++i)
            logs.push_back(shadercheck::build(shadercheck::prepare(checkSet().paths[i], checkSet().texts[i])));
    }
};

std::size_t mapSet(const CapturedSet& captured)
{
    std::size_t messages = 0;
    for (std::size_t i = 0; i < captured.logs.size(); ++i) {
        const shadercheck::PreparedFile file = shadercheck::prepare(checkSet().paths[i], checkSet().texts[i]);
        messages += shadercheck::report(file, captured.logs[i]).diagnostics.size();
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
    bool bareFirst = true;
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
    };
    auto timed = [&](auto&& work) {
        const double start = cpuMs();
        work();
        return cpuMs() - start;
    };
    for (auto _ : state) {
        double bareMs = 0;
        double checkerMs = 0;
        if (bareFirst) {
            bareMs = timed(bareBuildSet);
            checkerMs = timed(checkerBuildSet);
        } else {
            checkerMs = timed(checkerBuildSet);
            bareMs = timed(bareBuildSet);
        }
        bareFirst = !bareFirst;
        bare.push_back(bareMs);
        difference.push_back(checkerMs - bareMs);
        mapping.push_back(timed([&] { benchmark::DoNotOptimize(mapSet(captured)); }));
    }
    // Medians: a build that another process slowed down moves a mean,
    // hardly a median. The difference is taken per pair.
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n == 0 ? 0.0 : (n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    };
    const double bareMedian = median(bare);
    state.counters["bare_ms"] = bareMedian;
    state.counters["overhead_ms"] = median(difference);
    state.counters["overhead_pct"] = bareMedian > 0 ? 100.0 * median(difference) / bareMedian : 0.0;
    state.counters["mapping_ms"] = median(mapping);
    state.counters["mapping_pct"] = bareMedian > 0 ? 100.0 * median(mapping) / bareMedian : 0.0;
}
BENCHMARK(BM_CheckOverhead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    HeadlessContext context{HeadlessContextOptions{}};
    if (!context) {
        std::fprintf(stderr, "shader check benchmark: %s\n", context.failure().c_str());
        return 1;
    }
    if (checkSet().paths.size() != 50) {
        std::fprintf(stderr, "shader check benchmark: cannot write the fifty files\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
