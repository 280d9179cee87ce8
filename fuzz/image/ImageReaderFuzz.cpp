// Feeds arbitrary bytes to decodeImage (PNG, JPEG and Radiance HDR, told by
// the first bytes) and checks what every answer promises: a failure leaves
// an empty image and one line of error under "<memory>: "; a success gives
// a non-empty image of a layout the file kind allows, within the limits,
// and an 8-bit or 16-bit one survives the PNG writer and reader unchanged.
//
// The limits are smaller than the defaults so that a header claiming a
// large picture costs the fuzzer little memory; the refusal path is the
// same one.
#include <verglas/image/ImageFile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace verglas;

namespace {

void require(bool condition, const char* what, const std::string& detail = std::string())
{
    if (!condition) {
        std::fprintf(stderr, "image reader invariant broken: %s %s\n", what, detail.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImageLimits limits{2048, std::size_t(16) << 20};
    Image image;
    std::string error;
    const bool ok = decodeImage(data, size, image, &error, limits);
    if (!ok) {
        require(image.empty(), "a failure left an image");
        require(error.rfind("<memory>: ", 0) == 0, "the error does not start with the name:", error);
        require(error.find('\n') == std::string::npos, "the error is more than one line:", error);
        return 0;
    }
    require(!image.empty(), "a success gave an empty image");
    require(image.width() <= limits.maxDimension && image.height() <= limits.maxDimension &&
                image.byteSize() <= limits.maxBytes,
            "a success beyond the limits");
    const ImageFileKind kind = imageFileKind(data, size);
    if (kind == ImageFileKind::RadianceHdr) {
        require(image.component() == ImageComponent::Float && image.channels() == 3, "HDR is not float RGB");
        return 0;
    }
    if (kind == ImageFileKind::Jpeg)
        require(image.component() == ImageComponent::UnsignedByte && (image.channels() == 1 || image.channels() == 3),
                "JPEG is not 8-bit grey or RGB");
    require(kind != ImageFileKind::Unknown, "an unknown kind was decoded");

    std::vector<uint8_t> png;
    require(encodePng(image, png, &error), "a decoded image cannot be written:", error);
    Image back;
    require(decodeImage(png.data(), png.size(), back, &error, limits), "the written PNG cannot be read:", error);
    require(back == image, "the PNG round trip changed the image");
    return 0;
}
