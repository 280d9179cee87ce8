#pragma once

// Private to verglas::image: one decoder per kind of file, each over bytes
// in memory, each answering as decodeImage does (ImageFile.h). `name` opens
// every message. The codec libraries are reached from these files only.

#include <verglas/image/ImageFile.h>

#include <cstddef>
#include <string>

namespace verglas {

namespace detail {

bool decodePng(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
               const ImageLimits& limits);
bool decodeJpeg(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
                const ImageLimits& limits);
bool decodeHdr(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
               const ImageLimits& limits);

// "<name>: <text>" into error; false, for `return fail(...)`.
bool fail(std::string& error, const char* name, const std::string& text);

// The refusal of a size beyond `limits` (or a zero side), as one message.
std::string sizeRefusal(const char* kind, long long width, long long height, int channels, ImageComponent component,
                        const ImageLimits& limits);

} // namespace detail

} // namespace verglas
