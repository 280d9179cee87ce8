/*
 * Wraps one GL sampler object, which keeps filtering, wrapping, LOD and depth-comparison state
 * apart from the textures it is used with. The object is made lazily: the setters, bind() and
 * setLabel() go through ensure(), which generates the name on first use. Without a GL context
 * ensure() gives 0 and the call has no effect; a value set that way is not stored for later.
 * Filter, wrap and compare values are cast straight to GL enums, so their enumerators have to
 * carry the GL values.
 */
#include <verglas/textures/Sampler.h>

#include <verglas/debug/DebugGroup.h>
#include <verglas/gl/GlQueries.h>

#include <algorithm>
#include <utility>

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif

namespace verglas {

namespace {

bool hasAnisotropy()
{
    // The ARB and EXT extensions and GL 4.6 share the enum values.
    return GLEW_VERSION_4_6 || GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic;
}

} // namespace

Sampler::~Sampler()
{
    destroy();
}

// Leaves 0 in the source, so that its destructor does not delete the name this object now owns.
Sampler::Sampler(Sampler&& other) noexcept : name(std::exchange(other.name, 0u)) {}

Sampler& Sampler::operator=(Sampler&& other) noexcept
{
    // A self-move would otherwise delete the name and then keep it.
    if (this != &other) {
        destroy();
        name = std::exchange(other.name, 0u);
    }
    return *this;
}

bool Sampler::create()
{
    return ensure() != 0;
}

GLuint Sampler::ensure()
{
    // Runs the generation once: later calls find a name other than 0 and return it. After
    // destroy() the next call starts a new sampler with GL defaults.
    if (name == 0 && hasGlContext())
        glGenSamplers(1, &name);
    return name;
}

void Sampler::destroy()
{
    if (name != 0 && hasGlContext())
        glDeleteSamplers(1, &name);
    name = 0;
}

void Sampler::setMinificationFilter(TextureFilter filter, MipmapFilter mipmap)
{
    if (ensure() != 0)
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minificationFilterEnum(filter, mipmap)));
}

void Sampler::setMagnificationFilter(TextureFilter filter)
{
    if (ensure() != 0)
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
}

void Sampler::setFilters(TextureFilter filter, MipmapFilter mipmap)
{
    setMinificationFilter(filter, mipmap);
    setMagnificationFilter(filter);
}

void Sampler::setWrapping(TextureWrap wrap)
{
    setWrapping(wrap, wrap, wrap);
}

void Sampler::setWrapping(TextureWrap s, TextureWrap t, TextureWrap r)
{
    if (ensure() == 0)
        return;
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(r));
}

void Sampler::setBorderColor(float red, float green, float blue, float alpha)
{
    const GLfloat color[4] = {red, green, blue, alpha};
    if (ensure() != 0)
        glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, color);
}

void Sampler::setLodRange(float minLod, float maxLod)
{
    if (ensure() == 0)
        return;
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, minLod);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, maxLod);
}

void Sampler::setLodBias(float bias)
{
    if (ensure() != 0)
        glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, bias);
}

void Sampler::setDepthCompare(DepthCompare function)
{
    if (ensure() == 0)
        return;
    // The function counts only while the mode is GL_COMPARE_REF_TO_TEXTURE, so the two are set
    // together.
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(function));
}

void Sampler::disableDepthCompare()
{
    if (ensure() != 0)
        glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

float Sampler::maxAnisotropy()
{
    // The context test comes first because the extension flags and the query mean nothing without
    // one. 0 tells the caller that there is no support.
    if (!hasGlContext() || !hasAnisotropy())
        return 0.0f;
    GLfloat value = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &value);
    return value;
}

bool Sampler::setMaxAnisotropy(float anisotropy)
{
    // Support is tested before ensure(), so a refusal does not create a sampler. With a maximum of
    // 16, a request of 32 becomes 16 and a request of 0 becomes 1, which means no anisotropy.
    const float most = maxAnisotropy();
    if (most <= 0.0f || ensure() == 0)
        return false;
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, std::clamp(anisotropy, 1.0f, most));
    return true;
}

void Sampler::bind(int unit)
{
    // glBindSampler takes the plain unit number, not GL_TEXTURE0 + unit, and leaves the active
    // texture unit alone.
    if (ensure() != 0)
        glBindSampler(static_cast<GLuint>(unit), name);
}

void Sampler::unbind(int unit)
{
    // With sampler 0 on the unit, the parameters of the texture bound there apply again.
    if (hasGlContext())
        glBindSampler(static_cast<GLuint>(unit), 0);
}

bool Sampler::setLabel(const std::string& label)
{
    // A generated sampler name is a sampler object at once (unlike buffers).
    return ensure() != 0 && setObjectLabel(GL_SAMPLER, name, label);
}

} // namespace verglas
