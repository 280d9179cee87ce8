// The check's GL-free half: the section lint, and the report of a build
// (the driver's messages placed, repeats dropped, candidate lists cut, the
// messages ordered) and its text form.
#include <verglas/shaders/ShaderCheck.h>

#include "ShaderCheckInternal.h"

#include <verglas/composite/CompositeLint.h>
#include <verglas/composite/CompositeParser.h>
#include <verglas/util/StringUtils.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace verglas {

namespace {

// Column 1 because the section lint knows the line of a finding, not a place within it.
Diagnostic warningAt(const std::string& file, int32_t line, std::string text)
{
    Diagnostic d;
    d.file = file;
    d.line = line;
    d.column = 1;
    d.severity = Severity::warning;
    d.text = std::move(text);
    return d;
}

// A run of lines of a text: where it starts (1-based line) and its bytes.
struct Section {
    // Also the line that lint messages about the section point at.
    int32_t headerLine = 0; // 0 for the text before the first header
    std::string name;       // normalised, as the parser reads it
    // The line after the header, or 1 for the text before the first header; firstCodeLine() starts
    // counting from it.
    int32_t bodyLine = 0;
    // A view into the text given to sectionsOf(), valid only as long as that text is.
    std::string_view body;
};

std::vector<Section> sectionsOf(std::string_view text)
{
    std::vector<Section> sections(1);
    sections.back().bodyLine = 1;
    std::size_t bodyStart = 0;
    int32_t line = 0;
    for (std::size_t start = 0; start < text.size();) {
        // The last line may lack its newline: `end` and `next` then both become the text's size,
        // which ends the loop.
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        ++line;
        // Only the first two bytes of a line count, so an indented "--" is ordinary text. With a
        // single byte left the comparison is simply unequal.
        if (text.compare(start, 2, "--") == 0) {
            // A body is known only once the next header is met, so it is filled in here for the
            // section before. The last one is filled in after the loop.
            sections.back().body = text.substr(bodyStart, start - bodyStart);
            Section s;
            s.headerLine = line;
            s.name = toLower(trim(std::string(text.substr(start + 2, end - start - 2))));
            s.bodyLine = line + 1;
            sections.push_back(std::move(s));
            // The body starts after the header line. For a header that ends the text this is the
            // text's size, so the body comes out empty.
            bodyStart = next;
        }
        start = next;
    }
    sections.back().body = text.substr(std::min(bodyStart, text.size()));
    return sections;
}

// The line (counted from `firstLine`) of the first byte of `body` that is
// not a blank or part of a comment; 0 when there is none.
int32_t firstCodeLine(std::string_view body, int32_t firstLine)
{
    // Counts newlines as it goes, including those inside block comments, so that the result is a
    // line of the whole file and not of the section. Preprocessor lines count as code.
    int32_t line = firstLine;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < body.size() && body[i + 1] == '/') {
            while (i + 1 < body.size() && body[i + 1] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < body.size() && body[i + 1] == '*') {
            const std::size_t close = body.find("*/", i + 2);
            const std::size_t stop = close == std::string_view::npos ? body.size() : close + 2;
            line += static_cast<int32_t>(std::count(body.begin() + static_cast<std::ptrdiff_t>(i),
                                                    body.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            // Stops on the comment's last byte, because the loop's own step moves past it.
            i = stop - 1;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
            return line;
        }
    }
    return 0;
}

// True for a name one or two edits away from a stage's. lintSections() uses it to stay silent
// where the composite lint already suggests the right name, so a typo isn't reported twice.
bool closeToAStage(const std::string& name)
{
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const int d = editDistance(name, compositeSectionName(static_cast<CompositeStage>(i)));
        // Distance 0 is the exact name, which is no typo.
        if (d > 0 && d <= 2)
            return true;
    }
    return false;
}

// A message and the notes that belong to it.
struct Group {
    // The first is the message itself, the rest are its notes in the driver's order.
    // reportShaders() never leaves this empty, and trimCandidates() counts on that.
    std::vector<Diagnostic> messages;
    // With `line`, the sort key. Both are set only just before the final sort in reportShaders()
    // and mean nothing earlier.
    std::size_t fileIndex = 0;
    int32_t line = 0;
};

// The include path isn't compared, so a message in a header reached through two includes counts as
// the same one.
bool sameMessage(const Diagnostic& a, const Diagnostic& b)
{
    return a.file == b.file && a.line == b.line && a.column == b.column && a.severity == b.severity &&
           a.continuation == b.continuation && a.stage == b.stage && a.text == b.text;
}

// Notes count as well, and in order: two equal errors with different candidate lists are both
// kept. The size test keeps the index in range for both lists.
bool sameGroup(const Group& a, const Group& b)
{
    if (a.messages.size() != b.messages.size())
        return false;
    for (std::size_t i = 0; i < a.messages.size(); ++i)
        if (!sameMessage(a.messages[i], b.messages[i]))
            return false;
    return true;
}

// The types of the argument list in `text` after `open` ("f(a, b)" gives
// {"a", "b"}); empty without a list.
std::vector<std::string> argumentTypes(std::string_view text, std::size_t open)
{
    std::vector<std::string> types;
    // Callers pass the result of a find() straight in, so "not found" must give an empty list.
    if (open == std::string_view::npos)
        return types;
    const std::size_t close = text.find(')', open);
    if (close == std::string_view::npos)
        return types;
    const std::string list(text.substr(open + 1, close - open - 1));
    std::size_t start = 0;
    // Cuts at each comma: "f(vec2, ivec3)" gives "vec2", then " ivec3" trimmed to "ivec3". For
    // "f()" the one piece is empty and is dropped, so no arguments gives an empty list.
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string type =
            trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!type.empty())
            types.push_back(type);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return types;
}

