// The Image value type: sizes and their limits, the flip, copies and moves.

#include <verglas/image/Image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

using namespace verglas;

namespace {

TEST(ImageTest, SizesOfEveryLayout)
{
    // Three one-byte components make a 3-byte pixel, so a row is 3 x 3 = 9 bytes and two rows are
    // 18; rows padded to 4 bytes would give 12 and 24.
    const Image rgb(3, 2, 3, ImageComponent::UnsignedByte);
    EXPECT_EQ(rgb.rowSize(), 9u); // packed: no padding to 4 bytes
    EXPECT_EQ(rgb.byteSize(), 18u);
    const Image grey16(5, 1, 1, ImageComponent::UnsignedShort);
    EXPECT_EQ(grey16.pixelSize(), 2u);
    const Image floats(2, 2, 4, ImageComponent::Float);
    EXPECT_EQ(floats.byteSize(), 64u);
    for (std::size_t i = 0; i < floats.byteSize(); ++i)
        ASSERT_EQ(floats.data()[i], 0) << "a new image is zero";
}

// Every way to a refused size: the image is empty, and nothing was
// allocated for it (the sizes below would be tens of gigabytes).
TEST(ImageTest, RefusedSizesGiveAnEmptyImage)
{
    // As the byte limit this rules nothing out, so below only the overflow check can refuse a
    // size.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(imageByteSize(0, 1, 1, ImageComponent::UnsignedByte), 0u);
    EXPECT_EQ(imageByteSize(1, -1, 1, ImageComponent::UnsignedByte), 0u);
    EXPECT_EQ(imageByteSize(1, 1, 0, ImageComponent::UnsignedByte), 0u);
    EXPECT_EQ(imageByteSize(1, 1, 5, ImageComponent::UnsignedByte), 0u);
    // Only 65536 bytes in total, so it is the side length that is refused here, not the byte
    // count.
    EXPECT_EQ(imageByteSize(65536, 1, 1, ImageComponent::UnsignedByte), 0u);
    EXPECT_EQ(imageByteSize(65535, 65535, 4, ImageComponent::Float), 0u);
    // 2^14 x 2^14 x 4 is exactly 2^30 bytes and still accepted; the next line adds one row of
    // 65536 bytes and goes over the default limit.
    EXPECT_EQ(imageByteSize(16384, 16384, 4, ImageComponent::UnsignedByte), std::size_t(1) << 30);
    EXPECT_EQ(imageByteSize(16384, 16385, 4, ImageComponent::UnsignedByte), 0u);
    // The product cannot wrap, whatever the limits: 2^31 x 2^31 x 16 bytes
    // is beyond 64 bits.
    const ImageLimits unlimited{std::numeric_limits<int>::max(), huge};
    EXPECT_EQ(imageByteSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 4, ImageComponent::Float,
                            unlimited),
              0u);
    // 2^30 x 2^28 x 16 is 2^62, which fits in 64 bits, so the overflow check must let it through.
    EXPECT_EQ(imageByteSize(1 << 30, 1 << 28, 4, ImageComponent::Float, unlimited), std::size_t(1) << 62);
    const Image refused(65535, 65535, 4, ImageComponent::Float);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(refused.width(), 0);
    EXPECT_EQ(refused.data(), nullptr);
}

TEST(ImageTest, FlipExchangesWholeRows)
{
    // Rows of 9 bytes, and of 6000 (longer than the exchange's block).
    for (int width : {3, 2000})
        for (int height : {1, 2, 3, 4}) {
            Image image(width, height, 3, ImageComponent::UnsignedByte);
            // The remainder by 251, a prime, never repeats at a power-of-two distance, so bytes
            // exchanged at a wrong block offset show up. Sums above 255 wrap alike here and in the
            // expected values.
            for (int y = 0; y < height; ++y)
                for (std::size_t i = 0; i < image.rowSize(); ++i)
                    image.row(y)[i] = uint8_t(y * 16 + int(i % 251));
            image.flipVertically();
            // Row y must now hold what row height - 1 - y held; with an odd height the middle row
            // stays in place.
            for (int y = 0; y < height; ++y)
                for (std::size_t i = 0; i < image.rowSize(); ++i)
                    ASSERT_EQ(image.row(y)[i], uint8_t((height - 1 - y) * 16 + int(i % 251))) << height << " rows";
        }
}

TEST(ImageTest, CopiesAreDeepAndMovesEmptyTheSource)
{
    Image a(2, 2, 2, ImageComponent::UnsignedShort);
    a.data()[3] = 9;
    Image b = a;
    EXPECT_TRUE(a == b);
    b.data()[3] = 10;
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.data()[3], 9);
    Image c = std::move(b);
    // Reading b after the move is intended: a moved-from image must be empty with zero width, not
    // merely valid.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(c.data()[3], 10);
    c = a;
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(Image() == Image());
    // Both hold one zero component and differ only in its type, which equality must count.
    EXPECT_TRUE(Image(1, 1, 1, ImageComponent::UnsignedByte) != Image(1, 1, 1, ImageComponent::UnsignedShort));
}

TEST(ImageTest, ChannelScalesIntegersToOne)
{
    Image image(1, 1, 3, ImageComponent::UnsignedShort);
    const uint16_t values[3] = {0, 65535, 32768};
    std::memcpy(image.data(), values, sizeof values);
    EXPECT_EQ(image.channel(0, 0, 0), 0.0f);
    EXPECT_EQ(image.channel(0, 0, 1), 1.0f);
    // 32768 / 65535 is about 0.500008, hence the tolerance, while both ends of the range must come
    // out exact.
    EXPECT_NEAR(image.channel(0, 0, 2), 0.5f, 1e-4f);
}

} // namespace
