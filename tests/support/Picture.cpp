/*
 * Turns the output of an external image command into a Picture by way of a binary PPM file.
 * decodePicture() builds a convert command and hands it to pictureFromCommand(), which runs it,
 * reads the file back and checks header and size before copying any pixels.
 */
#include "Picture.h"

#include <cctype>
#include <cstdlib>

namespace {

// One header number of a binary PPM at `pos`, skipping the white space and
// comments before it; -1 when there is none.
long ppmNumber(const std::string& bytes, size_t& pos)
{
    while (pos < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
            ++pos;
        } else if (bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n')
                ++pos;
        } else {
            break;
        }
    }
    long value = 0;
    const size_t start = pos;
    // Stopping once value reaches 1000000 caps it at 9999999, so the size product computed from
    // two such numbers fits a 64-bit long.
    while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])) && value < 1000000)
        value = value * 10 + (bytes[pos++] - '0');
    return pos == start ? -1 : value;
}

} // namespace

Picture pictureFromCommand(const std::string& command, const std::string& ppmFile, std::string& why)
{
    Picture picture;
    if (std::system((command + " 2>&1").c_str()) != 0) {
        why = "failed: " + command;
        return picture;
    }
    const std::string bytes = readFile(ppmFile);
    size_t pos = 2;
    if (bytes.compare(0, 2, "P6") != 0) {
        why = "not a binary PPM: " + ppmFile;
        return picture;
    }
    // The three initialisers run left to right, each moving pos past its number, so their order
    // must match the header's.
    const long width = ppmNumber(bytes, pos), height = ppmNumber(bytes, pos), maxValue = ppmNumber(bytes, pos);
    // One white-space byte ends the header.
    const size_t pixelBytes = width > 0 && height > 0 ? static_cast<size_t>(width * height * 3) : 0;
    // The size must match exactly: a 2 by 1 picture needs 6 bytes after the single separator, so a
    // truncated file is refused.
    if (pixelBytes == 0 || maxValue != 255 || bytes.size() != pos + 1 + pixelBytes) {
        why = "not an 8-bit PPM of the size its header gives: " + ppmFile;
        return picture;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 1), bytes.end());
    return picture;
}

Picture decodePicture(const std::string& imageFile, const ScratchDir& scratch, std::string& why)
{
    const std::string ppm = scratch.file("decoded.ppm");
    return pictureFromCommand("convert '" + imageFile + "' -auto-orient -depth 8 'ppm:" + ppm + "'", ppm, why);
}
