// Radiance HDR (RGBE) through stb_image, compiled here for that one format:
// the other decoders of the header are left out, so no PNG or JPEG reaches
// it (those have their own libraries, see Png.cpp and Jpeg.cpp).

#include "Codecs.h"

#include <climits>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace verglas {

namespace detail {

namespace {

// The dimensions from the header, before any pixel is allocated: the
// reader's own test (stbi_info) says only yes or no.
bool hdrDimensions(const uint8_t* bytes, std::size_t size, long long& width, long long& height)
{
    // The header is lines of text up to an empty line, then the resolution
    // line "-Y <height> +X <width>".
    const char* text = reinterpret_cast<const char*>(bytes);
    const char* end = text + size;
    const char* blank = nullptr;
    for (const char* p = text; p + 1 < end; ++p) {
        if (p[0] == '\n' && p[1] == '\n') {
            blank = p + 2;
            break;
        }
    }
    if (blank == nullptr)
        return false;
    char line[80] = {};
    std::size_t n = 0;
    while (blank + n < end && blank[n] != '\n' && n + 1 < sizeof line) {
        line[n] = blank[n];
        ++n;
    }
    char ySign = 0, yAxis = 0, xSign = 0, xAxis = 0;
    long long first = 0, second = 0;
    if (std::sscanf(line, "%c%c %lld %c%c %lld", &ySign, &yAxis, &first, &xSign, &xAxis, &second) != 6)
        return false;
    height = yAxis == 'Y' ? first : second;
    width = yAxis == 'Y' ? second : first;
    return true;
}

} // namespace

bool decodeHdr(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
               const ImageLimits& limits)
{
    if (size > std::size_t(INT_MAX))
        return fail(error, name, "Radiance HDR file too large");
    long long width = 0, height = 0;
    if (!hdrDimensions(bytes, size, width, height))
        return fail(error, name, "invalid Radiance HDR: no resolution line after the header");
    if (width < 1 || height < 1 || width > limits.maxDimension || height > limits.maxDimension ||
        imageByteSize(int(width), int(height), 3, ImageComponent::Float, limits) == 0)
        return fail(error, name, sizeRefusal("Radiance HDR", width, height, 3, ImageComponent::Float, limits));

    int w = 0, h = 0, channelsInFile = 0;
    float* pixels = stbi_loadf_from_memory(bytes, int(size), &w, &h, &channelsInFile, 3);
    if (pixels == nullptr) {
        const std::string reason = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown fault";
        return fail(error, name, "invalid Radiance HDR: " + reason);
    }
    Image decoded(w, h, 3, ImageComponent::Float, limits);
    if (decoded.empty() || w != width || h != height) {
        stbi_image_free(pixels);
        return fail(error, name, decoded.empty() ? "out of memory for the pixels"
                                                 : "invalid Radiance HDR: a resolution line the reader reads otherwise");
    }
    std::memcpy(decoded.data(), pixels, decoded.byteSize());
    stbi_image_free(pixels);
    image = std::move(decoded);
    return true;
}

} // namespace detail

} // namespace verglas
