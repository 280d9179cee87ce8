#include <verglas/gl/PixelStore.h>

#include <verglas/gl/GlQueries.h>

namespace verglas {

namespace {

struct StoreValue {
    GLenum pack, unpack;
    GLint tight; // what a tightly packed transfer into client memory needs
};

// The eight values of each direction, in the order the classes keep them. The GL's defaults are the tight values but
// for the alignment (4).
constexpr StoreValue storeValues[] = {
    {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT, 1},       {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH, 0},
    {GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_PIXELS, 0},   {GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_ROWS, 0},
    {GL_PACK_IMAGE_HEIGHT, GL_UNPACK_IMAGE_HEIGHT, 0}, {GL_PACK_SKIP_IMAGES, GL_UNPACK_SKIP_IMAGES, 0},
    {GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES, 0},     {GL_PACK_LSB_FIRST, GL_UNPACK_LSB_FIRST, 0},
};
static_assert(sizeof storeValues / sizeof storeValues[0] == 8, "the classes keep eight values");

// Saves the caller's values, sets the tight ones; false without a context.
bool save(bool pack, GLint (&values)[8], GLint& buffer)
{
    if (!hasGlContext())
        return false;
    for (int i = 0; i < 8; ++i) {
        const GLenum name = pack ? storeValues[i].pack : storeValues[i].unpack;
        glGetIntegerv(name, &values[i]);
        if (values[i] != storeValues[i].tight)
            glPixelStorei(name, storeValues[i].tight);
    }
    glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    if (buffer != 0)
        glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, 0);
    return true;
}

void restore(bool pack, const GLint (&values)[8], GLint buffer)
{
    for (int i = 0; i < 8; ++i)
        if (values[i] != storeValues[i].tight)
            glPixelStorei(pack ? storeValues[i].pack : storeValues[i].unpack, values[i]);
    if (buffer != 0)
        glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(buffer));
}

} // namespace

// In the body: the members' own initialisers run before it, after `active`'s.
ScopedUnpackState::ScopedUnpackState()
{
    active = save(false, values, buffer);
}

ScopedUnpackState::~ScopedUnpackState()
{
    if (active)
        restore(false, values, buffer);
}

ScopedPackState::ScopedPackState()
{
    active = save(true, values, buffer);
}

ScopedPackState::~ScopedPackState()
{
    if (active)
        restore(true, values, buffer);
}

} // namespace verglas
