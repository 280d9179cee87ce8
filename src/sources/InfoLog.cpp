#include <verglas/sources/InfoLog.h>

#include <cstddef>

namespace verglas {

namespace {

// A cursor over one log line; every reader either consumes what it matched
// and answers true, or leaves the position where it was.
class Cursor {
public:
    explicit Cursor(std::string_view text) : s(text) {}

    bool atEnd() const { return pos >= s.size(); }
    std::string_view rest() const { return s.substr(pos); }

    bool literal(char c)
    {
        if (atEnd() || s[pos] != c)
            return false;
        ++pos;
        return true;
    }

    // `word` compared without regard to ASCII case.
    bool word(std::string_view w)
    {
        if (s.size() - pos < w.size())
            return false;
        for (std::size_t i = 0; i < w.size(); ++i)
            if (lower(s[pos + i]) != w[i])
                return false;
        pos += w.size();
        return true;
    }

    void blanks()
    {
        while (!atEnd() && (s[pos] == ' ' || s[pos] == '\t'))
            ++pos;
    }

    // A decimal number of at most nine digits (so it fits in 32 bits); a
    // longer run is not read as a place.
    bool number(int32_t& value)
    {
        std::size_t end = pos;
        int32_t v = 0;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
            if (end - pos == 9)
                return false;
            v = v * 10 + (s[end] - '0');
            ++end;
        }
        if (end == pos)
            return false;
        value = v;
        pos = end;
        return true;
    }

    // A decimal number below 2^32 (a driver's unsigned line).
    bool number(int64_t& value)
    {
        std::size_t end = pos;
        int64_t v = 0;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
            if (end - pos == 10)
                return false;
            v = v * 10 + (s[end] - '0');
            ++end;
        }
        if (end == pos || v >= (int64_t{1} << 32))
            return false;
        value = v;
        pos = end;
        return true;
    }

