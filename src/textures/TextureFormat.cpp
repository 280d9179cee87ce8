/*
 * Maps texture formats to what can be uploaded to them, from one constant table that the other
 * functions rely on. A lookup scans the table and falls back to a placeholder row, so it gives a
 * valid reference for any value. The transfer check looks the format up, then judges the pixel
 * format and type against the row's kind, and answers with text that is empty when the pair is
 * allowed. A separate chooser picks the colour format that holds an image of a given channel count
 * and component type. Nothing here calls the GL or keeps changing state, so no context is needed.
 */
#include <verglas/textures/TextureFormat.h>

namespace verglas {

namespace {

using F = TextureFormat;
using P = PixelFormat;
using T = PixelType;
using K = TextureFormatKind;

// The one table. Columns: format, name, upload format and type, kind,
// channels, sRGB, colour-renderable on every GL 3.3, usable as a texture.
// RGB formats other than RGB8 and the 16-bit normalised ones are not
// required to be colour-renderable by GL 3.3 (RGB16F, RGB32F, RGB16 may be
// and are on some drivers, which a caller can ask the framebuffer).
constexpr TextureFormatInfo table[] = {
    {F::R8, "GL_R8", P::Red, T::UnsignedByte, K::Normalized, 1, false, true, true},
    {F::RG8, "GL_RG8", P::RG, T::UnsignedByte, K::Normalized, 2, false, true, true},
    {F::RGB8, "GL_RGB8", P::RGB, T::UnsignedByte, K::Normalized, 3, false, true, true},
    {F::RGBA8, "GL_RGBA8", P::RGBA, T::UnsignedByte, K::Normalized, 4, false, true, true},
    {F::SRGB8, "GL_SRGB8", P::RGB, T::UnsignedByte, K::Normalized, 3, true, false, true},
    {F::SRGB8Alpha8, "GL_SRGB8_ALPHA8", P::RGBA, T::UnsignedByte, K::Normalized, 4, true, true, true},
    {F::R16, "GL_R16", P::Red, T::UnsignedShort, K::Normalized, 1, false, true, true},
    {F::RG16, "GL_RG16", P::RG, T::UnsignedShort, K::Normalized, 2, false, true, true},
    {F::RGB16, "GL_RGB16", P::RGB, T::UnsignedShort, K::Normalized, 3, false, false, true},
    {F::RGBA16, "GL_RGBA16", P::RGBA, T::UnsignedShort, K::Normalized, 4, false, true, true},
    {F::R16F, "GL_R16F", P::Red, T::HalfFloat, K::Float, 1, false, true, true},
    {F::RG16F, "GL_RG16F", P::RG, T::HalfFloat, K::Float, 2, false, true, true},
    {F::RGB16F, "GL_RGB16F", P::RGB, T::HalfFloat, K::Float, 3, false, false, true},
    {F::RGBA16F, "GL_RGBA16F", P::RGBA, T::HalfFloat, K::Float, 4, false, true, true},
    {F::R32F, "GL_R32F", P::Red, T::Float, K::Float, 1, false, true, true},
    {F::RG32F, "GL_RG32F", P::RG, T::Float, K::Float, 2, false, true, true},
    {F::RGB32F, "GL_RGB32F", P::RGB, T::Float, K::Float, 3, false, false, true},
    {F::RGBA32F, "GL_RGBA32F", P::RGBA, T::Float, K::Float, 4, false, true, true},
    {F::R8UI, "GL_R8UI", P::RedInteger, T::UnsignedByte, K::UnsignedInteger, 1, false, true, true},
    {F::RG8UI, "GL_RG8UI", P::RGInteger, T::UnsignedByte, K::UnsignedInteger, 2, false, true, true},
    {F::RGBA8UI, "GL_RGBA8UI", P::RGBAInteger, T::UnsignedByte, K::UnsignedInteger, 4, false, true, true},
    {F::R16UI, "GL_R16UI", P::RedInteger, T::UnsignedShort, K::UnsignedInteger, 1, false, true, true},
    {F::RGBA16UI, "GL_RGBA16UI", P::RGBAInteger, T::UnsignedShort, K::UnsignedInteger, 4, false, true, true},
    {F::R32UI, "GL_R32UI", P::RedInteger, T::UnsignedInt, K::UnsignedInteger, 1, false, true, true},
    {F::RG32UI, "GL_RG32UI", P::RGInteger, T::UnsignedInt, K::UnsignedInteger, 2, false, true, true},
    {F::RGBA32UI, "GL_RGBA32UI", P::RGBAInteger, T::UnsignedInt, K::UnsignedInteger, 4, false, true, true},
    {F::R8I, "GL_R8I", P::RedInteger, T::Byte, K::Integer, 1, false, true, true},
    {F::RGBA8I, "GL_RGBA8I", P::RGBAInteger, T::Byte, K::Integer, 4, false, true, true},
    {F::R16I, "GL_R16I", P::RedInteger, T::Short, K::Integer, 1, false, true, true},
    {F::R32I, "GL_R32I", P::RedInteger, T::Int, K::Integer, 1, false, true, true},
    {F::RGBA32I, "GL_RGBA32I", P::RGBAInteger, T::Int, K::Integer, 4, false, true, true},
    {F::Depth16, "GL_DEPTH_COMPONENT16", P::DepthComponent, T::UnsignedShort, K::Depth, 1, false, false, true},
    {F::Depth24, "GL_DEPTH_COMPONENT24", P::DepthComponent, T::UnsignedInt, K::Depth, 1, false, false, true},
    {F::Depth32F, "GL_DEPTH_COMPONENT32F", P::DepthComponent, T::Float, K::Depth, 1, false, false, true},
    {F::Depth24Stencil8, "GL_DEPTH24_STENCIL8", P::DepthStencil, T::UnsignedInt24_8, K::DepthStencil, 2, false, false,
     true},
    {F::Depth32FStencil8, "GL_DEPTH32F_STENCIL8", P::DepthStencil, T::Float32UnsignedInt24_8Rev, K::DepthStencil, 2,
     false, false, true},
    {F::Stencil8, "GL_STENCIL_INDEX8", P::StencilIndex, T::UnsignedByte, K::Stencil, 1, false, false, false},
};

// What a lookup gives for a format without a row. Its channel count of 0 sets it apart, since each
// table row has at least 1; its kind is only a filler and must not be relied on.
constexpr TextureFormatInfo unknown = {F(0), "unknown format", P::Red, T::UnsignedByte, K::Normalized, 0, false, false,
                                       false};

bool isPackedDepthStencilType(PixelType type)
{
    return type == T::UnsignedInt24_8 || type == T::Float32UnsignedInt24_8Rev;
}

bool isFloatType(PixelType type)
{
    return type == T::HalfFloat || type == T::Float;
}

// Why the pair cannot go with a format of this kind; null when it can.
const char* refusal(const TextureFormatInfo& info, PixelFormat format, PixelType type)
{
    // This comes first because the cases below do not repeat it: the depth case, for one, looks at
    // the pixel format and never at the type.
    if (pixelSize(format, type) == 0)
        return "the pixel format and type do not go together";
    switch (info.kind) {
    // The type is not looked at here, so float pixels may go to GL_RGBA8 and byte pixels to
    // GL_RGBA16F.
    case K::Normalized:
    case K::Float:
        if (isIntegerPixelFormat(format) || isDepthOrStencilPixelFormat(format))
            return "a normalised or floating-point colour format takes GL_RED to GL_BGRA pixels";
        return nullptr;
    // Signedness is not compared: unsigned integer pixels pass for GL_R8I as well as for GL_R8UI.
    case K::UnsignedInteger:
    case K::Integer:
        if (!isIntegerPixelFormat(format) || isFloatType(type))
            return "an integer format takes GL_*_INTEGER pixels of an integer type";
        return nullptr;
    case K::Depth:
        if (format != P::DepthComponent)
            return "a depth format takes GL_DEPTH_COMPONENT pixels";
        return nullptr;
    case K::DepthStencil:
        // Depth alone is accepted too, in whatever type passed the size test above.
        if (format == P::DepthComponent)
            return nullptr;
        if (format != P::DepthStencil)
            return "a depth-stencil format takes GL_DEPTH_STENCIL (or GL_DEPTH_COMPONENT) pixels";
        // Either packed type passes for either depth-stencil format, so GL_DEPTH24_STENCIL8 also
        // takes the float one, although its row names the 24-bit one.
        if (type != info.uploadType && !isPackedDepthStencilType(type))
            return "GL_DEPTH_STENCIL pixels come in a packed depth-stencil type";
        return nullptr;
    case K::Stencil:
        if (format != P::StencilIndex)
            return "a stencil format takes GL_STENCIL_INDEX pixels";
        return nullptr;
    }
    // Reached only by a kind that has no case. The switch has no default label, so a compiler can
    // warn when a new kind is left out.
    return "the format is unknown";
}

} // namespace

// The reference is to a constant with static lifetime, so a caller may keep it.
const TextureFormatInfo& textureFormatInfo(TextureFormat format)
{
    for (const TextureFormatInfo& row : table)
        if (row.format == format)
            return row;
    return unknown;
}

// The row count is worked out from the array, so an added row is included without another edit.
// The placeholder row is not among them.
TextureFormatTable textureFormats()
{
    return {table, sizeof table / sizeof table[0]};
}

// Returns an empty string when the transfer is allowed, otherwise a full sentence for an error
// message. The same rule serves uploads and reads back.
std::string checkPixelTransfer(TextureFormat format, PixelFormat pixelFormat, PixelType type)
{
    const TextureFormatInfo& info = textureFormatInfo(format);
    // The channel test must come before the kind is used: the placeholder row calls itself
    // normalised, so refusal() would let plain colour pixels through for an unknown format.
    const char* why = info.channels == 0 ? "the format is unknown" : refusal(info, pixelFormat, type);
    if (why == nullptr)
        return std::string();
    return std::string("cannot transfer ") + pixelFormatName(pixelFormat) + " / " + pixelTypeName(type) +
           " pixels to or from a " + info.name + " texture: " + why;
}

TextureFormat textureFormatForImage(int channels, ImageComponent component, bool srgb)
{
    // Out-of-range counts are clamped, not refused: 0 becomes 1 and 7 becomes 4.
    const int c = channels < 1 ? 1 : channels > 4 ? 4 : channels;
    switch (component) {
    case ImageComponent::UnsignedByte:
        // The table has no sRGB format of one or two channels, so these widen: 1 gives SRGB8 and 2
        // gives SRGB8Alpha8. Only byte images heed the flag; the 16-bit and float cases below
        // ignore it.
        if (srgb)
            return c == 1 || c == 3 ? F::SRGB8 : F::SRGB8Alpha8;
        return c == 1 ? F::R8 : c == 2 ? F::RG8 : c == 3 ? F::RGB8 : F::RGBA8;
    case ImageComponent::UnsignedShort:
        return c == 1 ? F::R16 : c == 2 ? F::RG16 : c == 3 ? F::RGB16 : F::RGBA16;
    case ImageComponent::Float:
        return c == 1 ? F::R32F : c == 2 ? F::RG32F : c == 3 ? F::RGB32F : F::RGBA32F;
    }
    // For a component value outside the cases, whatever the channel count.
    return F::RGBA8;
}

} // namespace verglas
