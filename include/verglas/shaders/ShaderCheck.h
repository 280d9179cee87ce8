#pragma once
// Checking shader files on the real driver, as one call: a file (or a group
// of single-stage files linked as one program) is read, split into its
// stages, linted for what the composite format silently ignores, every stage
// is compiled even after one failed, the program is linked when all
// compiled, and the driver's logs come back as diagnostics on the files' own
// lines. The shadercheck command, its language server, the CMake helper and a
// user's own tools all call this.
//
// There are four calls:
//  - checkShaders() does all of it for one program on the current context;
//  - prepareShaders() (no GL), buildShaders() (GL) and reportShaders() (no
//    GL) are its three steps, for a caller that keeps the driver's logs
//    (a benchmark of the mapping, a test with a log of its own);
// and two helpers: shaderFileKind() tells what a file name holds, and
// formatCheckDiagnostic() writes a diagnostic in GCC's form, safe for a
// terminal.
//
// The rules every check follows:
//  - Includes and defines. Every stage's source is expanded as
//    SourceExpansion.h says, with the options' defines and include paths; a
//    message in an included file names that file and line, with its chain
//    (Diagnostic::includedFrom). An expansion error builds nothing.
//  - Kinds. A name ending in a stage extension (.vert .vs .vsh, .frag .fs
//    .fsh, .geom .gs, .tesc, .tese, .comp; any case) is a single stage, the
//    whole file; .glsl is a composite file unless a stage extension comes
//    before it (lit.frag.glsl is a fragment stage); any other name is an
//    error unless the input says what it holds (ShaderCheckInput::kind).
//  - Reading. Files are read through DataBuffer: a FIFO, a device, a folder,
//    a file larger than maxShaderFileSize is refused at once, never waited
//    on; the result is then unreadable (readable false, readError why).
//  - Lint. Besides lintComposite()'s warnings, a composite file gets a
//    warning for a section whose name is no stage but whose text holds more
//    than comments and blanks (its code is never compiled), for a header
//    whose first word is a stage ("--fragment shader"), for a "--compute"
//    section, for code before the first header, and for each section of a
//    stage that a later one replaces (the warning names the winner). A
//    composite file without any stage is an error, as is an empty
//    single-stage file.
//  - Compute shaders are compiled where the context has them (GL 4.3 or
//    GL_ARB_compute_shader), with an error where not. They are not part of
//    the composite format.
//  - A file checked alone that is a single stage is linked as a separable
//    program (so the stage's own interface is checked without a partner); a
//    group is linked as one program, the stages in the order vertex,
//    fragment, geometry, tessellation control, tessellation evaluation,
//    compute, so the link checks the interfaces between them.
//  - Order. The messages of each file come in line order (the driver's order
//    among those of one line), the messages without a line after them; the
//    files in the order given; a message in an included file stands at the
//    line of the #include that leads to it. A message the driver repeats word for word is
//    kept once. A candidate list (Mesa's notes after a call that matches no
//    overload) keeps the `candidateNotes` closest to the call's argument
//    types and ends with a note saying how many more there are.

#include <verglas/composite/Diagnostics.h>
#include <verglas/shaders/BlockLayout.h>
#include <verglas/shaders/ShaderStages.h>
#include <verglas/sources/BuildOptions.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// Larger shader files are refused unread.
constexpr int64_t maxShaderFileSize = int64_t{64} << 20;

// What a file name holds.
struct ShaderFileKind {
    enum class Kind { unknown, composite, stage };
    Kind kind = Kind::unknown;
    ShaderStage stage = ShaderStage::vertex; // for Kind::stage
};

// By the rules of Kinds above; "-" (standard input) and names without a
// known extension are unknown.
ShaderFileKind shaderFileKind(std::string_view name);

struct ShaderCheckInput {
    // The name the messages carry and, without `text`, the file read.
    std::string name;
    // The file's text, when the caller has it (standard input, an editor's
    // buffer); then nothing is read.
    std::optional<std::string> text;
    // What the file holds; unknown: by its name (shaderFileKind).
    ShaderFileKind kind;
};

struct ShaderCheckOptions {
    // Defines (NAME or NAME=VALUE) and include folders, for the include
    // expansion (BuildOptions.h, SourceExpansion.h).
    std::vector<std::string> defines;
    std::vector<std::string> includePaths;
    // Texts read in place of the files they name when included (an
    // editor's open buffers; BuildOptions::overrides). The files still count
    // among the dependencies by their paths.
    std::vector<NamedSource> overrides;
    // Notes kept of a candidate list; negative: all of them.
    int candidateNotes = 4;
    // Warnings become errors, their text ending in " [-Werror]".
    bool warningsAsErrors = false;
    // A program that links also has its uniform and storage blocks read
    // (ShaderCheckResult::blocks), as the driver lays them out.
    bool blockLayouts = false;
};

