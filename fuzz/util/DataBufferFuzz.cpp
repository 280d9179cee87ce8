// Walks arbitrary bytes with DataBuffer's reads in an order the input
// chooses, and checks every step against a plain byte-at-a-time reading of
// the same bytes: positions only move forward and never past the length,
// lines match the reference and never hold their terminator, copies take
// exactly what remains, and the checked pointer refuses every offset outside
// the bytes.
//
// Input layout: the first byte's low three bits give the length (1 to 8) of
// a script at the start; the rest is the buffer. Each script byte, taken in
// turn until the buffer is at its end, names one operation.
#include <verglas/util/DataBuffer.h>

#include "ReferenceLines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace verglas;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "DataBuffer invariant broken: %s\n", what);
        std::abort();
    }
}

const char kTerminators[] = {'\n', '\r', '\0', '\xE9', ';', ' ', '\xFF', '\t'};

void checkPointers(const DataBuffer& buffer, const uint8_t* bytes, int32_t length)
{
    const int32_t offsets[] = {-1,
                               0,
                               length - 1,
                               length,
                               buffer.getPos(),
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()};
    for (int32_t offset : offsets) {
        const uint8_t* p = buffer.getPtr(offset);
        if (offset < 0 || offset >= length)
            require(p == nullptr, "getPtr outside the bytes is null");
        else
            require(p == bytes + offset, "getPtr inside the bytes points at them");
    }
    require(buffer.atEnd() == (buffer.getPos() >= length), "atEnd matches the position");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        DataBuffer empty(data, 0);
        std::string line = "kept";
        require(!empty.getString(line, '\n') && line == "kept", "an empty buffer has no line");
        require(empty.getBytes(&line[0], 1) == -1, "an empty buffer has no bytes");
        return 0;
    }

    const size_t scriptLength = std::min<size_t>(size, 1 + (data[0] & 7u));
    const uint8_t* script = data;
    // The buffer ends where the fuzzer's allocation ends, so any read past
    // its length is caught by AddressSanitizer.
    const uint8_t* bytes = data + scriptLength;
    const auto length = static_cast<int32_t>(size - scriptLength);
    const auto* text = reinterpret_cast<const char*>(bytes);

    DataBuffer buffer(bytes, length);
    require(buffer.isOk() && !buffer.ownsData(), "a view over bytes is ok and owns nothing");
    require(buffer.getLength() == length && buffer.getPos() == 0, "a new view starts at 0");
    require(buffer.getPtr() == bytes, "a view copies nothing");

    int32_t refPos = 0;
    std::string line = "initial";
    std::string want;
    std::vector<uint8_t> dest;
    // Every operation but a zero-count copy consumes at least one byte, so
    // this bound is never what ends a walk over a well-behaved buffer.
    const size_t maxSteps = 2 * static_cast<size_t>(length) + 32;
    for (size_t step = 0; step < maxSteps; ++step) {
        const uint8_t op = script[step % scriptLength];
        const int32_t before = buffer.getPos();
        require(before == refPos, "position matches the reference");

        switch (op % 5) {
        case 0:
        case 1:
        case 2: {
            const char t = kTerminators[(op >> 3) & 7u];
            const std::string previous = line;
            const bool got = buffer.getString(line, t);
            const bool expected = referenceGetString(text, length, refPos, want, t);
            require(got == expected, "getString reports a line exactly when one remains");
            if (got) {
                require(line == want, "getString yields the byte-at-a-time line");
                require(line.find(t) == std::string::npos, "a line never holds its terminator");
                require(buffer.getPos() > before, "a line consumes bytes");
            } else {
                require(line == previous, "at the end the string is left alone");
            }
            break;
        }
        case 3: {
            const int32_t count =
                (op >> 3) == 31 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(op >> 3);
            const int32_t remaining = before < length ? length - before : 0;
            dest.assign(static_cast<size_t>(std::min(count, remaining)) + 8, 0xA5);
            const int32_t got = buffer.getBytes(dest.data(), count);
            const int32_t expected = before >= length ? -1 : std::min(count, remaining);
            require(got == expected, "getBytes copies what remains, -1 at the end");
            if (got > 0) {
                require(std::memcmp(dest.data(), bytes + before, static_cast<size_t>(got)) == 0,
                        "getBytes copies the bytes at the position");
                refPos += got;
            }
            for (size_t i = got > 0 ? static_cast<size_t>(got) : 0; i < dest.size(); ++i)
                require(dest[i] == 0xA5, "getBytes writes nothing past its count");
            break;
        }
        default: {
            // A moved buffer carries on where the old one stood.
            DataBuffer moved(std::move(buffer));
            require(moved.getPos() == before && moved.getLength() == length, "a move keeps the state");
            require(!buffer.isOk() && buffer.getLength() == 0 && buffer.getPos() == 0, // NOLINT
                    "a moved-from buffer is empty");
            buffer = std::move(moved);
            break;
        }
        }

        require(buffer.getPos() >= before, "the position never moves back");
        require(buffer.getPos() <= length, "the position never passes the length");
        checkPointers(buffer, bytes, length);
        if (buffer.atEnd())
            break;
    }

    std::string last = "last";
    require(!buffer.atEnd() || (!buffer.getString(last, '\n') && last == "last"), "no line after the end");
    require(!buffer.atEnd() || buffer.getBytes(&last[0], 1) == -1, "no bytes after the end");
    return 0;
}
