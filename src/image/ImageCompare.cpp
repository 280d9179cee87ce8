#include <verglas/image/ImageCompare.h>

#include "ChannelValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace verglas {

namespace {

// Channel values in double, so that one 8-bit step is 1/255 to the last bit
// and a difference of one step never lands a hair above a threshold of it.
double channelValue(const Image& image, int x, int y, int c)
{
    return detail::channelValue<double>(image, x, y, c);
}

// The slack of the comparisons with the tolerance: the rounding of a
// quotient, far below any step of a channel.
constexpr double slack = 1e-12;

std::string figure(double value, const Image& image)
{
    char text[64];
    if (image.component() == ImageComponent::UnsignedByte)
        std::snprintf(text, sizeof text, "%.4g (%.3g/255)", value, value * 255.0);
    else
        std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

std::string pixelText(const Image& image, int x, int y)
{
    std::string text = "(";
    char value[32];
    for (int c = 0; c < image.channels(); ++c) {
        if (image.component() == ImageComponent::UnsignedByte)
            std::snprintf(value, sizeof value, "%d", int(std::lround(image.channel(x, y, c) * 255.0f)));
        else
            std::snprintf(value, sizeof value, "%.5g", double(image.channel(x, y, c)));
        text += (c > 0 ? ", " : "") + std::string(value);
    }
    return text + ")";
}

std::string layoutText(const Image& image)
{
    return std::to_string(image.width()) + " x " + std::to_string(image.height()) + " with " +
           std::to_string(image.channels()) + " channel(s)";
}

} // namespace

ImageComparison compareImages(const Image& actual, const Image& expected, const ImageTolerance& tolerance)
{
    ImageComparison result;
    if (actual.empty() || expected.empty())
        result.layout = actual.empty() ? "the actual image is empty" : "the expected image is empty";
    else if (actual.width() != expected.width() || actual.height() != expected.height() ||
             actual.channels() != expected.channels())
        result.layout = "the actual image is " + layoutText(actual) + ", the expected one " + layoutText(expected);
    if (!result.layout.empty()) {
        result.summary = "images differ: " + result.layout;
        return result;
    }

    const int width = actual.width(), height = actual.height(), channels = actual.channels();
    result.difference = Image(width, height, 3, ImageComponent::UnsignedByte);
    double sum = 0.0;
    // Per pixel: the largest channel difference, for the picture once the
    // overall largest is known (it sets the scale).
    std::vector<double> pixelDelta(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double largest = 0.0;
            for (int c = 0; c < channels; ++c) {
                const double a = channelValue(actual, x, y, c), e = channelValue(expected, x, y, c);
                // NaN against anything but NaN is as different as can be.
                double delta = std::fabs(a - e);
                if (std::isnan(a) != std::isnan(e))
                    delta = HUGE_VAL;
                else if (std::isnan(delta))
                    delta = 0.0;
                sum += delta;
                largest = std::max(largest, delta);
            }
            pixelDelta[std::size_t(y) * std::size_t(width) + std::size_t(x)] = largest;
            if (largest > tolerance.threshold + slack)
                ++result.differentPixels;
            if (largest > result.maxDelta || result.worstX < 0) {
                result.maxDelta = largest;
                result.worstX = x;
                result.worstY = y;
            }
        }
    }
    result.meanDelta = sum / (double(width) * double(height) * double(channels));
    result.passed =
        result.differentPixels <= tolerance.maxDifferentPixels && result.meanDelta <= tolerance.maxMeanDelta + slack;

    // Brightness by the share of the largest difference, so that the worst
    // pixel is full red whatever its size; a small difference still shows.
    for (int y = 0; y < height; ++y) {
        uint8_t* out = result.difference.row(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const double delta = pixelDelta[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if (delta <= 0.0)
                continue;
            const double share = std::isinf(result.maxDelta) ? 1.0 : delta / result.maxDelta;
            const auto level = uint8_t(64.0 + 191.0 * std::min(1.0, share));
            if (delta > tolerance.threshold + slack) {
                out[0] = level;
            } else {
                out[0] = out[1] = out[2] = uint8_t(level / 2);
            }
        }
    }

    result.summary = std::string(result.passed ? "images match" : "images differ") + ": " +
                     std::to_string(result.differentPixels) + " of " +
                     std::to_string(std::size_t(width) * std::size_t(height)) + " pixels beyond " +
                     figure(tolerance.threshold, actual) + " (allowed " +
                     std::to_string(tolerance.maxDifferentPixels) + "), mean difference " +
                     figure(result.meanDelta, actual) + " (allowed " + figure(tolerance.maxMeanDelta, actual) +
                     "), largest " + figure(result.maxDelta, actual) + " at (" + std::to_string(result.worstX) + ", " +
                     std::to_string(result.worstY) + "): actual " + pixelText(actual, result.worstX, result.worstY) +
                     ", expected " + pixelText(expected, result.worstX, result.worstY);
    return result;
}

} // namespace verglas
