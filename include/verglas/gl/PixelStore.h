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

// Both hold the caller's eight values of their direction and its pixel
// buffer binding.
class ScopedUnpackState {
public:
    ScopedUnpackState();
    ~ScopedUnpackState();
    ScopedUnpackState(const ScopedUnpackState&) = delete;
    ScopedUnpackState& operator=(const ScopedUnpackState&) = delete;

private:
    bool active = false;
    GLint values[8] = {};
    GLint buffer = 0;
};

class ScopedPackState {
public:
    ScopedPackState();
    ~ScopedPackState();
    ScopedPackState(const ScopedPackState&) = delete;
    ScopedPackState& operator=(const ScopedPackState&) = delete;

private:
    bool active = false;
    GLint values[8] = {};
    GLint buffer = 0;
};

} // namespace verglas
#pragma GCC visibility pop
