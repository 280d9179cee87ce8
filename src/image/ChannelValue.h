#pragma once

// Private to verglas::image: one channel of one pixel as a number from 0 to
// 1 (any value for a float image), in the float of the caller's choice.
// Image::channel answers it in float; the comparison reads it in double, so
// that one 8-bit step is 1/255 to the last bit there.

#include <verglas/image/Image.h>

#include <cstdint>
#include <cstring>

namespace verglas {

namespace detail {

template <typename Real>
Real channelValue(const Image& image, int x, int y, int c)
{
    const uint8_t* at =
        image.row(y) + std::size_t(x) * image.pixelSize() + std::size_t(c) * componentSize(image.component());
    switch (image.component()) {
    case ImageComponent::UnsignedByte:
        return Real(*at) / Real(255);
    case ImageComponent::UnsignedShort: {
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        return Real(value) / Real(65535);
    }
    case ImageComponent::Float: {
        float value;
        std::memcpy(&value, at, sizeof value);
        return Real(value);
    }
    }
    return Real(0);
}

} // namespace detail

} // namespace verglas
