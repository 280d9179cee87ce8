#include <verglas/debug/DebugFilter.h>

#include <algorithm>

namespace verglas {

namespace {

bool matchesValue(GLenum rule, GLenum value)
{
    return rule == GL_DONT_CARE || rule == value;
}

// Whether GL_ARB_debug_output has the enum (or it is GL_DONT_CARE): its
// sources, types and severities are the first six, six and three values.
bool arbKnows(GLenum value, GLenum first, GLenum last)
{
    return value == GL_DONT_CARE || (value >= first && value <= last);
}

// The group and marker types that the presets leave alone.
const GLenum groupTypes[] = {GL_DEBUG_TYPE_MARKER, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_TYPE_POP_GROUP};

DebugFilter onlyTypes(std::initializer_list<GLenum> types)
{
    DebugFilter f;
    f.disable(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE);
    for (GLenum t : types)
        f.enable(GL_DONT_CARE, t, GL_DONT_CARE);
    for (GLenum t : groupTypes)
        f.enable(GL_DONT_CARE, t, GL_DONT_CARE);
    return f;
}

} // namespace

bool DebugRule::matches(GLenum msgSource, GLenum msgType, GLuint msgId, GLenum msgSeverity) const
{
    return matchesValue(source, msgSource) && matchesValue(type, msgType) && matchesValue(severity, msgSeverity) &&
           (ids.empty() || std::find(ids.begin(), ids.end(), msgId) != ids.end());
}

DebugFilter DebugFilter::errorsOnly()
{
    return onlyTypes({GL_DEBUG_TYPE_ERROR});
}

DebugFilter DebugFilter::errorsAndWarnings()
{
    return onlyTypes({GL_DEBUG_TYPE_ERROR, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR,
                      GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_TYPE_PERFORMANCE});
}

DebugFilter DebugFilter::withoutNotifications()
{
    DebugFilter f;
    f.disable(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION);
    return f;
}

DebugFilter& DebugFilter::enable(GLenum source, GLenum type, GLenum severity)
{
    return add({source, type, severity, {}, true});
}

DebugFilter& DebugFilter::disable(GLenum source, GLenum type, GLenum severity)
{
    return add({source, type, severity, {}, false});
}

DebugFilter& DebugFilter::enableIds(GLenum source, GLenum type, std::initializer_list<GLuint> ids)
{
    return add({source, type, GL_DONT_CARE, ids, true});
}

DebugFilter& DebugFilter::disableIds(GLenum source, GLenum type, std::initializer_list<GLuint> ids)
{
    return add({source, type, GL_DONT_CARE, ids, false});
}

DebugFilter& DebugFilter::add(DebugRule rule)
{
    rules_.push_back(std::move(rule));
    return *this;
}

bool DebugFilter::evaluate(GLenum source, GLenum type, GLuint id, GLenum severity) const
{
    for (auto r = rules_.rbegin(); r != rules_.rend(); ++r) {
        if (r->matches(source, type, id, severity))
            return r->enabled;
    }
    return true;
}

void DebugFilter::applyToDriver(bool arb) const
{
    if (rules_.empty())
        return;
    auto control = arb ? glDebugMessageControlARB : glDebugMessageControl;
    if (control == nullptr)
        return;
    control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    for (const DebugRule& r : rules_) {
        if (arb && !(arbKnows(r.source, GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_SOURCE_OTHER_ARB) &&
                     arbKnows(r.type, GL_DEBUG_TYPE_ERROR_ARB, GL_DEBUG_TYPE_OTHER_ARB) &&
                     arbKnows(r.severity, GL_DEBUG_SEVERITY_HIGH_ARB, GL_DEBUG_SEVERITY_LOW_ARB)))
            continue;
        // The GL rejects ids without a source and a type or with a severity;
        // such a rule is the receiving end's alone.
        if (!r.ids.empty() && (r.source == GL_DONT_CARE || r.type == GL_DONT_CARE || r.severity != GL_DONT_CARE))
            continue;
        // Some drivers ignore a count of 0 that comes with a non-null id
        // pointer, so no ids means a null pointer.
        control(r.source, r.type, r.severity, static_cast<GLsizei>(r.ids.size()),
                r.ids.empty() ? nullptr : r.ids.data(), r.enabled ? GL_TRUE : GL_FALSE);
    }
}

void DebugFilter::resetDriver(bool arb)
{
    auto control = arb ? glDebugMessageControlARB : glDebugMessageControl;
    if (control == nullptr)
        return;
    control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    control(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
}

} // namespace verglas
