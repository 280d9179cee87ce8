/*
 * Wraps GL renderbuffers and framebuffers and explains in words why a framebuffer is incomplete.
 * Attaching binds the framebuffer for a moment and records the point, target and object, because
 * the later diagnosis needs a texture target that the attachment query does not report. The
 * completeness check and the size queries share one path: bind, ask the GL what is attached, match
 * it with those records. A framebuffer's name is generated on first use, so attaching, clearing or
 * labelling can come first. Bindings are put back afterwards, except by the bind functions, which
 * exist to change them.
 */
#include <verglas/textures/Framebuffer.h>

#include "TextureBinding.h"

#include <verglas/debug/DebugGroup.h>
#include <verglas/gl/GlErrors.h>
#include <verglas/gl/GlQueries.h>
#include <verglas/gl/ReadPixels.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace verglas {

namespace {

// The value starts at 0 because a query the GL rejects writes nothing; such a name then reads as
// 0.
int queryInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::string pointName(GLenum point)
{
    switch (point) {
    case GL_DEPTH_ATTACHMENT:
        return "the depth attachment";
    case GL_STENCIL_ATTACHMENT:
        return "the stencil attachment";
    case GL_DEPTH_STENCIL_ATTACHMENT:
        return "the depth-stencil attachment";
    default:
        // Colour points are consecutive, so the subtraction recovers the index:
        // GL_COLOR_ATTACHMENT0 + 3 becomes "colour attachment 3".
        return "colour attachment " + std::to_string(point - GL_COLOR_ATTACHMENT0);
    }
}

std::string sizeText(int w, int h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

// The six face targets are consecutive in the GL, from positive X to negative Z, so a range test
// covers them all.
bool isCubeFace(GLenum target)
{
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// What the GL reports about one attachment point, with the size and format
// of the image where the framework knows the texture's target.
struct Found {
    GLenum point = 0;
    bool texture = false;
    GLuint object = 0;
    bool known = false; // width, height, depth, format and samples are filled in
    // Depth starts at 1 so that an image without layers passes the later layer test: layer 0 is
    // below depth 1.
    int width = 0, height = 0, depth = 1, samples = 0;
    GLenum internalFormat = 0;
    int level = 0, layer = 0;
    bool layered = false;
};

// Asks about the framebuffer bound for drawing, so the caller must have bound the one it means
// first.
GLint attachmentParameter(GLenum point, GLenum parameter)
{
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, point, parameter, &value);
    return value;
}

std::string formatName(GLenum internalFormat)
{
    const char* name = textureFormatName(static_cast<TextureFormat>(internalFormat));
    // A format with no channels is one the table does not know; its number is printed instead,
    // padded to four digits, so 0x12 reads "format 0x0012".
    if (textureFormatInfo(static_cast<TextureFormat>(internalFormat)).channels != 0)
        return name;
    char hex[32];
    std::snprintf(hex, sizeof hex, "format 0x%04X", internalFormat);
    return hex;
}

} // namespace

std::string FramebufferAttachment::describe() const
{
    return pointName(value);
}

// Renderbuffer

Renderbuffer::~Renderbuffer()
{
    destroy();
}

// Ownership moves with the name. The source is left with name 0, so its destructor deletes
// nothing, and with zero sizes that match having no storage.
Renderbuffer::Renderbuffer(Renderbuffer&& other) noexcept
    : name(std::exchange(other.name, 0u)),
      storageFormat(other.storageFormat),
      w(std::exchange(other.w, 0)),
      h(std::exchange(other.h, 0)),
      sampleCount(std::exchange(other.sampleCount, 0)),
      lastError(std::move(other.lastError))
{
}

Renderbuffer& Renderbuffer::operator=(Renderbuffer&& other) noexcept
{
    // Without this test a self-assignment would delete the renderbuffer and then take over a name
    // already set to 0.
    if (this != &other) {
        destroy();
        name = std::exchange(other.name, 0u);
        storageFormat = other.storageFormat;
        w = std::exchange(other.w, 0);
        h = std::exchange(other.h, 0);
        sampleCount = std::exchange(other.sampleCount, 0);
        lastError = std::move(other.lastError);
    }
    return *this;
}

void Renderbuffer::destroy()
{
    // With no current context a GL call is not possible, so the name is just dropped. The fields
    // are reset either way, which makes a second call harmless.
    if (name != 0 && hasGlContext())
        glDeleteRenderbuffers(1, &name);
    name = 0;
    w = h = sampleCount = 0;
}

// Everything is validated before the old storage is touched, so a refused request leaves the
// renderbuffer as it was and only sets the error text.
bool Renderbuffer::setStorage(TextureFormat format, int width, int height, int samples)
{
    if (!hasGlContext()) {
        lastError = "no GL context";
        return false;
    }
    const TextureFormatInfo& info = textureFormatInfo(format);
    std::string why;
    const int maxSize = queryInteger(GL_MAX_RENDERBUFFER_SIZE);
    // The GL has a separate and often lower sample limit for integer formats, so the format must
    // be looked up before the limit is chosen.
    const int maxSamples = queryInteger(info.isInteger() ? GL_MAX_INTEGER_SAMPLES : GL_MAX_SAMPLES);
    // The first broken rule is the one reported. With a limit of 16384, a width of 0 or 16385 is
    // refused and 1 and 16384 are accepted.
    if (info.channels == 0)
        why = "unknown renderbuffer format";
    else if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        why = "a renderbuffer of " + sizeText(width, height) + " pixels: each side must be 1 to " +
              std::to_string(maxSize) + " on this GL";
    else if (samples < 0 || samples > maxSamples)
        why = std::to_string(samples) + " samples of " + info.name + ": this GL allows 0 to " +
              std::to_string(maxSamples);
    if (!why.empty()) {
        lastError = why;
        return false;
    }
    // A renderbuffer's storage may be redefined, but a fresh name keeps a
    // framebuffer that still holds the old one from seeing a new size.
    destroy();
    glGenRenderbuffers(1, &name);
    detail::ScopedRenderbufferBinding binding(name);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, static_cast<GLenum>(format), width, height);
    // The GL may grant more samples than were asked for, for example 4 for a request of 3. The
    // granted count is read back and stored, since that is what multisample completeness compares.
    GLint given = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &given);
    storageFormat = format;
    w = width;
    h = height;
    sampleCount = given;
    lastError.clear();
    return true;
}