// A type's family for "close": the vector or matrix size and the sampler's
// dimension stay, the component type goes (ivec3 and vec3 are close, and
// isampler2D and sampler2D).
std::string family(const std::string& type)
{
    std::string t = type;
    // Each qualifier is tried once, in this order: "in highp vec3" loses "in " first, then "highp
    // ", and becomes "vec3".
    for (const char* qualifier : {"in ", "out ", "inout ", "const ", "highp ", "mediump ", "lowp "})
        if (t.rfind(qualifier, 0) == 0)
            t = t.substr(std::string(qualifier).size());
    // The letter goes only when vec, mat or sampler follows, so "dmat4" becomes "mat4" while
    // "int", "bool" and "double" stay whole for the test below.
    if (!t.empty() && (t[0] == 'i' || t[0] == 'u' || t[0] == 'b' || t[0] == 'd') && t.size() > 1 &&
        (t.compare(1, 3, "vec") == 0 || t.compare(1, 3, "mat") == 0 || t.compare(1, 7, "sampler") == 0))
        t = t.substr(1);
    // Scalars have no size to compare, so they all fall into one family.
    if (t == "int" || t == "uint" || t == "bool" || t == "double")
        t = "float";
    return t;
}

// How close a candidate's parameters are to the call's arguments: an exact
// type scores most, one of the same family less, a sampler of the same
// dimension less again; a different count costs.
int closeness(const std::vector<std::string>& call, const std::vector<std::string>& candidate)
{
    // For a call (sampler2D, vec2), the candidate (sampler2D, vec2) scores 12 + 6 = 18. With a
    // further float parameter it scores 18 - 2 = 16, and (isampler2D, ivec2) scores 6 + 3 = 9. The
    // score can be negative and serves only to rank candidates of the same call.
    int score = 0;
    const std::size_t n = std::min(call.size(), candidate.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string a = family(call[i]);
        const std::string b = family(candidate[i]);
        // The first argument picks the overload's family (the sampler of a
        // texture call): it weighs double.
        const int weight = i == 0 ? 2 : 1;
        // Compares the types as written, so "in vec2" against "vec2" isn't exact and scores as one
        // family.
        if (call[i] == candidate[i])
            score += 6 * weight;
        else if (a == b)
            score += 3 * weight;
        else if (!a.empty() && !b.empty() && (a.rfind(b, 0) == 0 || b.rfind(a, 0) == 0))
            score += 2 * weight; // sampler2D and sampler2DShadow
        else if (a.compare(0, 7, "sampler") == 0 && b.compare(0, 7, "sampler") == 0)
            score += weight;
    }
    // Parameters without a counterpart cost 2 each, whichever side has more.
    const std::size_t extra = std::max(call.size(), candidate.size()) - n;
    return score - 2 * static_cast<int>(extra);
}

