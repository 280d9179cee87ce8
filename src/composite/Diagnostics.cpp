/*
 * Traces the lines and columns in a driver's info log back to the composite file a shader stage
 * was cut from, and prints the result. Each stage's text is scanned once, at construction of its
 * SourceLines, which records where lines start and how #version and #line renumber them. A message
 * then goes from driver line to physical line of the stage text to file line. Compile messages
 * also get their column corrected, which needs the same text the SourceLines was built from, since
 * only byte offsets into it are kept. Link messages keep the driver's column.
 */
#include <verglas/composite/Diagnostics.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace verglas {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Takes 64 bits so that callers can add offsets to a line number without overflow; the sum is then
// cut to 0..INT32_MAX.
int32_t clampLine(int64_t line)
{
    return static_cast<int32_t>(std::clamp<int64_t>(line, 0, std::numeric_limits<int32_t>::max()));
}

// Reads a directive word after "#" and blanks; true when `word` stands there
// followed by a blank or the end of the line.
bool directive(std::string_view line, std::size_t& pos, std::string_view word)
{
    if (line.compare(pos, word.size(), word) != 0)
        return false;
    const std::size_t after = pos + word.size();
    if (after < line.size() && !isBlank(line[after]))
        return false;
    // `pos` moves only on a match, so a caller can try another word at the same place after a
    // failure.
    pos = after;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    return true;
}

// A GLSL integer constant at `pos`: decimal, octal with a leading 0, hex
// with 0x; false for anything else or for a value beyond 32 bits.
bool integer(std::string_view line, std::size_t& pos, int64_t& value)
{
    int base = 10;
    std::size_t p = pos;
    if (p + 1 < line.size() && line[p] == '0' && (line[p + 1] == 'x' || line[p + 1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p < line.size() && line[p] == '0') {
        base = 8;
    }
    const std::size_t digits = p;
    int64_t v = 0;
    for (; p < line.size(); ++p) {
        const char c = line[p];
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Hex letters are read in every base and refused here: "08" fails in base 8, "1a" in base
        // 10.
        if (d >= base)
            return false;
        v = v * base + d;
        // Checked at each digit, so `v` is at most INT32_MAX before the next multiplication and
        // cannot overflow 64 bits.
        if (v > std::numeric_limits<int32_t>::max())
            return false;
    }
    // Refuses "0x" without digits and a number with something stuck to it, such as "12;"; `value`
    // and `pos` are then left as they were.
    if (p == digits || (p < line.size() && !isBlank(line[p])))
        return false;
    value = v;
    pos = p;
    return true;
}

// Whether a block comment is open at the end of `line`, given whether one
// was open at its start.
bool commentOpenAfter(std::string_view line, bool open)
{
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (open) {
            if (line[i] == '*' && line[i + 1] == '/') {
                open = false;
                ++i;
            }
        } else if (line[i] == '/' && line[i + 1] == '/') {
            return false;
        } else if (line[i] == '/' && line[i + 1] == '*') {
            open = true;
            ++i;
        }
    }
    return open;
}

} // namespace

// Gives "file:line:column: severity: text". A line of 0 means no known place and drops the column
// too, which would otherwise read as a line.
std::string formatDiagnostic(const Diagnostic& d)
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

