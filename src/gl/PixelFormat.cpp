/*
 * Answers questions about pixel formats and component types from two constant tables, and picks
 * the format and type for an image. The lookups go through rowOf(), and a value without a row
 * gives "unknown", 0 or false instead of failing. pixelSize() combines both tables and also
 * decides which pairs are valid.
 */
#include <verglas/gl/PixelFormat.h>

namespace verglas {

namespace {

using P = PixelFormat;
using T = PixelType;

// What the names, channel counts, classes and sizes below are read from:
// one row a value.
struct FormatRow {
    PixelFormat format;
    const char* name;
    int channels;
    bool integer;
    bool depthOrStencil;
};

// A new format needs a row here, or the lookups treat it as unknown. Rows are found by value, so
// their order does not matter.
constexpr FormatRow formatRows[] = {
    {P::Red, "GL_RED", 1, false, false},
    {P::RG, "GL_RG", 2, false, false},
    {P::RGB, "GL_RGB", 3, false, false},
    {P::RGBA, "GL_RGBA", 4, false, false},
    {P::BGR, "GL_BGR", 3, false, false},
    {P::BGRA, "GL_BGRA", 4, false, false},
    {P::RedInteger, "GL_RED_INTEGER", 1, true, false},
    {P::RGInteger, "GL_RG_INTEGER", 2, true, false},
    {P::RGBInteger, "GL_RGB_INTEGER", 3, true, false},
    {P::RGBAInteger, "GL_RGBA_INTEGER", 4, true, false},
    {P::DepthComponent, "GL_DEPTH_COMPONENT", 1, false, true},
    {P::StencilIndex, "GL_STENCIL_INDEX", 1, false, true},
    {P::DepthStencil, "GL_DEPTH_STENCIL", 2, false, true},
};

// `bytes`: of one component, or of a whole pixel for the packed types.
struct TypeRow {
    PixelType type;
    const char* name;
    std::size_t bytes;
    // One unit holds all the channels of a pixel, so `bytes` must not be multiplied by the channel
    // count.
    bool packed;
    // False for the packed type with a float depth as well: pixelSize() settles packed types
    // before it reads this.
    bool floating;
};

constexpr TypeRow typeRows[] = {
    {T::UnsignedByte, "GL_UNSIGNED_BYTE", 1, false, false},
    {T::Byte, "GL_BYTE", 1, false, false},
    {T::UnsignedShort, "GL_UNSIGNED_SHORT", 2, false, false},
    {T::Short, "GL_SHORT", 2, false, false},
    {T::UnsignedInt, "GL_UNSIGNED_INT", 4, false, false},
    {T::Int, "GL_INT", 4, false, false},
    {T::HalfFloat, "GL_HALF_FLOAT", 2, false, true},
    {T::Float, "GL_FLOAT", 4, false, true},
    {T::UnsignedInt24_8, "GL_UNSIGNED_INT_24_8", 4, true, false},
    {T::Float32UnsignedInt24_8Rev, "GL_FLOAT_32_UNSIGNED_INT_24_8_REV", 8, true, false},
};

// The row of a value; null for one outside the enum.
const FormatRow* rowOf(PixelFormat format)
{
    // The pointer goes into a constant table with static storage, so it stays valid for the whole
    // run.
    for (const FormatRow& row : formatRows)
        if (row.format == format)
            return &row;
    return nullptr;
}

const TypeRow* rowOf(PixelType type)
{
    for (const TypeRow& row : typeRows)
        if (row.type == type)
            return &row;
    return nullptr;
}

} // namespace

const char* pixelFormatName(PixelFormat format)
{
    const FormatRow* row = rowOf(format);
    return row != nullptr ? row->name : "unknown";
}

const char* pixelTypeName(PixelType type)
{
    const TypeRow* row = rowOf(type);
    return row != nullptr ? row->name : "unknown";
}

int pixelFormatChannels(PixelFormat format)
{
    const FormatRow* row = rowOf(format);
    return row != nullptr ? row->channels : 0;
}

bool isIntegerPixelFormat(PixelFormat format)
{
    const FormatRow* row = rowOf(format);
    return row != nullptr && row->integer;
}

bool isDepthOrStencilPixelFormat(PixelFormat format)
{
    const FormatRow* row = rowOf(format);
    return row != nullptr && row->depthOrStencil;
}

// Bytes of one pixel without any row padding, or 0 for an unknown value or a pair that does not go
// together. RGB with UnsignedShort gives 2 * 3 = 6, and DepthStencil with UnsignedInt24_8 gives 4.
// RGBA with UnsignedInt24_8, DepthStencil with Float, and RGBAInteger with HalfFloat all give 0,
// so check for 0 before dividing by the result.
std::size_t pixelSize(PixelFormat format, PixelType type)
{
    const FormatRow* f = rowOf(format);
    const TypeRow* t = rowOf(type);
    if (f == nullptr || t == nullptr)
        return 0;
    // The packed types go with DepthStencil alone, and it with them alone.
    if (f->format == P::DepthStencil || t->packed)
        return f->format == P::DepthStencil && t->packed ? t->bytes : 0;
    // The GL has no integer data in floating-point components.
    if (f->integer && t->floating)
        return 0;
    return t->bytes * static_cast<std::size_t>(f->channels);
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
    // Any count other than 1 to 3 ends here, so 0 or 5 also gives a four-channel format; the
    // caller has to check the range.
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
    // Reached only by a value outside the cases above, which is then treated as bytes.
    return PixelType::UnsignedByte;
}

} // namespace verglas