bool Renderbuffer::setLabel(const std::string& label)
{
    return hasGlContext() && setObjectLabel(GL_RENDERBUFFER, name, label);
}

// ScopedFramebufferBinding

ScopedFramebufferBinding::ScopedFramebufferBinding(GLuint framebuffer, FramebufferTarget target)
{
    // Without a context the guard stays inactive, and its destructor then makes no GL call either.
    if (!hasGlContext())
        return;
    active = true;
    // Both bindings are saved even when one target is about to change, so the destructor can
    // restore them without knowing which target was asked for.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(static_cast<GLenum>(target), framebuffer);
}

ScopedFramebufferBinding::ScopedFramebufferBinding(const Framebuffer& framebuffer)
    : ScopedFramebufferBinding(framebuffer.id(), FramebufferTarget::Both)
{
    // The delegated constructor has already bound the framebuffer; an inactive guard means there
    // is no context, so there is no viewport to save.
    if (!active)
        return;
    glGetIntegerv(GL_VIEWPORT, viewport);
    viewportSet = true;
    // The viewport becomes the area shared by the known attachments. Asking for the size rebinds
    // the framebuffer for a moment, but those inner guards are gone before this call runs.
    glViewport(0, 0, framebuffer.width(), framebuffer.height());
}

ScopedFramebufferBinding::~ScopedFramebufferBinding()
{
    if (!active)
        return;
    // GL_FRAMEBUFFER sets both targets at once, so one call is enough when they were equal.
    // Otherwise each needs its own call, or the second binding would overwrite the first.
    if (draw == read) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(draw));
    } else {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    }
    if (viewportSet)
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Framebuffer

