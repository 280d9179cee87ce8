#pragma once
// Pixels of a framebuffer into memory: the one read-back path of the
// framework (the screenshots, the framebuffer objects' reads and the tests
// all come through here).
//
// There are three functions: readPixels into caller's memory in the GL's
// row order, readColorBuffer and readDepthBuffer into an Image in the
// Image's row order.
//
// Rules every call shares:
// - They read the framebuffer bound to GL_READ_FRAMEBUFFER (the default one
//   unless the caller bound an object); for a colour read they select
//   `readBuffer` (GL_FRONT, GL_BACK, GL_COLOR_ATTACHMENTi) for the read and
//   put the caller's read buffer back afterwards.
// - The pack state is set for tightly packed rows and restored
//   (ScopedPackState): no row is padded, whatever its byte count.
// - The rectangle starts at (x, y) counted from the framebuffer's lower-left
//   corner, the GL's origin. Pixels outside the framebuffer are not written
//   by the GL; in an Image they are zero.
// - The Image readers flip the rows once so that row 0 of the Image is the
//   TOP row of the rectangle, the Image rule (verglas/image/Image.h);
//   readPixels leaves them as the GL gives them, bottom row first.
// - They need a current context; before there is one (hasGlContext) they
//   read nothing and answer false or an empty Image. GL errors (a read
//   buffer the framebuffer lacks, an incomplete framebuffer) stay pending
//   for the caller.

#include <verglas/gl/PixelFormat.h>
#include <verglas/image/Image.h>

#include <GL/glew.h>

#include <cstddef>

#pragma GCC visibility push(default)
namespace verglas {

// width x height pixels as `format` and `type` into `pixels`, which holds
// `size` bytes. False without a context, for a size that is not positive,
// a format and type the GL refuses together (pixelSize 0) or a buffer
// smaller than width x height x pixelSize. For a depth or stencil format
// `readBuffer` is not used (pass GL_NONE).
bool readPixels(GLenum readBuffer, int x, int y, int width, int height, PixelFormat format, PixelType type,
                void* pixels, std::size_t size);

// A colour buffer as an Image of `channels` (1 to 4: red, red-green, RGB,
// RGBA) components of the given type; empty when the read fails as above or
// the size is beyond ImageLimits.
Image readColorBuffer(GLenum readBuffer, int x, int y, int width, int height, int channels = 4,
                      ImageComponent component = ImageComponent::UnsignedByte);

// The depth buffer as a one-channel float Image (0 near, 1 far).
Image readDepthBuffer(int x, int y, int width, int height);

} // namespace verglas
#pragma GCC visibility pop
