#pragma once
// Reversing the order of rows in place, for the crossing between the GL's
// row order (bottom first) and an Image's (top first). Whole rows move with
// memcpy through one row of scratch, several times faster than a swap byte
// by byte on pictures of megabytes, where the read or upload itself is
// about one memcpy of the picture.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace verglas::detail {

// False (rows untouched) only when the scratch row cannot be allocated.
inline bool reverseRows(uint8_t* data, std::size_t rowSize, int rows)
{
    if (rows < 2 || rowSize == 0)
        return true;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[rowSize]);
    if (!scratch)
        return false;
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = data + rowSize * static_cast<std::size_t>(top);
        uint8_t* b = data + rowSize * static_cast<std::size_t>(bottom);
        std::memcpy(scratch.get(), a, rowSize);
        std::memcpy(a, b, rowSize);
        std::memcpy(b, scratch.get(), rowSize);
    }
    return true;
}

} // namespace verglas::detail
