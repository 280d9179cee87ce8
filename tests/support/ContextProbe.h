#pragma once
// What a freshly made context is, read from the GL itself: version, profile,
// flags, the default framebuffer, and whether drawing and debug output work
// on it. Shared by the tests of HeadlessContext on each platform.

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <vector>

struct ContextProbe {
    GLint major = 0;
    GLint minor = 0;
    bool coreProfile = false;
    bool forwardCompatible = false;
    bool debugFlag = false;
    bool debugOutputEnabled = false;   // GL_DEBUG_OUTPUT as the context starts
    bool debugMessageReceived = false; // an inserted message reached the callback
    GLenum defaultFramebufferStatus = 0;
    GLint viewport[4] = {};
    // A clear of a 4 x 4 framebuffer object read back at one pixel.
    std::array<uint8_t, 4> clearedPixel{};
    // A clear of the default framebuffer's front buffer read back, when it
    // is complete.
    std::array<uint8_t, 4> defaultPixel{};
    std::vector<GLenum> errors; // pending at the end, in order
};

namespace contextprobe {

inline bool messageSeen = false;

inline void GLAPIENTRY recordMessage(GLenum, GLenum, GLuint id, GLenum, GLsizei, const GLchar*, const void*)
{
    if (id == 4242)
        messageSeen = true;
}

} // namespace contextprobe

// Reads the current context; it leaves no object, binding or state changed
// behind except the errors it reads.
inline ContextProbe probeCurrentContext()
{
    ContextProbe p;
    glGetIntegerv(GL_MAJOR_VERSION, &p.major);
    glGetIntegerv(GL_MINOR_VERSION, &p.minor);
    GLint mask = 0;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    p.coreProfile = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    p.forwardCompatible = (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0;
    p.debugFlag = (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    p.debugOutputEnabled = glIsEnabled(GL_DEBUG_OUTPUT) == GL_TRUE;
    glGetIntegerv(GL_VIEWPORT, p.viewport);

    if (p.debugOutputEnabled) {
        contextprobe::messageSeen = false;
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(contextprobe::recordMessage, nullptr);
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 4242, GL_DEBUG_SEVERITY_NOTIFICATION,
                             -1, "probe");
        glDebugMessageCallback(nullptr, nullptr);
        glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        p.debugMessageReceived = contextprobe::messageSeen;
    }

    p.defaultFramebufferStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    if (p.defaultFramebufferStatus == GL_FRAMEBUFFER_COMPLETE) {
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.defaultPixel.data());
    }

    GLuint fbo = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.clearedPixel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    glClearColor(0, 0, 0, 0);

    for (GLenum e = glGetError(); e != GL_NO_ERROR && p.errors.size() < 16; e = glGetError())
        p.errors.push_back(e);
    return p;
}

// The bytes a clear to (0.2, 0.4, 0.8, 1) leaves in RGBA8.
inline constexpr std::array<uint8_t, 4> probeClearBytes{51, 102, 204, 255};
