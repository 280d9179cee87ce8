/*
 * Maps the line and column numbers a GLSL driver reports back to the files the source came from,
 * and formats the results as compiler-style text. A SourceLines is filled once, either by reading
 * the source or from parts gathered elsewhere, and holds tables ordered by physical line. Lookups
 * go in two steps: a driver line becomes a physical line through the #line stretches, then a file
 * line through the pieces. Columns need the source text as well, so a caller must pass the same
 * text the tables were built from. The two append functions at the end parse an info log, run its
 * messages through this mapping and add one diagnostic per message.
 */
#include <verglas/sources/Diagnostics.h>

#include "Directives.h"
#include "SourceLinesParts.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

namespace verglas {

using detail::isBlank;
using detail::isLineEnd;

namespace {

// Line arithmetic is done in 64 bits and narrowed here. A negative result becomes 0, which
// formatPlace prints as no line at all.
int32_t clampLine(int64_t line)
{
    return static_cast<int32_t>(std::clamp<int64_t>(line, 0, std::numeric_limits<int32_t>::max()));
}

// Driver line numbers wrap at 32 bits: a directive number of 4294967295 with a shift of 1 makes
// its stretch start at 0.
constexpr int64_t lineWrap = int64_t{1} << 32;

// Lines of a checkpoint's stride (SourceLines::checkpoints).
constexpr int32_t checkpointStride = 64;

// Writes one line per step, joined with commas, and ends the last with a colon. An empty chain
// writes nothing, so callers need not test for it.
void appendChain(std::string& out, const std::vector<IncludeStep>& chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i) {
        out += i == 0 ? "In file included from " : "                 from ";
        out += chain[i].file;
        out += ':' + std::to_string(chain[i].line);
        out += i + 1 < chain.size() ? ",\n" : ":\n";
    }
}

std::string formatPlace(const Diagnostic& d)
{
    std::string out = d.file;
    if (d.line > 0) {
        out += ':' + std::to_string(d.line);
        if (d.column > 0)
            out += ':' + std::to_string(d.column);
    }
    out += ": ";
    out += severityName(d.severity);
    out += ": ";
    out += d.text;
    return out;
}

} // namespace

std::string formatDiagnostic(const Diagnostic& d)
{
    std::string out;
    appendChain(out, d.includedFrom);
    return out + formatPlace(d);
}

// Prints an include chain only when it differs from that of the last diagnostic that wasn't a
// continuation, so a run of messages from one included file shows it once. Continuations never
// print a chain. The pointer refers into `diagnostics`, which stays unchanged throughout.
std::string formatDiagnostics(const std::vector<Diagnostic>& diagnostics)
{
    std::string out;
    const std::vector<IncludeStep>* chain = nullptr;
    for (const Diagnostic& d : diagnostics) {
        const bool sameFile = chain != nullptr && *chain == d.includedFrom;
        if (!d.continuation && !sameFile)
            appendChain(out, d.includedFrom);
        if (!d.continuation || chain == nullptr)
            chain = &d.includedFrom;
        out += formatPlace(d);
        out += '\n';
    }
    return out;
}

SourceLines::SourceLines(std::string_view source, int32_t firstFileLine)
{
    // Relies on pieceTable already holding one piece; scan leaves that table alone, so the order
    // of these two steps is free.
    pieceTable.front().fileLine = firstFileLine;
    scan(source);
}

SourceLines::SourceLines(std::string_view source, std::vector<SourceOrigin> origins, std::vector<Piece> pieces)
{
    files = std::move(origins);
    if (files.empty())
        files.emplace_back();
    if (pieces.empty() || pieces.front().physical != 1)
        pieces.insert(pieces.begin(), Piece{});
    pieceTable = std::move(pieces);
    scan(source);
}

