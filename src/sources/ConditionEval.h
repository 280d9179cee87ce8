#pragma once
// How far the include expansion follows the preprocessor's conditions
// (SourceExpansion.h, "Conditions"): the macros it knows, the state of each
// open #if group, and the integer expressions of #if and #elif, any of which
// may be "unknown".

#include "Directives.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace verglas::detail {

// The macro of a classic guard wrapping the whole of `text` ("#ifndef G" or
// "#if !defined(G)" first, its "#endif" last, no #else or #elif between at
// its level); empty when there is none.
std::string wholeFileGuard(std::string_view text);

// "330 core", "300 es", "110".
std::string versionText(const VersionDirective& version);

// Whether `included` is the same version as the stage's (`stageHasOne`
// false: the stage has no #version, and no included one matches).
bool sameVersion(const VersionDirective& included, const VersionDirective& stage, bool stageHasOne);

class Conditions {
public:
    // A macro known to be defined as `value` (a build define).
    void define(const std::string& name, const std::string& value);
    // "#define ..." or "#undef ..." passed in an active region; `rest` is
    // what follows the directive's name.
    void defineDirective(std::string_view directiveName, std::string_view rest);
    // The stage's #version: __VERSION__, GL_core_profile, GL_ES, ...
    void setVersion(const VersionDirective& version);
    // #if, #ifdef, #ifndef, #elif, #else or #endif with what follows it.
    void directive(std::string_view name, std::string_view rest);

    // Lines here are read: not in a branch known to be skipped.
    bool active() const { return stack.empty() || stack.back().state != Tri::no; }
    // `name` is known to be defined.
    bool isDefined(const std::string& name) const;

    std::size_t depth() const { return stack.size(); }
    void truncate(std::size_t depth)
    {
        if (stack.size() > depth)
            stack.resize(depth);
    }

private:
    enum class Tri { no, yes, unknown };
    struct Macro {
        bool known = true;
        bool defined = true;
        bool function = false;
        std::string value;
    };
    struct Group {
        Tri state = Tri::yes;
        bool anyTaken = false;
        bool anyUnknown = false;
        bool parentActive = true;
    };

    Tri definedness(std::string_view name) const;
    std::optional<int64_t> valueOf(std::string_view name, int depth) const;
    std::optional<int64_t> evaluate(std::string_view expression, int depth) const;
    bool uncertain() const;
    void open(Tri state);
    void next(Tri condition);

    std::unordered_map<std::string, Macro> macros;
    std::vector<Group> stack;

    friend class ExpressionParser;
};

} // namespace verglas::detail
