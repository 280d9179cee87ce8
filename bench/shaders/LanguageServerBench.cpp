// shadercheck --lsp as an editor meets it: the server runs as its own
// process on two pipes, and a client sends full-text didChange messages of a
// 1,000-line composite file (a vertex stage and a fragment stage of lighting
// and noise helpers, the size of a large real shader).
//
// BM_DidChangeToDiagnostics times each edit from the write of its didChange
// to the read of the publishDiagnostics of that version (wall clock: what
// the user waits for); its counters are the median and the 95th percentile
// in milliseconds (aim: p95 under 200 ms on Mesa's llvmpipe).
// BM_MemoryAfterEdits makes 1,000 edits and reads the server's resident
// size (VmRSS) after the first and after the last: growth_kb should stay
// near 0, whatever the number of edits.
#include "BenchSupport.h"
#include "LspClient.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// A 1,000-line composite text; `variant` changes one constant, so every
// edit is a new text that compiles the same.
std::string thousandLines(int variant)
{
    std::string s = "// A large lighting shader: the composite file an editor holds open.\n"
                    "--vertex\n#version 330 core\nin vec3 position;\nin vec3 normal;\nuniform mat4 mvp;\n"
                    "out vec3 vNormal;\nvoid main()\n{\n    vNormal = normal;\n"
                    "    gl_Position = mvp * vec4(position, 1.0);\n}\n"
                    "--fragment\n#version 330 core\nin vec3 vNormal;\nout vec4 colour;\n"
                    "uniform float time;\n";
    int lines = 18;
    int k = 0;
    while (lines < 985) {
        const std::string n = std::to_string(k);
        s += "\n// Helper " + n +
             ": a hashed noise octave and a soft light term.\n"
             "float noise" +
             n +
             "(vec2 p)\n{\n"
             "    vec2 i = floor(p);\n    vec2 f = fract(p);\n"
             "    float a = fract(sin(dot(i, vec2(12.9898, 78.233))) * 43758.5453);\n"
             "    float b = fract(sin(dot(i + vec2(1.0, 0.0), vec2(12.9898, 78.233))) * 43758.5453);\n"
             "    vec2 u = f * f * (3.0 - 2.0 * f);\n"
             "    return mix(a, b, u.x) * " +
             std::to_string(1 + k % 7) + ".0;\n}\n";
        lines += 11;
        ++k;
    }
    s += "\nvoid main()\n{\n    float n = noise0(vNormal.xy * " + std::to_string(variant % 10 + 1) +
         ".0 + time);\n"
         "    colour = vec4(vec3(max(vNormal.z, 0.0) * n), 1.0);\n}\n";
    return s;
}

// The server under a scripted client, and the one request the benchmarks
// time.
class Server {
public:
    bool start(const char* path)
    {
        return client.start({path, "--lsp"}, ".", "/dev/null").empty() && client.initialize();
    }

    // One edit: didChange to the publishDiagnostics of its version.
    bool edit(const std::string& uri, int version)
    {
        client.send(
            {{"jsonrpc", "2.0"},
             {"method", version == 1 ? "textDocument/didOpen" : "textDocument/didChange"},
             {"params",
              version == 1 ? json{{"textDocument",
                                   {{"uri", uri}, {"languageId", "glsl"}, {"version", 1}, {"text", thousandLines(1)}}}}
                           : json{{"textDocument", {{"uri", uri}, {"version", version}}},
                                  {"contentChanges", {{{"text", thousandLines(version)}}}}}}});
        return client
            .receiveUntil(
                [&](const json& m) {
                    return m.value("method", "") == "textDocument/publishDiagnostics" &&
                           m["params"].value("version", 0) == version;
                },
                60)
            .has_value();
    }

    // The server's resident size in KiB.
    long residentKb() const
    {
        std::ifstream status("/proc/" + std::to_string(client.processId()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

private:
    LspClient client;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

void BM_DidChangeToDiagnostics(benchmark::State& state)
{
    Server server;
    if (!server.start(SHADERCHECK_PATH)) {
        state.SkipWithError("the server did not start");
        return;
    }
    const std::string uri = "file:///bench/lit.glsl";
    int version = 1;
    if (!server.edit(uri, version)) {
        state.SkipWithError("no diagnostics for the opened file");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const double t = benchsupport::WallMs{}([&] { server.edit(uri, ++version); });
        ms.push_back(t);
    }
    state.counters["median_ms"] = benchsupport::median(ms);
    state.counters["p95_ms"] = percentile(ms, 0.95);
}
BENCHMARK(BM_DidChangeToDiagnostics)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(benchsupport::smokeRun() ? 0.001 : 3.0);

void BM_MemoryAfterEdits(benchmark::State& state)
{
    const int edits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Server server;
        if (!server.start(SHADERCHECK_PATH)) {
            state.SkipWithError("the server did not start");
            return;
        }
        const std::string uri = "file:///bench/lit.glsl";
        if (!server.edit(uri, 1)) {
            state.SkipWithError("no diagnostics for the opened file");
            return;
        }
        const long first = server.residentKb();
        for (int v = 2; v <= edits; ++v)
            if (!server.edit(uri, v)) {
                state.SkipWithError("an edit got no diagnostics");
                return;
            }
        const long last = server.residentKb();
        state.counters["rss_first_kb"] = static_cast<double>(first);
        state.counters["rss_last_kb"] = static_cast<double>(last);
        state.counters["growth_kb"] = static_cast<double>(last - first);
    }
}
// The smoke run makes a few edits only: the path, not the figure.
BENCHMARK(BM_MemoryAfterEdits)->Arg(benchsupport::smokeRun() ? 10 : 1000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks(argc, argv);
}
