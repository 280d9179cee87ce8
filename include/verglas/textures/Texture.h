#pragma once
// Owning wrappers of GL textures: Texture2D, Texture2DArray, Texture3D and
// CubeMapTexture, on a common base Texture that holds what all four share
// (filters, wrapping, swizzles, mipmap generation, labels, binding to a
// unit).
//
// A texture's life: setStorage() gives it a format, a size and its mip levels
// (every level of the chain by default), then setImage()/setSubImage() fill
// a level or a region of one from an Image or from raw memory, then
// generateMipmap() may fill the smaller levels from level 0, and bind(unit)
// makes it the texture a shader samples on that unit.
//
// Rules every call shares:
// - The constructor makes no GL call, so textures may be made before any
//   context (as globals); destroy() and the destructor delete only a
//   non-zero name. Before the extension loader was initialised on a context
//   (hasGlContext) every call answers false (or does nothing) without a GL
//   call. Not copyable; a move leaves the source holding nothing.
// - setStorage() makes a new GL name each time (an old one is deleted), and
//   gives it immutable storage (glTexStorage*) where the GL has it
//   (GL 4.2 or ARB_texture_storage), glTexImage* for every level otherwise;
//   either way the texture is complete with its levels and the default
//   filters, because the mutable path sets GL_TEXTURE_MAX_LEVEL too.
// - A call that changes the texture binds it to its target on the active
//   texture unit for the call and binds back what was bound there before:
//   no helper but bind() changes the caller's bindings.
// - Uploads set the unpack state for tightly packed rows and put the
//   caller's back (ScopedUnpackState): an RGB image 3 pixels wide (9-byte
//   rows) comes out right, no alignment needed from the caller. Reads do the
//   same with the pack state.
// - Origin: raw memory is in the GL's order, its first row the BOTTOM row
//   (t = 0) of the region; an Image is top row first (the Image rule), so an
//   Image upload reverses its rows on the way (a copy) and an Image read
//   reverses them back. A region's (x, y) counts from the lower-left corner.
// - The pixels a call takes must fit the texture's format
//   (checkPixelTransfer in TextureFormat.h); a wrong pair, a level or region
//   outside the texture, or too little memory is refused before the GL is
//   called, with the reason in error(). A GL error (out of memory) stays
//   pending for the caller.

#include <verglas/gl/PixelFormat.h>
#include <verglas/image/Image.h>
#include <verglas/textures/TextureFormat.h>

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <string>

#pragma GCC visibility push(default)
namespace verglas {

enum class TextureFilter : GLenum {
    Nearest = GL_NEAREST,
    Linear = GL_LINEAR,
};

// How minification chooses between mip levels: Base samples level 0 only
// (base level), Nearest the nearest level, Linear blends the two nearest.
enum class MipmapFilter : unsigned char { Base, Nearest, Linear };

// The GL enum of a minification filter with its mipmap filter
// (GL_LINEAR_MIPMAP_NEAREST, ...).
GLenum minificationFilterEnum(TextureFilter filter, MipmapFilter mipmap);

enum class TextureWrap : GLenum {
    Repeat = GL_REPEAT,
    MirroredRepeat = GL_MIRRORED_REPEAT,
    ClampToEdge = GL_CLAMP_TO_EDGE,
    ClampToBorder = GL_CLAMP_TO_BORDER,
};

enum class TextureSwizzle : GLenum {
    Red = GL_RED,
    Green = GL_GREEN,
    Blue = GL_BLUE,
    Alpha = GL_ALPHA,
    Zero = GL_ZERO,
    One = GL_ONE,
};

enum class CubeMapFace : GLenum {
    PositiveX = GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    NegativeX = GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    PositiveY = GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    NegativeY = GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    PositiveZ = GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
    NegativeZ = GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

// The six faces in the GL's order (face i is GL_TEXTURE_CUBE_MAP_POSITIVE_X + i).
constexpr std::array<CubeMapFace, 6> cubeMapFaces = {CubeMapFace::PositiveX, CubeMapFace::NegativeX,
                                                     CubeMapFace::PositiveY, CubeMapFace::NegativeY,
                                                     CubeMapFace::PositiveZ, CubeMapFace::NegativeZ};

// The levels of a full mip chain for this size: 1 + floor(log2(largest side)).
int mipLevelCount(int width, int height = 1, int depth = 1);

class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Deletes the name when there is one; the texture then has no storage.
    void destroy();

