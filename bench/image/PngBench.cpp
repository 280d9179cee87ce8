// PNG decoding and encoding through the framework (decodeImage, encodePng)
// against libspng, the codec it uses, called directly with the same
// settings: the framework's cost is the pair's ratio (aim: at most 1.02).
// libpng and stb_image / stb_image_write, the codecs it was chosen among,
// run on the same pictures for the comparison.
//
// The pictures: 1024 x 1024 RGBA 8-bit and 512 x 512 RGB 16-bit, a shaded
// disc on a gradient, dithered by one step, as a rendered picture is: not
// flat colour, which any codec packs at once.
#include "BenchSupport.h"

#include <png.h>
#include <spng.h>

#include <verglas/image/ImageFile.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace verglas;

namespace {

// Draws the same picture in each run: the noise is a xorshift generator started from a fixed seed
// and stepped once per channel sample, so the pixel bytes depend on the loop order and on the
// number of channels. The seed must not be 0, since xorshift would then yield nothing but zeros.
Image makePicture(int size, int channels, ImageComponent component)
{
    Image image(size, size, channels, component);
    uint32_t noise = 2463534242u;
    const bool sixteen = component == ImageComponent::UnsignedShort;
    for (int y = 0; y < size; ++y) {
        uint8_t* row = image.row(y);
        for (int x = 0; x < size; ++x) {
            // A lit disc on a shaded background, dithered by a step.
            const double dx = x - size / 2.0, dy = y - size / 2.0;
            // The disc's radius is a third of the side: at size 1024 the squared distance is
            // compared with 1048576 / 9, so the edge lies about 341 pixels from the centre.
            const bool disc = dx * dx + dy * dy < size * size / 9.0;
            for (int c = 0; c < channels; ++c) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // A gradient with a different slant in each channel: red weighs x by 1 and y by 3,
                // green 2 and 2, blue 3 and 1. The weights add up to 4, so dividing by 4 * size
                // keeps the level below 1; at size 1024 the last pixel gives 4092 / 4096. Inside
                // the disc the level is replaced by one that falls from 0.9 at the centre to 0.3
                // at the rim, and in green from 0.6 to 0.3.
                double level = double(x * (c + 1) + y * (3 - c)) / (4.0 * size);
                if (disc)
                    level = 0.3 + 0.6 * (1.0 - (dx * dx + dy * dy) / (size * size / 9.0)) * (c == 1 ? 0.5 : 1.0);
                // Alpha is set last because it overrides both the gradient and the disc. The
                // jitter still applies to it, so after clamping an 8-bit alpha is 254 or 255, not
                // a constant.
                if (c == 3)
                    level = 1.0;
                // One of -1, 0 and 1. In 8 bits that is one level; in 16 bits it is scaled by 64,
                // about a quarter of an 8-bit step (257). The clamps below keep the sum in range
                // before the narrowing cast, which would otherwise be undefined for a negative or
                // too large value.
                const double jitter = double(noise % 3) - 1.0;
                if (sixteen) {
                    const auto v = uint16_t(std::min(65535.0, std::max(0.0, level * 65535.0 + jitter * 64.0)));
                    // Samples are stored in the machine's byte order; the copy avoids writing
                    // through a uint16_t pointer into a byte row.
                    std::memcpy(row + (std::size_t(x) * channels + c) * 2, &v, 2);
                } else {
                    row[std::size_t(x) * channels + c] =
                        uint8_t(std::min(255.0, std::max(0.0, level * 255.0 + jitter)));
                }
            }
        }
    }
    return image;
}

// Both pictures are built at the first call, whichever one is asked for, and kept until exit, so
// the returned references stay valid. In the smoke run the sides are 256 and 128.
const Image& picture(int which)
{
    // A quarter of each side in the smoke run, whose figures nobody reads.
    static const int scale = benchsupport::smokeRun() ? 4 : 1;
    static const Image rgba8 = makePicture(1024 / scale, 4, ImageComponent::UnsignedByte);
    static const Image rgb16 = makePicture(512 / scale, 3, ImageComponent::UnsignedShort);
    return which == 0 ? rgba8 : rgb16;
}

// The file for a picture, encoded once by the framework and then kept, so that all the decoders
// read the same bytes. The index must be 0 or 1. Callers fetch it before their timing loop, which
// keeps this encoding out of the figures.
const std::vector<uint8_t>& pngOf(int which)
{
    static std::vector<uint8_t> files[2];
    if (files[which].empty() && !encodePng(picture(which), files[which])) {
        std::fprintf(stderr, "png bench: cannot encode the picture\n");
        std::exit(1);
    }
    return files[which];
}