SourceLines::SourceLines(std::string_view source, int32_t firstFileLine) : firstLine(firstFileLine)
{
    bool sawVersion = false;
    // Whether "#line N" numbers the next line N (else the directive's own).
    bool nextLineIsN = false;
    bool inComment = false;
    bool loneCarriageReturn = false;
    int32_t physical = 1;
    int32_t fileLine = firstFileLine;
    std::vector<int32_t> lines{fileLine};
    lineStarts.push_back(0);

    std::size_t begin = 0;
    for (;;) {
        std::size_t end = begin;
        while (end < source.size() && source[end] != '\n' && source[end] != '\r')
            ++end;
        const std::string_view line = source.substr(begin, end - begin);

        std::size_t pos = 0;
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        // A '#' counts only as the first non-blank of a line that no block comment runs into, so a
        // commented-out directive renumbers nothing.
        if (!inComment && pos < line.size() && line[pos] == '#') {
            ++pos;
            while (pos < line.size() && isBlank(line[pos]))
                ++pos;
            int64_t n = 0;
            if (!sawVersion && directive(line, pos, "version") && integer(line, pos, n)) {
                sawVersion = true;
                glslVersion = static_cast<int32_t>(n);
                while (pos < line.size() && isBlank(line[pos]))
                    ++pos;
                const bool es = line.compare(pos, 2, "es") == 0 && (pos + 2 == line.size() || isBlank(line[pos + 2]));
                nextLineIsN = es || glslVersion == 100 || glslVersion >= 330;
            } else if (directive(line, pos, "line") && integer(line, pos, n)) {
                stretches.push_back({physical + 1, clampLine(nextLineIsN ? n : n + 1)});
            }
        }
        inComment = commentOpenAfter(line, inComment);

        if (end >= source.size())
            break;
        // One line end: LF, CR, or either followed by the other.
        std::size_t next = end + 1;
        if (next < source.size() && (source[next] == '\n' || source[next] == '\r') && source[next] != source[end])
            ++next;
        const bool lineFeed = source[end] == '\n' || (next - end == 2);
        loneCarriageReturn = loneCarriageReturn || !lineFeed;
        fileLine += lineFeed ? 1 : 0;
        ++physical;
        lines.push_back(fileLine);
        lineStarts.push_back(next);
        begin = next;
    }
    physicalLines = physical;
    // Without a lone CR a file line is plain addition from the first line. physicalToFile takes an
    // empty `fileLines` as the sign to add.
    if (loneCarriageReturn)
        fileLines = std::move(lines);
}

int32_t SourceLines::physicalToFile(int32_t physical) const
{
    if (fileLines.empty())
        return clampLine(int64_t{firstLine} + physical - 1);
    const auto count = static_cast<int32_t>(fileLines.size());
    if (physical <= count)
        return fileLines[static_cast<std::size_t>(physical - 1)];
    return clampLine(int64_t{fileLines.back()} + physical - count);
}

int32_t SourceLines::fileLine(int32_t driverLine) const
{
    return driverLine > 0 ? physicalToFile(physicalLine(driverLine)) : 0;
}

int32_t SourceLines::physicalLine(int32_t driverLine) const
{
    // The latest stretch whose numbers hold the line. A stretch ends where
    // the next begins; the last one at the end of the source.
    for (std::size_t k = stretches.size(); k-- > 0;) {
        const Stretch& s = stretches[k];
        if (driverLine < s.driverLine)
            continue;
        const int64_t offset = int64_t{driverLine} - s.driverLine;
        // A stretch still covers the next directive's own line, because the next one starts after
        // it. Where two stretches use the same numbers, the search from the back lets the later
        // one win.
        const int32_t end = k + 1 < stretches.size() ? stretches[k + 1].physical : physicalLines + 1;
        if (physicalLines > 0 && offset >= end - s.physical)
            continue;
        return clampLine(s.physical + offset);
    }
    // No stretch holds it (a line the driver made up past a stretch's end):
    // count on from the latest stretch that starts below it.
    for (std::size_t k = stretches.size(); k-- > 0;) {
        const Stretch& s = stretches[k];
        if (s.driverLine <= driverLine)
            return clampLine(int64_t{s.physical} + driverLine - s.driverLine);
    }
    return driverLine;
}