    GLuint id() const { return name; }
    GLenum target() const { return glTarget; }
    // True once setStorage succeeded (and until destroy or a move).
    explicit operator bool() const { return name != 0; }
    TextureFormat format() const { return storageFormat; }
    int levels() const { return levelCount; }
    // The size of a level (1 at least, as the GL halves and rounds down);
    // depth() is the layer count of an array and 1 for 2D and cube maps.
    int width(int level = 0) const;
    int height(int level = 0) const;
    int depth(int level = 0) const;
    // Whether the storage is immutable (glTexStorage*).
    bool isImmutable() const { return immutable; }

    // Why the last call that answered false refused; empty after a success.
    const std::string& error() const { return lastError; }

    // Binds the texture to its target on texture unit `unit` and leaves
    // GL_TEXTURE0 + unit active, for drawing: the one call that changes the
    // caller's state on purpose. unbind() binds 0 there.
    void bind(int unit) const;
    void unbind(int unit) const;

    // Fills levels 1 and up from level 0. Refused for the formats the GL
    // cannot filter into mip levels (integer, depth, stencil).
    bool generateMipmap();

    // The texture's own sampling state (a Sampler bound to the unit
    // overrides it). A texture made by setStorage has GL_TEXTURE_MAX_LEVEL
    // levels() - 1, so the default minification filter (nearest-mipmap-
    // linear) samples a complete texture.
    void setMinificationFilter(TextureFilter filter, MipmapFilter mipmap = MipmapFilter::Base);
    void setMagnificationFilter(TextureFilter filter);
    void setFilters(TextureFilter filter, MipmapFilter mipmap = MipmapFilter::Base);
    void setWrapping(TextureWrap wrap);
    void setWrapping(TextureWrap s, TextureWrap t, TextureWrap r = TextureWrap::Repeat);
    // Which component each of red, green, blue, alpha reads from.
    void setSwizzle(TextureSwizzle red, TextureSwizzle green, TextureSwizzle blue, TextureSwizzle alpha);
    // A one-channel texture shown as grey: (r, r, r, 1); two channels as
    // grey and alpha: (r, r, r, g).
    void setGreySwizzle();

    // Names the texture in debug messages and debuggers (glObjectLabel);
    // false without a name or without the entry point.
    bool setLabel(const std::string& label);

    // Test hook: with false, setStorage takes the glTexImage* path even where
    // the GL has immutable storage, so both paths can be tested on one
    // driver. Global; true by default.
    static void allowImmutableStorage(bool allow);

protected:
    explicit Texture(GLenum target) : glTarget(target) {}
    // Protected, so only a texture of the same kind is moved into another
    // (a Texture2D into a Texture3D would not compile).
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    // The shared implementations; `faceTarget` is the target of the GL
    // calls for one image (a cube face), 0 for the texture's own target.
    bool allocate(TextureFormat format, int w, int h, int d, int levels);
    bool upload(GLenum faceTarget, int level, int x, int y, int z, int w, int h, int d, PixelFormat format,
                PixelType type, const void* pixels, std::size_t size);
    bool uploadImage(GLenum faceTarget, int level, int x, int y, int z, const Image& image);
    bool download(GLenum faceTarget, int level, PixelFormat format, PixelType type, void* pixels, std::size_t size);
    Image downloadImage(GLenum faceTarget, int level, int layer, int channels, ImageComponent component);
    bool fail(std::string message);
    // False (after saying why) when a whole-level image has the wrong size.
    bool fitsLevel(int level, const Image& image);

private:
    void setParameter(GLenum parameter, GLint value);
    // False (after saying why) without a context, without storage or for a
    // level outside the chain: the checks every transfer starts with.
    bool transferReady(int level);

