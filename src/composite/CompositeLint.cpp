/*
 * Finds lines in a composite shader text that look meant as stage headers but do not act as such,
 * and reports them as warnings. lintComposite walks the text line by line, normalises the name
 * after the dashes and measures it against the stage names with editDistance, which tells a likely
 * misspelling from unrelated text. The layout serves just the last check, whether a stage has code
 * at all. Lines and columns count from 1; a finding about the whole file has 0 for both.
 */
#include <verglas/composite/CompositeLint.h>

#include <verglas/util/StringUtils.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace verglas {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// The largest edit distance still taken for a misspelling.
constexpr int closeDistance = 2;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The header's name as the parser normalises it.
std::string normalisedName(std::string_view afterDashes)
{
    // trim also removes the carriage return that a CR LF text leaves at the line's end, so "--
    // Vertex" followed by one still gives "vertex".
    return toLower(trim(std::string(afterDashes)));
}

bool isStageName(const std::string& name)
{
    CompositeStage stage;
    return compositeStageForName(name, stage);
}

// The stage name closest to `name` when it is close but not equal; null
// otherwise.
const char* closeStageName(const std::string& name)
{
    if (name.empty())
        return nullptr;
    const char* best = nullptr;
    // One above the limit, so the strict comparison below accepts distances 1 and 2: "vertx" is 1
    // from "vertex" and is matched. On a tie the earlier stage stays.
    int bestDistance = closeDistance + 1;
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const char* candidate = compositeSectionName(static_cast<CompositeStage>(i));
        const int d = editDistance(name, candidate);
        if (d > 0 && d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

Diagnostic warning(const std::string& fileName, int32_t line, int32_t column, std::string text)
{
    Diagnostic d;
    d.file = fileName;
    d.line = line;
    d.column = column;
    d.severity = Severity::warning;
    d.text = std::move(text);
    return d;
}

} // namespace

// Counts the insertions, deletions, replacements and swaps of neighbouring bytes that turn one
// string into the other, filling the table row by row. "fragmetn" is 1 from "fragment" thanks to
// the swap; without that rule it would be 2.
int editDistance(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // Three rows of the table: two back for the swap, one back, this one.
    std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // The tests on i and j come first because they keep the unsigned indices i - 2 and j -
            // 2 from wrapping.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                value = std::min(value, before[j - 2] + 1);
            current[j] = value;
        }
        // After both swaps `previous` holds the row just filled and `before` the one above it;
        // `current` gets the oldest row, which the next pass overwrites.
        before.swap(previous);
        previous.swap(current);
    }
    // The last swap moved the final row here. With `a` empty the loop never runs and row 0 gives
    // the length of `b`.
    return previous[m];
}

std::vector<Diagnostic> lintComposite(const std::string& fileName, std::string_view text,
                                      const CompositeLayout& layout)
{
    std::vector<Diagnostic> findings;
    int32_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;

        // The mark's three bytes push the dashes out of column 1, so the header tests below would
        // miss this line.
        if (lineNumber == 1 && line.substr(0, byteOrderMark.size()) == byteOrderMark) {
            const std::string_view rest = line.substr(byteOrderMark.size());
            if (rest.substr(0, 2) == "--") {
                findings.push_back(warning(fileName, lineNumber, 1,
                                           "a byte-order mark stands before '" + trim(std::string(rest)) +
                                               "', so the line is not a section header; save the file without it"));
            }
            continue;
        }

        if (line.substr(0, 2) == "--") {
            const std::string name = normalisedName(line.substr(2));
            if (isStageName(name))
                continue;
            // A name far from all stages gets no finding; its section is simply not a stage.
            if (const char* meant = closeStageName(name)) {
                findings.push_back(warning(fileName, lineNumber, 1,
                                           "section '--" + name + "' is not a stage and is ignored; did you mean '--" +
                                               meant + "'?"));
            }
            continue;
        }

        std::size_t blanks = 0;
        while (blanks < line.size() && isBlank(line[blanks]))
            ++blanks;
        if (blanks == 0 || line.substr(blanks, 2) != "--")
            continue;
        // Only a line that would name a stage: "    --i;" is GLSL.
        const std::string name = normalisedName(line.substr(blanks + 2));
        // "i;" is at least 4 edits from the shortest stage name, "vertex", so a decrement
        // statement stays unreported.
        if (isStageName(name) || closeStageName(name) != nullptr) {
            findings.push_back(warning(fileName, lineNumber, static_cast<int32_t>(blanks) + 1,
                                       "blanks before '--" + name +
                                           "': the line is not a section header (a header starts in column 1)"));
        }
    }

    const bool anyStage =
        std::any_of(layout.stages.begin(), layout.stages.end(), [](const CompositeRange& r) { return !r.isEmpty(); });
    if (!anyStage) {
        findings.push_back(warning(fileName, 0, 0,
                                   "no stage section (--vertex, --fragment, --geometry, --tesscontrol, "
                                   "--tesseval) with any code: nothing is built"));
    }
    return findings;
}

} // namespace verglas
