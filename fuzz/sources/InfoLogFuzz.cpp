// Fuzzes the info-log reader and the driver-line mapping with arbitrary
// bytes, read both as a log and as a compiled source: every message keeps
// the rules the readers promise, and every mapped line stays a file line.
#include <verglas/sources/Diagnostics.h>

#include <cstdint>
#include <cstdlib>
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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const InfoLogMessage& m : parseInfoLog(bytes)) {
        check(m.line >= 0 && m.column >= 0 && m.source >= 0);
        check(!m.continuation || (m.severity == Severity::note && m.line > 0));
        check(m.text.find('\n') == std::string_view::npos);
    }

    const SourceLines lines(bytes, 3);
    check(lines.fileLine(0) == 0);
    for (int32_t driverLine : {1, 2, 3, 50, 1000, 2147483647}) {
        check(lines.fileLine(driverLine) >= 3);
        for (int32_t column : {1, 7, 80}) {
            const SourceLines::FilePlace at = lines.place(bytes, driverLine, column);
            check(at.line >= 3 && at.column >= 1);
        }
    }
    return 0;
}
