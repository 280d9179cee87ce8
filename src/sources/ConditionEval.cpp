/*
 * Evaluates the GLSL preprocessor's conditions without a driver, in three values: yes, no and
 * unknown. Conditions keeps the macros seen and a stack of open #if groups; directive() updates
 * the stack, while defineDirective() and setVersion() update the macros. An expression goes
 * through evaluate() to ExpressionParser, which asks Conditions about names, and a macro's value
 * is evaluated the same way in turn. What cannot be decided becomes unknown and never an error.
 * Helpers compare #version lines and recognise include guards.
 */
#include "ConditionEval.h"

#include <cctype>
#include <utility>

namespace verglas::detail {

namespace {

bool identifierStart(char c)
{
    return isIdentifierStart(c);
}

bool identifierChar(char c)
{
    return isIdentifierChar(c);
}

// Strips spaces only; a tab is kept.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string normalisedProfile(const VersionDirective& v)
{
    if (!v.profile.empty())
        return v.profile;
    // Makes "330" equal to "330 core". Numbers below 150, and 300, keep an empty profile when none
    // is written.
    return v.number >= 150 && v.number != 300 ? "core" : "";
}

} // namespace

std::string versionText(const VersionDirective& version)
{
    return std::to_string(version.number) + (version.profile.empty() ? "" : " " + version.profile);
}

bool sameVersion(const VersionDirective& included, const VersionDirective& stage, bool stageHasOne)
{
    // A stage without its own version matches nothing, whatever the included one says.
    return stageHasOne && included.number == stage.number && normalisedProfile(included) == normalisedProfile(stage);
}

// Returns the macro whose definition would make the whole text drop out, or an empty string.
// Accepted openings are `#ifndef X`, `#if !defined X` and `#if !defined(X)`.
std::string wholeFileGuard(std::string_view text)
{
    // Most files have no guard (or "#pragma once"): their first directive
    // tells, without reading the rest.
    std::size_t hash = 0;
    // Looks for the first line that starts with '#' after blanks. Code before it is not noticed
    // here; the full reading below rejects that.
    while (hash < text.size()) {
        const std::size_t first = text.find_first_not_of(" \t", hash);
        if (first != std::string_view::npos && text[first] == '#') {
            hash = first;
            break;
        }
        const std::size_t lf = text.find('\n', hash);
        hash = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    if (hash >= text.size())
        return std::string();
    std::size_t word = text.find_first_not_of(" \t", hash + 1);
    // A cheap filter on prefixes: "ifdef" passes it as well and is turned down below, where no
    // guard gets set.
    if (word == std::string_view::npos || (text.compare(word, 6, "ifndef") != 0 && text.compare(word, 2, "if") != 0))
        return std::string();

    // `first` holds until the first line with code, `closed` is set once the guard's own #endif is
    // met, and `broken` is final: later lines are skipped. `depth` counts open conditionals, the
    // guard's included.
    std::string guard;
    bool first = true;
    bool closed = false;
    bool broken = false;
    int depth = 0;
    readLines(
        text, [](int32_t, std::size_t, LineEnd) {},
        [&](const LogicalLine& line, std::string_view directive) {
            // Lines without code do not count, so comments may stand before and after the guard.
            if (broken || !line.hasCode)
                return;
            // Code after the guard's #endif would still be there on a second inclusion, so the
            // file is not wholly guarded.
            if (closed) {
                broken = true;
                return;
            }
            // Starts at 1 to step over the '#'.
            DirectiveWords w{directive, 1};
            std::string_view name;
            if (!line.directive || !w.name(name)) {
                // Breaks the guard only if this is the first line with code; inside the guard
                // ordinary lines are fine.
                broken = first;
                first = false;
                return;
            }
            if (first) {
                first = false;
                std::string_view macro;
                if (name == "ifndef" && w.name(macro) && w.atEnd()) {
                    guard = std::string(macro);
                } else if (name == "if" && w.text.compare(w.pos, 2, " !") == 0) {
                    w.pos += 2;
                    const bool paren =
                        w.word("defined") && (w.blanks(), w.pos < w.text.size() && w.text[w.pos] == '(');
                    if (paren)
                        ++w.pos;
                    // An opening parenthesis needs its closing one, and nothing may follow. `#if
                    // !defined(X) && Y` sets no guard, since skipping the file would then depend
                    // on Y too.
                    if (w.name(macro) && (!paren || (w.blanks(), w.pos < w.text.size() && w.text[w.pos++] == ')')) &&
                        w.atEnd())
                        guard = std::string(macro);
                }
                if (guard.empty())
                    broken = true;
                depth = 1;
                return;
            }
            if (name == "if" || name == "ifdef" || name == "ifndef") {
                ++depth;
            } else if (name == "endif") {
                if (--depth == 0)
                    closed = true;
            } else if ((name == "else" || name == "elif") && depth == 1) {
                // A branch of the guard itself would supply text when the macro is defined; an
                // #else in a nested conditional does no harm.
                broken = true;
            }
        });
    // A guard that is never closed gives an empty string.
    return !broken && closed ? guard : std::string();
}

// Integer expressions of #if: precedence climbing over the directive's
// text, every value possibly unknown (nullopt).
class ExpressionParser {
public:
    ExpressionParser(const Conditions& c, std::string_view text, int depth) : conditions(c), s(text), level(depth) {}

    std::optional<int64_t> parse(bool& failed)
    {
        // 0 is below every operator's precedence, so the whole expression is taken.
        std::optional<int64_t> v = binary(0);
        skip();
        // Text left over, as in "1 2", is a failure. `failed` is set but not cleared, so the
        // caller must start it as false.
        if (bad || pos != s.size())
            failed = true;
        return v;
    }

private:
    void skip()
    {
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    }

    bool take(std::string_view op)
    {
        // The blanks stay consumed even when the operator does not match.
        skip();
        if (s.compare(pos, op.size(), op) != 0)
            return false;
        pos += op.size();
        return true;
    }

    // One operand: a parenthesised expression, a unary operator with its operand, a number,
    // `defined`, or a macro name. nullopt alone means unknown; a syntax error sets `bad` as well.
    std::optional<int64_t> primary()
    {
        skip();
        if (pos >= s.size()) {
            bad = true;
            return std::nullopt;
        }
        const char c = s[pos];
        if (c == '(') {
            ++pos;
            std::optional<int64_t> v = binary(0);
            if (!take(")"))
                bad = true;
            return v;
        }
        // "!=" is not a negation; here it falls through to the error at the end, as no operand
        // stands before it.
        if (c == '!' && !(pos + 1 < s.size() && s[pos + 1] == '=')) {
            ++pos;
            const std::optional<int64_t> v = primary();
            return v ? std::optional<int64_t>(!*v) : std::nullopt;
        }
        if (c == '-' || c == '+' || c == '~') {
            ++pos;
            const std::optional<int64_t> v = primary();
            if (!v)
                return std::nullopt;
            return c == '-' ? -*v : c == '~' ? ~*v : *v;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t end = pos;
            while (end < s.size() && identifierChar(s[end]))
                ++end;
            std::string digits(s.substr(pos, end - pos));
            pos = end;
            // Unsigned suffixes are cut off first: "12u" is read as 12.
            while (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U'))
                digits.pop_back();
            DirectiveWords w{digits};
            uint32_t value = 0;
            if (!w.integer(value)) {
                bad = true;
                return std::nullopt;
            }
            return int64_t{value};
        }
        if (identifierStart(c)) {
            std::size_t end = pos;
            while (end < s.size() && identifierChar(s[end]))
                ++end;
            const std::string_view name = s.substr(pos, end - pos);
            pos = end;
            if (name == "defined") {
                // Both `defined X` and `defined(X)` are taken. The name is looked up and not
                // expanded, so this has to come before valueOf.
                const bool paren = take("(");
                skip();
                std::size_t e = pos;
                while (e < s.size() && identifierChar(s[e]))
                    ++e;
                const std::string_view macro = s.substr(pos, e - pos);
                pos = e;
                if (macro.empty() || (paren && !take(")"))) {
                    bad = true;
                    return std::nullopt;
                }
                switch (conditions.definedness(macro)) {
                case Conditions::Tri::yes:
                    return 1;
                case Conditions::Tri::no:
                    return 0;
                case Conditions::Tri::unknown:
                    break;
                }
                return std::nullopt;
            }
            // Passing the level on is what lets valueOf stop macros that refer to themselves.
            return conditions.valueOf(name, level);
        }
        bad = true;
        return std::nullopt;
    }

    struct Op {
        std::string_view text;
        int precedence;
    };

    // The binary operator at the cursor, not consumed.
    bool peekOp(Op& op)
    {
        // The first entry that matches wins, so longer operators must stand before their own
        // beginnings: "<<" and "<=" before "<", "||" before "|".
        static constexpr Op ops[] = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {"<=", 7}, {">=", 7},
            {"<<", 8}, {">>", 8}, {"<", 7}, {">", 7}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10},
        };
        skip();
        for (const Op& o : ops) {
            if (s.compare(pos, o.text.size(), o.text) == 0) {
                // "|" is not the start of "||", nor "&" of "&&".
                op = o;
                return true;
            }
        }
        return false;
    }

    // Takes operators that bind at least as tightly as `minPrecedence`. In 2+3*4 the right side of
    // '+' is read with minimum 10 and takes 3*4, giving 14.
    std::optional<int64_t> binary(int minPrecedence)
    {
        std::optional<int64_t> left = primary();
        Op op;
        while (!bad && peekOp(op) && op.precedence >= minPrecedence) {
            pos += op.text.size();
            // The +1 makes equal operators group from the left: in 8-3-2 the right side stops
            // after 3, and 5-2 follows.
            const std::optional<int64_t> right = binary(op.precedence + 1);
            left = apply(op.text, left, right);
        }
        return left;
    }

    std::optional<int64_t> apply(std::string_view op, std::optional<int64_t> a, std::optional<int64_t> b)
    {
        // Both sides are already parsed. A known 0 on either side settles `&&` though the other is
        // unknown, and a known non-zero value settles `||` likewise; other operators need both
        // values.
        if (op == "&&") {
            if ((a && *a == 0) || (b && *b == 0))
                return 0;
            if (!a || !b)
                return std::nullopt;
            return 1;
        }
        if (op == "||") {
            if ((a && *a != 0) || (b && *b != 0))
                return 1;
            if (!a || !b)
                return std::nullopt;
            return 0;
        }
        if (!a || !b)
            return std::nullopt;
        const int64_t x = *a;
        const int64_t y = *b;
        if (op == "|")
            return x | y;
        if (op == "^")
            return x ^ y;
        if (op == "&")
            return x & y;
        if (op == "==")
            return x == y;
        if (op == "!=")
            return x != y;
        if (op == "<=")
            return x <= y;
        if (op == ">=")
            return x >= y;
        if (op == "<")
            return x < y;
        if (op == ">")
            return x > y;
        if (op == "<<" || op == ">>") {
            // Shift counts outside 0 to 62 give unknown, which keeps the C++ shift within its
            // defined range.
            if (y < 0 || y > 62)
                return std::nullopt;
            return op == "<<" ? static_cast<int64_t>(static_cast<uint64_t>(x) << y) : x >> y;
        }
        // Computed unsigned so that overflow wraps; signed overflow would be undefined behaviour.
        if (op == "+")
            return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
        if (op == "-")
            return static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
        if (op == "*")
            return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
        // Division by zero and the one quotient that does not fit in 64 bits give unknown.
        if (y == 0 || (x == INT64_MIN && y == -1))
            return std::nullopt;
        return op == "/" ? x / y : x % y;
    }

    // The conditions and the text are not owned: both must outlive the parser.
    const Conditions& conditions;
    std::string_view s;
    int level;
    std::size_t pos = 0;
    // Once set it stays set, ends the operator loop and makes parse() report failure.
    bool bad = false;
};

void Conditions::define(const std::string& name, const std::string& value)
{
    macros[name] = Macro{true, true, false, value};
}

// True if any enclosing group may or may not be compiled, not just the innermost one.
bool Conditions::uncertain() const
{
    for (const Group& g : stack)
        if (g.state == Tri::unknown)
            return true;
    return false;
}

// Records a #define or #undef. It does not look at active(), so the caller must leave out
// directives in skipped branches.
void Conditions::defineDirective(std::string_view directiveName, std::string_view rest)
{
    DirectiveWords w{rest};
    std::string_view name;
    if (!w.name(name))
        return;
    Macro m;
    // In a branch that may not be compiled the outcome is unsure, for #undef as well, and
    // definedness() then answers unknown.
    m.known = !uncertain();
    if (directiveName == "undef") {
        m.defined = false;
    } else {
        // A function-like macro has its '(' directly after the name; `#define A (1)` is a plain
        // one with the value "(1)".
        m.function = w.pos < rest.size() && rest[w.pos] == '(';
        m.value = std::string(trimmed(rest.substr(w.pos)));
    }
    macros[std::string(name)] = std::move(m);
}

void Conditions::setVersion(const VersionDirective& version)
{
    define("__VERSION__", std::to_string(version.number));
    const std::string profile = version.profile;
    // Version 100 is ES although its directive carries no profile word.
    const bool es = profile == "es" || version.number == 100;
    if (es)
        define("GL_ES", "1");
    else
        macros["GL_ES"] = Macro{true, false, false, {}};
    const bool compatibility = profile == "compatibility";
    // Version 330 without a profile counts as core; 140 does not.
    if (!es && version.number >= 150 && !compatibility)
        define("GL_core_profile", "1");
    else
        macros["GL_core_profile"] = Macro{true, false, false, {}};
    if (compatibility)
        define("GL_compatibility_profile", "1");
    else
        macros["GL_compatibility_profile"] = Macro{true, false, false, {}};
}

Conditions::Tri Conditions::definedness(std::string_view name) const
{
    // Recorded macros come first, so a #define or #undef in the source overrides the defaults
    // below.
    const auto m = macros.find(std::string(name));
    if (m != macros.end())
        return !m->second.known ? Tri::unknown : m->second.defined ? Tri::yes : Tri::no;
    if (name == "__LINE__" || name == "__FILE__" || name == "__VERSION__")
        return Tri::yes;
    // The driver's extension macros and whatever else it may define.
    if (name.compare(0, 3, "GL_") == 0)
        return Tri::unknown;
    return Tri::no;
}

std::optional<int64_t> Conditions::valueOf(std::string_view name, int depth) const
{
    switch (definedness(name)) {
    case Tri::no:
        // An undefined name counts as 0 in an expression, as in the C preprocessor.
        return 0;
    case Tri::unknown:
        return std::nullopt;
    case Tri::yes:
        break;
    }
    const auto m = macros.find(std::string(name));
    // The depth limit ends the recursion for macros such as `#define A A`. Names that are defined
    // without an entry, such as __LINE__, and function-like or empty macros have no value that can
    // be told here.
    if (m == macros.end() || m->second.function || m->second.value.empty() || depth > 16)
        return std::nullopt;
    return evaluate(m->second.value, depth + 1);
}

std::optional<int64_t> Conditions::evaluate(std::string_view expression, int depth) const
{
    bool failed = false;
    ExpressionParser parser(*this, expression, depth);
    const std::optional<int64_t> v = parser.parse(failed);
    // A malformed expression counts as unknown, so its group is neither surely taken nor surely
    // skipped.
    return failed ? std::nullopt : v;
}

bool Conditions::isDefined(const std::string& name) const
{
    // Unknown gives false, so false does not prove the macro undefined.
    return definedness(name) == Tri::yes;
}

void Conditions::open(Tri state)
{
    Group g;
    g.parentActive = active();
    g.state = g.parentActive ? state : Tri::no;
    // Inside a skipped parent the group counts as already taken, which keeps its later #elif and
    // #else from being chosen.
    g.anyTaken = !g.parentActive || g.state == Tri::yes;
    g.anyUnknown = g.state == Tri::unknown;
    stack.push_back(g);
}

// Moves the innermost group to its next branch. Without an open group, a stray #elif or #else is
// ignored.
void Conditions::next(Tri condition)
{
    if (stack.empty())
        return;
    Group& g = stack.back();
    if (!g.parentActive || g.anyTaken) {
        g.state = Tri::no;
        return;
    }
    // After a branch that may have been taken, this one may be skipped.
    g.state = condition == Tri::no ? Tri::no : g.anyUnknown ? Tri::unknown : condition;
    g.anyTaken = g.state == Tri::yes;
    g.anyUnknown = g.anyUnknown || g.state == Tri::unknown;
}

void Conditions::directive(std::string_view name, std::string_view rest)
{
    auto tri = [](std::optional<int64_t> v) { return !v ? Tri::unknown : *v != 0 ? Tri::yes : Tri::no; };
    if (name == "ifdef" || name == "ifndef") {
        DirectiveWords w{rest};
        std::string_view macro;
        if (!w.name(macro)) {
            // Without a name the result is unknown, but the group is still opened so that its
            // #endif finds a match.
            open(Tri::unknown);
            return;
        }
        Tri d = definedness(macro);
        if (name == "ifndef" && d != Tri::unknown)
            d = d == Tri::yes ? Tri::no : Tri::yes;
        open(d);
    } else if (name == "if") {
        // The expression is not evaluated in a skipped region, where the result could not matter.
        open(active() ? tri(evaluate(rest, 0)) : Tri::no);
    } else if (name == "elif") {
        // An #elif after a taken branch is not evaluated either; next() sets it to no.
        const bool needed = !stack.empty() && stack.back().parentActive && !stack.back().anyTaken;
        next(needed ? tri(evaluate(rest, 0)) : Tri::no);
    } else if (name == "else") {
        // An #else is an #elif that holds; next() works out whether an earlier branch was taken or
        // may have been.
        next(Tri::yes);
    } else if (name == "endif") {
        if (!stack.empty())
            stack.pop_back();
    }
}

} // namespace verglas::detail