Framebuffer::~Framebuffer()
{
    destroy();
}

Framebuffer::Framebuffer(Framebuffer&& other) noexcept
    : name(std::exchange(other.name, 0u)), lastError(std::move(other.lastError)), attached(std::move(other.attached))
{
    // A moved-from vector is valid but its contents are unspecified, so it is cleared to match the
    // name 0 left beside it.
    other.attached.clear();
}

Framebuffer& Framebuffer::operator=(Framebuffer&& other) noexcept
{
    if (this != &other) {
        // The framebuffer held so far is deleted before its name is overwritten; after that
        // nothing would remember it.
        destroy();
        name = std::exchange(other.name, 0u);
        lastError = std::move(other.lastError);
        attached = std::move(other.attached);
        other.attached.clear();
    }
    return *this;
}

bool Framebuffer::create()
{
    return ensure() != 0;
}

// Returns the existing name, or makes one when a context is current. A result of 0 therefore means
// there is no context, and the callers that go on to GL calls test for it or for the context
// beforehand.
GLuint Framebuffer::ensure()
{
    if (name == 0 && hasGlContext()) {
        glGenFramebuffers(1, &name);
        // A framebuffer name becomes an object at its first bind; bound
        // here so that labels and queries work on it at once.
        ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
    }
    return name;
}

void Framebuffer::destroy()
{
    if (name != 0 && hasGlContext())
        glDeleteFramebuffers(1, &name);
    name = 0;
    // The records describe attachments of the deleted object; kept, they could be matched against
    // a later framebuffer.
    attached.clear();
}

// The common path of the texture overloads. `target` is the face for a cube map face and the
// texture's own target otherwise; `layer` matters only when the attachment is neither layered nor
// a 2D image or face.
bool Framebuffer::attachTexture(FramebufferAttachment point, GLenum target, GLuint texture, int level, int layer,
                                bool layered, bool hasStorage)
{
    if (!hasGlContext()) {
        lastError = "no GL context";
        return false;
    }
    if (!hasStorage || texture == 0) {
        lastError = "cannot attach a texture without storage to " + point.describe();
        return false;
    }
    // ensure() is evaluated first and has put back its own temporary binding by the time this
    // guard saves the state, so the caller's binding is what gets restored.
    ScopedFramebufferBinding binding(ensure(), FramebufferTarget::Draw);
    const GLenum p = point.glEnum();
    // Three calls for three shapes: a layered attachment takes the whole level, a 2D image or cube
    // face is named by its target, and one slice of an array or 3D texture needs its layer number.
    if (layered)
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, p, texture, level);
    else if (target == GL_TEXTURE_2D || isCubeFace(target))
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, p, target, texture, level);
    else
        glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, p, texture, level, layer);
    forget(p); // the GL has replaced the attachment
    // One depth-stencil attachment is recorded as two because the GL is later asked about the
    // depth and stencil points separately, and a record is matched by exact point.
    if (p == GL_DEPTH_STENCIL_ATTACHMENT) {
        attached.push_back({GL_DEPTH_ATTACHMENT, target, texture, level});
        attached.push_back({GL_STENCIL_ATTACHMENT, target, texture, level});
    } else {
        attached.push_back({p, target, texture, level});
    }
    lastError.clear();
    // Success means the attach call was made. Whether the GL can render into the result is a
    // matter for check().
    return true;
}

bool Framebuffer::attach(FramebufferAttachment point, const Texture2D& texture, int level)
{
    return attachTexture(point, GL_TEXTURE_2D, texture.id(), level, 0, false, bool(texture));
}

bool Framebuffer::attach(FramebufferAttachment point, const CubeMapTexture& texture, CubeMapFace face, int level)
{
    return attachTexture(point, static_cast<GLenum>(face), texture.id(), level, 0, false, bool(texture));
}

bool Framebuffer::attach(FramebufferAttachment point, const Texture2DArray& texture, int layer, int level)
{
    return attachTexture(point, GL_TEXTURE_2D_ARRAY, texture.id(), level, layer, false, bool(texture));
}

