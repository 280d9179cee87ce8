// Moving a 2048 x 2048 RGBA8 picture (16 MiB) into a texture and out of a
// framebuffer through the framework, against the bare GL calls an
// application without it would make. What the framework adds - the checks
// of the format table, the saved and restored bindings and pixel-store
// state - must stay within 5 % of the transfer.
//
// BM_UploadRatio and BM_ReadBackRatio time both sides in every iteration,
// in alternating order, so the driver's and the machine's drift hits both
// alike; their counters give the median bare time, the median framework
// time and the ratio of the two (framework / bare).
//
// The Image forms (setImage, Framebuffer::readColor) also turn the rows
// between the Image's order (top first) and the GL's (bottom first); they
// are timed against the bare calls plus the same reversal done by hand, the
// work an application holding top-first pixels has to do as well.
#include "BenchSupport.h"
#include "GlBench.h"

#include <verglas/gl/ReadPixels.h>
#include <verglas/image/Image.h>
#include <verglas/textures/Framebuffer.h>
#include <verglas/textures/Texture.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace verglas;

namespace {

constexpr int kSide = 2048;
constexpr std::size_t kBytes = std::size_t(kSide) * kSide * 4;

std::vector<uint8_t> picture()
{
    std::vector<uint8_t> pixels(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i)
        pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return pixels;
}

// The rows reversed into `to`, as an application turns top-first pixels
// into the GL's order.
void reverseRows(const uint8_t* from, uint8_t* to)
{
    const std::size_t row = std::size_t(kSide) * 4;
    for (int y = 0; y < kSide; ++y)
        std::memcpy(to + row * std::size_t(kSide - 1 - y), from + row * std::size_t(y), row);
}

// The bare upload: what an application writes (RGBA8 rows of 8192 bytes
// meet the default alignment, so it sets no pixel-store state).
void bareUpload(GLuint texture, const uint8_t* pixels)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
}

void frameworkUpload(Texture2D& texture, const uint8_t* pixels)
{
    texture.setSubImage(0, 0, 0, kSide, kSide, PixelFormat::RGBA, PixelType::UnsignedByte, pixels, kBytes);
    glFinish();
}

struct Target {
    Texture2D color;
    Framebuffer framebuffer;
    Target()
    {
        color.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
        framebuffer.attach(FramebufferAttachment::color(0), color);
        framebuffer.clearColor(0, 0.2f, 0.4f, 0.6f, 1.0f);
        glFinish();
    }
};

void bareRead(GLuint framebuffer, uint8_t* pixels)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void frameworkRead(const Framebuffer& framebuffer, uint8_t* pixels)
{
    ScopedFramebufferBinding binding(framebuffer.id(), FramebufferTarget::Read);
    readPixels(GL_COLOR_ATTACHMENT0, 0, 0, kSide, kSide, PixelFormat::RGBA, PixelType::UnsignedByte, pixels, kBytes);
}

void BM_UploadBare(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = picture();
    Texture2D texture;
    texture.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
    for (auto _ : state)
        bareUpload(texture.id(), pixels.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_UploadBare)->Unit(benchmark::kMillisecond);

void BM_UploadFramework(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = picture();
    Texture2D texture;
    texture.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
    for (auto _ : state)
        frameworkUpload(texture, pixels.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_UploadFramework)->Unit(benchmark::kMillisecond);

void BM_UploadRatio(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = picture();
    Texture2D bare, framework;
    bare.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
    framework.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
    const auto [b, f] = benchsupport::pairedMedians<benchsupport::WallMs>(
        state, [&] { bareUpload(bare.id(), pixels.data()); }, [&] { frameworkUpload(framework, pixels.data()); });
    benchsupport::setRatioCounters(state, "framework_ms", f, "bare_ms", b);
}
BENCHMARK(BM_UploadRatio)->Unit(benchmark::kMillisecond);

// setImage against the bare calls on rows reversed by hand.
void BM_UploadImageRatio(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = picture();
    Image image(kSide, kSide, 4, ImageComponent::UnsignedByte);
    std::memcpy(image.data(), pixels.data(), kBytes);
    Texture2D bare, framework;
    bare.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
    framework.setStorage(TextureFormat::RGBA8, kSide, kSide, 1);
    const auto [b, f] = benchsupport::pairedMedians<benchsupport::WallMs>(
        state,
        [&] {
            // Not zeroed, as the framework's copy is not.
            std::unique_ptr<uint8_t[]> reversed(new uint8_t[kBytes]);
            reverseRows(image.data(), reversed.get());
            bareUpload(bare.id(), reversed.get());
        },
        [&] {
            framework.setImage(0, image);
            glFinish();
        });
    benchsupport::setRatioCounters(state, "framework_ms", f, "bare_ms", b);
}
BENCHMARK(BM_UploadImageRatio)->Unit(benchmark::kMillisecond);

void BM_ReadBackBare(benchmark::State& state)
{
    Target target;
    std::vector<uint8_t> pixels(kBytes);
    for (auto _ : state)
        bareRead(target.framebuffer.id(), pixels.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadBackBare)->Unit(benchmark::kMillisecond);

void BM_ReadBackFramework(benchmark::State& state)
{
    Target target;
    std::vector<uint8_t> pixels(kBytes);
    for (auto _ : state)
        frameworkRead(target.framebuffer, pixels.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadBackFramework)->Unit(benchmark::kMillisecond);

void BM_ReadBackRatio(benchmark::State& state)
{
    Target target;
    std::vector<uint8_t> bareBytes(kBytes), frameworkBytes(kBytes);
    const auto [b, f] = benchsupport::pairedMedians<benchsupport::WallMs>(
        state, [&] { bareRead(target.framebuffer.id(), bareBytes.data()); },
        [&] { frameworkRead(target.framebuffer, frameworkBytes.data()); });
    benchsupport::setRatioCounters(state, "framework_ms", f, "bare_ms", b);
}
BENCHMARK(BM_ReadBackRatio)->Unit(benchmark::kMillisecond);

// Framebuffer::readColor (a new Image, rows turned top first) against the
// bare read into a new buffer and the same reversal by hand.
void BM_ReadBackImageRatio(benchmark::State& state)
{
    Target target;
    const auto [b, f] = benchsupport::pairedMedians<benchsupport::WallMs>(
        state,
        [&] {
            // Zeroed as an Image is (what the GL leaves unwritten must
            // not be old memory), and the rows reversed into a second
            // buffer.
            std::unique_ptr<uint8_t[]> read(new uint8_t[kBytes]()), reversed(new uint8_t[kBytes]);
            bareRead(target.framebuffer.id(), read.get());
            reverseRows(read.get(), reversed.get());
            benchmark::DoNotOptimize(reversed.get());
        },
        [&] {
            const Image image = target.framebuffer.readColor(0);
            benchmark::DoNotOptimize(image.data());
        });
    benchsupport::setRatioCounters(state, "framework_ms", f, "bare_ms", b);
}
BENCHMARK(BM_ReadBackImageRatio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runOnHeadlessContext(argc, argv, "texture benchmark");
}
