// A million identical application messages inserted through the driver
// (Mesa's llvmpipe here) into a folding reporter, against the same flood
// with no callback installed: the difference is what the callback and the
// folding add to each message. The counters give what the reporter wrote.
#include "GlBench.h"

#include <verglas/debug/DebugReporter.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace verglas;

namespace {

void insertOne()
{
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 7, GL_DEBUG_SEVERITY_HIGH, -1,
                         "the same note every frame");
}

void BM_InsertWithoutCallback(benchmark::State& state)
{
    glDebugMessageCallback(nullptr, nullptr);
    for (auto _ : state)
        insertOne();
    // Without a callback the driver keeps messages in its log; empty it.
    while (glGetDebugMessageLog(64, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
    }
}
BENCHMARK(BM_InsertWithoutCallback)->Iterations(1000000);

void BM_InsertFolded(benchmark::State& state)
{
    std::FILE* out = std::tmpfile();
    {
        DebugReporter::Options o;
        o.foldRepeats = true;
        DebugReporter reporter(o, out);
        DebugOutput output(reporter);
        for (auto _ : state)
            insertOne();
    }
    state.counters["output_bytes"] = static_cast<double>(std::ftell(out));
    std::fclose(out);
}
BENCHMARK(BM_InsertFolded)->Iterations(1000000);

} // namespace

int main(int argc, char** argv)
{
    HeadlessContextOptions options;
    options.debug = true;
    return benchsupport::runOnHeadlessContext(argc, argv, "debug flood benchmark", options);
}
