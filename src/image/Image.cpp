/*
 * Owns the pixels of a picture as one block and keeps the sizes in step with it. imageByteSize
 * decides whether a size is allowed, forOverwrite allocates by its answer, and the zeroing
 * constructor builds on forOverwrite. Pixel allocations do not throw: a refused size or a lack of
 * memory gives an image without pixels, so callers check empty() before using one.
 */
#include <verglas/image/Image.h>

#include "ChannelValue.h"

#include <cstring>
#include <limits>
#include <new>

namespace verglas {

const char* componentName(ImageComponent component)
{
    switch (component) {
    case ImageComponent::UnsignedByte:
        return "8-bit";
    case ImageComponent::UnsignedShort:
        return "16-bit";
    case ImageComponent::Float:
        return "float";
    }
    return "unknown";
}

std::size_t imageByteSize(int width, int height, int channels, ImageComponent component, const ImageLimits& limits)
{
    if (width < 1 || height < 1 || width > limits.maxDimension || height > limits.maxDimension || channels < 1 ||
        channels > 4)
        return 0;
    // Each factor is below 2^31 and the pixel below 16 bytes; the product is
    // checked one factor at a time, so it never wraps.
    const std::size_t pixel = std::size_t(channels) * componentSize(component);
    const std::size_t row = std::size_t(width) * pixel;
    // Dividing the limit avoids a product that could wrap: with rows of 300 bytes and a limit of
    // 1000, 1000 / 300 gives 3, so 3 rows pass (900 bytes) and 4 are refused. Zero is free to mean
    // refusal, as an allowed size has at least one byte.
    if (row > limits.maxBytes || std::size_t(height) > limits.maxBytes / row)
        return 0;
    return row * std::size_t(height);
}

Image::Image(int width, int height, int channels, ImageComponent component, const ImageLimits& limits)
{
    *this = forOverwrite(width, height, channels, component, limits);
    if (pixels_)
        std::memset(pixels_.get(), 0, byteSize());
}

Image Image::forOverwrite(int width, int height, int channels, ImageComponent component, const ImageLimits& limits)
{
    Image image;
    const std::size_t bytes = imageByteSize(width, height, channels, component, limits);
    if (bytes == 0)
        return image;
    image.pixels_.reset(new (std::nothrow) uint8_t[bytes]);
    if (!image.pixels_)
        return image;
    // The sizes are set only once the block exists, so both early returns hand back a default
    // image.
    image.width_ = width;
    image.height_ = height;
    image.channels_ = channels;
    image.component_ = component;
    return image;
}

Image::Image(const Image& other)
    : width_(other.width_), height_(other.height_), channels_(other.channels_), component_(other.component_)
{
    if (other.empty())
        return;
    pixels_.reset(new (std::nothrow) uint8_t[other.byteSize()]);
    if (!pixels_) {
        // Sizes without pixels would break every later row access, so a failed copy drops them
        // too.
        width_ = height_ = channels_ = 0;
        return;
    }
    std::memcpy(pixels_.get(), other.pixels_.get(), other.byteSize());
}

Image& Image::operator=(const Image& other)
{
    if (this != &other) {
        // The copy is complete before the old block goes. If its allocation fails, this image ends
        // up without pixels and does not keep its old ones.
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Image::Image(Image&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      channels_(other.channels_),
      component_(other.component_),
      pixels_(std::move(other.pixels_))
{
    // The block has moved out, so the source's sizes must go to zero with it.
    other.width_ = other.height_ = other.channels_ = 0;
}

Image& Image::operator=(Image&& other) noexcept
{
    // Without this test a self-move would zero the image's own sizes.
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        channels_ = other.channels_;
        component_ = other.component_;
        pixels_ = std::move(other.pixels_);
        other.width_ = other.height_ = other.channels_ = 0;
    }
    return *this;
}

float Image::channel(int x, int y, int c) const
{
    return detail::channelValue<float>(*this, x, y, c);
}

void Image::flipVertically()
{
    // Whole rows exchanged by block copies through a small buffer: a
    // byte-at-a-time exchange costs several times a copy of the image.
    const std::size_t bytes = rowSize();
    uint8_t buffer[4096];
    // With 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays; with no rows, bottom starts
    // at -1 and nothing runs.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = row(top);
        uint8_t* b = row(bottom);
        for (std::size_t at = 0; at < bytes; at += sizeof buffer) {
            // The last piece is what remains: a row of 10000 bytes goes as 4096, 4096 and 1808.
            const std::size_t n = bytes - at < sizeof buffer ? bytes - at : sizeof buffer;
            std::memcpy(buffer, a + at, n);
            std::memcpy(a + at, b + at, n);
            std::memcpy(b + at, buffer, n);
        }
    }
}

bool Image::operator==(const Image& other) const
{
    if (width_ != other.width_ || height_ != other.height_ || channels_ != other.channels_ ||
        component_ != other.component_)
        return false;
    // Bytes are compared, not numbers: in float images 0.0 and -0.0 differ, while NaNs of the same
    // bits are equal.
    return empty() || std::memcmp(data(), other.data(), byteSize()) == 0;
}

} // namespace verglas
