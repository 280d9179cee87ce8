/*
 * Owns GL textures: allocates their storage, moves pixels in and out and sets their parameters.
 * The 2D, array, 3D and cube-map classes are thin fronts that pass a face target (0 where there is
 * none), a level and a region to the shared Texture methods. setStorage() has to succeed first,
 * since transfers are refused and parameter setters do nothing until there is a name. Transfers
 * check their arguments before the GL call and report a refusal through lastError. An Image has
 * its top row first and the GL its bottom row first, so the Image paths flip rows while the
 * raw-pointer paths do not.
 */
#include <verglas/textures/Texture.h>

#include "TextureBinding.h"

#include <verglas/debug/DebugGroup.h>
#include <verglas/gl/GlQueries.h>
#include <verglas/gl/PixelStore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace verglas {

namespace {

// Shared by all textures and read only when storage is allocated. It has no lock.
bool immutableStorageAllowed = true;

int levelSize(int base, int level)
{
    // Halves once per level, rounding down, and stops at 1: a base of 5 gives 5, 2, 1, 1. The
    // shift needs a level from 0 to 31, so callers check the level first.
    return std::max(1, base >> level);
}

bool hasImmutableStorage()
{
    return immutableStorageAllowed && (GLEW_VERSION_4_2 || GLEW_ARB_texture_storage);
}

bool hasStencilTextures()
{
    return GLEW_VERSION_4_4 || GLEW_ARB_texture_stencil8;
}

int queryTextureInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::string sizeText(int w, int h, int d)
{
    std::string text = std::to_string(w) + " x " + std::to_string(h);
    if (d != 1)
        text += " x " + std::to_string(d);
    return text;
}

const char* targetName(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D:
        return "2D texture";
    case GL_TEXTURE_2D_ARRAY:
        return "2D array texture";
    case GL_TEXTURE_3D:
        return "3D texture";
    case GL_TEXTURE_CUBE_MAP:
        return "cube-map texture";
    default:
        return "texture";
    }
}

// The bytes of w x h x d pixels, or 0 when that product does not fit (it
// always does for sides the GL accepts, which are below 2^16 each).
std::size_t regionBytes(int w, int h, int d, std::size_t pixel)
{
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(d) * pixel;
}

} // namespace