    std::size_t mark() const { return pos; }
    void reset(std::size_t p) { pos = p; }

private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    std::string_view s;
    std::size_t pos = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One severity word and its colon, any case: "error", "fatal error",
// "warning", "note", "info", each optionally after "preprocessor ".
bool severityWord(Cursor& c, Severity& severity, bool* preprocessor = nullptr)
{
    const std::size_t start = c.mark();
    if (c.word("preprocessor")) {
        c.blanks();
        if (preprocessor != nullptr)
            *preprocessor = true;
    }
    struct Word {
        std::string_view text;
        Severity severity;
    };
    static constexpr Word words[] = {
        {"fatal error", Severity::error}, {"error", Severity::error}, {"warning", Severity::warning},
        {"note", Severity::note},         {"info", Severity::note},
    };
    for (const Word& w : words) {
        if (c.word(w.text)) {
            severity = w.severity;
            return true;
        }
    }
    if (preprocessor != nullptr)
        *preprocessor = false;
    c.reset(start);
    return false;
}

// What a line holds once its form is known.
struct Parsed {
    Severity severity = Severity::note;
    int32_t source = 0;
    int64_t line = 0;
    int32_t column = 0;
    bool preprocessor = false;
    std::string_view text; // untrimmed at the front: indentation matters
};

// Mesa: "S:L(C): severity: text".
bool mesaForm(std::string_view line, Parsed& out)
{
    Cursor c(line);
    if (!(c.number(out.source) && c.literal(':') && c.number(out.line) && c.literal('(') && c.number(out.column) &&
          c.literal(')') && c.literal(':')))
        return false;
    c.blanks();
    if (!severityWord(c, out.severity, &out.preprocessor) || !c.literal(':'))
        return false;
    c.literal(' ');
    out.text = c.rest();
    return true;
}

// NVIDIA: "S(L) : severity [Cnnnn]: text", the index possibly missing.
bool nvidiaForm(std::string_view line, Parsed& out)
{
    Cursor c(line);
    c.number(out.source);
    if (!(c.literal('(') && c.number(out.line) && c.literal(')')))
        return false;
    c.blanks();
    if (!c.literal(':'))
        return false;
    c.blanks();
    if (!severityWord(c, out.severity))
        return false;
    c.blanks();
    // The code and its colon stay in the text.
    out.text = c.rest();
    if (!out.text.empty() && out.text.front() == ':') {
        c.literal(':');
        c.literal(' ');
        out.text = c.rest();
    }
    return true;
}

// "SEVERITY: [S:L: ]text" in any case: AMD, Intel and Apple, and the link
// logs' "error: text".
bool wordFirstForm(std::string_view line, Parsed& out)
{
    Cursor c(line);
    if (!severityWord(c, out.severity) || !c.literal(':'))
        return false;
    c.blanks();
    const std::size_t afterWord = c.mark();
    int32_t source = 0;
    int64_t lineNumber = 0;
    if (c.number(source) && c.literal(':') && c.number(lineNumber) && c.literal(':')) {
        out.source = source;
        out.line = lineNumber;
        c.literal(' ');
    } else {
        c.reset(afterWord);
    }
    out.text = c.rest();
    return true;
}

// "ERROR: 2 compilation errors.  No code generated." (also "1 compilation
// error.", and older AMD drivers' "ERROR: error(#273) 1 compilation
// errors."): the count of what came before, not a message.
bool isSummary(std::string_view line)
{
    Cursor c(line);
    int32_t count = 0;
    if (!(c.word("error:") || c.word("warning:")))
        return false;
    c.blanks();
    const std::size_t afterWord = c.mark();
    if (!(c.word("error(#") && c.number(count) && c.literal(')')))
        c.reset(afterWord);
    c.blanks();
    if (!c.number(count))
        return false;
    c.blanks();
    return c.word("compilation error") || c.word("compilation warning");
}

// NVIDIA's link-log block headers: "Vertex info", "Fragment info", ...
bool blockHeader(std::string_view line, std::optional<CompositeStage>& stage)
{
    struct Header {
        std::string_view text;
        CompositeStage stage;
    };
    static constexpr Header headers[] = {
        {"vertex info", CompositeStage::vertex},
        {"fragment info", CompositeStage::fragment},
        {"geometry info", CompositeStage::geometry},
        {"tessellation control info", CompositeStage::tessControl},
        {"tessellation evaluation info", CompositeStage::tessEval},
    };
    for (const Header& h : headers) {
        Cursor c(line);
        if (line.size() == h.text.size() && c.word(h.text)) {
            stage = h.stage;
            return true;
        }
    }
    return false;
}

bool isRule(std::string_view line)
{
    return line.find_first_not_of('-') == std::string_view::npos;
}

void parseLine(std::string_view line, std::optional<CompositeStage> block, std::vector<InfoLogMessage>& messages)
{
    Parsed p;
    if (!mesaForm(line, p) && !nvidiaForm(line, p) && !wordFirstForm(line, p)) {
        p = Parsed{};
        p.text = line;
    }

    InfoLogMessage m;
    m.severity = p.severity;
    m.source = p.source;
    m.line = p.line;
    m.column = p.column;
    m.preprocessor = p.preprocessor;
    m.stage = block;
    const bool indented = !p.text.empty() && isBlank(p.text.front());
    m.text = std::string(trimmed(p.text));
    if (indented && m.line != 0 && !messages.empty()) {
        const InfoLogMessage& previous = messages.back();
        if (previous.source == m.source && previous.line == m.line && previous.column == m.column) {
            m.severity = Severity::note;
            m.continuation = true;
        }
    }
    messages.push_back(std::move(m));
}

} // namespace

const char* severityName(Severity severity)
{
    switch (severity) {
    case Severity::error:
        return "error";
    case Severity::warning:
        return "warning";
    case Severity::note:
        break;
    }
    return "note";
}

std::vector<InfoLogMessage> parseInfoLog(std::string_view log)
{
    std::vector<InfoLogMessage> messages;
    std::optional<CompositeStage> block;
    while (!log.empty()) {
        const std::size_t lf = log.find('\n');
        std::string_view line = log.substr(0, lf);
        log.remove_prefix(lf == std::string_view::npos ? log.size() : lf + 1);

        line = trimmed(line);
        // Mesa's "\n." ending: the dot finishes the message before it, and
        // what follows it on the line is the next message.
        if (!line.empty() && line.front() == '.' && !messages.empty()) {
            const std::string_view after = trimmed(line.substr(1));
            Parsed ignored;
            if (after.empty() || mesaForm(after, ignored) || nvidiaForm(after, ignored) ||
                wordFirstForm(after, ignored)) {
                messages.back().text += '.';
                line = after;
            }
        }
        if (line.empty() || isSummary(line))
            continue;
        if (blockHeader(line, block))
            continue;
        if (block && isRule(line))
            continue;
        parseLine(line, block, messages);
    }
    return messages;
}

} // namespace verglas
