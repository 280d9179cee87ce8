#pragma once
// The shader-file checker's work, apart from its command line (main.cpp):
// a file is prepared without GL (read, format lint, sections and their line
// maps), every stage is compiled on the current context even when an
// earlier one fails, the program is linked when all compiled, and the
// driver's logs are mapped to the file's lines. The benchmark runs the same
// code path (bench/shaders/ShaderCheckBench.cpp).

#include <verglas/composite/CompositeParser.h>
#include <verglas/composite/Diagnostics.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shadercheck {

// The stage of a single-stage file by its extension (.vert, .frag, .geom,
// .tesc, .tese, in any case); none for a composite file (any other name).
std::optional<verglas::CompositeStage> stageForFileName(const std::string& fileName);

// A file ready to be built: its text, the stage sources and the lint's
// findings. The views into `text` stay valid while the object lives.
struct PreparedFile {
    std::string name;
    std::string text;
    // Set for a single-stage file: the whole text is that stage's source.
    std::optional<verglas::CompositeStage> singleStage;
    // The byte range of each stage's source in `text`; empty: not built.
    std::array<verglas::CompositeRange, verglas::compositeStageCount> ranges{};
    std::array<verglas::StageSource, verglas::compositeStageCount> sources;
    std::vector<verglas::Diagnostic> lint;

    bool hasStage(verglas::CompositeStage stage) const { return !ranges[static_cast<std::size_t>(stage)].isEmpty(); }
    std::string_view source(verglas::CompositeStage stage) const;
};

PreparedFile prepare(const std::string& name, std::string text);

// What the driver said while building a prepared file.
struct BuildLogs {
    struct Stage {
        verglas::CompositeStage stage = verglas::CompositeStage::vertex;
        bool compiled = false;
        std::string log;
    };
    std::vector<Stage> stages; // the stages built, in compile order
    bool linkAttempted = false; // every stage compiled (and there was one)
    bool linked = false;
    std::string linkLog;
};

// Compiles every stage of `file` on the current context, then links them
// when all compiled (a single-stage file as a separable program). Leaves no
// GL object behind.
BuildLogs build(const PreparedFile& file);

struct FileCheck {
    std::string file;
    bool readable = true;
    std::string readError; // why the file could not be read
    bool built = false;    // every stage compiled and the program linked
    std::vector<verglas::Diagnostic> diagnostics; // the lint's first, then the driver's in its order

    int errors() const;   // continuations (notes) are not counted
    int warnings() const;
};

// The diagnostics of a build: the lint's findings, then each stage's and the
// link's messages on the file's lines. A stage or link that failed without
// any error message gets one of its own, so a failed build always shows.
FileCheck report(const PreparedFile& file, const BuildLogs& logs);

// Reads, prepares, builds and reports one file.
FileCheck checkFile(const std::string& path);

// One JSON object on one line (no line feed): file, line and column (null
// where there are none), severity, stage (null for the file as a whole),
// continuation and text.
std::string jsonDiagnostic(const verglas::Diagnostic& diagnostic);

// `text` as a JSON string, quotes included: quote, backslash and control
// characters escaped, valid UTF-8 kept, every byte that is not part of
// valid UTF-8 replaced by U+FFFD.
std::string jsonString(std::string_view text);

} // namespace shadercheck
