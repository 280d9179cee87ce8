#pragma once
// Driver messages pointed at the lines of the files they came from, without
// any GL: the info log of one compile is parsed (InfoLog.h) and each line the
// driver names is turned back into a line of the file that holds the source,
// through the includes that SourceExpansion.h pasted in.
//
// A driver counts lines from the start of the source string it compiled. For
// a section of a composite file that string starts on the section's body line
// (CompositeRange::line), so driver line L is file line body + L - 1; for a
// whole file (single-stage and two-file builds) it is line L itself. An
// expanded source (SourceExpansion.h) carries a table of which stretch of its
// lines came from which file, and under which chain of includes.
//
// #line. A "#line N" directive in the source renumbers the lines after it,
// and the mapping follows it back. What N numbers depends on the kind of
// message and the GLSL version (measured on Mesa 22.3):
//  - the preprocessor's messages ("preprocessor error: #error ...", a bad
//    directive): the line after the directive is line N, whatever the
//    version;
//  - the compiler's messages (syntax errors included), #version 330 and
//    later, and the ES versions ("#version 100", "300 es", ...): the line
//    after the directive is line N;
//  - the compiler's messages under #version 110 to 150, and no #version
//    (which means 110): the directive's own line is N, so the line after it
//    is N + 1.
// Directives are read as the driver's preprocessor reads them: a comment is
// a blank (also one before the "#", "/**/ #line 100"), a backslash at the
// end of a line joins the next one to it (also inside a "//" comment, which
// then swallows a directive on the next line), and the line after a
// directive is the physical line after the directive's first one, joined
// lines or not (Mesa puts the newlines it took out back after the joined
// line). The number is a GLSL integer (decimal, octal 0..., hex 0x...) of any
// length, taken modulo 2^32 as Mesa takes it (4294967296 is 0), and the
// driver prints it unsigned; a second number (the source-string index) is
// allowed and ignored, as Mesa's messages do. A directive whose number is a
// macro, or that sits inside a block comment, changes nothing; directives in
// a skipped #if branch are followed all the same (the mapping does not
// evaluate conditions). When two stretches of the source carry the same
// driver line, the later one is taken; the expansion numbers its own pieces
// so that they never share a line.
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
// 1-based byte column; the messages of one line are placed in one walk along
// it. What a macro expands to moves the columns after it on its line; those
// cannot be walked back (the walk does not expand macros) and land where
// Mesa's count falls in the text.
//
// Memory. A table holds a few entries per directive and per included piece,
// and one offset per 64 lines of the source: a source of many lines costs
// well under a byte a line. Building one may still run out of memory; the
// constructor then throws std::bad_alloc, which a build turns into a failed
// build with a message.

#include <verglas/sources/InfoLog.h>
#include <verglas/sources/ShaderStage.h>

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

// One step of an include chain: the file that included, and the line of
// its #include directive.
struct IncludeStep {
    std::string file;
    int32_t line = 0;

    bool operator==(const IncludeStep& o) const { return file == o.file && line == o.line; }
    bool operator!=(const IncludeStep& o) const { return !(*this == o); }
};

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
    // How `file` was reached when it is an included file: the file that
    // included it and the line of the directive first, then the file that
    // included that one, and so on out to the file that was built (GCC's
    // order). Empty for a message about the built file itself.
    std::vector<IncludeStep> includedFrom;
};

// GCC's form "file:line:column: severity: text"; without a column
// "file:line: severity: text", without a line "file: severity: text". No
// line feed is added. A message in an included file is preceded by the
// chain, as GCC writes it, one line each:
//     In file included from lib/b.glsl:2,
//                      from a.glsl:3:
//     lib/c.glsl:5:12: error: ...
std::string formatDiagnostic(const Diagnostic& diagnostic);

// The messages in order, each ending with a line feed; the chain of an
// included file's message is written only when it differs from the one of
// the message before it (a continuation never repeats it), as GCC does.
std::string formatDiagnostics(const std::vector<Diagnostic>& diagnostics);

// Which count of lines a message is in (see #line above).
enum class LineCount : int { compiler = 0, preprocessor };

// Where the lines of a piece of a compiled source came from: a file, and the
// chain of includes that reached it (empty for the file that was built).
struct SourceOrigin {
    // Empty for the file that was built: StageSource::fileName names it.
    std::string file;
    std::vector<IncludeStep> includedFrom;
};

