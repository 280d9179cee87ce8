/*
 * Reads image files and memory blocks into an Image, and writes an Image as a PNG. readImage loads
 * the whole file and decodeImage takes bytes as given; both end in decodeNamed, which picks the
 * decoder by the first bytes, never by the file's extension. Failures return false with a message
 * that opens with the file name or "<memory>". Callers who pass no error string get the same
 * checks, with the message going to a local string.
 */
#include <verglas/image/ImageFile.h>

#include "Codecs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <verglas/util/DataBuffer.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

namespace verglas {

namespace detail {

// Replaces whatever the string held, so the last failure reported is the one the caller sees.
bool fail(std::string& error, const char* name, const std::string& text)
{
    error = std::string(name) + ": " + text;
    return false;
}

std::string sizeRefusal(const char* kind, long long width, long long height, int channels, ImageComponent component,
                        const ImageLimits& limits)
{
    std::string text = std::string(kind) + " of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // A channel count of 0 leaves this part out, for a caller that has no count to give.
    if (channels > 0)
        text += ", " + std::to_string(channels) + " " + componentName(component) + " channel(s)";
    text += ": ";
    if (width < 1 || height < 1)
        return text + "a side of zero pixels";
    if (width > limits.maxDimension || height > limits.maxDimension)
        return text + "a side beyond the limit of " + std::to_string(limits.maxDimension) + " pixels";
    // Reached by elimination: the size is not tested here, so this function must be called only
    // for a size already refused.
    return text + "more than the limit of " + std::to_string(limits.maxBytes) + " bytes";
}

} // namespace detail

namespace {

// Whether the bytes start with the string literal `text` (zero bytes in it
// included).
template <std::size_t N>
bool startsWith(const uint8_t* bytes, std::size_t size, const char (&text)[N])
{
    // N counts the literal's closing zero, hence N - 1. Taking the length from the array and not
    // from strlen lets "MM\0*" compare all 4 bytes, and the size test comes first so that short
    // input is not read past its end.
    return size >= N - 1 && std::memcmp(bytes, text, N - 1) == 0;
}

// Kinds that are recognised only to be named in the refusal.
const char* otherKind(const uint8_t* bytes, std::size_t size)
{
    if (startsWith(bytes, size, "GIF87a") || startsWith(bytes, size, "GIF89a"))
        return "a GIF file";
    if (startsWith(bytes, size, "BM"))
        return "a BMP file";
    // RIFF is a container that also holds sound and video; the form name in bytes 8 to 11 tells
    // WebP apart, so 12 bytes are needed.
    if (startsWith(bytes, size, "RIFF") && size >= 12 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return "a WebP file";
    if (startsWith(bytes, size, "II*") || startsWith(bytes, size, "MM\0*"))
        return "a TIFF file";
    if (startsWith(bytes, size, "\x8AMNG"))
        return "an MNG file";
    // The first signature is a bare codestream, the second the boxed file format around one.
    if (startsWith(bytes, size, "\xFF\x4F\xFF\x51") || startsWith(bytes, size, "\0\0\0\x0CjP  "))
        return "a JPEG 2000 file";
    return nullptr;
}

bool readWholeFile(const char* fileName, std::unique_ptr<uint8_t[]>& bytes, std::size_t& size, std::string& error,
                   const ImageLimits& limits)
{
    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return detail::fail(error, fileName, "cannot open: " + std::generic_category().message(errno));
    // Closes the descriptor on every way out below, the failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return detail::fail(error, fileName, "cannot read: " + std::generic_category().message(errno));
    // The buffer is sized from st_size, which counts the bytes to be read only for a regular file;
    // a directory can be opened read-only too.
    if (!S_ISREG(st.st_mode))
        return detail::fail(error, fileName, "not a regular file");
    // A compressed file is smaller than its pixels, bar a few bytes of
    // headers on a picture of noise: a file beyond the pixel limit, and a
    // little, is not one the limits would let through.
    const std::size_t limit = limits.maxBytes + (std::size_t(1) << 20);
    if (std::uint64_t(st.st_size) > limit)
        return detail::fail(error, fileName,
                            "file of " + std::to_string(st.st_size) + " bytes, more than the limit of " +
                                std::to_string(limit) + " bytes");
    size = std::size_t(st.st_size);
    // An empty file succeeds here with size 0; decodeNamed is what refuses it.
    bytes.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!bytes)
        return detail::fail(error, fileName, "out of memory for " + std::to_string(size) + " bytes");
    std::size_t done = 0;
    // read may deliver less than asked, so it is repeated from where it stopped until the size
    // from fstat is reached. Bytes added to the file after that are not read.
    while (done < size) {
        const ssize_t got = ::read(fd, bytes.get() + done, size - done);
        // A signal came before any data: nothing was consumed, so the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return detail::fail(error, fileName, "cannot read: " + std::generic_category().message(errno));
        if (got == 0)
            break; // shrank while being read: what is there is decoded
        done += std::size_t(got);
    }
    // The decoders must see only the bytes that arrived; the rest of the buffer is uninitialised.
    size = done;
    return true;
}

bool decodeNamed(const uint8_t* bytes, std::size_t size, const char* name, Image& image, std::string& error,
                 const ImageLimits& limits)
{
    // Cleared first, so a refusal here does not leave the caller's earlier picture in place. This
    // frees the old pixels, so `bytes` must not point into `image`.
    image = Image();
    if (bytes == nullptr || size == 0)
        return detail::fail(error, name, "empty: no image data");
    switch (imageFileKind(bytes, size)) {
    case ImageFileKind::Png:
        return detail::decodePng(bytes, size, name, image, error, limits);
    case ImageFileKind::Jpeg:
        return detail::decodeJpeg(bytes, size, name, image, error, limits);
    case ImageFileKind::RadianceHdr:
        return detail::decodeHdr(bytes, size, name, image, error, limits);
    case ImageFileKind::Unknown:
        break;
    }
    // Only unknown bytes get this far; a kind that otherKind names gives, for example, "a.gif: a
    // GIF file: only PNG, JPEG and Radiance HDR files are read".
    const char* other = otherKind(bytes, size);
    return detail::fail(error, name,
                        std::string(other != nullptr ? other : "not an image file the framework knows") +
                            ": only PNG, JPEG and Radiance HDR files are read");
}

} // namespace

ImageFileKind imageFileKind(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr)
        return ImageFileKind::Unknown;
    if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n"))
        return ImageFileKind::Png;
    // The start-of-image marker and the 0xFF that opens the next marker, whose second byte varies
    // between JPEG files.
    if (startsWith(bytes, size, "\xFF\xD8\xFF"))
        return ImageFileKind::Jpeg;
    // The line feed is part of the match, so a signature line ending in "\r\n" counts as unknown.
    if (startsWith(bytes, size, "#?RADIANCE\n") || startsWith(bytes, size, "#?RGBE\n"))
        return ImageFileKind::RadianceHdr;
    return ImageFileKind::Unknown;
}

