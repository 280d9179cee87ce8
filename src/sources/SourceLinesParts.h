// The line table of a text the expansion wrote, from what it learnt while
// writing it (the directives it kept and where they went) instead of a
// second reading of the whole text; SourceLines' own scan stays the rule,
// and builds with assertions check the two agree.
#pragma once

#include <verglas/sources/Diagnostics.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace verglas::detail {

struct __attribute__((visibility("hidden"))) SourceLinesParts {
    int32_t glslVersion = 110;
    int32_t preprocessorShift = 1;
    int32_t physicalLines = 0;
    // The physical line after each "#line N" and N, in order.
    std::vector<std::pair<int32_t, int64_t>> lineDirectives;
    // The physical line after each null directive (one past the text's
    // last line when the directive ends it: dropped).
    std::vector<int32_t> afterNullDirective;

    // The table, as SourceLines(source, origins, pieces) would build it, for
    // `source` whose directives are the ones given; none when the text
    // holds a carriage return (whose line ends need the reading). Takes
    // `origins` and `pieces` only when it answers.
    static std::optional<SourceLines> make(std::string_view source, std::vector<SourceOrigin>& origins,
                                           std::vector<SourceLines::Piece>& pieces, SourceLinesParts& parts);
    // Whether two tables map every line alike.
    static bool same(const SourceLines& a, const SourceLines& b);
};

} // namespace verglas::detail
