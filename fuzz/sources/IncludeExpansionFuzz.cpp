// Fuzzes the include and define expansion with arbitrary bytes: the input
// is cut at its first two zero bytes into a stage's source and two named
// sources ("a.glsl", "lib/b.glsl") it may include, with a define. The
// expansion never fails without saying why, and every line the driver could
// name maps back to a line of one of the files.
#include <verglas/sources/SourceExpansion.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace verglas;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t zero = i < 2 ? bytes.find('\0') : std::string_view::npos;
        parts[i] = bytes.substr(0, zero);
        bytes.remove_prefix(zero == std::string_view::npos ? bytes.size() : zero + 1);
    }
    BuildOptions options;
    options.define("FUZZ=1").source("a.glsl", std::string(parts[1])).source("lib/b.glsl", std::string(parts[2]));
    const ExpandedSource e =
        expandSource(parts[0], SourceFile{"top.glsl", 3, false}, options, CompositeStage::fragment);
    if (!e.ok()) {
        check(!e.diagnostics.empty());
        return 0;
    }
    const std::size_t origins = e.source.lines.origins().size();
    for (int64_t line : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{40}, int64_t{1000}, int64_t{4294967295}}) {
        for (LineCount count : {LineCount::compiler, LineCount::preprocessor}) {
            const SourceLines::FilePlace at = e.source.lines.place(e.text(), line, 3, count);
            check(at.line >= 0 && at.column >= 0);
            check(at.origin >= 0 && static_cast<std::size_t>(at.origin) < origins);
        }
    }
    return 0;
}