bool readImage(const char* fileName, Image& image, std::string* error, const ImageLimits& limits)
{
    std::string message;
    std::string& out = error != nullptr ? *error : message;
    // Cleared before the file is touched, so a missing or unreadable file also leaves an empty
    // image.
    image = Image();
    if (fileName == nullptr || *fileName == '\0')
        return detail::fail(out, "<no name>", "no file name given");
    std::unique_ptr<uint8_t[]> bytes;
    std::size_t size = 0;
    if (!readWholeFile(fileName, bytes, size, out, limits))
        return false;
    return decodeNamed(bytes.get(), size, fileName, image, out, limits);
}

bool decodeImage(const void* bytes, std::size_t size, Image& image, std::string* error, const ImageLimits& limits)
{
    std::string message;
    return decodeNamed(static_cast<const uint8_t*>(bytes), size, "<memory>", image,
                       error != nullptr ? *error : message, limits);
}

bool writePng(const Image& image, const char* fileName, std::string* error)
{
    std::string message;
    std::string& out = error != nullptr ? *error : message;
    if (fileName == nullptr || *fileName == '\0')
        return detail::fail(out, "<no name>", "no file name given");
    std::vector<uint8_t> bytes;
    // The swap below turns "<memory>: text" into "a.png: text". It cuts by length alone, so every
    // failure of encodePng must set a message with that prefix; substr throws on a string shorter
    // than it.
    if (!encodePng(image, bytes, &out)) {
        // encodePng names "<memory>"; the caller knows the file.
        out = fileName + out.substr(std::strlen("<memory>"));
        return false;
    }
    // DataBuffer is given its size as an int32_t, and the cast below would change a larger one.
    if (bytes.size() > std::size_t(INT32_MAX))
        return detail::fail(out, fileName, "PNG of " + std::to_string(bytes.size()) + " bytes: too large to write");
    // DataBuffer::saveToFile is the util library's whole-or-nothing write,
    // the one TgaWriter uses.
    const DataBuffer view(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!view.saveToFile(fileName))
        return detail::fail(out, fileName,
                            "cannot write the file (the folder is missing or not writable, or the disk is "
                            "full); a file of that name is unchanged");
    return true;
}

} // namespace verglas
