#pragma once
// A list of names in one string, split at runs of blanks, commas and
// semicolons (leading and trailing ones included, so no name is empty), for
// GL calls that take an array of C strings (transform-feedback varyings).
// No GL; any length and any number of names; no shared tokenizer state.

#include <cstddef>
#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class NameList {
public:
    // A null list holds no names.
    explicit NameList(const char* list);

    // The pointers point into the object, which therefore stays where it is.
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;

    std::size_t size() const { return names.size(); }
    // size() zero-terminated names, in list order; null when there are none.
    const char* const* data() const { return names.empty() ? nullptr : names.data(); }
    const char* operator[](std::size_t i) const { return names[i]; }

private:
    std::string text;               // the list, each delimiter ending a name with a zero byte
    std::vector<const char*> names; // into text
};

} // namespace verglas
#pragma GCC visibility pop