// How the driver's line numbers for one source map to lines of its files.
namespace detail {
// The expansion's private builder of line tables: hidden, so the shared
// library exports the public API only.
struct __attribute__((visibility("hidden"))) SourceLinesParts;
} // namespace detail

class SourceLines {
public:
    // A source without directives that starts on file line 1.
    SourceLines() = default;
    // `source` is the text exactly as it was compiled; its first line is line
    // `firstFileLine` of the file.
    SourceLines(std::string_view source, int32_t firstFileLine);

    // From physical line `physical` (1-based, in the source) on, the lines
    // are lines of `origin` (an index into the origins) from `fileLine` on.
    struct Piece {
        int32_t physical = 1;
        int32_t origin = 0;
        int32_t fileLine = 1;
    };
    // A source pasted together from several files (SourceExpansion.h):
    // `pieces` in order of `physical`, the first on physical line 1; origin 0
    // is the file that was built.
    SourceLines(std::string_view source, std::vector<SourceOrigin> origins, std::vector<Piece> pieces);

    // The file line of the driver's line `driverLine`; 0 for 0 (no line).
    // Lines past the end of the source continue the count.
    int32_t fileLine(int64_t driverLine, LineCount count = LineCount::compiler) const;

    struct FilePlace {
        int32_t line = 0;
        int32_t column = 0;
        // Index into origins(): the file the place is in.
        int32_t origin = 0;
    };
    // The file line and column of the driver's line and column (as Mesa
    // counts it, see Columns above) in `source`, which must be the text this
    // object was made from. A column of 0, or one past the end of its line,
    // stays as it is.
    FilePlace place(std::string_view source, int64_t driverLine, int32_t driverColumn,
                    LineCount count = LineCount::compiler) const;

    // The same for many places at once, in one walk along each line that
    // holds some: linear in the size of those lines plus the places.
    struct DriverPlace {
        int64_t line = 0;
        int32_t column = 0;
        LineCount count = LineCount::compiler;
    };
    std::vector<FilePlace> places(std::string_view source, const std::vector<DriverPlace>& at) const;

    // The files the lines come from; the first is the file that was built.
    const std::vector<SourceOrigin>& origins() const;

    // The version of the source's #version directive, 110 without one.
    int32_t version() const { return glslVersion; }

private:
    // The expansion hands over the tables it learnt while writing a text.
    friend struct detail::SourceLinesParts;

    // From physical line `physical` on, the driver numbers lines from
    // `driverLine` in the preprocessor's count; after a directive the
    // compiler's count is `preprocessorShift` higher.
    struct Stretch {
        int32_t physical;
        int64_t driverLine;
        bool directive;
    };

    int32_t physicalLine(int64_t driverLine, LineCount count) const;
    FilePlace physicalToFile(int32_t physical) const;
    std::size_t offsetOfLine(std::string_view source, int32_t physical) const;
    void scan(std::string_view source);

    int32_t glslVersion = 110;
    // 1 when "#line N" numbers its own line N in the compiler's count
    // (#version 110 to 150), else 0.
    int32_t preprocessorShift = 1;
    // Lines in the source, the empty one after a final line end included;
    // 0 for the default object (no end).
    int32_t physicalLines = 0;
    std::vector<Stretch> stretches{{1, 1, false}};
    std::vector<SourceOrigin> files{SourceOrigin{}};
    // Sorted by physical line; lone carriage returns split them (the file
    // line stays while the physical one moves on).
    std::vector<Piece> pieceTable{Piece{}};
    // The physical lines that end with a lone carriage return, in order.
    std::vector<int32_t> loneCarriageReturns;
    // The physical lines right after a null directive ("#" alone), whose
    // leading blanks the driver does not count as a column.
    std::vector<int32_t> afterNullDirective;
    // The byte offset at which physical line 64 k + 1 starts.
    std::vector<uint32_t> checkpoints;
};

// One compiled source: the file it belongs to and how the driver's lines
// map to that file's lines. It holds no view of the text, so it may outlive
// it (a link reads its log after the sources are gone). A whole file is
// {name, SourceLines(text, 1)}.
struct StageSource {
    std::string fileName;
    SourceLines lines;
};

// Appends the messages of the info log of compiling `text` (whose place is
// `source`, made from that text), in the log's order, with their lines and
// columns mapped to `source`'s files (and their include chains); each gets
// `stage`. The preprocessor's messages are counted in its own count.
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
