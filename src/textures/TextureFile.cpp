#include <verglas/textures/TextureFile.h>

#include <verglas/gl/GlQueries.h>
#include <verglas/image/ImageFile.h>

#include <utility>

namespace verglas {

bool loadTexture(const char* fileName, Texture2D& texture, const TextureLoadOptions& options, std::string* error)
{
    const std::string name = fileName != nullptr ? fileName : "<null>";
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = name + ": " + why;
        return false;
    };
    if (fileName == nullptr)
        return fail("no file name");
    if (!hasGlContext())
        return fail("no GL context");
    Image image;
    std::string readError;
    if (!readImage(fileName, image, &readError)) {
        // The reader's line starts with the file name already.
        if (error != nullptr)
            *error = readError;
        return false;
    }
    const TextureFormat format = textureFormatForImage(image.channels(), image.component(), options.srgb);
    Texture2D loaded;
    if (!loaded.setStorage(format, image.width(), image.height(), options.mipmaps ? 0 : 1))
        return fail(loaded.error());
    // The image is ours: turned to the GL's row order in place, then
    // uploaded as it lies, without the copy an Image upload makes.
    image.flipVertically();
    if (!loaded.setSubImage(0, 0, 0, image.width(), image.height(), imagePixelFormat(image.channels()),
                            imagePixelType(image.component()), image.data(), image.byteSize()))
        return fail(loaded.error());
    if (options.mipmaps) {
        if (!loaded.generateMipmap())
            return fail(loaded.error());
        loaded.setFilters(TextureFilter::Linear, MipmapFilter::Linear);
    } else {
        loaded.setFilters(TextureFilter::Linear);
    }
    if (image.channels() <= 2)
        loaded.setGreySwizzle();
    loaded.setLabel(name);
    texture = std::move(loaded);
    return true;
}

} // namespace verglas
