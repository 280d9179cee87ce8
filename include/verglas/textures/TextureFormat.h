#pragma once
// The internal formats of textures and renderbuffers, in ONE table: every
// texture, renderbuffer, loader, test and benchmark of the framework looks a
// format up here rather than keeping a switch of its own.
//
// There are four things here: the TextureFormat enum, textureFormatInfo()
// (the table row of a format: its GL enum, name, the pixel format and type
// an upload of it takes, what kind of data it holds), textureFormats() (the
// whole table, for loops over every format), and checkPixelTransfer()
// (whether client memory of a given pixel format and type may go into or
// come out of a format, with a message naming both when not). None makes a
// GL call.
//
// The rule checkPixelTransfer applies is the GL's own, checked before the
// GL is called so the caller gets a sentence instead of GL_INVALID_OPERATION:
// - a normalised or floating-point colour format takes any colour pixel
//   format (Red to BGRA) with any unpacked type; the GL converts, and a
//   missing green, blue or alpha reads as 0, 0, 1;
// - an integer format takes only the *Integer pixel formats with an integer
//   type, and the sign of the type need not match;
// - a depth format takes DepthComponent with a non-packed type;
// - a depth-stencil format takes DepthStencil with its packed type, or
//   DepthComponent for the depth alone;
// - a stencil format takes StencilIndex.

#include <verglas/gl/PixelFormat.h>

#include <GL/glew.h>

#include <cstddef>
#include <string>

#pragma GCC visibility push(default)
namespace verglas {

enum class TextureFormat : GLenum {
    R8 = GL_R8,
    RG8 = GL_RG8,
    RGB8 = GL_RGB8,
    RGBA8 = GL_RGBA8,
    SRGB8 = GL_SRGB8,
    SRGB8Alpha8 = GL_SRGB8_ALPHA8,
    R16 = GL_R16,
    RG16 = GL_RG16,
    RGB16 = GL_RGB16,
    RGBA16 = GL_RGBA16,
    R16F = GL_R16F,
    RG16F = GL_RG16F,
    RGB16F = GL_RGB16F,
    RGBA16F = GL_RGBA16F,
    R32F = GL_R32F,
    RG32F = GL_RG32F,
    RGB32F = GL_RGB32F,
    RGBA32F = GL_RGBA32F,
    R8UI = GL_R8UI,
    RG8UI = GL_RG8UI,
    RGBA8UI = GL_RGBA8UI,
    R16UI = GL_R16UI,
    RGBA16UI = GL_RGBA16UI,
    R32UI = GL_R32UI,
    RG32UI = GL_RG32UI,
    RGBA32UI = GL_RGBA32UI,
    R8I = GL_R8I,
    RGBA8I = GL_RGBA8I,
    R16I = GL_R16I,
    R32I = GL_R32I,
    RGBA32I = GL_RGBA32I,
    Depth16 = GL_DEPTH_COMPONENT16,
    Depth24 = GL_DEPTH_COMPONENT24,
    Depth32F = GL_DEPTH_COMPONENT32F,
    Depth24Stencil8 = GL_DEPTH24_STENCIL8,
    Depth32FStencil8 = GL_DEPTH32F_STENCIL8,
    // Renderbuffers only on GL 3.3 (a stencil-only texture needs GL 4.4).
    Stencil8 = GL_STENCIL_INDEX8,
};

// What the texels of a format are.
enum class TextureFormatKind : unsigned char {
    Normalized,      // unsigned normalised: sampled as 0..1 floats (sRGB too)
    Float,           // floating point: sampled as floats
    UnsignedInteger, // sampled by a usampler as unsigned integers
    Integer,         // sampled by an isampler as signed integers
    Depth,
    DepthStencil,
    Stencil,
};

struct TextureFormatInfo {
    TextureFormat format;
    const char* name;         // "GL_RGBA8", for messages
    PixelFormat uploadFormat; // the pixel format and type that carry the
    PixelType uploadType;     // texels exactly (no conversion either way)
    TextureFormatKind kind;
    int channels;         // components of a texel: 1 to 4 (2 for depth-stencil)
    bool srgb;            // colour stored sRGB-encoded, linear when sampled
    bool colorRenderable; // may be a colour attachment on every GL 3.3
    bool textureable;     // may be a texture's format on GL 3.3

    // The bytes of one texel in the upload format and type.
    std::size_t uploadPixelSize() const { return pixelSize(uploadFormat, uploadType); }
    // Signed or unsigned integer: moved in the *Integer pixel formats,
    // multisampled up to GL_MAX_INTEGER_SAMPLES.
    bool isInteger() const { return kind == TextureFormatKind::Integer || kind == TextureFormatKind::UnsignedInteger; }
};

// The table row of `format`; for a value outside the enum, a row whose name
// is "unknown format" and whose every flag is off.
const TextureFormatInfo& textureFormatInfo(TextureFormat format);

// Every row of the table, in the enum's order.
struct TextureFormatTable {
    const TextureFormatInfo* rows;
    std::size_t count;
    const TextureFormatInfo* begin() const { return rows; }
    const TextureFormatInfo* end() const { return rows + count; }
};
TextureFormatTable textureFormats();

// The name of a format ("GL_RGBA8"), "unknown format" outside the enum.
inline const char* textureFormatName(TextureFormat format)
{
    return textureFormatInfo(format).name;
}

// Empty when memory of `pixelFormat` and `type` may be uploaded into (or
// read out of) a texture of `format`; otherwise why not, naming both, e.g.
// "cannot transfer GL_RGBA / GL_FLOAT pixels to or from a GL_RGBA8UI
// texture: an integer format takes GL_*_INTEGER pixels of an integer type".
std::string checkPixelTransfer(TextureFormat format, PixelFormat pixelFormat, PixelType type);

// The format a loader picks for an Image's pixels: by channel count and
// component (R8 to RGBA8, R16 to RGBA16, R32F to RGBA32F), sRGB-encoded for
// 8-bit pixels when `srgb` is set. The GL has no sRGB format of one or two
// channels, so grey goes into SRGB8 and grey+alpha into SRGB8Alpha8 (their
// first one or two channels), to be shown through a swizzle; 16-bit and
// float pixels are taken as linear whatever `srgb` says.
TextureFormat textureFormatForImage(int channels, ImageComponent component, bool srgb);

} // namespace verglas
#pragma GCC visibility pop
