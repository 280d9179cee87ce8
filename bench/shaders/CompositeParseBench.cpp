// Splitting composite text into stage ranges, without any GL: bytes per
// second over 1 MiB of shader text with a section header every few dozen
// lines.
#include <verglas/composite/CompositeParser.h>

#include <verglas/util/DataBuffer.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

using namespace verglas;

namespace {

constexpr std::size_t kTextBytes = std::size_t{1} << 20;

std::string makeCompositeText(const char* lineEnd)
{
    // The headers vary in case and spacing, and "--notes" names no shader stage.
    static const char* const headers[] = {"--vertex", "-- Fragment", "--geometry", "--notes", "--TessEval"};
    static const char* const lines[] = {
        "#version 330 core",
        "",
        "in vec3 position;",
        "uniform mat4 proj;",
        "uniform mat4 modelView;",
        "out vec3 vertexColor;",
        "// transform into clip space, keep the colour for the fragment stage",
        "void main()",
        "{",
        "    vec4 eyePosition = modelView * vec4(position, 1.0);",
        "    gl_Position = proj * eyePosition;",
        "    vertexColor = vec3(1.0, 0.5, 0.25) * eyePosition.w;",
        "}",
    };
    std::string text;
    text.reserve(kTextBytes + 256);
    // Whole sections are added until the size is reached, each one header and three copies of the
    // 13 lines, 40 lines in all.
    for (std::size_t section = 0; text.size() < kTextBytes; ++section) {
        text += headers[section % 5];
        text += lineEnd;
        for (int repeat = 0; repeat < 3; ++repeat)
            for (const char* line : lines) {
                text += line;
                text += lineEnd;
            }
    }
    // The cut may fall inside a line, but it gives both line endings the same byte count. The CRLF
    // text therefore holds fewer lines.
    text.resize(kTextBytes);
    return text;
}

void parse(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // Building the buffer is inside the timed loop, so its cost counts towards the result; 1
        // MiB fits easily in an int32_t.
        DataBuffer buffer(text.data(), static_cast<int32_t>(text.size()));
        CompositeLayout layout = parseComposite(buffer);
        benchmark::DoNotOptimize(layout);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseComposite1MiB_LF(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count; the text is built once, before the timed loop.
    static const std::string text = makeCompositeText("\n");
    parse(state, text);
}
BENCHMARK(BM_ParseComposite1MiB_LF);

void BM_ParseComposite1MiB_CRLF(benchmark::State& state)
{
    static const std::string text = makeCompositeText("\r\n");
    parse(state, text);
}
BENCHMARK(BM_ParseComposite1MiB_CRLF);

} // namespace

BENCHMARK_MAIN();
