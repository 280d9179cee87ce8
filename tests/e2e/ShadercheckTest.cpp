// The shadercheck command end to end: the built program run as a child
// without a display (it needs no X server), in the fixture folder so that the
// file names it prints are the short ones given on its command line. Each
// case is the exact standard output, standard error and exit status.
#include "CaseName.h"
#include "ChildProcess.h"
#include "ScratchDir.h"
#include "ShadercheckRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(VERGLAS_TEST_DATA_DIR) + "/shadercheck";

// Runs the checker with `args` in the fixture folder, `extraEnvironment`
// ("NAME=value") added; its output goes to `outPath` when one is given (and
// is then not read back).
CommandRun runShadercheck(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {},
                          const std::string& outPath = {})
{
    ScratchDir dir("shadercheck-run-");
    return runShadercheckIn(kFixtures, args, outPath.empty() ? dir.file("out") : outPath, dir.file("err"),
                            extraEnvironment, outPath.empty());
}

const std::string kBrokenLines =
    "broken.glsl:6:49: error: syntax error, unexpected '}', expecting ',' or ';'\n"
    "broken.glsl:8:1: warning: section '--fragmnet' is not a stage and is ignored; did you mean '--fragment'?\n"
    "broken.glsl:14:29: error: `hh' undeclared\n"
    "broken.glsl:14:24: error: cannot construct `vec4' from a non-numeric data type\n";
const std::string kWarningLines = "warning.frag:2:12: warning: extension `GL_FOO_bar' unsupported in fragment shader\n"
                                  "warning.frag:4:38: warning: `x' used uninitialized\n";
const std::string kPairLinkError = ": error: vertex shader output `shade' declared as type `vec3', but fragment "
                                   "shader input declared as type `vec4'\n";
const std::string kShadeErrors =
    "In file included from include/lit.glsl:10:\n"
    "include/shared/shade.glsl:6:30: error: `gama' undeclared\n"
    "include/shared/shade.glsl:6:24: error: operands to arithmetic operators must be numeric\n"
    "include/shared/shade.glsl:6:19: error: cannot construct `vec3' from a non-numeric data type\n"
    "include/shared/shade.glsl:6:12: error: no matching function for call to `pow(vec3, error)'; candidates are:\n"
    "include/shared/shade.glsl:6:12: note: float pow(float, float)\n"
    "include/shared/shade.glsl:6:12: note: vec2 pow(vec2, vec2)\n"
    "include/shared/shade.glsl:6:12: note: vec3 pow(vec3, vec3)\n"
    "include/shared/shade.glsl:6:12: note: vec4 pow(vec4, vec4)\n"
    "include/shared/shade.glsl:6:5: error: `return' with wrong type error, in function `shade' returning vec3\n";
const std::string kUsage = "Usage: shadercheck [OPTION]... FILE...\n       shadercheck --lsp [OPTION]...\n"
                           "(shadercheck --help tells more)\n";

