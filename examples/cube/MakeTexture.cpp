// Makes the cube's texture, cube-texture.png, which the repository ships:
//
//   cube_make_texture FILE.png
//
// A 64 x 64 RGB tile: white, with a dark frame round the edge and a thinner
// square inside, so that a face shows its orientation and its edges. The
// white covers three quarters of the tile: it multiplies the lit surface
// colour by 1, so each face keeps one dominant shade. Deterministic: the
// same bytes every run (the end-to-end test compares the shipped file with
// a fresh one).

#include <verglas/image/Image.h>
#include <verglas/image/ImageFile.h>

#include <cstdio>
#include <string>

namespace {

constexpr int side = 64;
constexpr int frame = 3;                        // the outer frame's width in texels
constexpr int inset = 16;                       // where the inner square starts
constexpr int inner = 2;                        // the inner square's line width
constexpr unsigned char line[3] = {70, 52, 40}; // a dark warm brown

bool onLine(int x, int y)
{
    if (x < frame || y < frame || x >= side - frame || y >= side - frame)
        return true;
    const bool insideOuter = x >= inset && y >= inset && x < side - inset && y < side - inset;
    const bool insideInner =
        x >= inset + inner && y >= inset + inner && x < side - inset - inner && y < side - inset - inner;
    return insideOuter && !insideInner;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cube_make_texture FILE.png\n");
        return 1;
    }
    verglas::Image tile(side, side, 3, verglas::ImageComponent::UnsignedByte);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char* p = tile.row(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = onLine(x, y) ? line[c] : 255;
        }
    std::string error;
    if (!verglas::writePng(tile, argv[1], &error)) {
        std::fprintf(stderr, "cube_make_texture: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