SourceLines::FilePlace SourceLines::place(std::string_view source, int32_t driverLine, int32_t driverColumn) const
{
    FilePlace result{fileLine(driverLine), driverColumn};
    const int32_t physical = driverLine > 0 ? physicalLine(driverLine) : 0;
    if (driverColumn <= 0 || physical <= 0 || static_cast<std::size_t>(physical) > lineStarts.size())
        return result;

    // Walk the text as the preprocessor hands it on, counting what it keeps:
    // a run of blanks and comments is one blank, a backslash line end is
    // nothing, and only a line end outside a comment ends the line.
    const std::size_t n = source.size();
    std::size_t pos = lineStarts[static_cast<std::size_t>(physical - 1)];
    int32_t kept = 0;
    bool inRun = false;
    auto isLineEnd = [&](std::size_t p) { return source[p] == '\n' || source[p] == '\r'; };
    auto lineEndLength = [&](std::size_t p) -> std::size_t {
        return p + 1 < n && isLineEnd(p + 1) && source[p + 1] != source[p] ? 2 : 1;
    };
    while (pos < n && !isLineEnd(pos)) {
        const char c = source[pos];
        // A splice leaves `inRun` as it is, so blanks on both sides of it still count as one.
        if (c == '\\' && pos + 1 < n && isLineEnd(pos + 1)) {
            pos += 1 + lineEndLength(pos + 1);
            continue;
        }
        const bool comment = c == '/' && pos + 1 < n && source[pos + 1] == '*';
        if (c == '/' && pos + 1 < n && source[pos + 1] == '/')
            break;
        if (comment || isBlank(c)) {
            if (!inRun && ++kept == driverColumn)
                break;
            inRun = true;
            if (comment) {
                const std::size_t close = source.find("*/", pos + 2);
                pos = close == std::string_view::npos ? n : close + 2;
            } else {
                ++pos;
            }
            continue;
        }
        inRun = false;
        if (++kept == driverColumn)
            break;
        ++pos;
    }
    if (kept != driverColumn || pos >= n)
        return result;

    // `pos` is the byte the driver means; give its file line and column.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), pos);
    // Counts the line starts at or before `pos`: with starts 0, 10, 25 and `pos` 12 the physical
    // line is 2. After a splice or a multi-line comment it can be later than the line the walk
    // began on.
    const auto line = static_cast<int32_t>(after - lineStarts.begin());
    // File columns count from the last LF and not from a lone CR, to match the file lines of
    // physicalToFile.
    const std::size_t lineFeed = source.rfind('\n', pos == 0 ? 0 : pos - 1);
    const std::size_t fileLineStart = lineFeed == std::string_view::npos || lineFeed >= pos ? 0 : lineFeed + 1;
    result.line = physicalToFile(line);
    result.column = clampLine(static_cast<int64_t>(pos - fileLineStart) + 1);
    return result;
}

std::array<StageSource, compositeStageCount> compositeStageSources(const std::string& fileName,
                                                                  std::string_view text,
                                                                  const CompositeLayout& layout)
{
    std::array<StageSource, compositeStageCount> sources;
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const CompositeRange& r = layout.stages[i];
        sources[i].fileName = fileName;
        // The range is half-open, in bytes of `text`. An empty one, or one that does not fit,
        // leaves `lines` default-constructed; the file name is set either way.
        if (!r.isEmpty() && r.start >= 0 && static_cast<std::size_t>(r.end) <= text.size())
            sources[i].lines = SourceLines(
                text.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.end - r.start)), r.line);
    }
    return sources;
}

namespace {

Diagnostic placed(const InfoLogMessage& m, const std::string& file, int32_t line, std::optional<CompositeStage> stage)
{
    Diagnostic d;
    d.file = file;
    d.line = line;
    d.column = line > 0 ? m.column : 0;
    d.stage = stage;
    d.severity = m.severity;
    d.continuation = m.continuation;
    d.text = m.text;
    return d;
}

} // namespace

void appendCompileDiagnostics(std::string_view infoLog, const StageSource& source, std::string_view text,
                              std::optional<CompositeStage> stage, std::vector<Diagnostic>& out)
{
    for (const InfoLogMessage& m : parseInfoLog(infoLog)) {
        const SourceLines::FilePlace at = source.lines.place(text, m.line, m.column);
        Diagnostic d = placed(m, source.fileName, at.line, stage);
        // place() may have moved the column, so it replaces the driver's one that placed() copied.
        d.column = at.line > 0 ? at.column : 0;
        out.push_back(std::move(d));
    }
}

void appendLinkDiagnostics(std::string_view infoLog, const std::string& fileName,
                           const std::array<const StageSource*, compositeStageCount>& sources,
                           std::vector<Diagnostic>& out)
{
    for (const InfoLogMessage& m : parseInfoLog(infoLog)) {
        const StageSource* source = m.stage ? sources[static_cast<std::size_t>(*m.stage)] : nullptr;
        if (source == nullptr || m.line <= 0)
            out.push_back(placed(m, fileName, 0, m.stage));
        else
            out.push_back(placed(m, source->fileName, source->lines.fileLine(m.line), m.stage));
    }
}

} // namespace verglas
