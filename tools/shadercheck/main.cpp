// shadercheck: builds shader files on the real driver without a window and
// prints what the driver and the format lint say, on the files' own lines;
// with --lsp it is a language server (LanguageServer.h).
#include "LanguageServer.h"
#include "Options.h"
#include "Output.h"

#include <verglas/context/HeadlessContext.h>
#include <verglas/shaders/BlockHeader.h>
#include <verglas/shaders/BlockLayout.h>
#include <verglas/shaders/ShaderCheck.h>
#include <verglas/util/DataBuffer.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verglas;

namespace {

// Returns the exit status for a wrong command line, so that main can report and leave in one
// statement. The text goes to standard error, which keeps standard output for the report.
int usageError(const std::string& why)
{
    std::fprintf(stderr, "shadercheck: %s\n%s(shadercheck --help tells more)\n", why.c_str(), shadercheck::usage);
    return 2;
}

// plural(1, "file") is "1 file"; 0 and 2 both take the "s".
std::string plural(int n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Standard output, with a failed write remembered: whatever was found, the
// status is then 2, as a CI gate that lost its report must not pass.
struct Output {
    bool failed = false;
    int error = 0;

    // Keeps the errno of the first failure only, as later ones tend to be its consequences. The
    // stream may also be standard error, as for the summary under --json, and a failure there
    // counts just the same.
    void write(FILE* stream, const std::string& text)
    {
        if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && !failed) {
            failed = true;
            error = errno;
        }
    }

    // Flushes standard output; false (the reason in `error`) when any write
    // to it failed.
    bool finish()
    {
        // stdio buffers what it is given, so a full disk may show up only at this flush. That is
        // why main calls finish before it settles on an exit status.
        if (std::fflush(stdout) != 0 && !failed) {
            failed = true;
            error = errno;
        }
        // Catches a failure that the stream remembers but no call above noticed. errno may have
        // changed since then, so a general input/output error stands in for the reason.
        if (std::ferror(stdout) != 0 && !failed) {
            failed = true;
            error = EIO;
        }
        return !failed;
    }
};

// Standard input whole, up to the size a shader file may have; false with
// the reason.
bool readStandardInput(std::string& text, std::string& why)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n == 0)
            return true;
        if (n < 0) {
            // A signal may interrupt the read before any byte arrives; that is no failure, so the
            // read is tried again.
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        // Tested after each chunk, so input without end is given up at most 65536 bytes past the
        // limit, while exactly maxShaderFileSize bytes are accepted. The shift turns bytes into
        // MiB: 3145728 >> 20 is 3.
        if (static_cast<int64_t>(text.size()) > maxShaderFileSize) {
            why = "larger than " + std::to_string(maxShaderFileSize >> 20) + " MiB, the most a shader file may hold";
            return false;
        }
    }
}

// Writes `text` as the whole of the file `path`; false when it cannot.
bool saveText(const std::string& path, const std::string& text)
{
    const DataBuffer bytes(text.data(), static_cast<int32_t>(text.size()));
    return bytes.saveToFile(path.c_str());
}

// "out/a.vert.d" gives the target "out/a.vert". A name without the ending, or one that is just
// ".d", is returned whole, so that a name is never cut to nothing.
std::string defaultDepfileTarget(const std::string& depfile)
{
    if (depfile.size() > 2 && depfile.compare(depfile.size() - 2, 2, ".d") == 0)
        return depfile.substr(0, depfile.size() - 2);
    return depfile;
}

} // namespace

