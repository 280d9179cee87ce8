#pragma once
// Comparing two images with a tolerance, for tests of what was drawn:
// compareImages() gives the figures, the verdict and a picture of where the
// two differ.
//
// The rules:
//  - Both images must have the same width, height and channel count; their
//    component types may differ (an 8-bit golden file against a 16-bit or a
//    float read-back). Otherwise the comparison fails with `layout` saying
//    why, and no figures.
//  - Every difference is measured on the channel values as Image::channel()
//    gives them: fractions of full intensity for 8-bit and 16-bit images
//    (one step of an 8-bit channel is 1/255), the value itself for float.
//  - A pixel DIFFERS when any of its channels differs by more than the
//    tolerance's `threshold`. The comparison passes when at most
//    `maxDifferentPixels` pixels differ AND the mean difference over every
//    channel of every pixel is at most `maxMeanDelta`.
//
// The default tolerance is for 8-bit pictures of the same scene from two
// drivers: a difference of one step (rounding, which differs by ±1 between
// software and hardware rasterisers) never counts, two steps anywhere fail,
// and the mean stays below half a step, so one step everywhere (every pixel
// a shade too dark: a wrong constant, not rounding) fails too. Where a
// driver differs by more at a few pixels (the edges of a triangle), allow
// that many pixels rather than a larger threshold, which would also let a
// wrong shade through.

#include <verglas/image/Image.h>

#include <cstddef>
#include <string>

#pragma GCC visibility push(default)
namespace verglas {

struct ImageTolerance {
    double threshold = 1.0 / 255.0;     // largest channel difference that does not count
    std::size_t maxDifferentPixels = 0; // pixels allowed beyond the threshold
    double maxMeanDelta = 0.5 / 255.0;  // largest mean channel difference
};

struct ImageComparison {
    bool passed = false;
    std::string layout;              // non-empty when the images cannot be compared
    double maxDelta = 0.0;           // the largest channel difference
    double meanDelta = 0.0;          // the mean channel difference, over all channels
    std::size_t differentPixels = 0; // pixels with a channel beyond the threshold
    int worstX = -1, worstY = -1;    // a pixel with the largest difference (row 0 the top)
    // 8-bit RGB, the size of the images (empty when they could not be
    // compared): black where they are equal, grey (brighter for a larger
    // difference) where they differ within the threshold, red (brighter for
    // a larger difference) where a pixel differs.
    Image difference;

    // One line: the verdict, the figures against the tolerance, the worst
    // pixel with both values.
    std::string summary;
};

ImageComparison compareImages(const Image& actual, const Image& expected,
                              const ImageTolerance& tolerance = ImageTolerance());

} // namespace verglas
#pragma GCC visibility pop
