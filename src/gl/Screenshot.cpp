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
    Image image = readColorBuffer(readBuffer, 0, 0, width, height, 3);
    if (image.empty())
        return false;
    if (endsWithPng(fileName))
        return writePng(image, fileName);
    // A TGA file stores its rows bottom first (its origin is the lower
    // left), the GL's order: the Image's top-first rows go back.
    image.flipVertically();
    return TgaWriter().write(image.data(), width, height, 3, fileName);
}

} // namespace verglas