GLenum minificationFilterEnum(TextureFilter filter, MipmapFilter mipmap)
{
    const bool linear = filter == TextureFilter::Linear;
    switch (mipmap) {
    case MipmapFilter::Base:
        return linear ? GL_LINEAR : GL_NEAREST;
    case MipmapFilter::Nearest:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case MipmapFilter::Linear:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    return GL_NEAREST;
}

int mipLevelCount(int width, int height, int depth)
{
    // The largest side decides the length of the chain, because smaller sides wait at 1 while it
    // shrinks. 640 x 480 x 1 goes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which is 10 levels.
    int largest = std::max(width, std::max(height, depth));
    int levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

Texture::~Texture()
{
    destroy();
}

// The source gives up its name and sizes but keeps its target and format, so it is left as a
// texture without storage that can be allocated again.
Texture::Texture(Texture&& other) noexcept
    : name(std::exchange(other.name, 0u)),
      glTarget(other.glTarget),
      storageFormat(other.storageFormat),
      levelCount(std::exchange(other.levelCount, 0)),
      baseWidth(std::exchange(other.baseWidth, 0)),
      baseHeight(std::exchange(other.baseHeight, 0)),
      baseDepth(std::exchange(other.baseDepth, 0)),
      immutable(std::exchange(other.immutable, false)),
      lastError(std::move(other.lastError))
{
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    // Guards against a self-move, where destroy() would delete the very texture to be kept. The
    // target is not taken over, so both sides must have the same one: a GL name stays tied to the
    // target it was first bound to.
    if (this != &other) {
        destroy();
        name = std::exchange(other.name, 0u);
        storageFormat = other.storageFormat;
        levelCount = std::exchange(other.levelCount, 0);
        baseWidth = std::exchange(other.baseWidth, 0);
        baseHeight = std::exchange(other.baseHeight, 0);
        baseDepth = std::exchange(other.baseDepth, 0);
        immutable = std::exchange(other.immutable, false);
        lastError = std::move(other.lastError);
    }
    return *this;
}

void Texture::destroy()
{
    // Deleting needs a context. Without one the name is only forgotten, and the fields are reset
    // all the same, so a second call does nothing. lastError is left as it is.
    if (name != 0 && hasGlContext())
        glDeleteTextures(1, &name);
    name = 0;
    levelCount = 0;
    baseWidth = baseHeight = baseDepth = 0;
    immutable = false;
}

int Texture::width(int level) const
{
    // The test for no levels is needed because levelSize() never goes below 1 and would report a
    // side of 1 for a texture without storage.
    return levelCount == 0 ? 0 : levelSize(baseWidth, level);
}

int Texture::height(int level) const
{
    return levelCount == 0 ? 0 : levelSize(baseHeight, level);
}

int Texture::depth(int level) const
{
    if (levelCount == 0)
        return 0;
    // Only a 3D texture shrinks in depth. An array keeps its layer count at each level: 8 layers
    // stay 8 at level 2, where a 3D depth of 8 has become 2.
    return glTarget == GL_TEXTURE_3D ? levelSize(baseDepth, level) : baseDepth;
}

bool Texture::fail(std::string message)
{
    // Returns false so that a bool method can end with "return fail(...)". Methods that return an
    // Image call it for the message alone.
    lastError = std::move(message);
    return false;
}

void Texture::allowImmutableStorage(bool allow)
{
    // Takes effect at the next allocate(). Textures that already have storage keep the kind
    // recorded in their own flag.
    immutableStorageAllowed = allow;
}

// Checks the whole request first and only then drops the old texture, so a refused call leaves the
// existing storage, its contents and its sizes as they were. A level count of 0 asks for the full
// chain.
bool Texture::allocate(TextureFormat format, int w, int h, int d, int levels)
{
    if (!hasGlContext())
        return fail("no GL context");
    const TextureFormatInfo& info = textureFormatInfo(format);
    // An entry with no channels marks a format the table does not know. The lambda formats its
    // value as hexadecimal for the message.
    if (info.channels == 0)
        return fail("unknown texture format 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(format));
            return std::string(hex);
        }());
    // Stencil formats get a second chance, because whether they can be textures depends on the GL
    // version or extension at run time.
    if (!info.textureable && !(info.kind == TextureFormatKind::Stencil && hasStencilTextures()))
        return fail(std::string(info.name) + " is not a texture format on this GL (a renderbuffer takes it)");
    if (w < 1 || h < 1 || d < 1)
        return fail("a " + std::string(targetName(glTarget)) + " of " + sizeText(w, h, d) +
                    " pixels: every side must be 1 or more");
    // The depth limit stays at 1 for 2D and cube-map textures, whose setStorage() passes a depth
    // of 1. For an array, depth means layers and has a limit of its own.
    int maxSide = 0, maxDepth = 1;
    switch (glTarget) {
    case GL_TEXTURE_3D:
        maxSide = maxDepth = queryTextureInteger(GL_MAX_3D_TEXTURE_SIZE);
        break;
    case GL_TEXTURE_CUBE_MAP:
        maxSide = queryTextureInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
        break;
    case GL_TEXTURE_2D_ARRAY:
        maxSide = queryTextureInteger(GL_MAX_TEXTURE_SIZE);
        maxDepth = queryTextureInteger(GL_MAX_ARRAY_TEXTURE_LAYERS);
        break;
    default:
        maxSide = queryTextureInteger(GL_MAX_TEXTURE_SIZE);
        break;
    }
    if (w > maxSide || h > maxSide || d > maxDepth)
        return fail("a " + std::string(targetName(glTarget)) + " of " + sizeText(w, h, d) +
                    " pixels is larger than this GL allows (" + std::to_string(maxSide) + " a side" +
                    (glTarget == GL_TEXTURE_2D_ARRAY ? ", " + std::to_string(maxDepth) + " layers" : std::string()) +
                    ")");
    // Layers do not lengthen the chain: a 256 x 256 array of 1000 layers has 9 levels, while a 3D
    // texture of 256 x 256 x 1000 has 10.
    const int fullChain = mipLevelCount(w, h, glTarget == GL_TEXTURE_3D ? d : 1);
    if (levels == 0)
        levels = fullChain;
    if (levels < 1 || levels > fullChain)
        return fail(std::to_string(levels) + " mip levels for " + sizeText(w, h, d) + " pixels: 1 to " +
                    std::to_string(fullChain) + " are possible");

    // Takes a new name each time, because immutable storage cannot be specified again. Filters,
    // wrapping, swizzle and label belong to the old name and go with it, so they have to be set
    // after setStorage().
    destroy();
    glGenTextures(1, &name);
    if (name == 0)
        return fail("glGenTextures gave no name");
    // The fields are filled in before the storage calls, since the loop below gets its sizes from
    // width(), height() and depth(), which return 0 while levelCount is 0.
    storageFormat = format;
    levelCount = levels;
    baseWidth = w;
    baseHeight = h;
    baseDepth = d;
    immutable = hasImmutableStorage();

    detail::ScopedTextureBinding binding(glTarget, name);
    const GLenum internal = static_cast<GLenum>(format);
    if (immutable) {
        // For a cube map the one glTexStorage2D call allocates all six faces. The other branch
        // serves arrays and 3D textures, with d as layers or depth.
        if (glTarget == GL_TEXTURE_2D || glTarget == GL_TEXTURE_CUBE_MAP)
            glTexStorage2D(glTarget, levels, internal, w, h);
        else
            glTexStorage3D(glTarget, levels, internal, w, h, d);
    } else {
        // Null data is an offset into a bound unpack buffer: the unpack
        // state makes it none.
        ScopedUnpackState unpack;
        // No pixels are passed, yet the GL still checks that format and type suit the internal
        // format. Integer and depth formats, for instance, refuse a plain colour format, so the
        // pair comes from the format's table entry.
        const GLenum uploadFormat = static_cast<GLenum>(info.uploadFormat);
        const GLenum uploadType = static_cast<GLenum>(info.uploadType);
        for (int level = 0; level < levels; ++level) {
            const int lw = width(level), lh = height(level), ld = depth(level);
            switch (glTarget) {
            case GL_TEXTURE_CUBE_MAP:
                for (CubeMapFace face : cubeMapFaces)
                    glTexImage2D(static_cast<GLenum>(face), level, static_cast<GLint>(internal), lw, lh, 0,
                                 uploadFormat, uploadType, nullptr);
                break;
            case GL_TEXTURE_2D:
                glTexImage2D(glTarget, level, static_cast<GLint>(internal), lw, lh, 0, uploadFormat, uploadType,
                             nullptr);
                break;
            // Covers arrays and 3D textures alike: depth() has already decided whether ld shrinks
            // with the level.
            default:
                glTexImage3D(glTarget, level, static_cast<GLint>(internal), lw, lh, ld, 0, uploadFormat, uploadType,
                             nullptr);
                break;
            }
        }
        // Complete with these levels whatever the minification filter: the
        // GL's default maximum level is 1000.
        glTexParameteri(glTarget, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(glTarget, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    lastError.clear();
    return true;
}

// Comes first in upload() and download(). The level has to be in range before width(level) and its
// like may shift by it, and the later checks need a storage format that is in force.
bool Texture::transferReady(int level)
{
    if (!hasGlContext())
        return fail("no GL context");
    if (name == 0)
        return fail("the texture has no storage yet (setStorage)");
    if (level < 0 || level >= levelCount)
        return fail("mip level " + std::to_string(level) + " of a texture with " + std::to_string(levelCount) +
                    (levelCount == 1 ? " level" : " levels"));
    return true;
}

bool Texture::upload(GLenum faceTarget, int level, int x, int y, int z, int w, int h, int d, PixelFormat format,
                     PixelType type, const void* pixels, std::size_t size)
{
    if (!transferReady(level))
        return false;
    // A cube-map face counts as one layer, so z must be 0 and d must be 1 when a face is given.
    const int lw = width(level), lh = height(level), ld = faceTarget != 0 ? 1 : depth(level);
    // Compares w with lw - x rather than x + w with lw, so that large arguments cannot overflow. x
    // is already known not to be negative at that point. On a level 8 wide, x = 6 takes w = 2 and
    // refuses w = 3.
    if (x < 0 || y < 0 || z < 0 || w < 1 || h < 1 || d < 1 || w > lw - x || h > lh - y || d > ld - z)
        return fail("a region of " + sizeText(w, h, d) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
                    (glTarget == GL_TEXTURE_2D || faceTarget != 0 ? std::string() : ", " + std::to_string(z)) +
                    ") does not fit level " + std::to_string(level) + " of " + sizeText(lw, lh, ld) + " pixels");
    std::string refused = checkPixelTransfer(storageFormat, format, type);
    if (!refused.empty())
        return fail(std::move(refused));
    // The size is counted without padding between rows: 3 x 2 pixels of 4 bytes need 24 bytes. A
    // larger buffer is accepted and its tail ignored.
    const std::size_t needed = regionBytes(w, h, d, pixelSize(format, type));
    if (pixels == nullptr || size < needed)
        return fail(std::to_string(size) + " bytes of pixels for a region of " + sizeText(w, h, d) + " that needs " +
                    std::to_string(needed));

    detail::ScopedTextureBinding binding(glTarget, name);
    ScopedUnpackState unpack;
    // Cube-map uploads go through the 2D call with the face as target, because GL_TEXTURE_CUBE_MAP
    // itself is not accepted there.
    if (glTarget == GL_TEXTURE_2D || glTarget == GL_TEXTURE_CUBE_MAP)
        glTexSubImage2D(faceTarget != 0 ? faceTarget : glTarget, level, x, y, w, h, static_cast<GLenum>(format),
                        static_cast<GLenum>(type), pixels);
    else
        glTexSubImage3D(glTarget, level, x, y, z, w, h, d, static_cast<GLenum>(format), static_cast<GLenum>(type),
                        pixels);
    lastError.clear();
    return true;
}

bool Texture::uploadImage(GLenum faceTarget, int level, int x, int y, int z, const Image& image)
{
    if (image.empty())
        return fail("the image is empty");
    const bool integer = textureFormatInfo(storageFormat).isInteger();
    // The Image's rows top first become the GL's bottom first: one reversed
    // copy, the caller's image untouched.
    const std::size_t rowSize = image.rowSize();
    // Uses the nothrow form so that a lack of memory ends as an error message like the other
    // failures, not as an exception.
    std::unique_ptr<uint8_t[]> flipped(new (std::nothrow) uint8_t[image.byteSize()]);
    if (!flipped)
        return fail("no memory for a copy of the image's " + std::to_string(image.byteSize()) + " bytes");
    // In an image of 3 rows, row 0 lands in row 2 of the copy, row 1 stays and row 2 lands in row
    // 0.
    for (int row = 0; row < image.height(); ++row)
        std::memcpy(flipped.get() + rowSize * static_cast<std::size_t>(image.height() - 1 - row), image.row(row),
                    rowSize);
    // An image is always one layer deep. Level, position and format are checked in there, after
    // the copy has been made.
    return upload(faceTarget, level, x, y, z, image.width(), image.height(), 1,
                  imagePixelFormat(image.channels(), integer), imagePixelType(image.component()), flipped.get(),
                  image.byteSize());
}

bool Texture::download(GLenum faceTarget, int level, PixelFormat format, PixelType type, void* pixels,
                       std::size_t size)
{
    if (!transferReady(level))
        return false;
    std::string refused = checkPixelTransfer(storageFormat, format, type);
    if (!refused.empty())
        return fail(std::move(refused));
    // glGetTexImage takes no region, so the buffer must hold the whole level: all layers of an
    // array or all slices of a 3D texture, but a single face of a cube map.
    const int ld = faceTarget != 0 ? 1 : depth(level);
    const std::size_t needed = regionBytes(width(level), height(level), ld, pixelSize(format, type));
    if (pixels == nullptr || size < needed)
        return fail(std::to_string(size) + " bytes of memory for level " + std::to_string(level) + " of " +
                    sizeText(width(level), height(level), ld) + " pixels that needs " + std::to_string(needed));
    detail::ScopedTextureBinding binding(glTarget, name);
    ScopedPackState pack;
    glGetTexImage(faceTarget != 0 ? faceTarget : glTarget, level, static_cast<GLenum>(format),
                  static_cast<GLenum>(type), pixels);
    lastError.clear();
    return true;
}

Image Texture::downloadImage(GLenum faceTarget, int level, int layer, int channels, ImageComponent component)
{
    if (channels < 1 || channels > 4) {
        fail("an image has 1 to 4 channels, not " + std::to_string(channels));
        return Image();
    }
    // These are cases that transferReady() refuses, so the call below ends with a message before
    // it looks at the null pointer. It also keeps the size lookups further down to a level that
    // exists.
    if (name == 0 || level < 0 || level >= levelCount) {
        download(faceTarget, level, PixelFormat::RGBA, PixelType::UnsignedByte, nullptr, 0); // says why
        return Image();
    }
    const int layers = faceTarget != 0 ? 1 : depth(level);
    if (layer < 0 || layer >= layers) {
        fail("layer " + std::to_string(layer) + " of a level with " + std::to_string(layers));
        return Image();
    }
    const TextureFormatInfo& info = textureFormatInfo(storageFormat);
    const TextureFormatKind kind = info.kind;
    // Depth and depth-stencil textures are read as depth alone, into an image of one channel
    // whatever number the caller asked for.
    const PixelFormat format = kind == TextureFormatKind::Depth || kind == TextureFormatKind::DepthStencil
                                   ? PixelFormat::DepthComponent
                                   : imagePixelFormat(channels, info.isInteger());
    Image image(width(level), height(level),
                kind == TextureFormatKind::Depth || kind == TextureFormatKind::DepthStencil ? 1 : channels, component);
    if (image.empty()) {
        fail("an image of " + sizeText(width(level), height(level), 1) + " pixels is beyond the image limits");
        return Image();
    }
    // The GL reads whole levels (every layer): one layer of an array or a
    // 3D texture comes out of a read of them all.
    const std::size_t layerBytes = image.byteSize();
    std::unique_ptr<uint8_t[]> all;
    uint8_t* target = image.data();
    // A single layer is read straight into the image, without a second buffer.
    if (layers > 1) {
        all.reset(new (std::nothrow) uint8_t[layerBytes * static_cast<std::size_t>(layers)]);
        if (!all) {
            fail("no memory for the level's " + std::to_string(layers) + " layers");
            return Image();
        }
        target = all.get();
    }
    if (!download(faceTarget, level, format, imagePixelType(component), target,
                  layerBytes * static_cast<std::size_t>(layers)))
        return Image();
    // Layers follow one another in the buffer: with 3 layers of 1000 bytes, layer 2 starts at byte
    // 2000 of the 3000 read.
    if (all)
        std::memcpy(image.data(), all.get() + layerBytes * static_cast<std::size_t>(layer), layerBytes);
    // The GL delivered the bottom row first. This undoes the reversal uploadImage() makes, so an
    // image written and read back has the same row order.
    image.flipVertically();
    return image;
}

void Texture::bind(int unit) const
{
    if (!hasGlContext())
        return;
    // The unit stays the active one after the call, and the texture stays bound there. Before
    // setStorage() the name is 0, so this then leaves the target unbound.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(glTarget, name);
}

void Texture::unbind(int unit) const
{
    if (!hasGlContext())
        return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(glTarget, 0);
}

bool Texture::generateMipmap()
{
    if (!hasGlContext())
        return fail("no GL context");
    if (name == 0)
        return fail("the texture has no storage yet (setStorage)");
    const TextureFormatInfo& info = textureFormatInfo(storageFormat);
    // Depth, stencil and integer formats are refused here with a reason, where the GL would only
    // raise an error.
    if (info.kind != TextureFormatKind::Normalized && info.kind != TextureFormatKind::Float)
        return fail(std::string("mip levels cannot be generated for ") + info.name +
                    ": the GL filters only normalised and floating-point colour formats");
    detail::ScopedTextureBinding binding(glTarget, name);
    // Fills the levels above the base from level 0 and overwrites what they held. It adds no
    // levels beyond those allocated, so a texture with one level is left as it is.
    glGenerateMipmap(glTarget);
    lastError.clear();
    return true;
}

void Texture::setParameter(GLenum parameter, GLint value)
{
    // Does nothing and leaves lastError alone when there is no texture yet. The value is not kept
    // for a later setStorage().
    if (!hasGlContext() || name == 0)
        return;
    detail::ScopedTextureBinding binding(glTarget, name);
    glTexParameteri(glTarget, parameter, value);
}

void Texture::setMinificationFilter(TextureFilter filter, MipmapFilter mipmap)
{
    setParameter(GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minificationFilterEnum(filter, mipmap)));
}

void Texture::setMagnificationFilter(TextureFilter filter)
{
    setParameter(GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
}

void Texture::setFilters(TextureFilter filter, MipmapFilter mipmap)
{
    if (!hasGlContext() || name == 0)
        return;
    // One binding for both, as setWrapping does.
    detail::ScopedTextureBinding binding(glTarget, name);
    glTexParameteri(glTarget, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minificationFilterEnum(filter, mipmap)));
    glTexParameteri(glTarget, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
}

void Texture::setWrapping(TextureWrap wrap)
{
    setWrapping(wrap, wrap, wrap);
}

void Texture::setWrapping(TextureWrap s, TextureWrap t, TextureWrap r)
{
    if (!hasGlContext() || name == 0)
        return;
    // One binding for the three: setParameter would query and bind per call.
    detail::ScopedTextureBinding binding(glTarget, name);
    glTexParameteri(glTarget, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glTexParameteri(glTarget, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    glTexParameteri(glTarget, GL_TEXTURE_WRAP_R, static_cast<GLint>(r));
}

void Texture::setSwizzle(TextureSwizzle red, TextureSwizzle green, TextureSwizzle blue, TextureSwizzle alpha)
{
    if (!hasGlContext() || name == 0)
        return;
    // The order is red, green, blue, alpha: each entry names the source that the shader sees in
    // that channel.
    const GLint swizzle[4] = {static_cast<GLint>(red), static_cast<GLint>(green), static_cast<GLint>(blue),
                              static_cast<GLint>(alpha)};
    detail::ScopedTextureBinding binding(glTarget, name);
    glTexParameteriv(glTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

void Texture::setGreySwizzle()
{
    // A two-channel texture holds grey in red and alpha in green, so a texel (0.5, 0.2) is sampled
    // as (0.5, 0.5, 0.5, 0.2). SRGB8Alpha8 is treated the same way and also takes its alpha from
    // green. Other formats get an alpha of 1.
    const bool withAlpha =
        textureFormatInfo(storageFormat).channels == 2 || storageFormat == TextureFormat::SRGB8Alpha8;
    setSwizzle(TextureSwizzle::Red, TextureSwizzle::Red, TextureSwizzle::Red,
               withAlpha ? TextureSwizzle::Green : TextureSwizzle::One);
}

bool Texture::fitsLevel(int level, const Image& image)
{
    // The level is tested before width(level) uses it. Without storage levelCount is 0, so this
    // returns true as well.
    if (level < 0 || level >= levelCount || image.empty() ||
        (image.width() == width(level) && image.height() == height(level)))
        return true; // the upload says what else is wrong
    return fail("an image of " + sizeText(image.width(), image.height(), 1) + " pixels for level " +
                std::to_string(level) + " of " + sizeText(width(level), height(level), 1));
}

bool Texture::setLabel(const std::string& label)
{
    return hasGlContext() && setObjectLabel(GL_TEXTURE, name, label);
}

// Texture2D

bool Texture2D::setStorage(TextureFormat format, int w, int h, int levels)
{
    return allocate(format, w, h, 1, levels);
}

bool Texture2D::setImage(int level, const Image& image)
{
    // Without this test a smaller image would pass as a valid region and replace only a part of
    // the level. setSubImage() leaves it out because a part is what it is for.
    if (!fitsLevel(level, image))
        return false;
    return uploadImage(0, level, 0, 0, 0, image);
}

bool Texture2D::setSubImage(int level, int x, int y, const Image& image)
{
    // x and y name the lower left corner in GL terms. An image of 2 rows at y = 4 puts its bottom
    // row in row 4 and its top row in row 5.
    return uploadImage(0, level, x, y, 0, image);
}

bool Texture2D::setSubImage(int level, int x, int y, int w, int h, PixelFormat format, PixelType type,
                            const void* pixels, std::size_t size)
{
    // Raw pixels go to the GL in the order given, so the first row in memory is the lowest of the
    // region.
    return upload(0, level, x, y, 0, w, h, 1, format, type, pixels, size);
}

bool Texture2D::read(int level, PixelFormat format, PixelType type, void* pixels, std::size_t size)
{
    return download(0, level, format, type, pixels, size);
}

Image Texture2D::readImage(int level, int channels, ImageComponent component)
{
    return downloadImage(0, level, 0, channels, component);
}

// Texture2DArray

bool Texture2DArray::setStorage(TextureFormat format, int w, int h, int layerCount, int levels)
{
    // The layer count travels as the depth, which allocate() checks against the layer limit and
    // leaves out of the mip chain.
    return allocate(format, w, h, layerCount, levels);
}

bool Texture2DArray::setImage(int level, int layer, const Image& image)
{
    if (!fitsLevel(level, image))
        return false;
    // The layer is passed as z, so upload() checks it against the layer count.
    return uploadImage(0, level, 0, 0, layer, image);
}

bool Texture2DArray::setSubImage(int level, int x, int y, int layer, int w, int h, int layerCount, PixelFormat format,
                                 PixelType type, const void* pixels, std::size_t size)
{
    return upload(0, level, x, y, layer, w, h, layerCount, format, type, pixels, size);
}

bool Texture2DArray::read(int level, PixelFormat format, PixelType type, void* pixels, std::size_t size)
{
    // Reads all layers at once: a level of 4 x 4 pixels with 3 layers, read as RGBA bytes, needs 4
    // * 4 * 3 * 4 = 192 bytes.
    return download(0, level, format, type, pixels, size);
}

Image Texture2DArray::readImage(int level, int layer, int channels, ImageComponent component)
{
    // Each call transfers the whole level to return one layer. To get them all, one read() costs
    // far less than a loop over this.
    return downloadImage(0, level, layer, channels, component);
}

// Texture3D

bool Texture3D::setStorage(TextureFormat format, int w, int h, int d, int levels)
{
    // Depth counts towards the mip chain here: 16 x 16 x 64 has 7 levels, where 16 x 16 alone
    // would have 5.
    return allocate(format, w, h, d, levels);
}

bool Texture3D::setImage(int level, int z, const Image& image)
{
    if (!fitsLevel(level, image))
        return false;
    // z counts slices of the given level, not of the base: a depth of 8 leaves slices 0 to 3 at
    // level 1.
    return uploadImage(0, level, 0, 0, z, image);
}

bool Texture3D::setSubImage(int level, int x, int y, int z, int w, int h, int d, PixelFormat format, PixelType type,
                            const void* pixels, std::size_t size)
{
    return upload(0, level, x, y, z, w, h, d, format, type, pixels, size);
}

bool Texture3D::read(int level, PixelFormat format, PixelType type, void* pixels, std::size_t size)
{
    return download(0, level, format, type, pixels, size);
}

Image Texture3D::readImage(int level, int z, int channels, ImageComponent component)
{
    return downloadImage(0, level, z, channels, component);
}

// CubeMapTexture

bool CubeMapTexture::setStorage(TextureFormat format, int size, int levels)
{
    // One size serves for both sides because the GL requires square faces. The depth is 1, not 6,
    // since faces are addressed by target and not by layer.
    return allocate(format, size, size, 1, levels);
}

bool CubeMapTexture::setImage(CubeMapFace face, int level, const Image& image)
{
    if (!fitsLevel(level, image))
        return false;
    // The face's value is itself the GL target of that face. Being other than 0, it also tells
    // upload() to treat the level as one layer.
    return uploadImage(static_cast<GLenum>(face), level, 0, 0, 0, image);
}

bool CubeMapTexture::setSubImage(CubeMapFace face, int level, int x, int y, int w, int h, PixelFormat format,
                                 PixelType type, const void* pixels, std::size_t size)
{
    return upload(static_cast<GLenum>(face), level, x, y, 0, w, h, 1, format, type, pixels, size);
}

bool CubeMapTexture::read(CubeMapFace face, int level, PixelFormat format, PixelType type, void* pixels,
                          std::size_t size)
{
    // Reads one face, so a whole cube takes a call for each face.
    return download(static_cast<GLenum>(face), level, format, type, pixels, size);
}

Image CubeMapTexture::readImage(CubeMapFace face, int level, int channels, ImageComponent component)
{
    // A face counts as one layer, so the layer is 0 and the pixels are read straight into the
    // image.
    return downloadImage(static_cast<GLenum>(face), level, 0, channels, component);
}

} // namespace verglas