// A check's findings.
struct ShaderCheckResult {
    // The input names, in order.
    std::vector<std::string> files;
    // False when an input could not be read; `unreadableFile` names it and
    // `readError` says why. Nothing was built then.
    bool readable = true;
    std::string unreadableFile;
    std::string readError;
    // Every stage compiled and the program linked.
    bool built = false;
    std::vector<Diagnostic> diagnostics;
    // Every file the check read: the inputs read from files and what they
    // include (the include closure), for a build's dependency file.
    std::vector<std::string> dependencies;
    // With ShaderCheckOptions::blockLayouts, the blocks of the linked
    // program (BlockLayout.h); empty otherwise.
    std::vector<BlockLayout> blocks;

    int errors() const; // notes and continuations are not counted
    int warnings() const;
};

// One stage ready to compile: its GL source and how its lines map back.
struct PreparedStage {
    ShaderStage stage = ShaderStage::vertex;
    std::string source;
    StageSource place;
};

// A program ready to build: prepareShaders()'s result.
struct PreparedShaders {
    std::vector<std::string> files;
    bool readable = true;
    std::string unreadableFile;
    std::string readError;
    // The stages to compile, in compile order; empty when nothing is built.
    std::vector<PreparedStage> stages;
    // Linked as a separable program (one single-stage file on its own).
    bool separable = false;
    // The name link messages carry: the first file.
    std::string programName;
    // What the check found before the driver: read errors, kinds, the lint,
    // the include expansion's errors.
    std::vector<Diagnostic> findings;
    // An include or a define failed: nothing is built.
    bool expansionFailed = false;
    std::vector<std::string> dependencies;
};

// Reads (where an input has no text), sorts out the kinds, splits, lints.
// No GL.
PreparedShaders prepareShaders(const std::vector<ShaderCheckInput>& inputs, const ShaderCheckOptions& options);

// What the driver said while building prepared shaders.
struct ShaderBuildLogs {
    struct Stage {
        ShaderStage stage = ShaderStage::vertex;
        bool compiled = false;
        std::string log;
    };
    std::vector<Stage> stages;  // as PreparedShaders::stages
    bool linkAttempted = false; // every stage compiled (and there was one)
    bool linked = false;
    std::string linkLog;
    // The linked program's blocks, when they were asked for.
    std::vector<BlockLayout> blocks;
    // A compute stage was not compiled: the context has no compute shaders.
    bool computeUnavailable = false;
};

// Compiles every stage on the current context, then links them when all
// compiled; with `readBlocks`, reads a linked program's block layouts.
// Leaves no GL object behind.
ShaderBuildLogs buildShaders(const PreparedShaders& prepared, bool readBlocks = false);

// The diagnostics of a build: the findings and the driver's messages, in the
// order of the rules above. A stage or link that failed without an error
// message gets one of its own, so a failed build always shows.
ShaderCheckResult reportShaders(const PreparedShaders& prepared, const ShaderBuildLogs& logs,
                                const ShaderCheckOptions& options);

// prepareShaders, buildShaders (unless nothing can be built) and
// reportShaders: the inputs as one program (a group of single-stage files,
// or one file of any kind).
ShaderCheckResult checkShaders(const std::vector<ShaderCheckInput>& inputs, const ShaderCheckOptions& options = {});

// One file by name.
ShaderCheckResult checkShaderFile(const std::string& path, const ShaderCheckOptions& options = {});

// The warnings of one of a result's blocks (blockLayoutWarnings), each a
// whole-file diagnostic on the result's first file under the check's rule
// for warnings (errors with " [-Werror]" under warningsAsErrors).
std::vector<Diagnostic> blockLayoutDiagnostics(const ShaderCheckResult& result, const BlockLayout& block,
                                               const ShaderCheckOptions& options);

// GCC's form "file:line:column: severity: text", after the "In file
// included from" lines of its chain (formatDiagnostic), with every control
// byte of the file names and the text - line ends and terminal escapes
// included - written as \n, \t, \r or \xHH, so that nothing a file holds
// or is named can start a line of its own or reach a terminal raw. No line
// feed at the end.
std::string formatCheckDiagnostic(const Diagnostic& diagnostic);

// The messages in that form, each ending in a line feed, a chain written
// only where it changes (formatDiagnostics).
std::string formatCheckDiagnostics(const std::vector<Diagnostic>& diagnostics);

// `text` with its control bytes (C0, DEL and the UTF-8 C1 controls) written
// as escapes, as formatCheckDiagnostic does.
std::string escapeControls(std::string_view text);

} // namespace verglas
#pragma GCC visibility pop