// ------------------------------------------------------------- libspng

std::size_t spngDecode(const std::vector<uint8_t>& png, std::vector<uint8_t>& out)
{
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    std::size_t size = 0;
    // SPNG_FMT_PNG keeps the file's own channels and depth, with 16-bit samples in the machine's
    // order. The size has to be known first because the decoder writes into a buffer the caller
    // provides.
    spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
    out.resize(size);
    const int code = spng_decode_image(ctx, out.data(), size, SPNG_FMT_PNG, 0);
    spng_ctx_free(ctx);
    return code == 0 ? size : 0;
}

// Receives the encoder's output piece by piece; the user pointer is the vector given to
// spng_set_png_stream. Returning 0 tells libspng to go on.
int appendBytes(spng_ctx*, void* user, void* data, std::size_t length)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(user);
    bytes.insert(bytes.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    return 0;
}

std::size_t spngEncode(const Image& image, std::vector<uint8_t>& out)
{
    // Clearing keeps the capacity, so after the first iteration the encoder seldom has to grow the
    // buffer.
    out.clear();
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // The fields left at zero select PNG's standard compression and filter methods and no
    // interlacing.
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(image.width());
    ihdr.height = uint32_t(image.height());
    ihdr.bit_depth = image.component() == ImageComponent::UnsignedShort ? 16 : 8;
    ihdr.color_type = image.channels() == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    out.reserve(image.byteSize() / 2 + 1024);
    spng_set_png_stream(ctx, appendBytes, &out);
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_ENCODE_FINALIZE also writes the end chunk, so the vector holds a complete file when the
    // call returns and its size can be taken as the result.
    const int code = spng_encode_image(ctx, image.data(), image.byteSize(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    return code == 0 ? out.size() : 0;
}

// ------------------------------------------------------------- libpng

struct MemoryReader {
    // The next unread byte; it moves forward with each read, while the end pointer stays one past
    // the last byte of the file.
    const uint8_t* at;
    const uint8_t* end;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Compares the bytes left with the request before copying. png_error does not return: it jumps
    // back to the setjmp in libpngDecode.
    if (std::size_t(reader->end - reader->at) < length)
        png_error(png, "truncated");
    std::memcpy(data, reader->at, length);
    reader->at += length;
}

std::size_t libpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{file.data(), file.data() + file.size()};
    // Constructed before setjmp, so an error jump passes over no constructor or destructor, and
    // the vector is released normally on either return.
    std::vector<png_bytep> rows;
    // setjmp gives 0 on the direct call and non-zero when libpng reports an error later; the
    // second case frees both structures and returns 0.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    // PNG stores 16-bit samples with the high byte first. The swap must be requested after the
    // header is read, which gives the depth, and before png_read_update_info, which puts it into
    // effect.
    if (png_get_bit_depth(png, info) == 16)
        png_set_swap(png); // to the machine's order, as the framework gives
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    out.resize(rowBytes * height);
    rows.resize(height);
    // The row pointers point into the output buffer, so they are taken only after its resize,
    // which may move it. A row of the 512-pixel RGB 16-bit picture is 512 * 3 * 2 = 3072 bytes.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out.size();
}

void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes.insert(bytes.end(), data, data + length);
}

std::size_t libpngEncode(const Image& image, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(image.byteSize() / 2 + 1024);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in any libpng call below lands here, with the structures freed and 0 returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, writeToVector, nullptr);
    const bool sixteen = image.component() == ImageComponent::UnsignedShort;
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), sixteen ? 16 : 8,
                 image.channels() == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // When writing, the swap is requested after png_write_info and before the first row; the
    // picture's samples are in the machine's order and the file needs the high byte first.
    if (sixteen)
        png_set_swap(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.row(y));
    // Writes the end chunk through writeToVector, so the size is read only after it.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// ------------------------------------------------------------- stb

std::size_t stbDecode(const std::vector<uint8_t>& file, bool sixteen)
{
    // n receives the file's channel count; the final 0 in the calls asks for those channels
    // unconverted.
    int w = 0, h = 0, n = 0;
    void* pixels = sixteen ? static_cast<void*>(stbi_load_16_from_memory(file.data(), int(file.size()), &w, &h, &n, 0))
                           : static_cast<void*>(stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0));
    stbi_image_free(pixels);
    // Counts pixels, not bytes as the other decoders do; the caller uses the value only to keep
    // the work from being optimised away.
    return pixels != nullptr ? std::size_t(w) * std::size_t(h) : 0;
}

