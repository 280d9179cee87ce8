#pragma once
// How pixels lie in client memory for the GL's uploads and reads: the
// format (which channels, normalised or integer, depth, stencil) and the
// type of each component, as typed enums whose values are the GL's own.
//
// There are four things here: PixelFormat and PixelType, their names for
// messages, pixelSize() (the bytes of one pixel, 0 for a pair the GL
// refuses), and the bridge to Image (imagePixelFormat, imagePixelType).
// None makes a GL call.
//
// Rows in client memory are always tightly packed in this framework: the
// uploads and reads set the GL's pixel-store state for that themselves
// (PixelStore.h), so a row of 3 RGB bytes needs no padding to 4.

#include <verglas/image/Image.h>

#include <GL/glew.h>

#include <cstddef>

#pragma GCC visibility push(default)
namespace verglas {

enum class PixelFormat : GLenum {
    Red = GL_RED,
    RG = GL_RG,
    RGB = GL_RGB,
    RGBA = GL_RGBA,
    BGR = GL_BGR,
    BGRA = GL_BGRA,
    RedInteger = GL_RED_INTEGER,
    RGInteger = GL_RG_INTEGER,
    RGBInteger = GL_RGB_INTEGER,
    RGBAInteger = GL_RGBA_INTEGER,
    DepthComponent = GL_DEPTH_COMPONENT,
    StencilIndex = GL_STENCIL_INDEX,
    DepthStencil = GL_DEPTH_STENCIL,
};

enum class PixelType : GLenum {
    UnsignedByte = GL_UNSIGNED_BYTE,
    Byte = GL_BYTE,
    UnsignedShort = GL_UNSIGNED_SHORT,
    Short = GL_SHORT,
    UnsignedInt = GL_UNSIGNED_INT,
    Int = GL_INT,
    HalfFloat = GL_HALF_FLOAT,
    Float = GL_FLOAT,
    // Packed: one 32-bit word of 24 depth bits over 8 stencil bits.
    UnsignedInt24_8 = GL_UNSIGNED_INT_24_8,
    // Packed: a 32-bit float depth, then a word whose low 8 bits are stencil.
    Float32UnsignedInt24_8Rev = GL_FLOAT_32_UNSIGNED_INT_24_8_REV,
};

// "GL_RGBA", "GL_UNSIGNED_BYTE", ...; "unknown" for a value outside the enum.
const char* pixelFormatName(PixelFormat format);
const char* pixelTypeName(PixelType type);

// Channels of the format: 1 to 4, 2 for DepthStencil.
int pixelFormatChannels(PixelFormat format);
bool isIntegerPixelFormat(PixelFormat format);
bool isDepthOrStencilPixelFormat(PixelFormat format);

// Bytes of one pixel of `format` in `type`, or 0 for a pair the GL refuses
// (a packed depth-stencil type with another format, DepthStencil with an
// unpacked type, an integer format with a float type).
std::size_t pixelSize(PixelFormat format, PixelType type);

// The pixel format and type that describe an Image's memory: Red, RG, RGB or
// RGBA by its channels (the *Integer forms when `integer` is set, for an
// integer texture), and UnsignedByte, UnsignedShort or Float by component.
PixelFormat imagePixelFormat(int channels, bool integer = false);
PixelType imagePixelType(ImageComponent component);

} // namespace verglas
#pragma GCC visibility pop
