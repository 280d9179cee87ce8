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
#include <verglas/composite/CompositeParser.h>
#include <verglas/context/HeadlessContext.h>
#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace verglas;

namespace {

const std::string kFile = SHADER_BENCH_DIR "/lit.glsl";

struct Sources {
    std::string vertex;
    std::string fragment;
};

// The two sections, cut out once, as a program without the framework would
// hold them.
Sources loadSources()
{
    DataBuffer file(kFile);
    const auto* base = reinterpret_cast<const char*>(file.getPtr(0));
    const CompositeLayout layout = parseComposite(file);
    auto section = [base](const CompositeRange& r) {
        return std::string(base + r.start, static_cast<std::size_t>(r.end - r.start));
    };
    return {section(layout[CompositeStage::vertex]), section(layout[CompositeStage::fragment])};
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

GLuint compile(GLenum type, const std::string& source, std::string& log)
{
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.data();
    const auto length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    log += infoLog(shader, false);
    return shader;
}

bool rawBuild(const Sources& sources)
{
    std::string log;
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, sources.vertex, log);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, sources.fragment, log);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    log += infoLog(program, true);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    benchmark::DoNotOptimize(log);
    return status != 0;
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
    const Sources sources = loadSources();
    for (auto _ : state) {
        if (!rawBuild(sources)) {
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
    using Clock = std::chrono::steady_clock;
    const Sources sources = loadSources();
    std::vector<double> raw;
    std::vector<double> difference;
    bool rawFirst = true;
    for (auto _ : state) {
        double rawMs = 0;
        double frameworkMs = 0;
        auto timeRaw = [&] {
            const auto start = Clock::now();
            rawBuild(sources);
            rawMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        auto timeFramework = [&] {
            const auto start = Clock::now();
            frameworkBuild();
            frameworkMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        if (rawFirst) {
            timeRaw();
            timeFramework();
        } else {
            timeFramework();
            timeRaw();
        }
        rawFirst = !rawFirst;
        raw.push_back(rawMs);
        difference.push_back(frameworkMs - rawMs);
    }
    // Medians: a build that another process on the machine slowed down
    // moves a mean, hardly a median. The difference is taken per pair.
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n == 0 ? 0.0 : (n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    };
    const double rawMedian = median(raw);
    const double differenceMedian = median(difference);
    state.counters["raw_ms"] = rawMedian;
    state.counters["overhead_ms"] = differenceMedian;
    state.counters["overhead_pct"] = rawMedian > 0 ? 100.0 * differenceMedian / rawMedian : 0.0;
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
    HeadlessContext context{HeadlessContextOptions{}};
    if (!context) {
        std::fprintf(stderr, "shader build benchmark: %s\n", context.failure().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