bool Framebuffer::attach(FramebufferAttachment point, const Texture3D& texture, int z, int level)
{
    return attachTexture(point, GL_TEXTURE_3D, texture.id(), level, z, false, bool(texture));
}

// Uses the texture's own target, so a whole cube map is recorded as GL_TEXTURE_CUBE_MAP and not as
// one face. The layer argument of 0 goes unused on this path.
bool Framebuffer::attachLayered(FramebufferAttachment point, const Texture& texture, int level)
{
    return attachTexture(point, texture.target(), texture.id(), level, 0, true, bool(texture));
}

bool Framebuffer::attach(FramebufferAttachment point, const Renderbuffer& renderbuffer)
{
    if (!hasGlContext()) {
        lastError = "no GL context";
        return false;
    }
    if (renderbuffer.id() == 0) {
        lastError = "cannot attach a renderbuffer without storage to " + point.describe();
        return false;
    }
    ScopedFramebufferBinding binding(ensure(), FramebufferTarget::Draw);
    const GLenum p = point.glEnum();
    // The same call serves the combined depth-stencil point, where the GL sets both attachments
    // from one image.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, p, GL_RENDERBUFFER, renderbuffer.id());
    forget(p);
    if (p == GL_DEPTH_STENCIL_ATTACHMENT) {
        attached.push_back({GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer.id(), 0});
        attached.push_back({GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer.id(), 0});
    } else {
        attached.push_back({p, GL_RENDERBUFFER, renderbuffer.id(), 0});
    }
    lastError.clear();
    return true;
}

void Framebuffer::detach(FramebufferAttachment point)
{
    if (name != 0 && hasGlContext()) {
        ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
        // Attaching renderbuffer 0 empties the point whatever it held, a texture included.
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point.glEnum(), GL_RENDERBUFFER, 0);
    }
    // The record goes even when no GL call was made, so detaching without a context still updates
    // the list.
    forget(point.glEnum());
}

// Clearing the combined point removes both the depth and the stencil record. The reverse does not
// hold: forgetting only the depth point leaves the stencil record of the same image in place.
void Framebuffer::forget(GLenum p)
{
    attached.erase(std::remove_if(attached.begin(), attached.end(),
                                  [p](const Attached& a) {
                                      return a.point == p ||
                                             (p == GL_DEPTH_STENCIL_ATTACHMENT &&
                                              (a.point == GL_DEPTH_ATTACHMENT || a.point == GL_STENCIL_ATTACHMENT));
                                  }),
                   attached.end());
}

// The position in the list is the fragment output and the value is the colour attachment: {0, -1,
// 2} sends output 0 to attachment 0, discards output 1 and sends output 2 to attachment 2. An
// empty list turns off all outputs. The choice is stored in the framebuffer object, so it outlasts
// the temporary binding.
void Framebuffer::setDrawBuffers(const std::vector<int>& colorAttachments)
{
    if (ensure() == 0)
        return;
    std::vector<GLenum> buffers;
    buffers.reserve(colorAttachments.size());
    for (int index : colorAttachments)
        buffers.push_back(index < 0 ? GLenum(GL_NONE) : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index));
    ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
    glDrawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
}

// Like the draw buffers, this is state of the framebuffer object, so it stays after the guard
// restores the old binding. A negative index selects no colour buffer, as a depth-only framebuffer
// may want.
void Framebuffer::setReadBuffer(int colorAttachment)
{
    if (ensure() == 0)
        return;
    ScopedFramebufferBinding binding(name, FramebufferTarget::Read);
    glReadBuffer(colorAttachment < 0 ? GLenum(GL_NONE) : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(colorAttachment));
}

