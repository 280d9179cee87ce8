#pragma once
// A texture from an image file in one call: loadTexture() reads a PNG, JPEG
// or Radiance HDR file (verglas/image/ImageFile.h), gives a Texture2D the
// format the pixels need, uploads them in the GL's row order (the file's top
// row at t = 1) and fills the mip levels.
//
// What the pixels become:
//   8-bit RGB, RGBA     SRGB8 / SRGB8Alpha8 when options.srgb (the GL decodes
//                       to linear when sampling), RGB8 / RGBA8 otherwise
//   8-bit grey (+alpha) the same formats (R8 / RG8 when linear), shown as
//                       grey (and alpha) through a swizzle
//   16-bit              R16 to RGBA16, linear whatever options.srgb says
//   HDR (float)         RGB32F, linear
// Mip levels are the full chain, generated from the image, with trilinear
// filtering (linear, mipmap linear); options.mipmaps = false gives one level
// and linear filtering.
//
// Needs a current context. On failure the answer is false, `texture` is left
// as it was, and `error` (when given) receives one line starting with the
// file name: "wall.png: truncated PNG: the file ends inside a chunk",
// "huge.png: a 2D texture of 70000 x 8 pixels is larger than this GL allows
// (16384 a side)".

#include <verglas/textures/Texture.h>

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

struct TextureLoadOptions {
    bool srgb = true;    // 8-bit colour is sRGB-encoded, as most picture files are
    bool mipmaps = true; // the full chain, generated
};

bool loadTexture(const char* fileName, Texture2D& texture, const TextureLoadOptions& options = TextureLoadOptions(),
                 std::string* error = nullptr);

} // namespace verglas
#pragma GCC visibility pop
