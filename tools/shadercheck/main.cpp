// shadercheck: builds shader files on the real driver without a window and
// prints what the driver and the format lint say, on the files' own lines.
#include "ShaderCheck.h"

#include <verglas/context/HeadlessContext.h>
#include <verglas/shaders/BlockHeader.h>
#include <verglas/shaders/BlockLayout.h>
#include <verglas/shaders/ShaderProgram.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const usage = "Usage: shadercheck [--json] [--werror] FILE...\n";

const char* const help =
    "Usage: shadercheck [--json] [--werror] FILE...\n"
    "\n"
    "Builds each shader FILE on the machine's OpenGL driver, through a headless\n"
    "context (EGL surfaceless, or GLX on $DISPLAY; no window), and prints every\n"
    "message on the file's own lines.\n"
    "\n"
    "Files:\n"
    "  *.vert *.frag *.geom *.tesc *.tese  one stage, the whole file (any case of\n"
    "                                      the extension); linked on its own as a\n"
    "                                      separable program\n"
    "  any other name                      a composite file: sections opened by the\n"
    "                                      header lines --vertex, --fragment,\n"
    "                                      --geometry, --tesscontrol, --tesseval\n"
    "Every stage of a file is compiled, also after one failed, so one run shows\n"
    "every error; the stages are linked when all compiled. All files are checked\n"
    "in one context.\n"
    "\n"
    "Besides the driver's messages, composite files get warnings for what the\n"
    "format silently ignores: a header line with blanks before its \"--\", a\n"
    "byte-order mark before a header, a section name close to a stage name\n"
    "(--fragmnet), and a file with no stage section.\n"
    "\n"
    "Output (standard output):\n"
    "  FILE:LINE:COLUMN: SEVERITY: TEXT   one line per message, SEVERITY being\n"
    "                                     error, warning or note; \":COLUMN\" is\n"
    "                                     left out where the driver gives none,\n"
    "                                     \":LINE\" too for a message about the\n"
    "                                     whole file (a link error)\n"
    "  shadercheck: N files: ...          the summary, last\n"
    "\n"
    "Options:\n"
    "  --json     one JSON object per message instead, one a line:\n"
    "             {\"file\", \"line\", \"column\" (null where none), \"severity\",\n"
    "             \"stage\" (null for the file as a whole), \"continuation\" (a\n"
    "             note that belongs to the message before it), \"text\"};\n"
    "             the summary goes to standard error\n"
    "  --werror   a warning fails the check as an error does\n"
    "  --layout   after the messages, each uniform and storage block of every file\n"
    "             that built, as the driver lays it out: one member a line by its\n"
    "             full GL name (lights[2].position), with its offset in bytes, array\n"
    "             size and stride, matrix stride and order; the block's binding and\n"
    "             data size. Arrays of scalars, vec2 or vec3 whose elements lie 16\n"
    "             bytes apart get a warning (FILE: warning: ...)\n"
    "  --emit-header HEADER\n"
    "             writes HEADER: a C++ struct for each block of the files that\n"
    "             built, laid out by the driver's offsets, with padding members\n"
    "             and static_asserts on every offset and size (and the same\n"
    "             warnings)\n"
    "  --help     this text\n"
    "  --         the arguments after it are files, also when they start with -\n"
    "\n"
    "Exit status:\n"
    "  0  every file built (warnings allowed, unless --werror)\n"
    "  1  some file has an error (or, with --werror, a warning)\n"
    "  2  a usage error, a file that cannot be read, or no OpenGL context; the\n"
    "     reason is on standard error\n"
    "\n"
    "The driver's on-disk shader cache is turned off for this process\n"
    "(MESA_SHADER_CACHE_DISABLE=true, whatever it was set to): a compile that\n"
    "the cache serves comes back without its info log, so warnings would be\n"
    "shown on the first run and be gone on the next.\n";

int usageError(const std::string& why)
{
    std::fprintf(stderr, "shadercheck: %s\n%s(shadercheck --help tells more)\n", why.c_str(), usage);
    return 2;
}

