#pragma once
// What the composite format (CompositeParser.h) silently ignores although a
// user almost certainly meant something by it, found without any GL. Each
// finding is a warning with the line (and column) it is about:
//  - a line that would name a stage but has blanks before its "--": it is
//    not a header, so its section's code runs on in the section before it;
//  - a byte-order mark before a header on the first line: the line does not
//    start with "--", so that header opens nothing;
//  - a header whose name is not a stage name but close to one ("--fragmnet",
//    "--tess_eval"): its section is ignored;
//  - a text in which no stage section has a body: nothing would be built.
// "Close" is an edit distance of at most 2 (insertions, deletions,
// substitutions, and swaps of neighbouring letters) from a stage name, on the
// normalised name.

#include <verglas/composite/CompositeParser.h>
#include <verglas/sources/Diagnostics.h>

#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// The findings in line order, each a warning of `fileName` without a stage;
// the one about a text without any stage body has no line. `layout` is
// parseComposite's result for `text`.
std::vector<Diagnostic> lintComposite(const std::string& fileName, std::string_view text,
                                      const CompositeLayout& layout);

// The edit distance used for "close to a stage name" (optimal string
// alignment: a swap of two neighbours counts once).
int editDistance(std::string_view a, std::string_view b);

} // namespace verglas
#pragma GCC visibility pop
