#pragma once
// Driver messages pointed at the lines of the files they came from, without
// any GL: the info log of one compile is parsed (InfoLog.h) and each line the
// driver names is turned back into a line of the file that holds the source.
//
// A driver counts lines from the start of the source string it compiled. For
// a section of a composite file that string starts on the section's body line
// (CompositeRange::line), so driver line L is file line body + L - 1; for a
// whole file (single-stage and two-file builds) it is line L itself.
//
// #line. A "#line N" directive in the source renumbers the lines after it,
// and the mapping follows it back. The GLSL versions disagree on what N
// numbers, and Mesa follows each version's text (measured on Mesa 22.3):
//  - #version 330 and later, and the ES versions ("#version 100", "300 es",
//    ...): the line after the directive is line N;
//  - #version 110 to 150, and no #version (which means 110): the directive's
//    own line is N, so the line after it is N + 1.
// The number is read as a GLSL integer (decimal, octal 0..., hex 0x...); a
// second number (the source-string index) is allowed and ignored, as Mesa's
// messages do. A directive whose number is a macro, or that sits inside a
// block comment, changes nothing; directives in a skipped #if branch are
// followed all the same (the mapping does not evaluate conditions). When two
// stretches of the source carry the same driver line, the later one is taken.
//
// Line ends are counted as Mesa's preprocessor counts them: LF, CR LF, LF CR
// and a lone CR each end one line. File lines count line feeds only (the
// composite format's lines), which gives the same numbers except in a file
// with lone carriage returns.
//
// Columns. Mesa counts columns in its preprocessor's output, not in the text
// (measured on Mesa 22.3): each run of blanks and comments is one blank (so
// "    x = hh;" reports hh at column 6, not 9), and a line continued with a
// backslash, or by a block comment that spans lines, joins the line it
// started on, which is the line reported for everything on it. The mapping
// walks such a place back through the text to the file's own line and
// 1-based byte column. What a macro expands to moves the columns after it on
// its line; those cannot be walked back (the walk does not expand macros)
// and land where Mesa's count falls in the text.

#include <verglas/composite/CompositeParser.h>
#include <verglas/composite/InfoLog.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// The file name of a source built from memory without a name.
inline constexpr const char* unnamedSourceName = "<string>";

// One driver message placed in a file.
struct Diagnostic {
    // The name the file was loaded by, or unnamedSourceName.
    std::string file;
    // 1-based line of the file; 0 for a message about the file (or program)
    // as a whole, such as a link error.
    int32_t line = 0;
    // 1-based column as the driver counts it; 0 when it gives none.
    int32_t column = 0;
    // The stage whose source the message is about; none for a link message
    // that names no stage.
    std::optional<CompositeStage> stage;
    Severity severity = Severity::error;
    // A note that belongs to the message before it (InfoLog.h).
    bool continuation = false;
    std::string text;
};

// GCC's form "file:line:column: severity: text"; without a column
// "file:line: severity: text", without a line "file: severity: text". No
// line feed is added.
std::string formatDiagnostic(const Diagnostic& diagnostic);

// How the driver's line numbers for one source map to lines of its file.
class SourceLines {
public:
    // A source without directives that starts on file line 1.
    SourceLines() = default;
    // `source` is the text exactly as it was compiled; its first line is line
    // `firstFileLine` of the file.
    SourceLines(std::string_view source, int32_t firstFileLine);

    // The file line of the driver's line `driverLine`; 0 for 0 (no line).
    // Lines past the end of the source continue the count.
    int32_t fileLine(int32_t driverLine) const;

    struct FilePlace {
        int32_t line = 0;
        int32_t column = 0;
    };
    // The file line and column of the driver's line and column (as Mesa
    // counts it, see Columns above) in `source`, which must be the text this
    // object was made from. A column of 0, or one past the end of its line,
    // stays as it is.
    FilePlace place(std::string_view source, int32_t driverLine, int32_t driverColumn) const;

    // The version of the source's #version directive, 110 without one.
    int32_t version() const { return glslVersion; }

private:
    // From physical line `physical` (1-based, in the source) on, the driver
    // numbers lines from `driverLine`.
    struct Stretch {
        int32_t physical;
        int32_t driverLine;
    };

    int32_t physicalLine(int32_t driverLine) const;
    int32_t physicalToFile(int32_t physical) const;

    int32_t firstLine = 1;
    int32_t glslVersion = 110;
    // Lines in the source, the empty one after a final line end included;
    // 0 for the default object (no end).
    int32_t physicalLines = 0;
    std::vector<Stretch> stretches{{1, 1}};
    // The file line of each physical line; empty when they are
    // firstLine, firstLine + 1, ... (no lone carriage return).
    std::vector<int32_t> fileLines;
    // The byte offset at which each physical line starts.
    std::vector<std::size_t> lineStarts;
};

// One compiled source: the file it belongs to and how the driver's lines
// map to that file's lines. It holds no view of the text, so it may outlive
// it (a link reads its log after the sources are gone). A whole file is
// {name, SourceLines(text, 1)}.
struct StageSource {
    std::string fileName;
    SourceLines lines;
};

// The sources of a composite text's stages, indexed by CompositeStage; a
// stage without a body gets the file name and a default SourceLines.
std::array<StageSource, compositeStageCount> compositeStageSources(const std::string& fileName,
                                                                  std::string_view text,
                                                                  const CompositeLayout& layout);

// Appends the messages of the info log of compiling `text` (whose place is
// `source`, made from that text), in the log's order, with their lines and
// columns mapped to `source`'s file; each gets `stage`.
void appendCompileDiagnostics(std::string_view infoLog, const StageSource& source, std::string_view text,
                              std::optional<CompositeStage> stage, std::vector<Diagnostic>& out);

// Appends the messages of a program's link log (whose sources are gone, so
// a column stays as the driver gives it). A message with a line under
// a block header naming a stage (NVIDIA) maps through that stage's source
// when `sources` holds one (null entries for stages not built); every other
// message belongs to `fileName` as a whole.
void appendLinkDiagnostics(std::string_view infoLog, const std::string& fileName,
                           const std::array<const StageSource*, compositeStageCount>& sources,
                           std::vector<Diagnostic>& out);

} // namespace verglas
#pragma GCC visibility pop