// Builds the same tables as scan from parts already collected, without reading the directives
// again. `origins` and `pieces` are moved from only on success; when a carriage return makes it
// give up, they are untouched and the caller can still use them. It also stores the line count it
// finds in `parts`.
std::optional<SourceLines> detail::SourceLinesParts::make(std::string_view source, std::vector<SourceOrigin>& origins,
                                                          std::vector<SourceLines::Piece>& pieces,
                                                          SourceLinesParts& parts)
{
    // Without carriage returns every physical line ends with a line feed:
    // the line starts are found by memchr, far faster than a reading.
    if (source.find('\r') != std::string_view::npos)
        return std::nullopt;
    SourceLines lines;
    lines.checkpoints.reserve(source.size() / (checkpointStride * 16) + 1);
    int32_t physical = 1;
    std::size_t start = 0;
    while (true) {
        if ((physical - 1) % checkpointStride == 0)
            lines.checkpoints.push_back(static_cast<uint32_t>(start));
        const std::size_t feed = source.find('\n', start);
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
        ++physical;
    }
    // The text after the last line feed counts as a line even when empty: "a\nb\n" has 3.
    parts.physicalLines = physical;
    lines.files = std::move(origins);
    if (lines.files.empty())
        lines.files.emplace_back();
    if (pieces.empty() || pieces.front().physical != 1)
        pieces.insert(pieces.begin(), SourceLines::Piece{});
    lines.pieceTable = std::move(pieces);
    lines.glslVersion = parts.glslVersion;
    lines.preprocessorShift = parts.preprocessorShift;
    lines.physicalLines = parts.physicalLines;
    lines.stretches.reserve(parts.lineDirectives.size() + 1);
    for (const auto& [after, number] : parts.lineDirectives)
        lines.stretches.push_back({after, number, true});
    // Entries past the last line are dropped, as there is no such line to look up. The order is
    // kept because places searches this list by bisection.
    for (const int32_t after : parts.afterNullDirective)
        if (after <= physical)
            lines.afterNullDirective.push_back(after);
    return lines;
}

// Compares the line tables field by field, but of the files only their number, not their names or
// include chains.
bool detail::SourceLinesParts::same(const SourceLines& a, const SourceLines& b)
{
    auto samePieces = [](const SourceLines::Piece& x, const SourceLines::Piece& y) {
        return x.physical == y.physical && x.origin == y.origin && x.fileLine == y.fileLine;
    };
    auto sameStretches = [](const SourceLines::Stretch& x, const SourceLines::Stretch& y) {
        return x.physical == y.physical && x.driverLine == y.driverLine && x.directive == y.directive;
    };
    return a.glslVersion == b.glslVersion && a.preprocessorShift == b.preprocessorShift &&
           a.physicalLines == b.physicalLines && a.files.size() == b.files.size() &&
           std::equal(a.pieceTable.begin(), a.pieceTable.end(), b.pieceTable.begin(), b.pieceTable.end(),
                      samePieces) &&
           std::equal(a.stretches.begin(), a.stretches.end(), b.stretches.begin(), b.stretches.end(), sameStretches) &&
           a.loneCarriageReturns == b.loneCarriageReturns && a.afterNullDirective == b.afterNullDirective &&
           a.checkpoints == b.checkpoints;
}

const std::vector<SourceOrigin>& SourceLines::origins() const
{
    return files;
}

// Fills the tables in one reading. The first callback sees physical lines and records offsets and
// lone carriage returns; the second sees logical lines and records directives. Both get lines in
// ascending order, which keeps each table sorted for the later searches.
void SourceLines::scan(std::string_view source)
{
    // One offset per checkpointStride lines: a 4-byte entry per 64 lines,
    // however the vector grows.
    checkpoints.reserve(source.size() / (checkpointStride * 16) + 1);

    bool sawVersion = false;
    int32_t lastPhysical = 1;
    bool previousNull = false;
    detail::readLines(
        source,
        [&](int32_t physical, std::size_t start, detail::LineEnd end) {
            if ((physical - 1) % checkpointStride == 0)
                checkpoints.push_back(static_cast<uint32_t>(start));
            if (end == detail::LineEnd::loneCarriageReturn)
                loneCarriageReturns.push_back(physical);
            lastPhysical = physical;
        },
        [&](const detail::LogicalLine& line, std::string_view text) {
            // Tested before the directive check, because the line after a lone "#" may be of any
            // kind, even another "#".
            if (previousNull) {
                afterNullDirective.push_back(line.firstPhysical);
                previousNull = false;
            }
            if (!line.directive)
                return;
            detail::VersionDirective version;
            uint32_t number = 0;
            // Only the first #version that can be read sets the version and the shift.
            if (!sawVersion && detail::readVersion(text, version)) {
                sawVersion = true;
                glslVersion =
                    static_cast<int32_t>(std::min<uint32_t>(version.number, std::numeric_limits<int32_t>::max()));
                preprocessorShift = version.nextLineIsN() ? 0 : 1;
            } else if (detail::readLineDirective(text, number)) {
                // The next physical line after the directive's first one,
                // however many lines the directive spans.
                stretches.push_back({line.firstPhysical + 1, number, true});
            } else if (text == "#") {
                previousNull = true;
            }
        });
    physicalLines = lastPhysical;
}

