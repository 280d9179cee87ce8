// What the reporter costs per message, without the driver.
//
// BM_Fwrite writes the bytes of one block with one fwrite; BM_ReporterPrint
// has the reporter (every option off) format and write the same block
// through the debug callback. Both go to /dev/null through a fully buffered
// stream, so the figures are the formatting and the stream, not a device.
// The aim is at most 1.5 times the plain write. BM_TwoFormattedWrites is
// the same block through two fprintf calls, for reference.
//
// BM_FormatOnly is the formatting part of that alone.
//
// BM_FoldedRepeat sends one message a million times to a reporter that folds
// repeats: the first is printed, the rest are counted. The aim is under
// 100 ns per repeat; the counters give what was written in all (a block and
// one count line).
#include <verglas/debug/DebugMessage.h>
#include <verglas/debug/DebugReporter.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace verglas;

namespace {

const GLenum source = GL_DEBUG_SOURCE_API;
const GLenum type = GL_DEBUG_TYPE_ERROR;
const GLuint id = 1;
const GLenum severity = GL_DEBUG_SEVERITY_HIGH;
const char* const text = "GL_INVALID_ENUM in glEnable(0xffffffff)";

// The argument is the stream's buffer: 0 leaves it to the C library (the
// device's block size, 4 KiB, as a file gets), 65536 is a buffer of 64 KiB,
// where the write calls no longer weigh in the figures.
std::FILE* nullStream(const benchmark::State& state)
{
    static char buffer[1 << 16];
    std::FILE* f = std::fopen("/dev/null", "w");
    if (f != nullptr && state.range(0) != 0)
        std::setvbuf(f, buffer, _IOFBF, std::min<std::size_t>(sizeof buffer, state.range(0)));
    return f;
}

void BM_Fwrite(benchmark::State& state)
{
    std::FILE* out = nullStream(state);
    const std::string bytes = formatDebugMessage({source, type, id, severity, text});
    for (auto _ : state)
        benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::fclose(out);
}
BENCHMARK(BM_Fwrite)->Arg(0)->Arg(65536);

// The formatting alone, into a buffer kept between calls: what the reporter
// adds to the write.
void BM_FormatOnly(benchmark::State& state)
{
    std::string out;
    for (auto _ : state) {
        out.clear();
        appendDebugBlock(out, source, type, id, severity, text);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatOnly);

void BM_ReporterPrint(benchmark::State& state)
{
    std::FILE* out = nullStream(state);
    DebugReporter reporter(out);
    const std::string bytes = formatDebugMessage({source, type, id, severity, text});
    for (auto _ : state)
        debugOutputCallback(source, type, id, severity, -1, text, &reporter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    reporter.flush();
    std::fclose(out);
}
BENCHMARK(BM_ReporterPrint)->Arg(0)->Arg(65536);

// The same block as two printf-style writes (a separator line, then one
// format with the five values), the way a reporter is commonly written: the
// reference for what the one prepared write saves.
void BM_TwoFormattedWrites(benchmark::State& state)
{
    std::FILE* out = nullStream(state);
    for (auto _ : state) {
        std::fprintf(out, "%s\n",
                     "-----------------------------------------------------------------------------------");
        std::fprintf(out, "Error:\n\tSource: %s\n\tType: %s\n\tId: %d\n\tSeverity: %s\n\tMessage: %s\n",
                     debugSourceName(source), debugTypeName(type), static_cast<int>(id), debugSeverityName(severity),
                     text);
    }
    std::fclose(out);
}
BENCHMARK(BM_TwoFormattedWrites)->Arg(0)->Arg(65536);

void BM_FoldedRepeat(benchmark::State& state)
{
    std::FILE* out = std::tmpfile();
    long written = 0;
    {
        DebugReporter::Options o;
        o.foldRepeats = true;
        DebugReporter reporter(o, out);
        for (auto _ : state)
            debugOutputCallback(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 7, GL_DEBUG_SEVERITY_LOW, -1,
                                "the same note every frame", &reporter);
    }
    written = std::ftell(out);
    std::rewind(out);
    int lines = 0;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
        lines += c == '\n';
    state.counters["output_bytes"] = static_cast<double>(written);
    state.counters["output_lines"] = lines;
    std::fclose(out);
}
BENCHMARK(BM_FoldedRepeat)->Iterations(1000000);

} // namespace

BENCHMARK_MAIN();
