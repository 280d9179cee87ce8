#pragma once
// Image files: there are four functions.
//
//   readImage(fileName, image)   a PNG, JPEG or Radiance HDR file into an Image
//   decodeImage(bytes, size, image)    the same from bytes in memory
//   writePng(image, fileName)    an 8-bit or 16-bit Image as a PNG file
//   encodePng(image, bytes)      the same into memory
//
// The rules every call shares:
//  - The kind of file is told by its first bytes, never by its name. What
//    each kind becomes:
//      PNG   8-bit or 16-bit components as the file has them (grey below 8
//            bits is widened to 8); grey, grey+alpha, RGB, RGBA as stored;
//            a palette as RGB, or RGBA when it has transparency (tRNS).
//            Transparency given for a grey or RGB image (one colour key) is
//            ignored: the image keeps its channels. Gamma is not applied.
//      JPEG  8-bit grey or RGB. CMYK and YCCK files are refused. Rows as
//            stored: an EXIF orientation tag is not applied.
//      HDR   float RGB, linear, as the file's RGBE values say.
//  - Row 0 of the Image is the top row of the file (see Image.h).
//  - Every size is checked against the ImageLimits before anything of that
//    size is allocated; a file beyond them, or with a zero side, is refused.
//  - Failure is an answer of false, never a crash, an exception or output:
//    `error`, when given, receives one line saying why, starting with the
//    file name (or "<memory>"), for instance
//      "photo.png: truncated PNG: the data ends before the image does".
//    `image` is left empty on failure.
//  - Each call is independent: several threads may read and write at once.

#include <verglas/image/Image.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// The kinds of file the readers know.
enum class ImageFileKind : uint8_t { Unknown, Png, Jpeg, RadianceHdr };

// The kind these bytes start with; Unknown for anything else.
ImageFileKind imageFileKind(const void* bytes, std::size_t size);

bool readImage(const char* fileName, Image& image, std::string* error = nullptr,
               const ImageLimits& limits = ImageLimits());

bool decodeImage(const void* bytes, std::size_t size, Image& image, std::string* error = nullptr,
                 const ImageLimits& limits = ImageLimits());

// Writes 1 to 4 channels (grey, grey+alpha, RGB, RGBA) of 8-bit or 16-bit
// components as a PNG of that colour type and depth. A float image is
// refused (convert it first), as is an empty one. The file is replaced only
// once all of it was written: after a failure a file of that name is as it
// was and no partial file is left (the rule of TgaWriter).
bool writePng(const Image& image, const char* fileName, std::string* error = nullptr);

// The same PNG into `bytes` (replacing what it held).
bool encodePng(const Image& image, std::vector<uint8_t>& bytes, std::string* error = nullptr);

} // namespace verglas
#pragma GCC visibility pop
