// Radiance HDR (RGBE) through stb_image, compiled here for that one format:
// the other decoders of the header are left out, so no PNG or JPEG reaches
// it (those have their own libraries, see Png.cpp and Jpeg.cpp).

#include "Codecs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace verglas {

namespace detail {

// What the reader may allocate at once, set for each file from its limits:
// whatever it made of the header, it allocates no more than the limits
// allow (a refusal makes it fail as out of memory).
thread_local std::size_t hdrAllocationLimit = 0;

void* hdrAllocate(std::size_t size)
{
    return size <= hdrAllocationLimit ? std::malloc(size) : nullptr;
}

void* hdrReallocate(void* block, std::size_t size)
{
    return size <= hdrAllocationLimit ? std::realloc(block, size) : nullptr;
}

} // namespace detail

} // namespace verglas

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_MALLOC(size) verglas::detail::hdrAllocate(size)
#define STBI_REALLOC(block, size) verglas::detail::hdrReallocate(block, size)
#define STBI_FREE(block) std::free(block)
#include <stb/stb_image.h>

namespace verglas {

namespace detail {

namespace {

// The dimensions from the header, before any pixel is allocated: the
// reader's own test (stbi_info) says only yes or no. The header is read as
// the reader reads it, so both see the same figures: lines up to '\n' (a
// line of the reader's is at most 1023 bytes, the rest skipped), the
// signature line, then lines up to the first that is empty or starts with
// a zero byte, then the resolution line, "-Y <height> +X <width>" for
// top-to-bottom rows (the only order read), its numbers as strtol reads
// them. Every one of these lines must end inside the bytes: the reader
// would otherwise read on past them for its end. `pixels` is where the
// pixel data starts.
enum class Header { Ok, NoResolution, OtherOrientation };

Header hdrHeader(const uint8_t* bytes, std::size_t size, long long& width, long long& height, std::size_t& pixels)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    const char* end = text + size;
    // The next line as the reader's buffer holds it; false at the end of
    // the bytes without a line feed.
    const char* at = text;
    auto nextLine = [&](std::string& line) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        if (newline == nullptr)
            return false;
        line.assign(at, std::min<std::size_t>(std::size_t(newline - at), 1023));
        at = newline + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line)) // the signature
        return Header::NoResolution;
    do {
        if (!nextLine(line))
            return Header::NoResolution;
    } while (!line.empty() && line[0] != '\0');
    if (!nextLine(line))
        return Header::NoResolution;
    pixels = std::size_t(at - text);

    const char* token = line.c_str();
    if (std::strncmp(token, "-Y ", 3) != 0) {
        const bool orientation = (token[0] == '-' || token[0] == '+') && (token[1] == 'X' || token[1] == 'Y');
        return orientation ? Header::OtherOrientation : Header::NoResolution;
    }
    char* after = nullptr;
    height = int(std::strtol(token + 3, &after, 10));
    token = after;
    while (*token == ' ')
        ++token;
    if (std::strncmp(token, "+X ", 3) != 0) {
        const bool orientation = (token[0] == '-' || token[0] == '+') && token[1] == 'X';
        return orientation ? Header::OtherOrientation : Header::NoResolution;
    }
    width = int(std::strtol(token + 3, nullptr, 10));
    return Header::Ok;
}

// The bytes handed to the reader through its callbacks, to see whether it
// wanted more than there are: its own memory reader gives zeros past the
// end without a word, and on a run-length scanline a zero is a count that
// makes no progress, so a truncated file would never finish. Past the end
// the reader gets bytes of 1 instead, on which every scanline advances (a
// count of one, or, as a scanline's start, a flat pixel), so it finishes,
// and the overrun is reported as a truncated file.
struct Source {
    const uint8_t* bytes;
    std::size_t size;
    std::size_t at = 0;
    bool overrun = false;
};

int readSource(void* user, char* data, int size)
{
    auto& source = *static_cast<Source*>(user);
    const std::size_t want = std::size_t(size);
    const std::size_t left = source.size - source.at;
    if (left == 0) {
        source.overrun = true;
        std::memset(data, 1, want);
        return size;
    }
    const std::size_t n = want < left ? want : left;
    std::memcpy(data, source.bytes + source.at, n);
    source.at += n;
    return int(n);
}

void skipSource(void* user, int n)
{
    auto& source = *static_cast<Source*>(user);
    const std::size_t left = source.size - source.at;
    if (n < 0 || std::size_t(n) > left) {
        source.overrun = n > 0;
        source.at = source.size;
        return;
    }
    source.at += std::size_t(n);
}

int sourceAtEnd(void*)
{
    return 0; // never: past the end come the bytes of 1 (see Source)
}

} // namespace

bool decodeHdr(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
               const ImageLimits& limits)
{
    if (size > std::size_t(INT_MAX))
        return fail(error, name, "Radiance HDR file too large");
    long long width = 0, height = 0;
    std::size_t pixelStart = 0;
    switch (hdrHeader(bytes, size, width, height, pixelStart)) {
    case Header::NoResolution:
        return fail(error, name, "invalid Radiance HDR: no resolution line after the header");
    case Header::OtherOrientation:
        return fail(error, name,
                    "a Radiance HDR file in another orientation than \"-Y <height> +X <width>\", which is not read");
    case Header::Ok:
        break;
    }
    if (width < 1 || height < 1 || width > limits.maxDimension || height > limits.maxDimension ||
        imageByteSize(int(width), int(height), 3, ImageComponent::Float, limits) == 0)
        return fail(error, name, sizeRefusal("Radiance HDR", width, height, 3, ImageComponent::Float, limits));
    if (pixelStart == size)
        return fail(error, name, "truncated Radiance HDR: no pixel data");

    Source source{bytes, size};
    const stbi_io_callbacks callbacks{readSource, skipSource, sourceAtEnd};
    int w = 0, h = 0, channelsInFile = 0;
    hdrAllocationLimit = limits.maxBytes;
    float* pixels = stbi_loadf_from_callbacks(&callbacks, &source, &w, &h, &channelsInFile, 3);
    hdrAllocationLimit = 0;
    if (pixels == nullptr) {
        const std::string reason = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown fault";
        return fail(error, name, "invalid Radiance HDR: " + reason);
    }
    Image decoded = Image::forOverwrite(w, h, 3, ImageComponent::Float, limits);
    if (source.overrun || decoded.empty() || w != width || h != height) {
        stbi_image_free(pixels);
        return fail(error, name,
                    source.overrun    ? "truncated Radiance HDR: the data ends before the image does"
                    : decoded.empty() ? "out of memory for the pixels"
                                      : "invalid Radiance HDR: a resolution line the reader reads otherwise");
    }
    std::memcpy(decoded.data(), pixels, decoded.byteSize());
    stbi_image_free(pixels);
    image = std::move(decoded);
    return true;
}

} // namespace detail

} // namespace verglas
