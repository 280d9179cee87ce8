// PNG through libspng: decoding for readImage, encoding for writePng.

#include "Codecs.h"

#include <spng.h>

#include <cstring>
#include <memory>

namespace verglas {

namespace detail {

namespace {

// Runs when a Context goes out of scope, so the early failure returns in decodePng and encodePng
// need no cleanup of their own.
struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Ancillary chunks (text, ICC profiles, ...) are not used, but the decoder
// reads and keeps them: each is limited, and so is all of them together,
// so a file of endless chunks cannot exhaust the memory.
constexpr std::size_t chunkLimit = std::size_t(16) << 20;
// Four chunks at the full 16 MiB reach this total of 64 MiB.
constexpr std::size_t chunkCacheLimit = std::size_t(64) << 20;

// The words of the library's messages for the faults a user meets most,
// said as what is wrong with the file.
std::string describe(int code)
{
    // Refused dimensions found while reading the header are answered by decodePng through
    // sizeRefusal, with the figures, before this function is asked.
    switch (code) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT:
        return "truncated PNG: the data ends before the image does";
    case SPNG_ESIGNATURE:
        return "not a PNG (bad signature)";
    case SPNG_ECHUNK_CRC:
        return "corrupted PNG: a chunk's checksum does not match (" + std::string(spng_strerror(code)) + ")";
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
        return "corrupted PNG: the compressed image data is damaged (" + std::string(spng_strerror(code)) + ")";
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
        return "PNG larger than the limits";
    default:
        return "invalid PNG: " + std::string(spng_strerror(code));
    }
}

} // namespace

// The caller's image is assigned only after the whole decode has succeeded, so a failure at any
// step leaves it as it was.
bool decodePng(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
               const ImageLimits& limits)
{
    Context ctx(spng_ctx_new(0));
    if (!ctx)
        return fail(error, name, "out of memory for the PNG decoder");
    spng_set_png_buffer(ctx.get(), bytes, size);
    // The limits must be set before the header is asked for, because the library checks the width
    // and height against them while reading it.
    spng_set_image_limits(ctx.get(), uint32_t(limits.maxDimension), uint32_t(limits.maxDimension));
    spng_set_chunk_limits(ctx.get(), chunkLimit, chunkCacheLimit);

    spng_ihdr ihdr{};
    int code = spng_get_ihdr(ctx.get(), &ihdr);
    if (code == SPNG_EWIDTH || code == SPNG_EHEIGHT || code == SPNG_EUSER_WIDTH || code == SPNG_EUSER_HEIGHT) {
        // The header's figures (read here again, the decoder gives none on
        // this failure) make the message say what was refused.
        long long width = 0, height = 0;
        // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts
        // at byte 16 and the height at byte 20, most significant byte first: 00 00 04 00 is 4 *
        // 256 = 1024. The first byte is widened before its shift, since 0x80 << 24 does not fit an
        // int. With fewer than 24 bytes both figures stay 0.
        if (size >= 24) {
            width = (long long)(bytes[16]) << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19];
            height = (long long)(bytes[20]) << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23];
        }
        return fail(error, name, sizeRefusal("PNG", width, height, 0, ImageComponent::UnsignedByte, limits));
    }
    if (code != 0)
        return fail(error, name, describe(code));

    int channels = 0;
    int format = SPNG_FMT_PNG;
    int flags = 0;
    const bool sixteen = ihdr.bit_depth == 16;
    // Whole bytes are decoded as stored (16 bits in the machine's order);
    // grey below 8 bits widened to 8; a palette looked up.
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        channels = 1;
        // Below 8 bits the stored form packs several pixels into a byte: a row of 10 one-bit
        // pixels takes 2 bytes, where the image needs 10.
        format = sixteen || ihdr.bit_depth == 8 ? SPNG_FMT_PNG : SPNG_FMT_G8;
        break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        channels = 2;
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        channels = 3;
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        channels = 4;
        break;
    case SPNG_COLOR_TYPE_INDEXED: {
        spng_trns trns{};
        // SPNG_ECHUNKAVAIL only says that the file has no transparency chunk, which is normal for
        // an opaque palette; any other non-zero code is a real failure.
        const int trnsCode = spng_get_trns(ctx.get(), &trns);
        if (trnsCode != 0 && trnsCode != SPNG_ECHUNKAVAIL)
            return fail(error, name, describe(trnsCode));
        const bool alpha = trnsCode == 0;
        channels = alpha ? 4 : 3;
        format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
        // Without this flag the palette's transparency would not be applied and the fourth channel
        // would come out opaque.
        flags = alpha ? SPNG_DECODE_TRNS : 0;
        break;
    }
    default:
        return fail(error, name, "invalid PNG: colour type " + std::to_string(ihdr.color_type));
    }
    const ImageComponent component = sixteen ? ImageComponent::UnsignedShort : ImageComponent::UnsignedByte;
    // For example, 640 x 480 pixels of 3 channels at 16 bits need 640 * 480 * 3 * 2 = 1843200
    // bytes. Zero means the size is refused.
    const std::size_t bytesNeeded = imageByteSize(int(ihdr.width), int(ihdr.height), channels, component, limits);
    if (bytesNeeded == 0)
        return fail(error, name, sizeRefusal("PNG", ihdr.width, ihdr.height, channels, component, limits));

    std::size_t decodedSize = 0;
    code = spng_decoded_image_size(ctx.get(), format, &decodedSize);
    if (code != 0)
        return fail(error, name, describe(code));
    // The library's own count for the chosen format must equal the image's, so that the rows it
    // writes fill the buffer exactly.
    if (decodedSize != bytesNeeded)
        return fail(error, name, "invalid PNG: an unexpected decoded size");

    Image decoded = Image::forOverwrite(int(ihdr.width), int(ihdr.height), channels, component, limits);
    if (decoded.empty())
        return fail(error, name, "out of memory for " + std::to_string(bytesNeeded) + " bytes of pixels");
    code = spng_decode_image(ctx.get(), decoded.data(), decoded.byteSize(), format, flags);
    if (code != 0)
        return fail(error, name, describe(code));
    image = std::move(decoded);
    return true;
}

} // namespace detail

