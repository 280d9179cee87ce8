#pragma once
// What the check's two halves share.

#include <verglas/composite/Diagnostics.h>

#include <string>
#include <string_view>
#include <vector>

namespace verglas {
namespace detail {

// The section lint beyond lintComposite(): sections that are no stage but
// hold code, headers whose first word is a stage, "--compute", code before
// the first header, and sections a later one of their stage replaces. In
// line order, each a warning of `fileName`.
std::vector<Diagnostic> lintSections(const std::string& fileName, std::string_view text);

} // namespace detail
} // namespace verglas