namespace {

// Every attachment of the framebuffer bound for drawing, as the GL reports
// it; `records` gives the texture targets.
template <typename Records>
std::vector<Found> findAttachments(const Records& records)
{
    std::vector<Found> found;
    std::vector<GLenum> points;
    const int colors = queryInteger(GL_MAX_COLOR_ATTACHMENTS);
    // The order matters to callers: colour points by index, then depth, then stencil. The first
    // one found is the reference that sizes, samples and layering are compared with.
    for (int i = 0; i < colors; ++i)
        points.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
    points.push_back(GL_DEPTH_ATTACHMENT);
    points.push_back(GL_STENCIL_ATTACHMENT);
    for (GLenum point : points) {
        const GLint type = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
        // An empty point is left out altogether, so a point missing from the result means nothing
        // is attached there.
        if (type == GL_NONE)
            continue;
        Found f;
        f.point = point;
        f.texture = type == GL_TEXTURE;
        f.object = static_cast<GLuint>(attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
        if (type == GL_RENDERBUFFER) {
            detail::ScopedRenderbufferBinding binding(f.object);
            GLint value = 0;
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &value);
            f.width = value;
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &value);
            f.height = value;
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &value);
            f.internalFormat = static_cast<GLenum>(value);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &value);
            f.samples = value;
            f.known = true;
        } else if (type == GL_TEXTURE) {
            f.level = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
            f.layered = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_LAYERED) != 0;
            // The attachment query yields a texture's name but not its target. Both point and
            // object must match a record; otherwise the target stays 0 and the entry stays
            // unknown, with no size or format.
            GLenum target = 0;
            for (const auto& record : records)
                if (record.point == point && record.object == f.object)
                    target = record.target;
            // A 2D image or a cube face has no layer to ask for, and a layered attachment has no
            // single one, so the layer stays 0 for them.
            if (target != 0 && target != GL_TEXTURE_2D && !isCubeFace(target) && !f.layered)
                f.layer = attachmentParameter(point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER);
            if (target != 0) {
                // A face is a valid target for level queries but not for binding, so the two
                // targets differ. For a whole cube map the positive X face stands in for the six.
                const GLenum bindTarget = isCubeFace(target) ? GLenum(GL_TEXTURE_CUBE_MAP) : target;
                const GLenum levelTarget = isCubeFace(target)              ? target
                                           : target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X)
                                                                           : target;
                detail::ScopedTextureBinding binding(bindTarget, f.object);
                GLint value = 0;
                glGetTexLevelParameteriv(levelTarget, f.level, GL_TEXTURE_WIDTH, &value);
                f.width = value;
                glGetTexLevelParameteriv(levelTarget, f.level, GL_TEXTURE_HEIGHT, &value);
                f.height = value;
                // For an array this is the number of layers, the same at each level; for a 3D
                // texture it halves per level, so one 8 deep has depth 4 at level 1.
                glGetTexLevelParameteriv(levelTarget, f.level, GL_TEXTURE_DEPTH, &value);
                f.depth = value;
                glGetTexLevelParameteriv(levelTarget, f.level, GL_TEXTURE_INTERNAL_FORMAT, &value);
                f.internalFormat = static_cast<GLenum>(value);
                glGetTexLevelParameteriv(levelTarget, f.level, GL_TEXTURE_SAMPLES, &value);
                f.samples = value;
                f.known = true;
            }
        }
        found.push_back(f);
    }
    return found;
}