SourceLines::FilePlace SourceLines::physicalToFile(int32_t physical) const
{
    // The piece holding the line, and the lone carriage returns inside it
    // before the line (each keeps the file line where it is).
    auto after = std::upper_bound(pieceTable.begin(), pieceTable.end(), physical,
                                  [](int32_t p, const Piece& piece) { return p < piece.physical; });
    // A line before the first piece is counted from that piece.
    const Piece& piece = after == pieceTable.begin() ? pieceTable.front() : *(after - 1);
    const auto from = std::lower_bound(loneCarriageReturns.begin(), loneCarriageReturns.end(), piece.physical);
    // Stops short of `physical` itself: a carriage return ending that line comes after it and
    // can't affect its number.
    const auto to = std::lower_bound(from, loneCarriageReturns.end(), physical);
    FilePlace place;
    place.origin = piece.origin;
    place.line = clampLine(int64_t{piece.fileLine} + physical - piece.physical - (to - from));
    return place;
}

int32_t SourceLines::fileLine(int64_t driverLine, LineCount count) const
{
    return driverLine > 0 ? physicalToFile(physicalLine(driverLine, count)).line : 0;
}

int32_t SourceLines::physicalLine(int64_t driverLine, LineCount count) const
{
    auto start = [&](const Stretch& s) {
        const int64_t shift = s.directive && count == LineCount::compiler ? preprocessorShift : 0;
        return (s.driverLine + shift) % lineWrap;
    };
    // The latest stretch whose numbers hold the line. A stretch ends where
    // the next begins; the last one at the end of the source.
    for (std::size_t k = stretches.size(); k-- > 0;) {
        const Stretch& s = stretches[k];
        const int64_t first = start(s);
        if (driverLine < first)
            continue;
        const int64_t offset = driverLine - first;
        // The end is exclusive: stretches starting at 6 and 11 leave the first one offsets 0 to 4.
        // The line holding the next #line still belongs to the earlier stretch.
        const int64_t end = k + 1 < stretches.size() ? stretches[k + 1].physical : int64_t{physicalLines} + 1;
        if (physicalLines > 0 && offset >= end - s.physical)
            continue;
        return clampLine(s.physical + offset);
    }
    // No stretch holds it (a line the driver made up past a stretch's end):
    // count on from the latest stretch that starts below it.
    for (std::size_t k = stretches.size(); k-- > 0;) {
        const Stretch& s = stretches[k];
        const int64_t first = start(s);
        if (first <= driverLine)
            return clampLine(int64_t{s.physical} + driverLine - first);
    }
    // Below the start of every stretch, the driver's number is taken as the physical line itself.
    return clampLine(driverLine);
}

std::size_t SourceLines::offsetOfLine(std::string_view source, int32_t physical) const
{
    const auto k = static_cast<std::size_t>((physical - 1) / checkpointStride);
    if (physical < 1 || k >= checkpoints.size())
        return std::string_view::npos;
    std::size_t pos = checkpoints[k];
    const std::size_t n = source.size();
    for (int32_t skip = (physical - 1) % checkpointStride; skip > 0; --skip) {
        while (pos < n && !isLineEnd(source[pos]))
            ++pos;
        if (pos >= n)
            return std::string_view::npos;
        const std::size_t next = pos + 1;
        // Two different line end characters in a row, such as "\r\n", end one line; two equal ones
        // end two.
        pos = next < n && isLineEnd(source[next]) && source[next] != source[pos] ? next + 1 : next;
    }
    return pos <= n ? pos : std::string_view::npos;
}

SourceLines::FilePlace SourceLines::place(std::string_view source, int64_t driverLine, int32_t driverColumn,
                                          LineCount count) const
{
    return places(source, {DriverPlace{driverLine, driverColumn, count}}).front();
}

