// Writes a golden image (as VERGLAS_UPDATE_GOLDEN asks) and matches it; the
// GL-error guard is only compiled, through the header's old name.
#include <verglas/debug/DebugTesting.h>
#include <verglas/image/ImageFile.h>
#include <verglas/testing/GoldenImage.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(Consumer, GoldenImage)
{
    verglas::Image image(4, 4, 3, verglas::ImageComponent::UnsignedByte);
    image.data()[5] = 200;
    std::remove("golden.png");
    ::setenv(verglas::updateGoldenVariable, "1", 1);
    EXPECT_TRUE(verglas::matchesGoldenImage(image, "golden.png"));
    ::unsetenv(verglas::updateGoldenVariable);
    EXPECT_TRUE(verglas::matchesGoldenImage(image, "golden.png"));
    image.data()[5] = 100;
    EXPECT_FALSE(verglas::matchesGoldenImage(image, "golden.png"));
}

// Compiles only: there is no context here.
[[maybe_unused]] void guarded(verglas::DebugRecorder& recorder)
{
    verglas::ExpectNoGlErrorMessages guard(recorder);
}