// The blocks of a file that built, from a program linked for the purpose.
std::vector<verglas::BlockLayout> fileBlocks(const std::string& path)
{
    verglas::ShaderProgram program;
    bool built = false;
    if (const std::optional<verglas::CompositeStage> stage = shadercheck::stageForFileName(path)) {
        const GLenum types[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER,
                                GL_TESS_EVALUATION_SHADER};
        built = program.loadSeparateFromFile(types[static_cast<std::size_t>(*stage)], path);
    } else {
        built = program.loadComposite(path);
    }
    return built ? verglas::getBlockLayouts(program.getProgram()) : std::vector<verglas::BlockLayout>{};
}

std::string plural(int n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

int main(int argc, char** argv)
{
    bool json = false;
    bool werror = false;
    bool layout = false;
    std::string headerPath;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--help") {
            std::fputs(help, stdout);
            return 0;
        } else if (!optionsEnded && arg == "--json") {
            json = true;
        } else if (!optionsEnded && arg == "--werror") {
            werror = true;
        } else if (!optionsEnded && arg == "--layout") {
            layout = true;
        } else if (!optionsEnded && arg == "--emit-header") {
            if (i + 1 >= argc)
                return usageError("--emit-header needs the header's file name");
            headerPath = argv[++i];
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return usageError("no file to check");

    // Before the context: the driver reads this when it sets the cache up.
    // It overrides a user's own setting on purpose, as a cached compile has
    // no info log, and this program exists to show the log.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    verglas::HeadlessContext context{verglas::HeadlessContextOptions{}};
    if (!context) {
        std::fprintf(stderr, "shadercheck: %s\n", context.failure().c_str());
        return 2;
    }

    int errors = 0;
    int warnings = 0;
    int failedFiles = 0;
    int unreadable = 0;
    std::vector<verglas::BlockLayout> headerBlocks;
    for (const std::string& path : files) {
        const shadercheck::FileCheck check = shadercheck::checkFile(path);
        if (!check.readable) {
            std::fprintf(stderr, "shadercheck: cannot read %s: %s\n", path.c_str(), check.readError.c_str());
            ++unreadable;
            continue;
        }
        for (const verglas::Diagnostic& d : check.diagnostics) {
            const std::string line = json ? shadercheck::jsonDiagnostic(d) : verglas::formatDiagnostic(d);
            std::fprintf(stdout, "%s\n", line.c_str());
        }
        const int fileErrors = check.errors();
        const int fileWarnings = check.warnings();
        errors += fileErrors;
        warnings += fileWarnings;
        int layoutWarnings = 0;
        if ((layout || !headerPath.empty()) && check.built) {
            for (verglas::BlockLayout& block : fileBlocks(path)) {
                if (layout)
                    std::fprintf(stdout, "%s", verglas::formatBlockLayout(block).c_str());
                for (const std::string& w : verglas::blockLayoutWarnings(block)) {
                    std::fprintf(stdout, "%s: warning: %s block %s: %s\n", path.c_str(), block.keyword(),
                                 block.name.c_str(), w.c_str());
                    ++layoutWarnings;
                }
                headerBlocks.push_back(std::move(block));
            }
        }
        warnings += layoutWarnings;
        if (fileErrors > 0 || (werror && fileWarnings + layoutWarnings > 0))
            ++failedFiles;
    }
    if (!headerPath.empty()) {
        std::string title;
        for (const std::string& path : files)
            title += (title.empty() ? "" : ", ") + path;
        std::ofstream out(headerPath, std::ios::binary | std::ios::trunc);
        out << verglas::emitBlockHeader(headerBlocks, title);
        out.close();
        if (!out) {
            std::fprintf(stderr, "shadercheck: cannot write %s\n", headerPath.c_str());
            return 2;
        }
    }

    const int checked = static_cast<int>(files.size()) - unreadable;
    std::string summary = "shadercheck: " + plural(checked, "file") + " checked, " +
                          std::to_string(failedFiles) + " failed: " + plural(errors, "error") + ", " +
                          plural(warnings, "warning");
    if (unreadable > 0)
        summary += "; " + std::to_string(unreadable) + " could not be read";
    std::fprintf(json ? stderr : stdout, "%s\n", summary.c_str());
    std::fflush(stdout);
    if (unreadable > 0)
        return 2;
    return failedFiles > 0 ? 1 : 0;
}
