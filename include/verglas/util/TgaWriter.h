#pragma once

#pragma GCC visibility push(default)
namespace verglas {

// Writes an image as an uncompressed true-colour TGA file: an 18-byte header
// (all fields little-endian, no image ID, no colour map, no footer) followed
// by the pixel rows in the caller's order. The header says "origin at the
// lower left", so the first row given is the bottom row of the picture, as
// glReadPixels delivers rows.
//
// TGA stores blue, green, red: each pixel's first and third byte are
// exchanged on the way to the file. The caller's pixels are left as they
// were, so writing the same buffer twice gives two identical files.

class TgaWriter {
public:
    // `pixels` holds width x height pixels of `bytesPerPixel` bytes (3 for
    // RGB, 4 for RGBA), rows tightly packed. Returns false, writing no file,
    // when the size cannot be expressed in the header (width or height outside
    // 1..65535), the depth is not one the header can state (3 or 4 bytes a
    // pixel; 24 or 32 bits), the pixels or the file name are null; false also
    // when the file cannot be created or a write fails or comes up short (a
    // full disk). The file is replaced only once all of it was written: after
    // a failure a file of that name is as it was and no partial file is left.
    // Links: a symbolic link is followed (a dangling one too) and stays a
    // link, the file it names being replaced or made; a file with other hard
    // links is rewritten in place, from a complete temporary copy, so every
    // name sees the new picture (an I/O error during that last copy can
    // leave it partly rewritten). A replaced file keeps its permissions.
    bool write(const void* pixels, int width, int height, int bytesPerPixel, const char* fileName);
};

} // namespace verglas
#pragma GCC visibility pop
