#pragma once
// Offscreen drawing: Renderbuffer (an image that is only drawn into and
// read, multisampled if asked), Framebuffer (textures and renderbuffers
// attached to colour, depth and stencil points, the draw buffers, a
// completeness check that says why, reads into an Image, blits and
// multisample resolves), and ScopedFramebufferBinding (a binding that puts
// the caller's back).
//
// Rules every call shares:
// - Constructors make no GL call; destroy() and the destructors delete only
//   a non-zero name; before the extension loader was initialised on a
//   context (hasGlContext) every call does nothing and answers false or an
//   empty result. Not copyable; a move leaves the source holding nothing.
// - No call but bind() and bindDefault() changes the caller's bindings:
//   a call that needs the framebuffer (or a renderbuffer) bound binds it for
//   the call and binds back what was bound before, the draw and the read
//   framebuffer alike.
// - A Framebuffer does not own what is attached to it: the textures and
//   renderbuffers must outlive their use in it (the GL detaches a deleted
//   one from the framebuffers bound at the time only).
// - Sizes: the framebuffer's size is what its attachments share (the
//   smallest width and height among them); attachments of different sizes
//   are allowed on desktop GL and are reported as a warning by check().
// - Reads follow the read-back rules of verglas/gl/ReadPixels.h: pack state
//   set and restored, an Image's row 0 is the top row.

#include <verglas/image/Image.h>
#include <verglas/textures/Texture.h>
#include <verglas/textures/TextureFormat.h>

#include <GL/glew.h>

#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class Renderbuffer {
public:
    Renderbuffer() = default;
    ~Renderbuffer();
    Renderbuffer(const Renderbuffer&) = delete;
    Renderbuffer& operator=(const Renderbuffer&) = delete;
    Renderbuffer(Renderbuffer&& other) noexcept;
    Renderbuffer& operator=(Renderbuffer&& other) noexcept;

    // Storage of `format` and size, with `samples` samples a pixel (0: not
    // multisampled). The GL may give more samples than asked (samples()
    // says how many it gave); more than GL_MAX_SAMPLES, a size beyond
    // GL_MAX_RENDERBUFFER_SIZE or a multisampled integer format beyond
    // GL_MAX_INTEGER_SAMPLES are refused with the reason in error().
    bool setStorage(TextureFormat format, int width, int height, int samples = 0);
    void destroy();

    GLuint id() const { return name; }
    TextureFormat format() const { return storageFormat; }
    int width() const { return w; }
    int height() const { return h; }
    int samples() const { return sampleCount; }
    const std::string& error() const { return lastError; }
    bool setLabel(const std::string& label);

private:
    GLuint name = 0;
    TextureFormat storageFormat = TextureFormat::RGBA8;
    int w = 0, h = 0, sampleCount = 0;
    std::string lastError;
};

// An attachment point of a framebuffer.
class FramebufferAttachment {
public:
    static constexpr FramebufferAttachment color(int index)
    {
        return FramebufferAttachment(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index));
    }
    static constexpr FramebufferAttachment depth() { return FramebufferAttachment(GL_DEPTH_ATTACHMENT); }
    static constexpr FramebufferAttachment stencil() { return FramebufferAttachment(GL_STENCIL_ATTACHMENT); }
    // Both points at once, for a depth-stencil image.
    static constexpr FramebufferAttachment depthStencil()
    {
        return FramebufferAttachment(GL_DEPTH_STENCIL_ATTACHMENT);
    }
    constexpr GLenum glEnum() const { return value; }
    // "colour attachment 2", "the depth attachment", ...
    std::string describe() const;

private:
    constexpr explicit FramebufferAttachment(GLenum point) : value(point) {}
    GLenum value;
};

// What check() found.
struct FramebufferStatus {
    GLenum status = 0;          // glCheckFramebufferStatus's answer
    const char* name = nullptr; // its name (framebufferStatusName), null when complete
    // Which attachment is at fault ("colour attachment 1"), empty when the
    // GL's rules do not single one out.
    std::string culprit;
    // The whole reason in one sentence: the name, the culprit and what is
    // wrong with it ("GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: colour
    // attachment 1 has 4 samples where colour attachment 0 has none").
    std::string message;
    // Complete, but worth knowing: attachments of different sizes.
    std::string warning;

    bool complete() const { return status == GL_FRAMEBUFFER_COMPLETE; }
    explicit operator bool() const { return complete(); }
};

// Which framebuffer binding point.
enum class FramebufferTarget : GLenum {
    Draw = GL_DRAW_FRAMEBUFFER,
    Read = GL_READ_FRAMEBUFFER,
    Both = GL_FRAMEBUFFER,
};

// What a blit copies.
enum class BlitMask : GLbitfield {
    Color = GL_COLOR_BUFFER_BIT,
    Depth = GL_DEPTH_BUFFER_BIT,
    Stencil = GL_STENCIL_BUFFER_BIT,
    DepthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
    All = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
};

