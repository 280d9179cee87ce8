#pragma once
// Shader text read as the driver's preprocessor reads it, for the line
// tables (Diagnostics.cpp) and the include expansion (SourceExpansion.cpp),
// so the two never disagree on what is a directive: one reader, readLines(),
// and the small parsers of a directive's words.
//
// Physical lines end with LF, CR LF, LF CR or a lone CR. A backslash right
// before a line end joins the next physical line to the logical line (also
// inside a "//" comment, which then goes on); a block comment is a blank and
// may span lines, the logical line going on after it. A logical line is a
// directive when its first byte that is no blank and no comment is '#'.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verglas::detail {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

inline bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Byte classes for the tight loops of readLines: where a run of code, of a
// line comment or of a block comment may change the reader's state.
struct ByteClass {
    bool in[256] = {};
    constexpr ByteClass(const char* bytes)
    {
        for (; *bytes != 0; ++bytes)
            in[static_cast<unsigned char>(*bytes)] = true;
    }
    constexpr bool operator[](unsigned char c) const { return in[c]; }
};
inline constexpr ByteClass codeStop{"\n\r\\/"};
inline constexpr ByteClass lineEndOrJoin{"\n\r\\"};
inline constexpr ByteClass commentStop{"\n\r\\*"};
inline constexpr ByteClass directiveStop{"\n\r\\/ \t\v\f"};

