#pragma once
// The GL's pixel-store state set for tightly packed client memory, and put
// back afterwards.
//
// There are two classes: ScopedUnpackState for uploads (glTexImage*,
// glTexSubImage*) and ScopedPackState for reads (glReadPixels,
// glGetTexImage). Each saves, on construction, every pixel-store value of
// its direction and the pixel buffer bound for it, then sets what a tightly
// packed transfer into or out of client memory needs: alignment 1 (a row of
// an RGB image 3 pixels wide is 9 bytes, not padded to 12), row length,
// image height and skips 0, no byte swapping, and no pixel buffer bound (the
// pointer is then client memory, not an offset into a buffer). The
// destructor puts the caller's values back. Values that already are what the
// transfer needs are not set again, so a caller with the GL's defaults pays
// the queries only.
//
// Both need a current context; before one exists (hasGlContext) they do
// nothing. Neither is copyable or movable.

#include <GL/glew.h>

#pragma GCC visibility push(default)
namespace verglas {

namespace detail {

// The saved state of one direction (pack or unpack).
class PixelStoreState {
public:
    explicit PixelStoreState(bool pack);
    ~PixelStoreState();
    PixelStoreState(const PixelStoreState&) = delete;
    PixelStoreState& operator=(const PixelStoreState&) = delete;

private:
    static constexpr int valueCount = 8;
    bool pack;
    bool active = false;
    GLint values[valueCount] = {};
    GLint buffer = 0;
};

} // namespace detail

class ScopedUnpackState {
public:
    ScopedUnpackState() : state(false) {}

private:
    detail::PixelStoreState state;
};

class ScopedPackState {
public:
    ScopedPackState() : state(true) {}

private:
    detail::PixelStoreState state;
};

} // namespace verglas
#pragma GCC visibility pop