// Results keep the order of `at`, one for each place. Every positive line is mapped first; then
// the places with a column are grouped by line and count, and each group's line is walked once. A
// column the walk doesn't reach stays as the driver gave it, with the line already mapped.
std::vector<SourceLines::FilePlace> SourceLines::places(std::string_view source,
                                                        const std::vector<DriverPlace>& at) const
{
    std::vector<FilePlace> result(at.size());
    // The physical line of each place; those with a column to walk, in
    // order of line, count and column, so each line is walked once.
    std::vector<int32_t> physical(at.size(), 0);
    std::vector<std::size_t> walk;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const DriverPlace& p = at[i];
        result[i].column = p.column;
        // Without a line a column means nothing, so it is cleared.
        if (p.line <= 0) {
            result[i].column = 0;
            continue;
        }
        physical[i] = physicalLine(p.line, p.count);
        const FilePlace file = physicalToFile(physical[i]);
        result[i].line = file.line;
        result[i].origin = file.origin;
        if (p.column > 0 && physical[i] <= physicalLines)
            walk.push_back(i);
    }
    // The grouping below needs equal lines and counts side by side, and the walk needs ascending
    // columns, as it never goes back.
    std::sort(walk.begin(), walk.end(), [&](std::size_t a, std::size_t b) {
        if (physical[a] != physical[b])
            return physical[a] < physical[b];
        if (at[a].count != at[b].count)
            return at[a].count < at[b].count;
        return at[a].column < at[b].column;
    });

    const std::size_t n = source.size();
    auto lineEndLength = [&](std::size_t p) -> std::size_t {
        return p + 1 < n && isLineEnd(source[p + 1]) && source[p + 1] != source[p] ? 2 : 1;
    };
    for (std::size_t g = 0; g < walk.size();) {
        const int32_t line = physical[walk[g]];
        const LineCount count = at[walk[g]].count;
        std::size_t groupEnd = g;
        while (groupEnd < walk.size() && physical[walk[groupEnd]] == line && at[walk[groupEnd]].count == count)
            ++groupEnd;
        const std::size_t start = offsetOfLine(source, line);
        if (start == std::string_view::npos || start > n) {
            g = groupEnd;
            continue;
        }
        // The file line a byte is on, and where that line starts, followed
        // along the walk (a join or a comment may cross line ends).
        int32_t currentPhysical = line;
        std::size_t fileLineStart = start;
        if (start > 0 && source[start - 1] == '\r' && !(start > 1 && source[start - 2] == '\n')) {
            const std::size_t lf = source.rfind('\n', start - 1);
            fileLineStart = lf == std::string_view::npos ? 0 : lf + 1;
        }
        // Takes the position of a line end and returns the one after it. A lone carriage return
        // advances the physical line but keeps the file line's start, matching physicalToFile,
        // which subtracts it from the line number.
        auto crossLineEnd = [&](std::size_t p) {
            const std::size_t len = lineEndLength(p);
            if (source[p] == '\n' || len == 2)
                fileLineStart = p + len;
            ++currentPhysical;
            return p + len;
        };
        // Sets line and origin again, because a join or a comment may have carried the walk onto a
        // later line, or into another piece, than the one first mapped. Columns are counted in
        // bytes from 1.
        auto resolve = [&](std::size_t i, std::size_t pos) {
            const FilePlace file = physicalToFile(currentPhysical);
            result[i].line = file.line;
            result[i].origin = file.origin;
            result[i].column = clampLine(static_cast<int64_t>(pos - fileLineStart) + 1);
        };

        if (count == LineCount::preprocessor) {
            // The preprocessor counts the bytes of its line.
            std::size_t lineEnd = start;
            while (lineEnd < n && !isLineEnd(source[lineEnd]))
                ++lineEnd;
            for (std::size_t k = g; k < groupEnd; ++k) {
                const std::size_t i = walk[k];
                const auto column = static_cast<std::size_t>(at[i].column);
                // A column past the line's end keeps the driver's value: 5 on the line "abc" stays
                // 5.
                if (column <= lineEnd - start)
                    resolve(i, start + column - 1);
            }
            g = groupEnd;
            continue;
        }

        // Walk the text as the preprocessor hands it on, counting what it
        // keeps: a run of blanks and comments is one blank (none at the
        // start of the line after a null directive, which takes it), a
        // backslash line end is nothing, and only a line end outside a
        // comment ends the line.
        std::size_t pos = start;
        int64_t kept = 0;
        // Starting inside a run means leading blanks count for nothing: after a null directive,
        // the "x" in "  x" is column 1 instead of 2.
        bool inRun = std::binary_search(afterNullDirective.begin(), afterNullDirective.end(), line);
        std::size_t k = g;
        // Must be called while `pos` is still on the character just counted. Several messages may
        // share a column, so all of them are resolved before moving on; true means the group is
        // finished.
        auto reached = [&]() {
            while (k < groupEnd && at[walk[k]].column == kept) {
                resolve(walk[k], pos);
                ++k;
            }
            return k >= groupEnd;
        };
        while (pos < n && !isLineEnd(source[pos]) && k < groupEnd) {
            const char c = source[pos];
            // `inRun` is left alone, so blanks on both sides of the join still form one run.
            if (c == '\\' && pos + 1 < n && isLineEnd(source[pos + 1])) {
                pos = crossLineEnd(pos + 1);
                continue;
            }
            if (c == '/' && pos + 1 < n && source[pos + 1] == '/')
                break;
            const bool comment = c == '/' && pos + 1 < n && source[pos + 1] == '*';
            if (comment || isBlank(c)) {
                // Only the first character of a run is counted, so a column on the run resolves to
                // where the run begins.
                if (!inRun) {
                    ++kept;
                    if (reached())
                        break;
                }
                inRun = true;
                if (comment) {
                    pos += 2;
                    while (pos < n && !(source[pos] == '*' && pos + 1 < n && source[pos + 1] == '/')) {
                        if (isLineEnd(source[pos]))
                            pos = crossLineEnd(pos);
                        else
                            ++pos;
                    }
                    // A comment that is never closed runs to the end of the source, which also
                    // ends the walk.
                    pos = pos < n ? pos + 2 : n;
                } else {
                    ++pos;
                }
                continue;
            }
            inRun = false;
            ++kept;
            if (reached())
                break;
            ++pos;
        }
        g = groupEnd;
    }
    return result;
}

