// JPEG through libjpeg-turbo's TurboJPEG interface, which keeps the
// library's error handling (its longjmp) inside.

#include "Codecs.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>

namespace verglas {

namespace detail {

namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

} // namespace

bool decodeJpeg(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
                const ImageLimits& limits)
{
    if (size > std::size_t(ULONG_MAX))
        return fail(error, name, "JPEG too large");
    std::unique_ptr<void, HandleDeleter> handle(tjInitDecompress());
    if (!handle)
        return fail(error, name, "cannot start the JPEG decoder: " + std::string(tjGetErrorStr2(nullptr)));
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colourspace) != 0)
        return fail(error, name, "invalid JPEG: " + std::string(tjGetErrorStr2(handle.get())));
    // Bytes that end before the frame header leave the size unset without an
    // error from the library.
    if (width <= 0 || height <= 0)
        return fail(error, name, "truncated JPEG: no frame header with the picture's size");
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return fail(error, name, "a CMYK JPEG, which is not read: only grey and colour (YCbCr, RGB) JPEG files are");
    const int channels = colourspace == TJCS_GRAY ? 1 : 3;
    const std::size_t bytesNeeded = imageByteSize(width, height, channels, ImageComponent::UnsignedByte, limits);
    if (bytesNeeded == 0)
        return fail(error, name, sizeRefusal("JPEG", width, height, channels, ImageComponent::UnsignedByte, limits));

    Image decoded = Image::forOverwrite(width, height, channels, ImageComponent::UnsignedByte, limits);
    if (decoded.empty())
        return fail(error, name, "out of memory for " + std::to_string(bytesNeeded) + " bytes of pixels");
    // A warning (data missing at the end, a damaged segment) is an error
    // here: the decoder would otherwise fill what it could not read with
    // grey and answer success, and a damaged picture would pass for a good
    // one. A progressive file's scans are limited, against files made of
    // endless scans that take minutes to decode.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), bytes, static_cast<unsigned long>(size), decoded.data(), width, 0, height,
                      channels == 1 ? TJPF_GRAY : TJPF_RGB, flags) != 0) {
        const std::string reason = tjGetErrorStr2(handle.get());
        const bool truncated =
            reason.find("premature end") != std::string::npos || reason.find("Premature end") != std::string::npos;
        return fail(error, name, (truncated ? "truncated JPEG: " : "corrupted JPEG: ") + reason);
    }
    image = std::move(decoded);
    return true;
}

} // namespace detail

} // namespace verglas