// Handles help and server mode first, then checks the files one program at a time, and writes the
// header and the dependency file once all programs are done. The exit status is 0 when no checked
// file had an error, 1 when one had, and 2 when the job itself failed: a wrong command line, no GL
// context, an unreadable input or an output that could not be written. The server returns a status
// of its own.
int main(int argc, char** argv)
{
    shadercheck::Options options;
    const std::string why = shadercheck::parseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!why.empty())
        return usageError(why);
    if (options.help) {
        Output out;
        out.write(stdout, shadercheck::help);
        if (!out.finish()) {
            std::fprintf(stderr, "shadercheck: cannot write the output: %s\n", std::strerror(out.error));
            return 2;
        }
        return 0;
    }

    ShaderCheckOptions checkOptions;
    checkOptions.defines = options.defines;
    checkOptions.includePaths = options.includePaths;
    checkOptions.warningsAsErrors = options.werror;
    // -1 stands for --all-candidates style output without a limit; otherwise the default that
    // ShaderCheckOptions came with is kept.
    checkOptions.candidateNotes = options.allCandidates ? -1 : checkOptions.candidateNotes;
    // Either option needs the layouts, so each turns them on; only --layout prints them.
    checkOptions.blockLayouts = options.layout || !options.emitHeader.empty();

    if (options.lsp) {
        if (!options.files.empty())
            return usageError("--lsp takes no files: the editor sends them");
        return shadercheck::runLanguageServer(checkOptions);
    }
    if (options.files.empty())
        return usageError("no file to check");
    int standardInputs = 0;
    for (const shadercheck::CommandFile& f : options.files)
        standardInputs += f.name == "-" ? 1 : 0;
    // Standard input is read to its end once, so a second "-" would have nothing of its own to
    // check.
    if (standardInputs > 1)
        return usageError("standard input (-) can be checked once");

    // Before the context: the driver reads this when it sets the cache up.
    // It overrides a user's own setting on purpose, as a cached compile has
    // no info log, and this program exists to show the log.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    HeadlessContext context{HeadlessContextOptions{}};
    if (!context) {
        std::fprintf(stderr, "shadercheck: %s\n", context.failure().c_str());
        return 2;
    }

    std::string standardInput;
    std::string standardInputError;
    // Without a "-" among the files the read is skipped, as it could wait for ever on a terminal.
    // A failure is only remembered here and reported when the loop reaches the group that holds
    // "-", so the other groups are still checked.
    const bool standardInputRead = standardInputs == 0 || readStandardInput(standardInput, standardInputError);

    Output out;
    int errors = 0;
    int warnings = 0;
    int checked = 0;
    int failedFiles = 0;
    int unreadable = 0;
    std::vector<std::string> dependencies;
    std::vector<BlockLayout> headerBlocks;
    for (const std::vector<std::size_t>& group : shadercheck::programGroups(options)) {
        std::vector<ShaderCheckInput> inputs;
        bool inputFailed = false;
        for (std::size_t f : group) {
            const shadercheck::CommandFile& file = options.files[f];
            ShaderCheckInput input;
            input.name = file.name;
            input.kind = shadercheck::kindOf(file);
            if (file.name == "-") {
                input.name = "<stdin>";
                if (!standardInputRead) {
                    inputFailed = true;
                    std::fprintf(stderr, "shadercheck: cannot read standard input: %s\n", standardInputError.c_str());
                    if (options.json)
                        out.write(stdout,
                                  shadercheck::jsonLine(shadercheck::jsonUnreadable(input.name, standardInputError)) +
                                      "\n");
                }
                input.text = standardInput;
            }
            inputs.push_back(std::move(input));
        }
        // A program lacking one of its inputs is not built at all. `unreadable` goes up by one for
        // the group, however many files it has.
        if (inputFailed) {
            ++unreadable;
            continue;
        }
        const ShaderCheckResult result = checkShaders(inputs, checkOptions);
        // Taken before the test for readability, so what an unreadable result lists reaches the
        // dependency file too. A file used by two programs is listed twice.
        dependencies.insert(dependencies.end(), result.dependencies.begin(), result.dependencies.end());
        if (!result.readable) {
            // The file names are escaped as in the messages: a name is
            // outside input.
            std::fprintf(stderr, "shadercheck: cannot read %s: %s\n", escapeControls(result.unreadableFile).c_str(),
                         result.readError.c_str());
            if (options.json)
                out.write(stdout,
                          shadercheck::jsonLine(shadercheck::jsonUnreadable(result.unreadableFile, result.readError)) +
                              "\n");
            ++unreadable;
            continue;
        }
        if (options.json) {
            // Stays empty when the program has no compute input, and jsonDiagnostic then leaves a
            // missing stage null.
            std::string computeFile;
            for (const ShaderCheckInput& input : inputs)
                if (input.kind.kind == ShaderFileKind::Kind::stage && input.kind.stage == ShaderStage::compute)
                    computeFile = input.name;
            for (const Diagnostic& d : result.diagnostics)
                out.write(stdout, shadercheck::jsonLine(shadercheck::jsonDiagnostic(d, computeFile)) + "\n");
        } else {
            out.write(stdout, shadercheck::textDiagnostics(result.diagnostics));
        }
        // The blocks after the program's messages; their warnings count as
        // the driver's do (errors under --werror).
        int layoutErrors = 0;
        int layoutWarnings = 0;
        for (const BlockLayout& block : result.blocks) {
            if (options.layout)
                out.write(stdout, formatBlockLayout(block));
            for (const Diagnostic& d : blockLayoutDiagnostics(result, block, checkOptions)) {
                if (options.json)
                    out.write(stdout, shadercheck::jsonLine(shadercheck::jsonDiagnostic(d, {})) + "\n");
                else
                    out.write(stdout, shadercheck::textDiagnostics({d}));
                // Picks the counter to raise: whatever is not an error counts as a warning.
                ++(d.severity == Severity::error ? layoutErrors : layoutWarnings);
            }
            if (!options.emitHeader.empty())
                headerBlocks.push_back(block);
        }
        // Files are counted, not programs: a program of three files with one error adds 3 to
        // `checked`, 3 to `failedFiles` and 1 to `errors`.
        checked += static_cast<int>(group.size());
        errors += result.errors() + layoutErrors;
        warnings += result.warnings() + layoutWarnings;
        if (result.errors() + layoutErrors > 0)
            failedFiles += static_cast<int>(group.size());
    }

    bool headerFailed = false;
    if (!options.emitHeader.empty()) {
        std::string title;
        // The title names the files as given on the command line, joined as "a.vert, b.frag"; the
        // comma is left out before the first.
        for (const shadercheck::CommandFile& f : options.files)
            title += (title.empty() ? "" : ", ") + f.name;
        if (!saveText(options.emitHeader, emitBlockHeader(headerBlocks, title))) {
            std::fprintf(stderr, "shadercheck: cannot write %s\n", escapeControls(options.emitHeader).c_str());
            headerFailed = true;
        }
    }

    bool depfileFailed = false;
    if (!options.depfile.empty()) {
        // A target given by the user wins over the one derived from the dependency file's name.
        const std::string target =
            options.depfileTarget.empty() ? defaultDepfileTarget(options.depfile) : options.depfileTarget;
        if (!saveText(options.depfile, shadercheck::makeDependencies(target, dependencies))) {
            std::fprintf(stderr, "shadercheck: cannot write the dependency file %s\n",
                         escapeControls(options.depfile).c_str());
            depfileFailed = true;
        }
    }

    std::string summary = "shadercheck: " + plural(checked, "file") + " checked, " + std::to_string(failedFiles) +
                          " failed: " + plural(errors, "error") + ", " + plural(warnings, "warning");
    if (unreadable > 0)
        summary += "; " + std::to_string(unreadable) + " could not be read";
    // Under --json the summary goes to standard error, as it is not JSON and would break a reader
    // that parses standard output line by line.
    out.write(options.json ? stderr : stdout, summary + "\n");
    if (!out.finish()) {
        std::fprintf(stderr, "shadercheck: cannot write the output: %s\n", std::strerror(out.error));
        return 2;
    }
    // Tested before the failed files, so 2 wins over 1: a run that is incomplete must not look
    // like one that merely found errors.
    if (unreadable > 0 || depfileFailed || headerFailed)
        return 2;
    return failedFiles > 0 ? 1 : 0;
}
