#pragma once
// An owning wrapper of a GL 3.3 sampler object: how a texture unit samples,
// whatever texture is bound to it. A sampler bound to a unit overrides the
// sampling state of the texture there.
//
// The constructor makes no GL call (samplers may be globals made before the
// context); the first setter on a context makes the GL name. destroy() and
// the destructor delete only a non-zero name. Before the extension loader
// was initialised on a context (hasGlContext) every call does nothing and
// answers false. Not copyable; a move leaves the source holding nothing.
// The setters take effect at once (glSamplerParameter*: no binding changes).
//
// Anisotropic filtering exists where the GL has it (GL 4.6,
// ARB_texture_filter_anisotropic or EXT_texture_filter_anisotropic):
// maxAnisotropy() says how much, 0 where there is none, and
// setMaxAnisotropy() then answers false without a GL call.

#include <verglas/textures/Texture.h>

#include <GL/glew.h>

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

// What a depth texture's sample is compared with, for shadow samplers.
enum class DepthCompare : GLenum {
    Never = GL_NEVER,
    Less = GL_LESS,
    LessOrEqual = GL_LEQUAL,
    Equal = GL_EQUAL,
    NotEqual = GL_NOTEQUAL,
    GreaterOrEqual = GL_GEQUAL,
    Greater = GL_GREATER,
    Always = GL_ALWAYS,
};

class Sampler {
public:
    Sampler() = default;
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
    Sampler(Sampler&& other) noexcept;
    Sampler& operator=(Sampler&& other) noexcept;

    // Makes the GL name now (the setters do it too); false without a context.
    bool create();
    void destroy();
    GLuint id() const { return name; }

    void setMinificationFilter(TextureFilter filter, MipmapFilter mipmap = MipmapFilter::Base);
    void setMagnificationFilter(TextureFilter filter);
    void setFilters(TextureFilter filter, MipmapFilter mipmap = MipmapFilter::Base);
    void setWrapping(TextureWrap wrap);
    void setWrapping(TextureWrap s, TextureWrap t, TextureWrap r = TextureWrap::Repeat);
    // The colour outside the texture with ClampToBorder.
    void setBorderColor(float red, float green, float blue, float alpha);
    // The mip levels sampled, as levels of detail (GL defaults -1000, 1000),
    // and the bias added to the computed level.
    void setLodRange(float minLod, float maxLod);
    void setLodBias(float bias);
    // Depth comparison for shadow lookups (sampler2DShadow): on with the
    // function, or off.
    void setDepthCompare(DepthCompare function);
    void disableDepthCompare();

    // The largest anisotropy the GL allows, 0 without the extension.
    static float maxAnisotropy();
    // Clamped to maxAnisotropy(); false where there is no anisotropy.
    bool setMaxAnisotropy(float anisotropy);

    // Binds to texture unit `unit` (glBindSampler); unbind binds 0 there.
    void bind(int unit);
    static void unbind(int unit);

    bool setLabel(const std::string& label);

private:
    // The name, made on first need; 0 without a context.
    GLuint ensure();

    GLuint name = 0;
};

} // namespace verglas
#pragma GCC visibility pop
