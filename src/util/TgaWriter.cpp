#include <verglas/util/TgaWriter.h>

#include "FileWriting.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace verglas {

namespace {

void putLittleEndian16(uint8_t* at, int value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

bool TgaWriter::write(const void* pixels, int width, int height, int bytesPerPixel, const char* fileName)
{
    // The header's depth byte can state 24 or 32 bits of true colour; fewer
    // than 3 bytes would leave nothing to exchange.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        pixels == nullptr || fileName == nullptr)
        return false;

    uint8_t header[18] = {};
    header[2] = 2; // uncompressed true-colour
    putLittleEndian16(header + 12, width);
    putLittleEndian16(header + 14, height);
    header[16] = static_cast<uint8_t>(bytesPerPixel * 8);
    header[17] = 0; // no alpha bits; origin at the lower left

    detail::FileReplacement file(fileName);
    bool ok = file.write(header, sizeof header);

    // The exchange happens in a row-sized copy, never in the caller's buffer.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    std::vector<uint8_t> row(ok ? rowBytes : 0);
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    for (int y = 0; ok && y < height; ++y, source += rowBytes) {
        for (size_t i = 0; i < rowBytes; i += static_cast<size_t>(bytesPerPixel)) {
            row[i] = source[i + 2];
            row[i + 1] = source[i + 1];
            row[i + 2] = source[i];
            if (bytesPerPixel == 4)
                row[i + 3] = source[i + 3];
        }
        ok = file.write(row.data(), rowBytes);
    }
    return ok && file.commit();
}

} // namespace verglas