// The attachment that breaks an attachment-completeness rule, and how.
std::string brokenAttachment(const std::vector<Found>& found, GLenum& culprit)
{
    // Unknown entries are skipped because their zero size would look like a missing image. The
    // culprit is set before the rules are tried, so each early return already names the right
    // point.
    for (const Found& f : found) {
        if (!f.known)
            continue;
        culprit = f.point;
        const std::string what = pointName(f.point);
        // The GL reports a size of 0 for a level that was not given an image, which is how a
        // missing mipmap level shows up.
        if (f.width == 0 || f.height == 0)
            return f.texture ? what + " is level " + std::to_string(f.level) + " of texture " +
                                   std::to_string(f.object) + ", which has no image at that level"
                             : what + " is a renderbuffer without storage";
        // Layers count from 0: with a depth of 6, layer 5 is accepted and layer 6 is reported.
        if (!f.layered && f.layer >= f.depth)
            return what + " is layer " + std::to_string(f.layer) + " of a texture of " + std::to_string(f.depth) +
                   (f.depth == 1 ? " layer" : " layers");
        const TextureFormatInfo& info = textureFormatInfo(static_cast<TextureFormat>(f.internalFormat));
        // A combined format satisfies both the depth and the stencil rule, hence the two
        // overlapping tests.
        const bool depthKind = info.kind == TextureFormatKind::Depth || info.kind == TextureFormatKind::DepthStencil;
        const bool stencilKind =
            info.kind == TextureFormatKind::Stencil || info.kind == TextureFormatKind::DepthStencil;
        if (f.point == GL_DEPTH_ATTACHMENT && !depthKind)
            return what + " holds " + formatName(f.internalFormat) + ", which is not a depth format";
        if (f.point == GL_STENCIL_ATTACHMENT && !stencilKind)
            return what + " holds " + formatName(f.internalFormat) + ", which has no stencil";
        if (f.point != GL_DEPTH_ATTACHMENT && f.point != GL_STENCIL_ATTACHMENT && (depthKind || stencilKind))
            return what + " holds " + formatName(f.internalFormat) + ", which is not a colour format";
    }
    // No plain rule broken: a colour format this GL does not render into.
    for (const Found& f : found) {
        // This waits for a second pass so that a definite mistake on a later point is reported
        // ahead of a colour format that is merely not renderable.
        const TextureFormatInfo& info = textureFormatInfo(static_cast<TextureFormat>(f.internalFormat));
        if (f.known && f.point != GL_DEPTH_ATTACHMENT && f.point != GL_STENCIL_ATTACHMENT && !info.colorRenderable) {
            culprit = f.point;
            return pointName(f.point) + " holds " + formatName(f.internalFormat) +
                   ", which this GL does not render into";
        }
    }
    // The first loop leaves the last point it looked at in the culprit, so it is cleared here to
    // avoid blaming an attachment that passed.
    culprit = 0;
    return "no attachment breaks a rule the framework knows of";
}

// The pointer refers into the given vector and is valid only as long as that vector is alive and
// unchanged.
const Found* at(const std::vector<Found>& found, GLenum point)
{
    for (const Found& f : found)
        if (f.point == point)
            return &f;
    return nullptr;
}

} // namespace

