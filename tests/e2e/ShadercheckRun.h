#pragma once
// The shadercheck command run as a child for the end-to-end tests: one
// function, runShadercheckIn, and what it gives back, CommandRun. The child
// has DISPLAY empty (which Xlib reads as none): the checker needs no X
// server.

#include "ChildProcess.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CommandRun {
    int status = -1; // the exit status; -1 when it did not end normally in time
    std::string out;
    std::string err;
};

// Runs the built checker with `args` in `workDir`, `extraEnvironment`
// ("NAME=value") added, its standard output to `outPath` and its standard
// error to `errPath`, and reads both back (the output only when `readOut`).
// A child that cannot start is a test failure and an empty run.
inline CommandRun runShadercheckIn(const std::string& workDir, const std::vector<std::string>& args,
                                   const std::string& outPath, const std::string& errPath,
                                   const std::vector<std::string>& extraEnvironment = {}, bool readOut = true)
{
    ChildProcess::Launch launch;
    launch.argv = {SHADERCHECK_PATH};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.environment = {"DISPLAY="};
    launch.environment.insert(launch.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    launch.workDir = workDir;
    launch.outPath = outPath;
    launch.errPath = errPath;
    CommandRun run;
    ChildProcess child;
    const std::string why = child.start(launch);
    if (!why.empty()) {
        ADD_FAILURE() << why;
        return run;
    }
    run.status = child.waitForExit(60);
    run.out = readOut ? readFile(launch.outPath) : std::string();
    run.err = readFile(launch.errPath);
    return run;
}
