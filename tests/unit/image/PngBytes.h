#pragma once
// PNG files built byte by byte for the image tests: chunks with their CRC,
// pixel rows deflated by zlib (filter type 0), so a test states exactly
// what the file holds (any colour type, bit depth, palette, transparency,
// and headers no encoder would write) without the library under test.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pngbytes {

inline void put32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

inline std::string chunk(const char* type, const std::string& data)
{
    std::string out;
    put32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return out;
}

inline std::string ihdr(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced = false)
{
    std::string data;
    put32(data, width);
    put32(data, height);
    data += char(bitDepth);
    data += char(colourType);
    data += std::string(2, '\0');     // deflate, adaptive filtering
    data += char(interlaced ? 1 : 0); // Adam7 or none
    return chunk("IHDR", data);
}

// `rows` are the image's rows exactly as the PNG stores them (packed bits
// below 8, big-endian 16-bit samples); each gets the filter byte 0.
inline std::string idat(const std::vector<std::string>& rows)
{
    std::string raw;
    for (const std::string& row : rows)
        raw += '\0' + row;
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    return chunk("IDAT", packed);
}

inline const std::string signature = "\x89PNG\r\n\x1A\n";

inline std::string png(uint32_t width, uint32_t height, int bitDepth, int colourType,
                       const std::vector<std::string>& rows, const std::string& extraChunks = "")
{
    return signature + ihdr(width, height, bitDepth, colourType) + extraChunks + idat(rows) + chunk("IEND", "");
}

} // namespace pngbytes