namespace {

// Origin 0 stands for the stage's own file; a higher one picks the included file and its chain
// from the origins. With no source, the fallback name is used.
Diagnostic placed(const InfoLogMessage& m, const StageSource* source, const SourceLines::FilePlace& at,
                  const std::string& fallbackFile, std::optional<CompositeStage> stage)
{
    Diagnostic d;
    d.file = fallbackFile;
    if (source != nullptr) {
        d.file = source->fileName;
        const std::vector<SourceOrigin>& origins = source->lines.origins();
        if (at.line > 0 && at.origin > 0 && static_cast<std::size_t>(at.origin) < origins.size()) {
            d.file = origins[static_cast<std::size_t>(at.origin)].file;
            d.includedFrom = origins[static_cast<std::size_t>(at.origin)].includedFrom;
        }
    }
    d.line = at.line;
    d.column = at.line > 0 ? at.column : 0;
    d.stage = stage;
    d.severity = m.severity;
    d.continuation = m.continuation;
    d.text = m.text;
    return d;
}

} // namespace

// All messages are mapped in one call to places, so many errors on one line cost a single walk.
// Messages, places and results match by index. `text` must be the source that `source.lines`
// describes.
void appendCompileDiagnostics(std::string_view infoLog, const StageSource& source, std::string_view text,
                              std::optional<CompositeStage> stage, std::vector<Diagnostic>& out)
{
    const std::vector<InfoLogMessage> messages = parseInfoLog(infoLog);
    std::vector<SourceLines::DriverPlace> at;
    at.reserve(messages.size());
    for (const InfoLogMessage& m : messages)
        at.push_back({m.line, m.column, m.preprocessor ? LineCount::preprocessor : LineCount::compiler});
    const std::vector<SourceLines::FilePlace> places = source.lines.places(text, at);
    out.reserve(out.size() + messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        out.push_back(placed(messages[i], &source, places[i], source.fileName, stage));
}

void appendLinkDiagnostics(std::string_view infoLog, const std::string& fileName,
                           const std::array<const StageSource*, compositeStageCount>& sources,
                           std::vector<Diagnostic>& out)
{
    for (const InfoLogMessage& m : parseInfoLog(infoLog)) {
        const StageSource* source = m.stage ? sources[static_cast<std::size_t>(*m.stage)] : nullptr;
        // A message that names no stage, a stage without a source, or no line can't be mapped, so
        // it is reported against `fileName` alone.
        if (source == nullptr || m.line <= 0) {
            out.push_back(placed(m, nullptr, SourceLines::FilePlace{}, fileName, m.stage));
            continue;
        }
        // The sources are gone: the line is mapped, the column stays.
        SourceLines::FilePlace at = source->lines.places({}, {{m.line, 0, LineCount::compiler}}).front();
        // The lookup passed column 0, which keeps places from walking the empty text; the driver's
        // own column is put back here unconverted.
        at.column = m.column;
        out.push_back(placed(m, source, at, fileName, m.stage));
    }
}

} // namespace verglas
