#pragma once
// Pictures as a test sees them: rows from the top, 3 bytes (R, G, B) a
// pixel, decoded by ImageMagick, a reader that knows nothing of our code.

#include "ScratchDir.h"

#include <algorithm>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The smallest box around some of a picture's pixels (boxAround), edges
// included; empty when there are none.
struct PixelBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centreX() const { return (left + right) / 2.0; }
};

// The box around the pixels for which `picked(const unsigned char* rgb)`
// is true.
template <class Predicate>
PixelBox boxAround(const Picture& picture, Predicate picked)
{
    PixelBox box;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picked(picture.at(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Runs `command` (a shell command line that writes a binary PPM file to
// `ppmFile`) and decodes that file. An empty picture (width 0), with the
// reason in `why`, when the command fails or its output is not a PPM.
Picture pictureFromCommand(const std::string& command, const std::string& ppmFile, std::string& why);

// The picture in an image file of any format ImageMagick reads, oriented as
// its header says (a TGA's lower-left origin included). `scratch` holds
// the intermediate file.
Picture decodePicture(const std::string& imageFile, const ScratchDir& scratch, std::string& why);