void appendStb(void* user, void* data, int size)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(user);
    bytes.insert(bytes.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// ------------------------------------------------------------- cases

void setBytes(benchmark::State& state, int which)
{
    // The rate counts the raw pixel bytes, not the compressed file, for decoding and encoding
    // alike, so the codecs can be compared directly. It is set after the loop, when the iteration
    // count is final.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture(which).byteSize()));
}

void BM_DecodeFramework(benchmark::State& state)
{
    const auto& file = pngOf(int(state.range(0)));
    Image image;
    for (auto _ : state) {
        decodeImage(file.data(), file.size(), image);
        benchmark::DoNotOptimize(image.data());
    }
    setBytes(state, int(state.range(0)));
}

void BM_DecodeSpng(benchmark::State& state)
{
    const auto& file = pngOf(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // A fresh buffer each time, as the framework's fresh Image.
        out = std::vector<uint8_t>();
        benchmark::DoNotOptimize(spngDecode(file, out));
    }
    setBytes(state, int(state.range(0)));
}

void BM_DecodeLibpng(benchmark::State& state)
{
    const auto& file = pngOf(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // Dropping the old buffer makes each decode pay for its allocation, as in the libspng
        // case.
        out = std::vector<uint8_t>();
        benchmark::DoNotOptimize(libpngDecode(file, out));
    }
    setBytes(state, int(state.range(0)));
}

void BM_DecodeStb(benchmark::State& state)
{
    const auto& file = pngOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(stbDecode(file, state.range(0) == 1));
    setBytes(state, int(state.range(0)));
}

void BM_EncodeFramework(benchmark::State& state)
{
    const Image& image = picture(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        encodePng(image, out);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, int(state.range(0)));
    // The compressed size stands beside the time because a codec can be faster merely by packing
    // less.
    state.counters["file_bytes"] = double(out.size());
}

void BM_EncodeSpng(benchmark::State& state)
{
    const Image& image = picture(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(spngEncode(image, out));
    setBytes(state, int(state.range(0)));
    state.counters["file_bytes"] = double(out.size());
}

void BM_EncodeLibpng(benchmark::State& state)
{
    const Image& image = picture(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(libpngEncode(image, out));
    setBytes(state, int(state.range(0)));
    state.counters["file_bytes"] = double(out.size());
}

// stb_image_write has no 16-bit PNG: 8-bit only.
void BM_EncodeStb(benchmark::State& state)
{
    // Fixed to the 8-bit picture, which is why this case is registered without an argument and
    // reads no state.range.
    const Image& image = picture(0);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // appendStb only appends, so without this the files of successive iterations would pile up
        // in the vector.
        out.clear();
        stbi_write_png_to_func(appendStb, &out, image.width(), image.height(), image.channels(), image.data(),
                               int(image.rowSize()));
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, 0);
    state.counters["file_bytes"] = double(out.size());
}

// The framework and the direct call timed in alternating pairs, so a busy
// machine slows both alike; the ratio of their medians is the figure.
template <class Framework, class Direct>
void pairRatio(benchmark::State& state, Framework framework, Direct direct)
{
    const auto [ours, theirs] = benchsupport::pairedMedians<benchsupport::CpuMs>(state, framework, direct);
    benchsupport::setRatioCounters(state, "framework_ms", ours, "spng_ms", theirs);
}

void BM_DecodeRatio(benchmark::State& state)
{
    const auto& file = pngOf(int(state.range(0)));
    Image image;
    std::vector<uint8_t> out;
    pairRatio(
        state,
        [&] {
            decodeImage(file.data(), file.size(), image);
            benchmark::DoNotOptimize(image.data());
        },
        [&] {
            // Allocates afresh inside the timed part, as BM_DecodeSpng does, so that both sides of
            // the pair include the cost of their output memory.
            out = std::vector<uint8_t>();
            benchmark::DoNotOptimize(spngDecode(file, out));
        });
}

void BM_EncodeRatio(benchmark::State& state)
{
    const Image& image = picture(int(state.range(0)));
    // One buffer per side, so neither encoder profits from capacity the other has grown.
    std::vector<uint8_t> a, b;
    pairRatio(
        state,
        [&] {
            encodePng(image, a);
            benchmark::DoNotOptimize(a.data());
        },
        [&] { benchmark::DoNotOptimize(spngEncode(image, b)); });
}

// Argument 0: 1024 x 1024 RGBA 8-bit; 1: 512 x 512 RGB 16-bit.
BENCHMARK(BM_DecodeFramework)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeStb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFramework)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The cases are registered by static initialisers before main starts; the pictures and files
    // are made only when a case first asks for them.
    return benchsupport::runBenchmarks(argc, argv);
}
