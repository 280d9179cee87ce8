#pragma once
// An image in memory: the value type every reader, writer, comparison and
// GL read-back of the framework shares.
//
// An Image is width x height pixels of 1 to 4 channels (grey, grey+alpha,
// RGB, RGBA), each channel one component of the same type: an 8-bit or a
// 16-bit unsigned integer (0 is black, 255 or 65535 full intensity) or a
// 32-bit float. Rows are tightly packed, with no padding between them:
// row y starts rowSize() * y bytes after data(), whatever the width.
// Components are in the machine's byte order.
//
// The origin rule: row 0 is the TOP row of the picture, the order in which
// files store it. The GL's textures and framebuffers put row 0 at the
// BOTTOM; whatever crosses between the two (an upload, a read-back) calls
// flipVertically() once, and says so.
//
// An Image owns its pixels and copies them when copied; a move leaves the
// source empty (0 x 0). An empty image has no pixels and data() is null.
// Nothing here prints or throws: a size that cannot be allocated (see
// ImageLimits) gives an empty image, which the caller tests with empty().

#include <cstddef>
#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace verglas {

// The type of one channel of one pixel.
enum class ImageComponent : uint8_t {
    UnsignedByte,  // 8 bits, 0..255
    UnsignedShort, // 16 bits, 0..65535
    Float,         // 32-bit IEEE float, 0.0 black, 1.0 white, above 1 for HDR
};

// Bytes of one component: 1, 2 or 4.
constexpr std::size_t componentSize(ImageComponent component)
{
    return component == ImageComponent::UnsignedByte ? 1 : component == ImageComponent::UnsignedShort ? 2 : 4;
}

// "8-bit", "16-bit" or "float", for messages.
const char* componentName(ImageComponent component);

// The largest image the library makes, reads or writes. A size beyond these
// is refused, never allocated: a file's header alone must not make the
// process allocate gigabytes, and width x height x channels x component
// bytes must never overflow.
struct ImageLimits {
    int maxDimension = 65535;                    // per side, in pixels
    std::size_t maxBytes = std::size_t(1) << 30; // all the pixels, in bytes (1 GiB)
};

// The byte size of such an image, or 0 when it is not a valid size under
// `limits`: a side below 1 or above limits.maxDimension, channels outside
// 1..4, or more than limits.maxBytes bytes.
std::size_t imageByteSize(int width, int height, int channels, ImageComponent component,
                          const ImageLimits& limits = ImageLimits());

class Image {
public:
    // An empty image (0 x 0, no pixels).
    Image() = default;

    // width x height pixels of `channels` channels, every byte zero. Empty
    // when imageByteSize() refuses the size.
    Image(int width, int height, int channels, ImageComponent component, const ImageLimits& limits = ImageLimits());

    // The same size, its bytes left as the allocator gives them: for a
    // caller that writes every byte at once (a decoder, a GL read-back), so
    // the pixels are not written twice.
    static Image forOverwrite(int width, int height, int channels, ImageComponent component,
                              const ImageLimits& limits = ImageLimits());

    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    ImageComponent component() const { return component_; }
    bool empty() const { return pixels_ == nullptr; }

    // Bytes of one pixel, of one row, of the whole image.
    std::size_t pixelSize() const { return std::size_t(channels_) * componentSize(component_); }
    std::size_t rowSize() const { return std::size_t(width_) * pixelSize(); }
    std::size_t byteSize() const { return rowSize() * std::size_t(height_); }

    // The pixels, row 0 (the top row) first; null for an empty image.
    uint8_t* data() { return pixels_.get(); }
    const uint8_t* data() const { return pixels_.get(); }

    // Row y (0 the top), 0 <= y < height().
    uint8_t* row(int y) { return pixels_.get() + rowSize() * std::size_t(y); }
    const uint8_t* row(int y) const { return pixels_.get() + rowSize() * std::size_t(y); }

    // Channel c of the pixel at column x of row y, as a float: 8 and 16 bits
    // scaled to 0..1, float as stored. For comparisons and tests, not for
    // loops over every pixel.
    float channel(int x, int y, int c) const;

    // Exchanges the rows top for bottom, in place: converts between the
    // file's order (top first) and the GL's (bottom first).
    void flipVertically();

    // True when both have the same size, channels, component type and bytes.
    bool operator==(const Image& other) const;
    bool operator!=(const Image& other) const { return !(*this == other); }

private:
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    ImageComponent component_ = ImageComponent::UnsignedByte;
    std::unique_ptr<uint8_t[]> pixels_;
};

} // namespace verglas
#pragma GCC visibility pop