FramebufferStatus Framebuffer::check() const
{
    FramebufferStatus result;
    if (!hasGlContext() || name == 0) {
        result.name = "UNKNOWN ERROR";
        result.message =
            hasGlContext() ? "the framebuffer has no GL name yet (nothing was attached)" : "no GL context";
        return result;
    }
    // Both targets are needed: the status and draw buffer queries read the draw framebuffer, while
    // GL_READ_BUFFER reads the read framebuffer.
    ScopedFramebufferBinding binding(name, FramebufferTarget::Both);
    result.status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    result.name = framebufferStatusName(result.status);
    const std::vector<Found> found = findAttachments(attached);

    // Sizes may differ on desktop GL; what is drawn is what they share.
    for (const Found& f : found) {
        // The loop body runs only when something was found, so front() exists. The warning is
        // independent of completeness, and only the first mismatch is named: a 1024 x 1024 colour
        // image with a 512 x 512 depth image gives one about the depth attachment.
        const Found& first = found.front();
        if (f.known && first.known && f.width > 0 && (f.width != first.width || f.height != first.height)) {
            result.warning = pointName(f.point) + " is " + sizeText(f.width, f.height) + " where " +
                             pointName(first.point) + " is " + sizeText(first.width, first.height) +
                             ": drawing covers the part they share";
            break;
        }
    }
    if (result.complete())
        return result;

    GLenum culprit = 0;
    std::string why;
    switch (result.status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        why = brokenAttachment(found, culprit);
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        why = "nothing is attached";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: {
        const int drawBuffers = queryInteger(GL_MAX_DRAW_BUFFERS);
        // Stops at the first output that points at an empty attachment. With outputs set to
        // attachments 0 and 2 and only 0 filled, output 1 is reported as drawing into colour
        // attachment 2.
        for (int i = 0; i < drawBuffers && culprit == 0; ++i) {
            const GLenum buffer = static_cast<GLenum>(queryInteger(GL_DRAW_BUFFER0 + static_cast<GLenum>(i)));
            if (buffer != GL_NONE && at(found, buffer) == nullptr) {
                culprit = buffer;
                why = "fragment output " + std::to_string(i) + " draws into " + pointName(buffer) +
                      ", which has nothing attached";
            }
        }
        break;
    }
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: {
        const GLenum buffer = static_cast<GLenum>(queryInteger(GL_READ_BUFFER));
        if (buffer != GL_NONE && at(found, buffer) == nullptr) {
            culprit = buffer;
            why = "the read buffer is " + pointName(buffer) + ", which has nothing attached";
        }
        break;
    }
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        // Sample counts are compared with the first attachment. The GL can also give this status
        // for differing sample locations; equal counts then leave the reason empty, and the
        // message is the status name alone.
        for (const Found& f : found) {
            const Found& first = found.front();
            if (f.known && first.known && f.samples != first.samples) {
                culprit = f.point;
                why = pointName(f.point) + " has " + std::to_string(f.samples) + " samples where " +
                      pointName(first.point) + " has " + std::to_string(first.samples);
                break;
            }
        }
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        for (const Found& f : found) {
            // No test for a known entry is needed, because the layered flag comes from the
            // attachment query itself and not from the recorded target. Renderbuffers keep the
            // default of not layered.
            if (f.layered != found.front().layered) {
                culprit = f.point;
                why = pointName(f.point) + (f.layered ? " is layered where " : " is not layered where ") +
                      pointName(found.front().point) + (found.front().layered ? " is" : " is not");
                break;
            }
        }
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED: {
        const Found* depth = at(found, GL_DEPTH_ATTACHMENT);
        const Found* stencil = at(found, GL_STENCIL_ATTACHMENT);
        // Separate depth and stencil images are a common cause of this status, so they are
        // reported before the general list of formats.
        if (depth != nullptr && stencil != nullptr && depth->object != stencil->object) {
            culprit = GL_STENCIL_ATTACHMENT;
            why = "the depth and the stencil attachment are different images; this GL takes one depth-stencil "
                  "image for both";
        } else {
            why = "this GL does not render into this combination of formats:";
            for (const Found& f : found)
                why += " " + pointName(f.point) + " " + (f.known ? formatName(f.internalFormat) : "(unknown)") + ";";
            // Each entry ends in a semicolon, and this removes the last one.
            why.pop_back();
        }
        break;
    }
    default:
        break;
    }
    // A culprit of 0 means that no single attachment could be blamed, and the result's own field
    // is then left alone.
    if (culprit != 0)
        result.culprit = pointName(culprit);
    result.message = std::string(result.name != nullptr ? result.name : "UNKNOWN ERROR");
    if (!why.empty())
        result.message += ": " + why;
    return result;
}

namespace {

// The smallest `side` among the known attachments of framebuffer `name`, 0
// with none: what a draw into it covers.
template <typename Records>
int smallestSide(GLuint name, const Records& records, int Found::*side)
{
    if (!hasGlContext() || name == 0)
        return 0;
    ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
    int smallest = 0;
    // A smallest value of 0 means none seen yet, so the first known side is taken as it is. Widths
    // of 1024 and 512 give 512, the part that a draw can reach in both.
    for (const Found& f : findAttachments(records))
        if (f.known)
            smallest = smallest == 0 ? f.*side : std::min(smallest, f.*side);
    return smallest;
}

} // namespace

// Nothing is cached: each call binds the framebuffer and queries its attachments again. It follows
// later changes to them, but costs several GL round trips, so a caller that needs the size twice
// should keep it.
int Framebuffer::width() const
{
    return smallestSide(name, attached, &Found::width);
}

int Framebuffer::height() const
{
    return smallestSide(name, attached, &Found::height);
}

