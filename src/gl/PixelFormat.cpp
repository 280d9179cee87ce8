#include <verglas/gl/PixelFormat.h>

namespace verglas {

const char* pixelFormatName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Red:
        return "GL_RED";
    case PixelFormat::RG:
        return "GL_RG";
    case PixelFormat::RGB:
        return "GL_RGB";
    case PixelFormat::RGBA:
        return "GL_RGBA";
    case PixelFormat::BGR:
        return "GL_BGR";
    case PixelFormat::BGRA:
        return "GL_BGRA";
    case PixelFormat::RedInteger:
        return "GL_RED_INTEGER";
    case PixelFormat::RGInteger:
        return "GL_RG_INTEGER";
    case PixelFormat::RGBInteger:
        return "GL_RGB_INTEGER";
    case PixelFormat::RGBAInteger:
        return "GL_RGBA_INTEGER";
    case PixelFormat::DepthComponent:
        return "GL_DEPTH_COMPONENT";
    case PixelFormat::StencilIndex:
        return "GL_STENCIL_INDEX";
    case PixelFormat::DepthStencil:
        return "GL_DEPTH_STENCIL";
    }
    return "unknown";
}

const char* pixelTypeName(PixelType type)
{
    switch (type) {
    case PixelType::UnsignedByte:
        return "GL_UNSIGNED_BYTE";
    case PixelType::Byte:
        return "GL_BYTE";
    case PixelType::UnsignedShort:
        return "GL_UNSIGNED_SHORT";
    case PixelType::Short:
        return "GL_SHORT";
    case PixelType::UnsignedInt:
        return "GL_UNSIGNED_INT";
    case PixelType::Int:
        return "GL_INT";
    case PixelType::HalfFloat:
        return "GL_HALF_FLOAT";
    case PixelType::Float:
        return "GL_FLOAT";
    case PixelType::UnsignedInt24_8:
        return "GL_UNSIGNED_INT_24_8";
    case PixelType::Float32UnsignedInt24_8Rev:
        return "GL_FLOAT_32_UNSIGNED_INT_24_8_REV";
    }
    return "unknown";
}

int pixelFormatChannels(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Red:
    case PixelFormat::RedInteger:
    case PixelFormat::DepthComponent:
    case PixelFormat::StencilIndex:
        return 1;
    case PixelFormat::RG:
    case PixelFormat::RGInteger:
    case PixelFormat::DepthStencil:
        return 2;
    case PixelFormat::RGB:
    case PixelFormat::BGR:
    case PixelFormat::RGBInteger:
        return 3;
    case PixelFormat::RGBA:
    case PixelFormat::BGRA:
    case PixelFormat::RGBAInteger:
        return 4;
    }
    return 0;
}

bool isIntegerPixelFormat(PixelFormat format)
{
    return format == PixelFormat::RedInteger || format == PixelFormat::RGInteger ||
           format == PixelFormat::RGBInteger || format == PixelFormat::RGBAInteger;
}

bool isDepthOrStencilPixelFormat(PixelFormat format)
{
    return format == PixelFormat::DepthComponent || format == PixelFormat::StencilIndex ||
           format == PixelFormat::DepthStencil;
}

std::size_t pixelSize(PixelFormat format, PixelType type)
{
    const bool packed = type == PixelType::UnsignedInt24_8 || type == PixelType::Float32UnsignedInt24_8Rev;
    if (format == PixelFormat::DepthStencil || packed) {
        if (format != PixelFormat::DepthStencil || !packed)
            return 0;
        return type == PixelType::UnsignedInt24_8 ? 4 : 8;
    }
    const int channels = pixelFormatChannels(format);
    if (channels == 0)
        return 0;
    std::size_t component = 0;
    switch (type) {
    case PixelType::UnsignedByte:
    case PixelType::Byte:
        component = 1;
        break;
    case PixelType::UnsignedShort:
    case PixelType::Short:
    case PixelType::HalfFloat:
        component = 2;
        break;
    case PixelType::UnsignedInt:
    case PixelType::Int:
    case PixelType::Float:
        component = 4;
        break;
    default:
        return 0;
    }
    // The GL has no integer data in floating-point components.
    if (isIntegerPixelFormat(format) && (type == PixelType::HalfFloat || type == PixelType::Float))
        return 0;
    return component * static_cast<std::size_t>(channels);
}

PixelFormat imagePixelFormat(int channels, bool integer)
{
    switch (channels) {
    case 1:
        return integer ? PixelFormat::RedInteger : PixelFormat::Red;
    case 2:
        return integer ? PixelFormat::RGInteger : PixelFormat::RG;
    case 3:
        return integer ? PixelFormat::RGBInteger : PixelFormat::RGB;
    default:
        return integer ? PixelFormat::RGBAInteger : PixelFormat::RGBA;
    }
}

PixelType imagePixelType(ImageComponent component)
{
    switch (component) {
    case ImageComponent::UnsignedByte:
        return PixelType::UnsignedByte;
    case ImageComponent::UnsignedShort:
        return PixelType::UnsignedShort;
    case ImageComponent::Float:
        return PixelType::Float;
    }
    return PixelType::UnsignedByte;
}

} // namespace verglas