std::string summary(int files, int failed, int errors, int warnings)
{
    auto n = [](int k, const char* word) { return std::to_string(k) + " " + word + (k == 1 ? "" : "s"); };
    return "shadercheck: " + n(files, "file") + " checked, " + std::to_string(failed) +
           " failed: " + n(errors, "error") + ", " + n(warnings, "warning") + "\n";
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// The checker as a CI gate: every row is a file (or files) and what must
// come of it. Nothing may pass that does not build.
const CommandCase kCommandCases[] = {
    {"clean_file", {"clean.glsl"}, 0, summary(1, 0, 0, 0), ""},
    // Both failing stages are compiled and reported, in line order.
    {"broken_composite_file", {"broken.glsl"}, 1, kBrokenLines + summary(1, 1, 3, 1), ""},
    {"broken_single_stage_file",
     {"broken.vert"},
     1,
     "broken.vert:5:5: error: value of type vec3 cannot be assigned to variable of type vec4\n"
     "broken.vert:6:20: error: `size' undeclared\n" +
         summary(1, 1, 2, 0),
     ""},
    // Each stage compiled as its own type; the messages in line order.
    {"errors_in_the_geometry_and_tessellation_stages",
     {"stages.glsl"},
     1,
     "stages.glsl:10:38: error: `level' undeclared\n"
     "stages.glsl:14:52: error: `weight' undeclared\n"
     "stages.glsl:14:29: error: operands to arithmetic operators must be numeric\n"
     "stages.glsl:19:45: error: `emitted' undeclared\n"
     "stages.glsl:19:45: error: value of type int cannot be assigned to variable of type error\n" +
         summary(1, 1, 5, 0),
     ""},
    // Both stages compile; the link error is about the file as a whole.
    {"link_error", {"unlinked.glsl"}, 1, "unlinked.glsl" + kPairLinkError + summary(1, 1, 1, 0), ""},
    // Nothing of it is a header, so nothing would be built: that fails.
    {"what_the_format_ignores",
     {"ignored.glsl"},
     1,
     "ignored.glsl:1:1: warning: a byte-order mark stands before '--vertex', so the line is not a section header; "
     "save the file without it\n"
     "ignored.glsl:4:3: warning: blanks before '--fragment': the line is not a section header (a header starts in "
     "column 1)\n"
     "ignored.glsl: error: no stage section (--vertex, --fragment, --geometry, --tesscontrol, --tesseval) with any "
     "code: nothing is built\n" +
         summary(1, 1, 1, 2),
     ""},
    {"comments_only_is_no_program",
     {"comments.glsl"},
     1,
     "comments.glsl: error: no stage section (--vertex, --fragment, --geometry, --tesscontrol, --tesseval) with any "
     "code: nothing is built\n" +
         summary(1, 1, 1, 0),
     ""},
    // Code the format never compiles: before the first header, in a
    // section that is no stage, under a header with more than a stage's
    // name, and in a section a later one replaces.
    {"sections_never_compiled",
     {"sections.glsl"},
     0,
     "sections.glsl:1:1: warning: text before the first section header is never compiled (only comments belong "
     "there)\n"
     "sections.glsl:2:1: warning: this '--vertex' section is replaced by the one at line 13, which is built: of "
     "several sections of a stage the last wins\n"
     "sections.glsl:5:1: warning: section '--frag' is not a stage, so its text (from line 6) is never compiled\n"
     "sections.glsl:9:1: warning: section '--fragment shader' is not a stage and is never compiled: a header holds "
     "the stage's name alone ('--fragment')\n" +
         summary(1, 0, 0, 4),
     ""},
    {"sections_never_compiled_fail_with_werror",
     {"--werror", "sections.glsl"},
     1,
     "sections.glsl:1:1: error: text before the first section header is never compiled (only comments belong "
     "there) [-Werror]\n"
     "sections.glsl:2:1: error: this '--vertex' section is replaced by the one at line 13, which is built: of "
     "several sections of a stage the last wins [-Werror]\n"
     "sections.glsl:5:1: error: section '--frag' is not a stage, so its text (from line 6) is never compiled "
     "[-Werror]\n"
     "sections.glsl:9:1: error: section '--fragment shader' is not a stage and is never compiled: a header holds "
     "the stage's name alone ('--fragment') [-Werror]\n" +
         summary(1, 1, 4, 0),
     ""},
    {"compute_stage",
     {"compute.comp"},
     1,
     "compute.comp:4:50: error: `factor' undeclared\n" + summary(1, 1, 1, 0),
     ""},
    {"compute_stage_in_json",
     {"--json", "compute.comp"},
     1,
     "{\"file\":\"compute.comp\",\"line\":4,\"column\":50,\"severity\":\"error\",\"stage\":\"compute\","
     "\"continuation\":false,\"text\":\"`factor' undeclared\",\"includedFrom\":[]}\n",
     summary(1, 1, 1, 0)},
    {"short_stage_extension", {"tint.fs"}, 1, "tint.fs:3:24: error: `tint' undeclared\n" + summary(1, 1, 1, 0), ""},
    {"stage_extension_before_glsl",
     {"lit.frag.glsl"},
     1,
     "lit.frag.glsl:3:15: error: value of type vec3 cannot be assigned to variable of type vec4\n" +
         summary(1, 1, 1, 0),
     ""},
    {"unknown_kind_fails",
     {"notes.txt"},
     1,
     "notes.txt: error: an unknown kind of shader file ('.txt'): nothing is built; name a composite file .glsl and "
     "a single stage by its extension (.vert, .frag, .geom, .tesc, .tese, .comp), or give the stage it holds\n" +
         summary(1, 1, 1, 0),
     ""},
    // --stage says what the files after it hold, as GCC's -x does.
    {"stage_option",
     {"--stage", "composite", "notes.txt", "--stage", "frag", "notes.txt"},
     1,
     "notes.txt:2:1: error: #version must appear on the first line\n" + summary(2, 1, 1, 0),
     ""},
    {"unknown_stage",
     {"--stage", "pixel", "notes.txt"},
     2,
     "",
     "shadercheck: unknown stage 'pixel' for --stage\n" + kUsage},
    // Single stages linked: the interface between them is checked.
    {"program_option_links",
     {"--program", "pair/lit.vert,pair/lit.frag"},
     1,
     "pair/lit.vert" + kPairLinkError + summary(2, 2, 1, 0),
     ""},
    {"link_by_name_pairs",
     {"--link-by-name", "pair/lit.frag", "warning.frag", "pair/lit.vert"},
     1,
     "pair/lit.frag" + kPairLinkError + kWarningLines + summary(3, 2, 1, 2),
     ""},
    {"alone_each_stage_passes", {"pair/lit.vert", "pair/lit.frag"}, 0, summary(2, 0, 0, 0), ""},
    // Mesa's 49 candidates for one bad call: the closest few, and a count.
    {"candidate_list_cut",
     {"candidates.frag"},
     1,
     "candidates.frag:4:24: error: no matching function for call to `texture(sampler2D, int)'; candidates are:\n"
     "candidates.frag:4:24: note: vec4 texture(sampler2D, vec2)\n"
     "candidates.frag:4:24: note: vec4 texture(sampler2D, vec2, float)\n"
     "candidates.frag:4:24: note: ivec4 texture(isampler2D, vec2)\n"
     "candidates.frag:4:24: note: uvec4 texture(usampler2D, vec2)\n"
     "candidates.frag:4:24: note: ... and 45 more candidates\n" +
         summary(1, 1, 1, 0),
     ""},
    // Mesa names an unwritten varying three times in its link log.
    {"repeated_message_once",
     {"varyings.glsl"},
     0,
     "varyings.glsl: warning: fragment shader varying normal not written by vertex shader.\n" + summary(1, 0, 0, 1),
     ""},
    // Escape bytes from #error reach no terminal raw.
    {"control_bytes_escaped",
     {"controls.frag"},
     1,
     "controls.frag:2:1: error: #error bad \\x1b[31mred\\x1b[0m \\x01 end\n" + summary(1, 1, 1, 0),
     ""},
    {"warnings_pass", {"warning.frag"}, 0, kWarningLines + summary(1, 0, 0, 2), ""},
    {"werror_fails_on_a_warning",
     {"--werror", "warning.frag"},
     1,
     "warning.frag:2:12: error: extension `GL_FOO_bar' unsupported in fragment shader [-Werror]\n"
     "warning.frag:4:38: error: `x' used uninitialized [-Werror]\n" +
         summary(1, 1, 2, 0),
     ""},
    {"missing_file",
     {"missing.glsl"},
     2,
     "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read missing.glsl: No such file or directory\n"},
    {"directory",
     {"."},
     2,
     "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read .: Is a directory\n"},
    {"device",
     {"/dev/zero"},
     2,
     "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read /dev/zero: a device, not a regular file\n"},
    // Several at once, in one context: each file's lines in argument order;
    // the unreadable one makes the status 2 although others failed too.
    {"several_files",
     {"clean.glsl", "broken.glsl", "missing.glsl", "warning.frag"},
     2,
     kBrokenLines + kWarningLines +
         "shadercheck: 3 files checked, 1 failed: 3 errors, 3 warnings; 1 could not be read\n",
     "shadercheck: cannot read missing.glsl: No such file or directory\n"},
    {"json",
     {"--json", "broken.glsl", "unlinked.glsl", "missing.glsl"},
     2,
     "{\"file\":\"broken.glsl\",\"line\":6,\"column\":49,\"severity\":\"error\",\"stage\":\"vertex\","
     "\"continuation\":false,\"text\":\"syntax error, unexpected '}', expecting ',' or ';'\",\"includedFrom\":[]}\n"
     "{\"file\":\"broken.glsl\",\"line\":8,\"column\":1,\"severity\":\"warning\",\"stage\":null,"
     "\"continuation\":false,\"text\":\"section '--fragmnet' is not a stage and is ignored; did you mean "
     "'--fragment'?\",\"includedFrom\":[]}\n"
     "{\"file\":\"broken.glsl\",\"line\":14,\"column\":29,\"severity\":\"error\",\"stage\":\"fragment\","
     "\"continuation\":false,\"text\":\"`hh' undeclared\",\"includedFrom\":[]}\n"
     "{\"file\":\"broken.glsl\",\"line\":14,\"column\":24,\"severity\":\"error\",\"stage\":\"fragment\","
     "\"continuation\":false,\"text\":\"cannot construct `vec4' from a non-numeric data type\",\"includedFrom\":[]}\n"
     "{\"file\":\"unlinked.glsl\",\"line\":null,\"column\":null,\"severity\":\"error\",\"stage\":null,"
     "\"continuation\":false,\"text\":\"vertex shader output `shade' declared as type `vec3', but fragment shader "
     "input declared as type `vec4'\",\"includedFrom\":[]}\n"
     "{\"file\":\"missing.glsl\",\"line\":null,\"column\":null,\"severity\":\"error\",\"stage\":null,"
     "\"continuation\":false,\"text\":\"cannot read the file: No such file or directory\",\"includedFrom\":[],"
     "\"unreadable\":true}\n",
     "shadercheck: cannot read missing.glsl: No such file or directory\n"
     "shadercheck: 2 files checked, 2 failed: 4 errors, 1 warning; 1 could not be read\n"},
    // "--" ends the options: a file may start with a minus sign.
    {"double_dash_ends_options",
     {"--", "--json"},
     2,
     "shadercheck: 0 files checked, 0 failed: 0 errors, 0 warnings; 1 could not be read\n",
     "shadercheck: cannot read --json: No such file or directory\n"},
    {"no_file", {}, 2, "", "shadercheck: no file to check\n" + kUsage},
    {"unknown_option", {"--fast", "clean.glsl"}, 2, "", "shadercheck: unknown option '--fast'\n" + kUsage},
    {"option_without_its_value", {"clean.glsl", "-I"}, 2, "", "shadercheck: option '-I' needs a value\n" + kUsage},
    // Includes: the errors at the included file's own line, after the
    // chain; -D and -I as a compiler's.
    {"error_in_an_included_file",
     {"-I", "include", "-Iinclude/shared", "-DSCALE=2.0", "include/lit.glsl"},
     1,
     kShadeErrors + summary(1, 1, 5, 0),
     ""},
    {"without_the_define",
     {"-I", "include", "-I", "include/shared", "include/lit.glsl"},
     1,
     "include/lit.glsl:6:45: error: `SCALE' undeclared\n"
     "include/lit.glsl:6:34: error: operands to arithmetic operators must be numeric\n"
     "include/lit.glsl:6:29: error: cannot construct `vec4' from a non-numeric data type\n" +
         kShadeErrors + summary(1, 1, 8, 0),
     ""},
    {"missing_include",
     {"include/lit.glsl"},
     1,
     "include/lit.glsl:10:1: error: cannot find \"shade.glsl\" (searched: include/shade.glsl, no named sources)\n" +
         summary(1, 1, 1, 0),
     ""},
    {"reserved_define",
     {"-DGL_FOO", "clean.glsl"},
     2,
     "",
     "shadercheck: -D GL_FOO: the define \"GL_FOO\": the name \"GL_FOO\" is reserved (GL_ prefix or a double "
     "underscore)\n" +
         kUsage},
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
    for (const char* text : {"--json",
                             "--werror",
                             "--help",
                             ".vert",
                             ".tese",
                             ".comp",
                             ".fsh",
                             "lit.frag.glsl",
                             "--tesscontrol",
                             "--stage NAME",
                             "--program A,B",
                             "--link-by-name",
                             "--depfile FILE",
                             "--depfile-target",
                             "-D NAME",
                             "-I DIR",
                             "--lsp",
                             "--all-candidates",
                             "FILE:LINE:COLUMN",
                             "In file included from",
                             "Exit status",
                             "  2  ",
                             "MESA_SHADER_CACHE_DISABLE"})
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
        EXPECT_EQ(r.out, kWarningLines + summary(1, 0, 0, 2)) << "run " << run;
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

// What reaches the checker from outside that is not a file to read whole.
TEST(ShadercheckInput, AFifoIsRefusedAtOnceNotWaitedOn)
{
    ScratchDir dir("shadercheck-fifo-");
    const std::string fifo = dir.file("pipe.glsl");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CommandRun run = runShadercheck({fifo});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "shadercheck: cannot read " + fifo + ": a FIFO, not a regular file\n");
}

TEST(ShadercheckInput, AnOversizedFileIsRefused)
{
    ScratchDir dir("shadercheck-large-");
    const std::string large = dir.file("large.glsl");
    std::ofstream(large, std::ios::binary).close();
    std::filesystem::resize_file(large, (std::uintmax_t{64} << 20) + 1);
    const CommandRun run = runShadercheck({large});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "shadercheck: cannot read " + large + ": larger than 64 MiB, the most a shader file may hold\n");
}

