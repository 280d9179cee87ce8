#include <verglas/gl/Screenshot.h>

#include <verglas/gl/GlQueries.h>
#include <verglas/gl/ReadPixels.h>
#include <verglas/image/Image.h>
#include <verglas/image/ImageFile.h>
#include <verglas/util/StringUtils.h>
#include <verglas/util/TgaWriter.h>

#include <GL/glew.h>

#include <string>

namespace verglas {

namespace {

// The format follows the name: ".png" in any case, TGA for anything else.
bool endsWithPng(const char* fileName)
{
    const std::string name = toLower(getFileName(fileName));
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

} // namespace

bool saveScreenshot(const char* fileName, int width, int height)
{
    return saveColorBuffer(fileName, width, height, GL_FRONT);
}

bool saveColorBuffer(const char* fileName, int width, int height, GLenum readBuffer)
{
    if (width <= 0 || height <= 0 || fileName == nullptr || !hasGlContext())
        return false;
    // The buffer stays selected for reading afterwards, as it always has.
    glReadBuffer(readBuffer);
    // Zeroed by the constructor: what the GL does not write stays black.
    Image image(width, height, 3, ImageComponent::UnsignedByte);
    if (image.empty() || !readPixels(readBuffer, 0, 0, width, height, PixelFormat::RGB, PixelType::UnsignedByte,
                                     image.data(), image.byteSize()))
        return false;
    // A TGA file stores its rows bottom first (its origin is the lower
    // left), the GL's order, so the rows go as read; a PNG and the Image
    // rule want the top row first.
    if (!endsWithPng(fileName))
        return TgaWriter().write(image.data(), width, height, 3, fileName);
    image.flipVertically();
    return writePng(image, fileName);
}

} // namespace verglas