// The first byte at or after `pos` that is one of a, b, c and d (n when
// none is): sixteen bytes a step where the processor has SSE2, as a run of
// code or a comment's body is mostly long; `stop` is the same set, for the
// bytes left at the end.
template <char A, char B, char C, char D>
std::size_t findStop(const char* s, std::size_t pos, std::size_t n, const ByteClass& stop)
{
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(A);
    const __m128i b = _mm_set1_epi8(B);
    const __m128i c = _mm_set1_epi8(C);
    const __m128i d = _mm_set1_epi8(D);
    for (; pos + 16 <= n; pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
        const int bits = _mm_movemask_epi8(hit);
        if (bits != 0)
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
#endif
    while (pos < n && !stop[static_cast<unsigned char>(s[pos])])
        ++pos;
    return pos;
}

inline bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

inline bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// How a physical line ends.
enum class LineEnd { none, lineFeed, loneCarriageReturn };

struct LogicalLine {
    // Offsets of its first byte, of the end of its last physical line (its
    // line end excluded) and of the next logical line's first byte.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    // 1-based physical line it starts on, and the physical lines it spans.
    int32_t firstPhysical = 1;
    int32_t physicalCount = 1;
    // Its first significant byte is '#'.
    bool directive = false;
    // It holds a byte that is no blank and no comment.
    bool hasCode = false;
};

// The longest directive text kept: every directive the readers look at
// fits, and a longer one (a long #define) is cut without harm.
constexpr std::size_t maxDirectiveText = 4096;

// Calls onPhysical(physical, startOffset, LineEnd) for every physical line
// and onLogical(const LogicalLine&, std::string_view text) for every logical
// line, in order; `text` is, for a directive, its bytes from the '#' on with
// comments and runs of blanks as one blank and joins removed (at most
// maxDirectiveText bytes), and empty for any other line.
template <class OnPhysical, class OnLogical>
void readLines(std::string_view s, OnPhysical&& onPhysical, OnLogical&& onLogical)
{
    const std::size_t n = s.size();
    std::string text;
    std::size_t pos = 0;
    int32_t physical = 1;
    bool inBlock = false;
    while (true) {
        LogicalLine line;
        line.begin = pos;
        line.firstPhysical = physical;
        text.clear();
        bool seenSignificant = false;
        bool collecting = false;
        bool inLineComment = false;
        bool blankPending = false;
        const bool startsInComment = inBlock;
        auto keep = [&](char c) {
            if (!collecting || text.size() >= maxDirectiveText)
                return;
            if (blankPending && !text.empty())
                text += ' ';
            blankPending = false;
            text += c;
        };
        auto significant = [&](char c) {
            if (!seenSignificant) {
                seenSignificant = true;
                line.hasCode = true;
                collecting = c == '#' && !startsInComment;
                line.directive = collecting;
            }
            keep(c);
        };
        std::size_t lineStart = pos;
        for (;;) {
            // One physical line from lineStart.
            while (pos < n && !isLineEnd(s[pos])) {
                // Runs that cannot change the state are skipped in a tight
                // loop: code after the line's first byte, a comment's body.
                if (inLineComment) {
                    pos = findStop<'\n', '\r', '\\', '\\'>(s.data(), pos, n, lineEndOrJoin);
                    if (pos >= n || isLineEnd(s[pos]))
                        break;
                } else if (seenSignificant && !collecting && !inBlock) {
                    pos = findStop<'\n', '\r', '\\', '/'>(s.data(), pos, n, codeStop);
                    if (pos >= n || isLineEnd(s[pos]))
                        break;
                } else if (inBlock) {
                    pos = findStop<'\n', '\r', '\\', '*'>(s.data(), pos, n, commentStop);
                    if (pos >= n || isLineEnd(s[pos]))
                        break;
                } else if (isBlank(s[pos])) {
                    // Blanks before the line's first byte: one pending blank.
                    while (pos < n && isBlank(s[pos]))
                        ++pos;
                    blankPending = true;
                    continue;
                }
                const char c = s[pos];
                if (c == '\\' && pos + 1 < n && isLineEnd(s[pos + 1])) {
                    ++pos;
                    break;
                }
                if (inBlock) {
                    if (c == '*' && pos + 1 < n && s[pos + 1] == '/') {
                        inBlock = false;
                        pos += 2;
                        blankPending = true;
                        continue;
                    }
                    ++pos;
                    continue;
                }
                if (inLineComment) {
                    ++pos;
                    continue;
                }
                if (c == '/' && pos + 1 < n && s[pos + 1] == '*') {
                    inBlock = true;
                    pos += 2;
                    blankPending = true;
                    continue;
                }
                if (c == '/' && pos + 1 < n && s[pos + 1] == '/') {
                    inLineComment = true;
                    pos += 2;
                    continue;
                }
                if (isBlank(c)) {
                    blankPending = true;
                    ++pos;
                    continue;
                }
                significant(c);
                ++pos;
                if (collecting) {
                    // The rest of a directive's word in one piece.
                    std::size_t run = pos;
                    while (run < n && !directiveStop[static_cast<unsigned char>(s[run])])
                        ++run;
                    if (text.size() < maxDirectiveText)
                        text.append(s.data() + pos, std::min(run - pos, maxDirectiveText - text.size()));
                    pos = run;
                }
            }
            const bool joined =
                pos > lineStart && pos <= n && pos > 0 && s[pos - 1] == '\\' && pos < n && isLineEnd(s[pos]);
            const std::size_t endOfPhysical = joined ? pos - 1 : pos;
            LineEnd kind = LineEnd::none;
            std::size_t after = pos;
            if (pos < n) {
                after = pos + 1;
                if (after < n && isLineEnd(s[after]) && s[after] != s[pos])
                    ++after;
                kind = s[pos] == '\n' || after - pos == 2 ? LineEnd::lineFeed : LineEnd::loneCarriageReturn;
            }
            onPhysical(physical, lineStart, kind);
            line.end = endOfPhysical;
            if (kind == LineEnd::none) {
                line.next = n;
                line.physicalCount = physical - line.firstPhysical + 1;
                onLogical(line, std::string_view(text));
                return;
            }
            ++physical;
            pos = after;
            lineStart = pos;
            // The logical line goes on after a join, or inside a block
            // comment that spans the line end.
            if (!joined && !inBlock)
                break;
            if (!joined)
                inLineComment = false;
        }
        line.next = pos;
        line.physicalCount = physical - line.firstPhysical;
        onLogical(line, std::string_view(text));
    }
}

// A cursor over a directive's text (readLines' form: single blanks).
struct DirectiveWords {
    std::string_view text;
    std::size_t pos = 0;

    void blanks()
    {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    bool atEnd()
    {
        blanks();
        return pos >= text.size();
    }
    // `w` as a whole word at the cursor.
    bool word(std::string_view w)
    {
        blanks();
        if (text.compare(pos, w.size(), w) != 0)
            return false;
        const std::size_t after = pos + w.size();
        if (after < text.size() && isIdentifierChar(text[after]))
            return false;
        pos = after;
        return true;
    }
    // An identifier.
    bool name(std::string_view& out)
    {
        blanks();
        std::size_t p = pos;
        if (p >= text.size() || !isIdentifierStart(text[p]))
            return false;
        while (p < text.size() && isIdentifierChar(text[p]))
            ++p;
        out = text.substr(pos, p - pos);
        pos = p;
        return true;
    }
    // A GLSL integer constant (decimal, octal 0..., hex 0x...) of any
    // length, taken modulo 2^32 as Mesa takes it; it must end at a blank or
    // the end of the text.
    bool integer(uint32_t& value)
    {
        blanks();
        std::size_t p = pos;
        unsigned base = 10;
        if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
            base = 16;
            p += 2;
        } else if (p < text.size() && text[p] == '0') {
            base = 8;
        }
        const std::size_t digits = p;
        uint32_t v = 0;
        for (; p < text.size(); ++p) {
            const char c = text[p];
            unsigned d = 0;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                break;
            if (d >= base)
                return false;
            v = v * base + d;
        }
        if (p == digits || (p < text.size() && text[p] != ' '))
            return false;
        value = v;
        pos = p;
        return true;
    }
    std::string_view rest()
    {
        blanks();
        return text.substr(pos);
    }
};

// What a #version directive says: its number, and whether a "#line N"
// numbers the next line N in the compiler's count (330 and later, ES).
struct VersionDirective {
    uint32_t number = 110;
    std::string profile;

    bool nextLineIsN() const { return profile == "es" || number == 100 || number >= 330; }
};

// Reads "#version N [profile]" from a directive's text; false for any other
// directive or a version without a number.
inline bool readVersion(std::string_view directiveText, VersionDirective& out)
{
    DirectiveWords w{directiveText, 1};
    uint32_t number = 0;
    if (!w.word("version") || !w.integer(number))
        return false;
    out.number = number;
    std::string_view profile;
    out.profile = w.name(profile) ? std::string(profile) : std::string();
    return true;
}

// Reads "#line N [S]"; false for any other directive and for a number that
// is no integer constant (a macro).
inline bool readLineDirective(std::string_view directiveText, uint32_t& number)
{
    DirectiveWords w{directiveText, 1};
    uint32_t n = 0;
    uint32_t sourceIndex = 0;
    if (!w.word("line") || !w.integer(n))
        return false;
    if (!w.atEnd() && (!w.integer(sourceIndex) || !w.atEnd()))
        return false;
    number = n;
    return true;
}

} // namespace verglas::detail