class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    Framebuffer(Framebuffer&& other) noexcept;
    Framebuffer& operator=(Framebuffer&& other) noexcept;

    // Makes the GL name now (attaching does it too); false without a context.
    bool create();
    void destroy();
    GLuint id() const { return name; }

    // Attaches a level of a texture (a cube face, an array layer or a 3D
    // slice), or a renderbuffer. A texture or renderbuffer without storage
    // is refused (false, with error()).
    bool attach(FramebufferAttachment point, const Texture2D& texture, int level = 0);
    bool attach(FramebufferAttachment point, const CubeMapTexture& texture, CubeMapFace face, int level = 0);
    bool attach(FramebufferAttachment point, const Texture2DArray& texture, int layer, int level = 0);
    bool attach(FramebufferAttachment point, const Texture3D& texture, int z, int level = 0);
    bool attach(FramebufferAttachment point, const Renderbuffer& renderbuffer);
    // Every layer (or face) of a level at once, for a geometry shader's
    // gl_Layer.
    bool attachLayered(FramebufferAttachment point, const Texture& texture, int level = 0);
    void detach(FramebufferAttachment point);

    // Which colour attachment each fragment output i draws into: indices of
    // colour attachments, -1 for none. A new framebuffer draws output 0 into
    // colour attachment 0 and nothing else.
    void setDrawBuffers(const std::vector<int>& colorAttachments);
    // The colour attachment reads and blits take, -1 for none.
    void setReadBuffer(int colorAttachment);

    // The completeness, with the reason (see FramebufferStatus).
    FramebufferStatus check() const;

    // The size the attachments share; 0 x 0 with none.
    int width() const;
    int height() const;

    // Clears colour attachment `index` to the colour, or the depth (and
    // stencil) attachment, whatever the caller has bound.
    void clearColor(int index, float red, float green, float blue, float alpha);
    void clearDepth(float depth);
    void clearDepthStencil(float depth, int stencil);

    // The whole of colour attachment `index`, or of the depth attachment,
    // as an Image (see verglas/gl/ReadPixels.h); empty when the read fails.
    Image readColor(int index = 0, int channels = 4, ImageComponent component = ImageComponent::UnsignedByte) const;
    Image readDepth() const;

    // Copies the whole of this framebuffer's read buffer (and depth or
    // stencil) onto the whole of `target`'s draw buffers, scaled when the
    // sizes differ: between equal sizes, the resolve of a multisampled
    // framebuffer into a single-sampled one. Linear filtering applies to
    // colour only.
    void blitTo(const Framebuffer& target, BlitMask mask = BlitMask::Color,
                TextureFilter filter = TextureFilter::Nearest) const;
    // The same into the lower-left corner of the default framebuffer's draw
    // buffer, at this framebuffer's size.
    void blitToDefault(BlitMask mask = BlitMask::Color, TextureFilter filter = TextureFilter::Nearest) const;

    // Binds for drawing and reading (or one of them): the one call that
    // changes the caller's state, with the viewport set to the size.
    void bind(FramebufferTarget target = FramebufferTarget::Both) const;
    static void bindDefault(FramebufferTarget target = FramebufferTarget::Both);

    const std::string& error() const { return lastError; }
    bool setLabel(const std::string& label);

private:
    GLuint ensure();
    bool attachTexture(FramebufferAttachment point, GLenum target, GLuint texture, int level, int layer, bool layered,
                       bool hasStorage);
    void forget(GLenum point);
    void blit(GLuint target, int targetWidth, int targetHeight, BlitMask mask, TextureFilter filter) const;

    GLuint name = 0;
    std::string lastError;
    // What was attached where, with the texture targets the GL cannot
    // report back (check() asks the GL for everything else).
    struct Attached {
        GLenum point;
        GLenum target; // GL_RENDERBUFFER, a texture target, a cube face
        GLuint object;
        int level;
    };
    std::vector<Attached> attached;
};

// Binds a framebuffer (0 for the default one) to the draw, the read or both
// binding points, and optionally sets the viewport to a size; the
// destructor binds back both framebuffers and the viewport the caller had.
class ScopedFramebufferBinding {
public:
    ScopedFramebufferBinding(GLuint framebuffer, FramebufferTarget target = FramebufferTarget::Both);
    // Binds `framebuffer` for drawing and reading with the viewport set to
    // its size: the scope a helper draws into an offscreen target in.
    explicit ScopedFramebufferBinding(const Framebuffer& framebuffer);
    ~ScopedFramebufferBinding();
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    bool active = false;
    bool viewportSet = false;
    GLint draw = 0, read = 0;
    GLint viewport[4] = {};
};

} // namespace verglas
#pragma GCC visibility pop
