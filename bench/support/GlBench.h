#pragma once
// What the GL benchmark programs share: their main function on a headless
// context, and a program built with the bare GL calls, as an application
// without the framework would build it, to compare the framework's build
// with.

#include <verglas/composite/CompositeParser.h>
#include <verglas/context/HeadlessContext.h>

#include <GL/glew.h>

#include <array>
#include <string>

namespace benchsupport {

// Makes a headless context with `options` and runs the benchmarks the
// command line selects on it. A context that cannot be made is reported on
// the standard error as "<name>: <why>" and gives 1.
int runOnHeadlessContext(int argc, char** argv, const char* name,
                         const verglas::HeadlessContextOptions& options = verglas::HeadlessContextOptions{});

// Each stage's source, by CompositeStage; empty: the program has no such stage.
using StageSources = std::array<std::string, verglas::compositeStageCount>;

// The bare GL build of a program: source, compile, status and info log for
// each stage, then, when all compiled, attach, link, status and log. Leaves
// no GL object behind; true when the program linked.
bool bareBuild(const StageSources& sources);

} // namespace benchsupport
