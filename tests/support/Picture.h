#pragma once
// Pictures as a test sees them: rows from the top, 3 bytes (R, G, B) a
// pixel, decoded by ImageMagick, a reader that knows nothing of our code.

#include "ScratchDir.h"

#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Runs `command` (a shell command line that writes a binary PPM file to
// `ppmFile`) and decodes that file. An empty picture (width 0), with the
// reason in `why`, when the command fails or its output is not a PPM.
Picture pictureFromCommand(const std::string& command, const std::string& ppmFile, std::string& why);

// The picture in an image file of any format ImageMagick reads, oriented as
// its header says (a TGA's lower-left origin included). `scratch` holds
// the intermediate file.
Picture decodePicture(const std::string& imageFile, const ScratchDir& scratch, std::string& why);
