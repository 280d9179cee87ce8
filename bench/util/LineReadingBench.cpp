// Line reading with DataBuffer::getString against a plain memchr scan of
// the same bytes: the walk should cost little more than finding the line
// feeds. Both report bytes per second; the byte-at-a-time loop shows what
// the bulk search saves.
#include <verglas/util/DataBuffer.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace verglas;

namespace {

constexpr size_t kTextBytes = size_t{64} << 20;

// 64 MiB of shader-like lines of mixed length, blank lines included, with
// the given line end.
std::string makeShaderText(const char* lineEnd)
{
    static const char* const lines[] = {
        "#version 330 core",
        "",
        "layout(location = 0) in vec3 position;",
        "layout(location = 1) in vec3 color;",
        "uniform mat4 proj;",
        "uniform mat4 modelView;",
        "out vec3 vertexColor;",
        "// transform into clip space, keep the colour for the fragment stage",
        "void main()",
        "{",
        "    vec4 eyePosition = modelView * vec4(position, 1.0);",
        "    gl_Position = proj * eyePosition;",
        "    vertexColor = color;",
        "}",
        "--fragment",
    };
    std::string text;
    text.reserve(kTextBytes + 256);
    for (size_t i = 0; text.size() < kTextBytes; ++i) {
        text += lines[i % (sizeof lines / sizeof lines[0])];
        text += lineEnd;
    }
    text.resize(kTextBytes);
    return text;
}

const std::string& lfText()
{
    static const std::string text = makeShaderText("\n");
    return text;
}

const std::string& crlfText()
{
    static const std::string text = makeShaderText("\r\n");
    return text;
}

void setCounters(benchmark::State& state, size_t bytes, int64_t lines)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_MemchrScan(benchmark::State& state)
{
    const std::string& text = lfText();
    int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
            ++lines;
            if (hit == nullptr)
                break;
            p = static_cast<const char*>(hit) + 1;
            benchmark::DoNotOptimize(p);
        }
    }
    setCounters(state, text.size(), lines);
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

void walkLines(benchmark::State& state, const std::string& text, char terminator)
{
    int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
        std::string line;
        while (buffer.getString(line, terminator)) {
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
    }
    setCounters(state, text.size(), lines);
}

void BM_GetStringLf(benchmark::State& state)
{
    walkLines(state, lfText(), '\n');
}
BENCHMARK(BM_GetStringLf)->Unit(benchmark::kMillisecond);

// Carriage return as terminator also swallows the line feed of each pair.
void BM_GetStringCrLf(benchmark::State& state)
{
    walkLines(state, crlfText(), '\r');
}
BENCHMARK(BM_GetStringCrLf)->Unit(benchmark::kMillisecond);

// The byte-at-a-time rule, appended one byte at a time, for comparison.
void BM_ByteAtATimeLf(benchmark::State& state)
{
    const std::string& text = lfText();
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        int32_t pos = 0;
        std::string line;
        while (pos < length) {
            line.clear();
            while (pos < length && data[pos] != '\n')
                line += static_cast<char>(data[pos++]);
            if (pos < length)
                ++pos;
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
    }
    setCounters(state, text.size(), lines);
}
BENCHMARK(BM_ByteAtATimeLf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