TEST(ShadercheckInput, StandardInputIsAFileNamedStdin)
{
    ScratchDir dir("shadercheck-stdin-");
    ChildProcess::Launch launch;
    launch.argv = {"/bin/sh", "-c", std::string("exec \"$0\" --stage vert - < broken.vert"), SHADERCHECK_PATH};
    launch.environment = {"DISPLAY="};
    launch.workDir = kFixtures;
    launch.outPath = dir.file("out");
    launch.errPath = dir.file("err");
    ChildProcess child;
    ASSERT_EQ(child.start(launch), "");
    EXPECT_EQ(child.waitForExit(60), 1);
    EXPECT_EQ(readFile(launch.outPath),
              "<stdin>:5:5: error: value of type vec3 cannot be assigned to variable of type "
              "vec4\n<stdin>:6:20: error: `size' undeclared\n" +
                  summary(1, 1, 2, 0));
}

// A line feed in a file name cannot make a message of its own.
TEST(ShadercheckOutput, AFileNameCannotForgeALine)
{
    ScratchDir dir("shadercheck-name-");
    const std::string name = dir.file("a.frag\nforged.frag:1:1: error: forged.frag");
    std::ofstream(name, std::ios::binary) << "#version 330 core\nvoid main() { x; }\n";
    const CommandRun run = runShadercheck({name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dir.file("a.frag\\nforged.frag:1:1: error: forged.frag") + ":2:15: error: `x' undeclared\n" +
                           summary(1, 1, 1, 0));
}

TEST(ShadercheckJson, AnIncludedFilesMessageCarriesItsChainAsAList)
{
    const CommandRun run =
        runShadercheck({"--json", "-I", "include", "-Iinclude/shared", "-DSCALE=2.0", "include/lit.glsl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "{\"file\":\"include/shared/shade.glsl\",\"line\":6,\"column\":30,\"severity\":\"error\",\"stage\":"
              "\"fragment\",\"continuation\":false,\"text\":\"`gama' undeclared\",\"includedFrom\":[{\"file\":"
              "\"include/lit.glsl\",\"line\":10}]}\n");
    EXPECT_EQ(run.err, summary(1, 1, 5, 0));
}

// The dependency file holds exactly the include closure: the file, every
// file it includes once (the guarded and the "#pragma once" one included
// twice), nothing it does not read.
TEST(ShadercheckDepfile, ListsExactlyTheClosureUnderTheNamedTarget)
{
    ScratchDir dir("shadercheck-depfile-");
    const std::string depfile = dir.file("lit.d");
    const CommandRun run =
        runShadercheck({"-I", "include", "-I", "include/shared", "-DSCALE=2.0", "--depfile", depfile,
                        "--depfile-target", "out/lit.stamp", "include/lit.glsl", "clean.glsl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(depfile), "out/lit.stamp: \\\n  include/lit.glsl \\\n  include/lib/common.glsl \\\n"
                                 "  include/shared/shade.glsl \\\n  clean.glsl\n");
    // Without a target named: the file's own name without its .d.
    const CommandRun plain = runShadercheck({"--depfile", depfile, "clean.glsl"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(readFile(depfile), depfile.substr(0, depfile.size() - 2) + ": \\\n  clean.glsl\n");
}

// A CI gate whose report is lost must not pass, whatever it found.
TEST(ShadercheckOutput, AFailedWriteIsStatusTwo)
{
    const CommandRun run = runShadercheck({"clean.glsl"}, {}, "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "shadercheck: cannot write the output: No space left on device\n");
}

} // namespace
