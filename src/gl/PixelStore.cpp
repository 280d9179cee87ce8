#include <verglas/gl/PixelStore.h>

#include <verglas/gl/GlQueries.h>

namespace verglas::detail {

namespace {

struct StoreValue {
    GLenum pack, unpack;
    GLint tight; // what a tightly packed transfer into client memory needs
};

// The eight values of each direction, in the order PixelStoreState keeps
// them. The GL's defaults are the tight values but for the alignment (4).
constexpr StoreValue storeValues[] = {
    {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT, 1},
    {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH, 0},
    {GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_PIXELS, 0},
    {GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_ROWS, 0},
    {GL_PACK_IMAGE_HEIGHT, GL_UNPACK_IMAGE_HEIGHT, 0},
    {GL_PACK_SKIP_IMAGES, GL_UNPACK_SKIP_IMAGES, 0},
    {GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES, 0},
    {GL_PACK_LSB_FIRST, GL_UNPACK_LSB_FIRST, 0},
};
static_assert(sizeof storeValues / sizeof storeValues[0] == 8, "PixelStoreState::valueCount");

} // namespace

PixelStoreState::PixelStoreState(bool packing) : pack(packing)
{
    if (!hasGlContext())
        return;
    active = true;
    for (int i = 0; i < valueCount; ++i) {
        const GLenum name = pack ? storeValues[i].pack : storeValues[i].unpack;
        glGetIntegerv(name, &values[i]);
        if (values[i] != storeValues[i].tight)
            glPixelStorei(name, storeValues[i].tight);
    }
    const GLenum target = pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
    glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    if (buffer != 0)
        glBindBuffer(target, 0);
}

PixelStoreState::~PixelStoreState()
{
    if (!active)
        return;
    for (int i = 0; i < valueCount; ++i)
        if (values[i] != storeValues[i].tight)
            glPixelStorei(pack ? storeValues[i].pack : storeValues[i].unpack, values[i]);
    if (buffer != 0)
        glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(buffer));
}

} // namespace verglas::detail
