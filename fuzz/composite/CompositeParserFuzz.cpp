// Fuzzes the composite shader-file parser against a second, deliberately
// plain reading of the format, and checks the rules every layout must keep
// whatever the bytes: ranges inside the text, each body right after a header
// of its own stage, ending at a line end, with no header inside it, and
// starting on the line the reference counts.
#include <verglas/composite/CompositeParser.h>

#include <verglas/util/StringUtils.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace verglas;

namespace {

struct Line {
    std::size_t begin; // first byte
    std::size_t next;  // first byte of the following line (past the line feed)
    bool header;
};

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t lf = text.find('\n', begin);
        const std::size_t next = lf == std::string::npos ? text.size() : lf + 1;
        const bool header = text.compare(begin, 2, "--") == 0;
        lines.push_back({begin, next, header});
        begin = next;
    }
    return lines;
}

std::string nameOf(const std::string& text, const Line& line)
{
    std::size_t end = line.next;
    if (end > line.begin && text[end - 1] == '\n')
        --end;
    return toLower(trim(text.substr(line.begin + 2, end - line.begin - 2)));
}

// The format read section by section: each header starts a section that
// runs to the next header; a section of a stage with at least one line
// replaces what the stage had.
CompositeLayout reference(const std::string& text, const std::vector<Line>& lines)
{
    CompositeLayout layout;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].header)
            continue;
        CompositeStage stage;
        if (!compositeStageForName(nameOf(text, lines[i]), stage))
            continue;
        std::size_t j = i + 1;
        while (j < lines.size() && !lines[j].header)
            ++j;
        if (j == i + 1)
            continue; // no line: the section does not count
        auto& r = layout.stages[static_cast<std::size_t>(stage)];
        r.start = static_cast<int32_t>(lines[i].next);
        r.end = static_cast<int32_t>(lines[j - 1].next);
        r.line = static_cast<int32_t>(i + 2); // the line after header line i + 1
    }
    return layout;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CompositeLayout layout = parseComposite(data, static_cast<int32_t>(size));
    const std::vector<Line> lines = splitLines(text);
    const CompositeLayout expected = reference(text, lines);

    for (std::size_t s = 0; s < compositeStageCount; ++s) {
        const CompositeRange& r = layout.stages[s];
        const CompositeRange& e = expected.stages[s];
        check(r.start == e.start && r.end == e.end && r.line == e.line);
        if (r.isEmpty())
            continue;
        const auto start = static_cast<std::size_t>(r.start);
        const auto end = static_cast<std::size_t>(r.end);
        check(r.start >= 0 && end <= size);
        // The body starts right after a header line that names this stage.
        check(start >= 3 && text[start - 1] == '\n');
        const std::size_t headerBegin = text.rfind('\n', start - 2);
        const std::size_t hb = headerBegin == std::string::npos ? 0 : headerBegin + 1;
        check(text.compare(hb, 2, "--") == 0);
        CompositeStage named;
        check(compositeStageForName(toLower(trim(text.substr(hb + 2, start - 1 - hb - 2))), named));
        check(static_cast<std::size_t>(named) == s);
        // It ends at a line end, and no line inside it is a header.
        check(end == size || text[end - 1] == '\n');
        for (std::size_t p = start; p < end;) {
            check(text.compare(p, 2, "--") != 0);
            const std::size_t lf = text.find('\n', p);
            p = lf == std::string::npos ? end : lf + 1;
        }
        // What follows a body is a header or the end of the text.
        check(end == size || text.compare(end, 2, "--") == 0);
    }
    return 0;
}