namespace {

// The encoder hands over its output in successive pieces; user is the vector given to
// spng_set_png_stream, and returning 0 tells the library to go on.
int appendToVector(spng_ctx*, void* user, void* data, std::size_t length)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(user);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + length);
    return 0;
}

} // namespace

// The vector is emptied first and again if encoding fails, so earlier contents never survive the
// call. A null error is allowed: the message then goes to a local string.
bool encodePng(const Image& image, std::vector<uint8_t>& bytes, std::string* error)
{
    std::string message;
    std::string& out = error != nullptr ? *error : message;
    const char* name = "<memory>";
    bytes.clear();
    if (image.empty())
        return detail::fail(out, name, "cannot write an empty image");
    if (image.component() == ImageComponent::Float)
        return detail::fail(out, name,
                            "PNG stores 8-bit and 16-bit components only; a float image must be converted first");
    // Indexed by the channel count less one, so 3 channels pick entry 2, truecolour; the count
    // must be 1 to 4.
    static constexpr uint8_t colourTypes[] = {SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                                              SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};

    detail::Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        return detail::fail(out, name, "out of memory for the PNG encoder");
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(image.width());
    ihdr.height = uint32_t(image.height());
    ihdr.bit_depth = image.component() == ImageComponent::UnsignedShort ? 16 : 8;
    ihdr.color_type = colourTypes[image.channels() - 1];
    // A PNG is usually a little smaller than the pixels: one allocation in
    // most cases.
    bytes.reserve(image.byteSize() / 2 + 1024);
    // Each step runs only if the one before returned 0, so code keeps the first failure. The
    // stream is set first because encoding writes into it, and finalizing adds the end chunk that
    // completes the file.
    int code = spng_set_png_stream(ctx.get(), appendToVector, &bytes);
    if (code == 0)
        code = spng_set_ihdr(ctx.get(), &ihdr);
    if (code == 0)
        code = spng_encode_image(ctx.get(), image.data(), image.byteSize(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (code != 0) {
        // The callback may already have appended part of a file by the time the encoder fails.
        bytes.clear();
        return detail::fail(out, name, std::string("cannot encode the PNG: ") + spng_strerror(code));
    }
    return true;
}

} // namespace verglas