    GLuint name = 0;
    GLenum glTarget;
    TextureFormat storageFormat = TextureFormat::RGBA8;
    int levelCount = 0;
    int baseWidth = 0, baseHeight = 0, baseDepth = 0;
    bool immutable = false;
    std::string lastError;
};

class Texture2D : public Texture {
public:
    Texture2D() : Texture(GL_TEXTURE_2D) {}

    // `levels` 0 means the full chain (mipLevelCount).
    bool setStorage(TextureFormat format, int width, int height, int levels = 0);

    // The whole of `level` from an Image of the level's size (top row first).
    bool setImage(int level, const Image& image);
    // A region from an Image: its bottom row lands on row y.
    bool setSubImage(int level, int x, int y, const Image& image);
    // A region from raw memory of `size` bytes, bottom row first.
    bool setSubImage(int level, int x, int y, int width, int height, PixelFormat format, PixelType type,
                     const void* pixels, std::size_t size);

    // The whole of `level` into raw memory (bottom row first) or an Image
    // (top row first) of `channels` components of `component`; the Image
    // is empty on a refusal.
    bool read(int level, PixelFormat format, PixelType type, void* pixels, std::size_t size);
    Image readImage(int level = 0, int channels = 4, ImageComponent component = ImageComponent::UnsignedByte);
};

class Texture2DArray : public Texture {
public:
    Texture2DArray() : Texture(GL_TEXTURE_2D_ARRAY) {}

    // Mip levels halve width and height; the layer count stays.
    bool setStorage(TextureFormat format, int width, int height, int layers, int levels = 0);

    bool setImage(int level, int layer, const Image& image);
    bool setSubImage(int level, int x, int y, int layer, int width, int height, int layers, PixelFormat format,
                     PixelType type, const void* pixels, std::size_t size);

    // Every layer of `level`, layer 0 first; or one layer as an Image.
    bool read(int level, PixelFormat format, PixelType type, void* pixels, std::size_t size);
    Image readImage(int level, int layer, int channels = 4, ImageComponent component = ImageComponent::UnsignedByte);

    int layers() const { return depth(0); }
};

class Texture3D : public Texture {
public:
    Texture3D() : Texture(GL_TEXTURE_3D) {}

    // Mip levels halve all three sides.
    bool setStorage(TextureFormat format, int width, int height, int depth, int levels = 0);

    // Slice z of `level` from an Image.
    bool setImage(int level, int z, const Image& image);
    bool setSubImage(int level, int x, int y, int z, int width, int height, int depth, PixelFormat format,
                     PixelType type, const void* pixels, std::size_t size);

    bool read(int level, PixelFormat format, PixelType type, void* pixels, std::size_t size);
    Image readImage(int level, int z, int channels = 4, ImageComponent component = ImageComponent::UnsignedByte);
};

class CubeMapTexture : public Texture {
public:
    CubeMapTexture() : Texture(GL_TEXTURE_CUBE_MAP) {}

    // Six square faces of `size` x `size`.
    bool setStorage(TextureFormat format, int size, int levels = 0);

    bool setImage(CubeMapFace face, int level, const Image& image);
    bool setSubImage(CubeMapFace face, int level, int x, int y, int width, int height, PixelFormat format,
                     PixelType type, const void* pixels, std::size_t size);

    bool read(CubeMapFace face, int level, PixelFormat format, PixelType type, void* pixels, std::size_t size);
    Image readImage(CubeMapFace face, int level = 0, int channels = 4,
                    ImageComponent component = ImageComponent::UnsignedByte);
};

} // namespace verglas
#pragma GCC visibility pop
