#pragma once
// Which debug messages are wanted, by source, type, severity and id.
//
// A filter is an ordered list of rules; for a message the last rule that
// matches it decides, and a message that no rule matches passes. GL_DONT_CARE
// in a rule matches every value. This is the model glDebugMessageControl
// keeps in the driver, so the same rules are applied there (the driver then
// does not even generate what is off) and evaluated by the receiving end,
// which is what filters on a GL that offers only GL_ARB_debug_output (whose
// control call knows none of the GL 4.3 enums) and what keeps the two in
// step whatever the driver does with a rule.
//
// A filter with rules starts, in the driver, from "everything on" (the GL's
// own default leaves low-severity messages off); an empty filter changes
// nothing in the driver and passes everything.

#include <GL/glew.h>

#include <initializer_list>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

struct DebugRule {
    GLenum source = GL_DONT_CARE;
    GLenum type = GL_DONT_CARE;
    GLenum severity = GL_DONT_CARE;
    std::vector<GLuint> ids; // empty: every id
    bool enabled = true;

    bool matches(GLenum msgSource, GLenum msgType, GLuint msgId, GLenum msgSeverity) const;
};

class DebugFilter {
public:
    DebugFilter() = default;

    // Presets. All leave the debug-group and marker types alone, so a
    // reporter that keeps the group stack still sees the pushes and pops.
    // Type error only.
    static DebugFilter errorsOnly();
    // Errors and the warning types: deprecated and undefined behaviour,
    // portability, performance. Type other (driver notes) is off.
    static DebugFilter errorsAndWarnings();
    // Everything but the notification severity.
    static DebugFilter withoutNotifications();

    // Appends a rule; GL_DONT_CARE matches every value.
    DebugFilter& enable(GLenum source, GLenum type, GLenum severity);
    DebugFilter& disable(GLenum source, GLenum type, GLenum severity);
    // Rules by id: as in the GL, a source and a type must be named and the
    // severity is not (ids are only unique within one source and type).
    DebugFilter& enableIds(GLenum source, GLenum type, std::initializer_list<GLuint> ids);
    DebugFilter& disableIds(GLenum source, GLenum type, std::initializer_list<GLuint> ids);
    DebugFilter& add(DebugRule rule);

    bool allows(GLenum source, GLenum type, GLuint id, GLenum severity) const
    {
        // The common case, no rule at all, stays one comparison.
        return rules_.empty() || evaluate(source, type, id, severity);
    }
    bool empty() const { return rules_.empty(); }
    const std::vector<DebugRule>& rules() const { return rules_; }

    // Sets the rules in the current context's driver: "everything on" and
    // then each rule, through glDebugMessageControl, or through
    // glDebugMessageControlARB when `arb` is true (rules naming enums that
    // GL_ARB_debug_output lacks are then left to the receiving end). An
    // empty filter makes no call.
    void applyToDriver(bool arb) const;
    // Puts the driver back to the GL's initial state (everything on but the
    // low severity).
    static void resetDriver(bool arb);

private:
    bool evaluate(GLenum source, GLenum type, GLuint id, GLenum severity) const;
    std::vector<DebugRule> rules_;
};

} // namespace verglas
#pragma GCC visibility pop
