#pragma once
// Saving what the GL drew as a picture file. Needs a current context on the
// calling thread.

#include <GL/glew.h>

#pragma GCC visibility push(default)
namespace verglas {

// Saves the lower-left width x height pixels of the front buffer as an RGB
// picture file, rows unskewed whatever the width: a PNG (writePng,
// verglas/image/ImageFile.h) when the name ends in ".png" (in any case), a
// TGA file (TgaWriter) otherwise. The pixels come through readPixels
// (verglas/gl/ReadPixels.h), the framework's one read-back path. The front buffer
// stays selected for reading (glReadBuffer) afterwards; the caller's pixel
// pack state (alignment, row length, skips, pack buffer) is restored.
// Returns false when the size is not positive, beyond the image limits
// (ImageLimits: 65535 a side) or too large to allocate, the file name is null, there is no GL context yet, or the file
// cannot be written (an existing file is then left as it was).
//
// A size larger than the framebuffer is saved at that size: the GL reads
// nothing for the pixels outside it, and those are black (0, 0, 0) in the
// file, never bytes of memory the GL did not write.
//
// What the front buffer holds is the driver's business. Mesa's software
// rasteriser under Xvfb, for one, gives black for the front buffer of a
// double-buffered window after a swap, although the window shows the
// picture and the back buffer still holds it. On such a driver either draw
// the picture into the front buffer (glDrawBuffer(GL_FRONT), then glFinish)
// before saving, or save the back buffer before swapping (saveColorBuffer).
bool saveScreenshot(const char* fileName, int width, int height);

// The same for any colour buffer of the framebuffer bound for reading:
// GL_FRONT (what saveScreenshot reads), GL_BACK of a double-buffered window
// before the swap, GL_COLOR_ATTACHMENTi of a framebuffer object. That buffer
// stays selected for reading afterwards; sizes, state and answers as above
// (a buffer the framebuffer does not have is a GL error and a black picture).
bool saveColorBuffer(const char* fileName, int width, int height, GLenum readBuffer);

} // namespace verglas
#pragma GCC visibility pop
