// The shadercheck command end to end: the built program run as a child
// without a display (it needs no X server), in the fixture folder so that the
// file names it prints are the short ones given on its command line. Each
// case is the exact standard output, standard error and exit status.
#include "CaseName.h"
#include "ChildProcess.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(VERGLAS_TEST_DATA_DIR) + "/shadercheck";

struct CommandRun {
    int status = -1; // the exit status; -1 when it did not end normally in time
    std::string out;
    std::string err;
};

// Runs the checker with `args` in the fixture folder, with DISPLAY empty
// (which Xlib reads as none) and `extraEnvironment` ("NAME=value") added.
CommandRun runShadercheck(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {})
{
    ScratchDir dir("shadercheck-run-");
    ChildProcess::Launch launch;
    launch.argv = {SHADERCHECK_PATH};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.environment = {"DISPLAY="};
    launch.environment.insert(launch.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    launch.workDir = kFixtures;
    launch.outPath = dir.file("out");
    launch.errPath = dir.file("err");
    CommandRun run;
    ChildProcess child;
    const std::string why = child.start(launch);
    if (!why.empty()) {
        ADD_FAILURE() << why;
        return run;
    }
    run.status = child.waitForExit(60);
    run.out = readFile(launch.outPath);
    run.err = readFile(launch.errPath);
    return run;
}

const std::string kBrokenLines =
    "broken.glsl:8:1: warning: section '--fragmnet' is not a stage and is ignored; did you mean '--fragment'?\n"
    "broken.glsl:6:49: error: syntax error, unexpected '}', expecting ',' or ';'\n"
    "broken.glsl:14:29: error: `hh' undeclared\n"
    "broken.glsl:14:24: error: cannot construct `vec4' from a non-numeric data type\n";
const std::string kWarningLines = "warning.frag:2:12: warning: extension `GL_FOO_bar' unsupported in fragment shader\n"
                                  "warning.frag:4:38: warning: `x' used uninitialized\n";

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

const CommandCase kCommandCases[] = {
    {"clean_file", {"clean.glsl"}, 0, "shadercheck: 1 file checked, 0 failed: 0 errors, 0 warnings\n", ""},
    // Both failing stages are compiled and reported, on the file's lines.
    {"broken_composite_file", {"broken.glsl"}, 1,
     kBrokenLines + "shadercheck: 1 file checked, 1 failed: 3 errors, 1 warning\n", ""},
    {"broken_single_stage_file", {"broken.vert"}, 1,
     "broken.vert:5:5: error: value of type vec3 cannot be assigned to variable of type vec4\n"
     "broken.vert:6:20: error: `size' undeclared\n"
     "shadercheck: 1 file checked, 1 failed: 2 errors, 0 warnings\n",
     ""},
    // Each stage compiled as its own type, in the framework's stage order
    // (geometry before the tessellation stages), each error on its line.
    {"errors_in_the_geometry_and_tessellation_stages", {"stages.glsl"}, 1,
     "stages.glsl:19:45: error: `emitted' undeclared\n"
     "stages.glsl:19:45: error: value of type int cannot be assigned to variable of type error\n"
     "stages.glsl:10:38: error: `level' undeclared\n"
     "stages.glsl:14:52: error: `weight' undeclared\n"
     "stages.glsl:14:29: error: operands to arithmetic operators must be numeric\n"
     "shadercheck: 1 file checked, 1 failed: 5 errors, 0 warnings\n",
     ""},
    // Both stages compile; the link error is about the file as a whole.
    {"link_error", {"unlinked.glsl"}, 1,
     "unlinked.glsl: error: vertex shader output `shade' declared as type `vec3', but fragment shader input "
     "declared as type `vec4'\n"
     "shadercheck: 1 file checked, 1 failed: 1 error, 0 warnings\n",
     ""},
    {"what_the_format_ignores", {"ignored.glsl"}, 0,
     "ignored.glsl:1:1: warning: a byte-order mark stands before '--vertex', so the line is not a section header; "
     "save the file without it\n"
     "ignored.glsl:4:3: warning: blanks before '--fragment': the line is not a section header (a header starts in "
     "column 1)\n"
     "ignored.glsl: warning: no stage section (--vertex, --fragment, --geometry, --tesscontrol, --tesseval) with any "
     "code: nothing is built\n"
     "shadercheck: 1 file checked, 0 failed: 0 errors, 3 warnings\n",
     ""},
    {"warnings_pass", {"warning.frag"}, 0, kWarningLines + "shadercheck: 1 file checked, 0 failed: 0 errors, 2 warnings\n",
     ""},
    {"werror_fails_on_a_warning", {"--werror", "warning.frag"}, 1,
     kWarningLines + "shadercheck: 1 file checked, 1 failed: 0 errors, 2 warnings\n", ""},
    {"missing_file", {"missing.glsl"}, 2,
     "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read missing.glsl: No such file or directory\n"},
    {"directory", {"."}, 2, "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read .: Is a directory\n"},
    // Several at once, in one context: each file's lines in argument order;
    // the unreadable one makes the status 2 although others failed too.
    {"several_files", {"clean.glsl", "broken.glsl", "missing.glsl", "warning.frag"}, 2,
     kBrokenLines + kWarningLines +
         "shadercheck: 3 files checked, 1 failed: 3 errors, 3 warnings; 1 could not be read\n",
     "shadercheck: cannot read missing.glsl: No such file or directory\n"},
    {"json", {"--json", "broken.glsl", "unlinked.glsl"}, 1,
     "{\"file\":\"broken.glsl\",\"line\":8,\"column\":1,\"severity\":\"warning\",\"stage\":null,"
     "\"continuation\":false,\"text\":\"section '--fragmnet' is not a stage and is ignored; did you mean "
     "'--fragment'?\"}\n"
     "{\"file\":\"broken.glsl\",\"line\":6,\"column\":49,\"severity\":\"error\",\"stage\":\"vertex\","
     "\"continuation\":false,\"text\":\"syntax error, unexpected '}', expecting ',' or ';'\"}\n"
     "{\"file\":\"broken.glsl\",\"line\":14,\"column\":29,\"severity\":\"error\",\"stage\":\"fragment\","
     "\"continuation\":false,\"text\":\"`hh' undeclared\"}\n"
     "{\"file\":\"broken.glsl\",\"line\":14,\"column\":24,\"severity\":\"error\",\"stage\":\"fragment\","
     "\"continuation\":false,\"text\":\"cannot construct `vec4' from a non-numeric data type\"}\n"
     "{\"file\":\"unlinked.glsl\",\"line\":null,\"column\":null,\"severity\":\"error\",\"stage\":null,"
     "\"continuation\":false,\"text\":\"vertex shader output `shade' declared as type `vec3', but fragment shader "
     "input declared as type `vec4'\"}\n",
     "shadercheck: 2 files checked, 2 failed: 4 errors, 1 warning\n"},
    // "--" ends the options: a file may start with a minus sign.
    {"double_dash_ends_options", {"--", "--json"}, 2,
     "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read --json: No such file or directory\n"},
    {"no_file", {}, 2, "",
     "shadercheck: no file to check\nUsage: shadercheck [--json] [--werror] FILE...\n(shadercheck --help tells "
     "more)\n"},
    {"unknown_option", {"--fast", "clean.glsl"}, 2, "",
     "shadercheck: unknown option '--fast'\nUsage: shadercheck [--json] [--werror] FILE...\n(shadercheck --help "
     "tells more)\n"},
};

class ShadercheckCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ShadercheckCommand, PrintsTheMessagesAndExitsWithTheStatus)
{
    const CommandCase& c = GetParam();
    const CommandRun run = runShadercheck(c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Runs, ShadercheckCommand, ::testing::ValuesIn(kCommandCases), caseName<CommandCase>);

TEST(ShadercheckHelp, DocumentsEveryOptionTheFormsAndTheStatuses)
{
    const CommandRun run = runShadercheck({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* text : {"--json", "--werror", "--help", ".vert", ".tese", "--tesscontrol", "FILE:LINE:COLUMN",
                             "Exit status", "  2  ", "MESA_SHADER_CACHE_DISABLE"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// Mesa's on-disk cache serves a second compile of the same source without
// its info log; the checker turns the cache off for itself even against an
// explicit setting, so the warnings show on every run.
TEST(ShadercheckCache, AWarningShowsOnTwoConsecutiveRuns)
{
    ScratchDir cache("shadercheck-cache-");
    ASSERT_TRUE(cache.ok());
    const std::vector<std::string> environment{"MESA_SHADER_CACHE_DISABLE=false",
                                               "MESA_SHADER_CACHE_DIR=" + cache.path().string()};
    for (int run = 1; run <= 2; ++run) {
        const CommandRun r = runShadercheck({"warning.frag"}, environment);
        EXPECT_EQ(r.out, kWarningLines + "shadercheck: 1 file checked, 0 failed: 0 errors, 2 warnings\n")
            << "run " << run;
        EXPECT_EQ(r.status, 0);
    }
}

// Without any GL: the GL vendor library of EGL pointed at nothing (GLVND
// reads that variable), and no display for GLX.
TEST(ShadercheckNoContext, SaysWhyForEachPlatformAndExitsWithTwo)
{
    const CommandRun run = runShadercheck({"clean.glsl"}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "shadercheck: no OpenGL 3.3 context (EGL surfaceless: the EGL library has no surfaceless "
                       "platform (EGL_MESA_platform_surfaceless); GLX: DISPLAY is not set)\n");
}

} // namespace