void Framebuffer::clearColor(int index, float red, float green, float blue, float alpha)
{
    if (ensure() == 0)
        return;
    const GLfloat color[4] = {red, green, blue, alpha};
    ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
    // The index is a draw buffer, not an attachment: after setDrawBuffers({2}), index 0 clears
    // colour attachment 2. The scissor test and colour mask apply to this clear.
    glClearBufferfv(GL_COLOR, index, color);
}

void Framebuffer::clearDepth(float depth)
{
    if (ensure() == 0)
        return;
    ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
    // The GL requires draw buffer 0 for depth. The depth write mask applies, so with depth writes
    // off this changes nothing.
    glClearBufferfv(GL_DEPTH, 0, &depth);
}

void Framebuffer::clearDepthStencil(float depth, int stencil)
{
    if (ensure() == 0)
        return;
    ScopedFramebufferBinding binding(name, FramebufferTarget::Draw);
    // Clears both parts in one call, which takes the float depth and the integer stencil value
    // together.
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
}

Image Framebuffer::readColor(int index, int channels, ImageComponent component) const
{
    if (!hasGlContext() || name == 0)
        return Image();
    const int w = width(), h = height();
    ScopedFramebufferBinding binding(name, FramebufferTarget::Read);
    // Here the index is the colour attachment itself, whatever the draw buffers are set to, unlike
    // in clearColor(). The area is the part that the known attachments share, not necessarily the
    // whole of this one.
    return readColorBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index), 0, 0, w, h, channels, component);
}

Image Framebuffer::readDepth() const
{
    if (!hasGlContext() || name == 0)
        return Image();
    // The size is asked for before the read binding is made; those queries bind for drawing and
    // restore what they found.
    const int w = width(), h = height();
    ScopedFramebufferBinding binding(name, FramebufferTarget::Read);
    return readDepthBuffer(0, 0, w, h);
}

void Framebuffer::blit(GLuint target, int targetWidth, int targetHeight, BlitMask mask, TextureFilter filter) const
{
    if (!hasGlContext() || name == 0)
        return;
    const int w = width(), h = height();
    // The guards nest: the second saves a state in which this framebuffer is already bound for
    // reading. They are destroyed in reverse order, which brings back first the draw binding and
    // then the caller's read binding.
    ScopedFramebufferBinding read(name, FramebufferTarget::Read);
    ScopedFramebufferBinding draw(target, FramebufferTarget::Draw);
    // The source area is stretched to the target size. The GL refuses a linear filter when the
    // mask includes depth or stencil, so those need the nearest filter.
    glBlitFramebuffer(0, 0, w, h, 0, 0, targetWidth, targetHeight, static_cast<GLbitfield>(mask),
                      static_cast<GLenum>(filter));
}

void Framebuffer::blitTo(const Framebuffer& target, BlitMask mask, TextureFilter filter) const
{
    blit(target.id(), target.width(), target.height(), mask, filter);
}

void Framebuffer::blitToDefault(BlitMask mask, TextureFilter filter) const
{
    // Target 0 is the default framebuffer. Passing this framebuffer's own size means no scaling,
    // with the picture placed at the window's lower left corner.
    blit(0, width(), height(), mask, filter);
}

void Framebuffer::bind(FramebufferTarget target) const
{
    if (!hasGlContext())
        return;
    glBindFramebuffer(static_cast<GLenum>(target), name);
    // The viewport concerns drawing only, so a read binding leaves it alone. The size queries made
    // here restore the binding set just above, and the previous binding and viewport are not
    // saved.
    if (target != FramebufferTarget::Read)
        glViewport(0, 0, width(), height());
}

// The viewport keeps its last value, since the window's size is not known here; a caller that goes
// on to draw must set it.
void Framebuffer::bindDefault(FramebufferTarget target)
{
    if (hasGlContext())
        glBindFramebuffer(static_cast<GLenum>(target), 0);
}

bool Framebuffer::setLabel(const std::string& label)
{
    // ensure() comes first because a label needs an existing object, so a framebuffer can be
    // labelled before anything is attached.
    return ensure() != 0 && setObjectLabel(GL_FRAMEBUFFER, name, label);
}

} // namespace verglas