// Keeps the `keep` notes of the group closest to its call, closest first,
// and one note with the count of the others.
void trimCandidates(Group& group, int keep)
{
    // The group must hold its message; with an empty one the subtraction would wrap around.
    const std::size_t notes = group.messages.size() - 1;
    // A negative `keep` turns the cut off. A list only one longer than `keep` stays whole, since
    // the line with the count would take the place of the single note it hides. With `keep` 3,
    // four notes stay and five become three and "... and 2 more candidates".
    if (keep < 0 || notes <= static_cast<std::size_t>(keep) + 1)
        return;
    const Diagnostic& head = group.messages.front();
    // The call is looked for after the first backquote, so that parentheses earlier in the
    // driver's message aren't taken for its arguments.
    const std::size_t quote = head.text.find('`');
    const std::vector<std::string> call =
        argumentTypes(head.text, quote == std::string::npos ? std::string::npos : head.text.find('(', quote));
    struct Ranked {
        int score;
        std::size_t index;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 1; i < group.messages.size(); ++i) {
        const std::string& text = group.messages[i].text;
        // Without a readable call all candidates score 0, and the stable sort below leaves them in
        // the driver's order. Index 0 is the message itself and isn't ranked.
        ranked.push_back({call.empty() ? 0 : closeness(call, argumentTypes(text, text.find('('))), i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    std::vector<Diagnostic> kept{head};
    for (std::size_t k = 0; k < static_cast<std::size_t>(keep); ++k)
        kept.push_back(group.messages[ranked[k].index]);
    // The count takes over the place and the note status of the best candidate left out, so only
    // its text has to be set. The index is in range because there are more than `keep` + 1 notes
    // here.
    Diagnostic more = group.messages[ranked[static_cast<std::size_t>(keep)].index];
    const std::size_t hidden = notes - static_cast<std::size_t>(keep);
    more.text = "... and " + std::to_string(hidden) + " more candidate" + (hidden == 1 ? "" : "s");
    kept.push_back(std::move(more));
    // Replaced only now: `head` refers into the old list and must stay valid until this point.
    group.messages = std::move(kept);
}

// `first` is the list's size before some messages were added, so only those are looked at. An
// index is used because appending may move the list's elements.
bool hasErrorSince(const std::vector<Diagnostic>& diagnostics, std::size_t first)
{
    for (std::size_t i = first; i < diagnostics.size(); ++i)
        if (diagnostics[i].severity == Severity::error)
            return true;
    return false;
}

// Leaves line, column and severity as Diagnostic sets them by default. Without a stage the message
// concerns the program as a whole.
Diagnostic wholeFileError(const std::string& file, std::optional<CompositeStage> stage, std::string text)
{
    Diagnostic d;
    d.file = file;
    d.stage = stage;
    d.text = std::move(text);
    return d;
}

// Makes text from files and drivers fit to show on a terminal: control bytes become visible
// escapes, and all other bytes, UTF-8 sequences among them, are copied as they are.
void appendEscaped(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
        // 0x20 below, so they are compared unsigned.
        const auto c = static_cast<unsigned char>(text[i]);
        // The C1 controls in UTF-8 (U+0080 to U+009F: 0xC2 0x80-0x9F) are
        // escapes to a terminal too (0x9B is CSI).
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            out += "\\u00";
            out += hex[c1 >> 4];
            out += hex[c1 & 15];
            // Steps over the second byte of the pair, which has been written already.
            ++i;
            continue;
        }
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Two hex digits each time, so the escape byte 0x1B becomes \x1b.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// The check's rule for warnings, for the driver's and the lint's messages
// and the blocks' alike.
void applyWarningRule(Diagnostic& d, const ShaderCheckOptions& options)
{
    // The raised message is no longer a warning, so applying the rule twice doesn't add the tag
    // twice.
    if (d.severity == Severity::warning && options.warningsAsErrors) {
        d.severity = Severity::error;
        d.text += " [-Werror]";
    }
}

} // namespace

namespace detail {

// First finds which section wins for each stage, then goes through the sections and gives each at
// most one warning. The order of the tests matters: the specific explanations come before the
// general one at the end. It parses the text itself and needs no layout from the composite parser.
std::vector<Diagnostic> lintSections(const std::string& fileName, std::string_view text)
{
    std::vector<Diagnostic> findings;
    const std::vector<Section> sections = sectionsOf(text);
    if (sections.size() < 2)
        return findings; // no header: the file has no stage, which is said elsewhere

    // The last section with a body wins for each stage (the parser's rule).
    std::array<std::size_t, compositeStageCount> winner{};
    // Starts at 1 because section 0 has no header. A later section overwrites an earlier one, and
    // one with an empty body doesn't take part, so 0 is left when no section of a stage has text.
    for (std::size_t i = 1; i < sections.size(); ++i) {
        CompositeStage stage;
        if (compositeStageForName(sections[i].name, stage) && !sections[i].body.empty())
            winner[static_cast<std::size_t>(stage)] = i;
    }

    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        if (i == 0) {
            // Comments and blanks before the first header give 0 and no warning. Otherwise the
            // warning points at the code itself, as there is no header to point at.
            if (const int32_t code = firstCodeLine(s.body, s.bodyLine))
                findings.push_back(warningAt(fileName, code,
                                             "text before the first section header is never compiled (only "
                                             "comments belong there)"));
            continue;
        }
        CompositeStage stage;
        if (compositeStageForName(s.name, stage)) {
            const std::size_t w = winner[static_cast<std::size_t>(stage)];
            if (!s.body.empty() && w != i)
                findings.push_back(warningAt(fileName, s.headerLine,
                                             "this '--" + s.name + "' section is replaced by the one at line " +
                                                 std::to_string(sections[w].headerLine) +
                                                 ", which is built: of several sections of a stage the last wins"));
            continue;
        }
        const std::string firstWord = s.name.substr(0, s.name.find_first_of(" \t"));
        CompositeStage meant;
        // A header such as "--vertex main" names a stage but isn't one as a whole. The first test
        // leaves out names of a single word, which were already looked up above.
        if (firstWord != s.name && compositeStageForName(firstWord, meant)) {
            findings.push_back(warningAt(fileName, s.headerLine,
                                         "section '--" + s.name +
                                             "' is not a stage and is never compiled: a "
                                             "header holds the stage's name alone ('--" +
                                             firstWord + "')"));
            continue;
        }
        // Asked before the search for similar names, so that it always gets this explanation.
        if (s.name == "compute") {
            findings.push_back(warningAt(fileName, s.headerLine,
                                         "a composite file has no compute stage, so section '--compute' is never "
                                         "compiled; check a compute shader as a file of its own (.comp)"));
            continue;
        }
        if (closeToAStage(s.name))
            continue; // lintComposite says "did you mean"
        // A section that holds only comments or blanks loses no code, so an unknown name alone
        // isn't reported here.
        if (const int32_t code = firstCodeLine(s.body, s.bodyLine))
            findings.push_back(warningAt(fileName, s.headerLine,
                                         "section '--" + s.name + "' is not a stage, so its text (from line " +
                                             std::to_string(code) + ") is never compiled"));
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return findings;
}

} // namespace detail

// Turns the preparation's findings and the driver's logs into one ordered list. Messages are
// gathered, put under the warning rule, grouped with their notes, freed of repeats, cut and
// sorted, in that order. It makes no GL calls, so it can run on logs that were made by hand.
ShaderCheckResult reportShaders(const PreparedShaders& prepared, const ShaderBuildLogs& logs,
                                const ShaderCheckOptions& options)
{
    ShaderCheckResult result;
    result.files = prepared.files;
    result.readable = prepared.readable;
    result.unreadableFile = prepared.unreadableFile;
    result.readError = prepared.readError;
    result.dependencies = prepared.dependencies;
    result.blocks = logs.blocks;
    // Nothing was prepared or built, so the reason in `readError` is the whole result and no
    // diagnostics are made.
    if (!prepared.readable)
        return result;

    std::vector<Diagnostic> out = prepared.findings;
    // Logs and stages are paired by index. When the build was skipped the logs are empty, so the
    // loop doesn't run and only the findings are reported.
    const std::size_t built = std::min(logs.stages.size(), prepared.stages.size());
    for (std::size_t i = 0; i < built; ++i) {
        const ShaderBuildLogs::Stage& s = logs.stages[i];
        const PreparedStage& stage = prepared.stages[i];
        const std::optional<CompositeStage> composite = toCompositeStage(s.stage);
        // Remembers where this stage's messages begin, to see below whether the driver reported an
        // error for it.
        const std::size_t first = out.size();
        if (s.stage == ShaderStage::compute && logs.computeUnavailable && !s.compiled) {
            out.push_back(wholeFileError(stage.place.fileName, composite,
                                         "compute shaders need OpenGL 4.3 or GL_ARB_compute_shader, and this "
                                         "context has neither: the compute stage is not compiled"));
            continue;
        }
        // Done for stages that compiled as well, so that the driver's warnings are reported.
        appendCompileDiagnostics(s.log, stage.place, stage.source, composite, out);
        // A failed compile must leave at least one error, or the check would look passed; some
        // drivers return an empty log or only warnings.
        if (!s.compiled && !hasErrorSince(out, first))
            out.push_back(wholeFileError(stage.place.fileName, composite,
                                         std::string("the ") + shaderStageName(s.stage) +
                                             " stage did not compile, and the driver gave no message"));
    }
    if (logs.linkAttempted) {
        // One slot per composite stage, null where the program has none. A stage without a
        // composite counterpart gets no slot.
        std::array<const StageSource*, compositeStageCount> sources{};
        for (std::size_t i = 0; i < built; ++i)
            if (const std::optional<CompositeStage> c = toCompositeStage(prepared.stages[i].stage))
                sources[static_cast<std::size_t>(*c)] = &prepared.stages[i].place;
        const std::size_t first = out.size();
        appendLinkDiagnostics(logs.linkLog, prepared.programName, sources, out);
        if (!logs.linked && !hasErrorSince(out, first))
            out.push_back(wholeFileError(prepared.programName, std::nullopt,
                                         "the program did not link, and the driver gave no message"));
    }
    // Tells whether the driver linked the program. Warnings raised to errors don't change it, so
    // it can be true while errors() isn't 0.
    result.built = logs.linkAttempted && logs.linked;

    // Into groups of a message and its notes (a note without a message
    // before it stands alone).
    std::vector<Group> groups;
    for (Diagnostic& d : out) {
        // Applied before messages are compared, so repeats are recognised by their final severity
        // and text.
        applyWarningRule(d, options);
        if (!d.continuation || groups.empty())
            groups.emplace_back();
        groups.back().messages.push_back(std::move(d));
    }
    // Word for word repeats once.
    std::vector<Group> unique;
    for (Group& g : groups) {
        // The first of several equal groups stays, in its place. Each group is compared with all
        // those kept so far.
        bool seen = false;
        for (const Group& u : unique)
            seen = seen || sameGroup(u, g);
        if (!seen)
            unique.push_back(std::move(g));
    }
    for (Group& g : unique) {
        // Cut only after repeats are gone, so that groups are compared with their full lists of
        // notes.
        trimCandidates(g, options.candidateNotes);
        // A message in an included file stands where the built file
        // includes it.
        const Diagnostic& head = g.messages.front();
        const std::string& top = head.includedFrom.empty() ? head.file : head.includedFrom.back().file;
        const int32_t line = head.includedFrom.empty() ? head.line : head.includedFrom.back().line;
        const auto file = std::find(prepared.files.begin(), prepared.files.end(), top);
        // A name that isn't among the inputs gives the list's size and so sorts after all the
        // files.
        g.fileIndex = static_cast<std::size_t>(file - prepared.files.begin());
        g.line = line > 0 ? line : INT32_MAX;
    }
    // Stable, so that messages on the same line stay as gathered: findings first, then compile
    // messages, then link messages.
    std::stable_sort(unique.begin(), unique.end(), [](const Group& a, const Group& b) {
        return a.fileIndex != b.fileIndex ? a.fileIndex < b.fileIndex : a.line < b.line;
    });
    for (Group& g : unique)
        for (Diagnostic& d : g.messages)
            result.diagnostics.push_back(std::move(d));
    return result;
}

// The result is at least as long as the text, as escapes only lengthen it; the reserve therefore
// covers the usual case without control bytes.
std::string escapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

namespace {

// Works on a copy, so the diagnostics in the result keep their raw names and text. File names are
// escaped too, those of the include steps among them, since a name on disk may hold control bytes.
Diagnostic escaped(const Diagnostic& d)
{
    Diagnostic safe = d;
    safe.file = escapeControls(d.file);
    safe.text = escapeControls(d.text);
    for (IncludeStep& step : safe.includedFrom)
        step.file = escapeControls(step.file);
    return safe;
}

} // namespace

// Escapes before formatting, not after, so that line breaks the formatter itself adds aren't
// turned into "\n".
std::string formatCheckDiagnostic(const Diagnostic& d)
{
    return formatDiagnostic(escaped(d));
}

std::string formatCheckDiagnostics(const std::vector<Diagnostic>& diagnostics)
{
    std::vector<Diagnostic> safe;
    safe.reserve(diagnostics.size());
    for (const Diagnostic& d : diagnostics)
        safe.push_back(escaped(d));
    return formatDiagnostics(safe);
}

// These warnings are returned to the caller and not added to `result`, so errors() and warnings()
// don't count them. The rule for warnings is applied here because reportShaders() never sees them.
std::vector<Diagnostic> blockLayoutDiagnostics(const ShaderCheckResult& result, const BlockLayout& block,
                                               const ShaderCheckOptions& options)
{
    std::vector<Diagnostic> out;
    for (const std::string& w : blockLayoutWarnings(block)) {
        Diagnostic d;
        // A block belongs to the linked program and has no line here, so the first file stands for
        // it, as it does for link messages.
        d.file = result.files.empty() ? std::string() : result.files.front();
        d.severity = Severity::warning;
        d.text = std::string(block.keyword()) + " block " + block.name + ": " + w;
        applyWarningRule(d, options);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace verglas
