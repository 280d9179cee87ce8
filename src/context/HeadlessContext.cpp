#include <verglas/context/HeadlessContext.h>

#include "ContextPlatforms.h"

#include <GL/glew.h>

#include <string>
#include <utility>

namespace verglas {

namespace {

// Loads GLEW's entry points on the current context and checks what it is.
// GLEW (a GLX build) also looks for GLX extensions and, on a context with no
// X display behind it, returns GLEW_ERROR_NO_GLX_DISPLAY after it has loaded
// every GL entry point and flag; that code is accepted once the version
// check below passes.
std::string initialiseGlew(ContextPlatform platform)
{
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    const bool loaded =
        status == GLEW_OK || (platform == ContextPlatform::eglSurfaceless && status == GLEW_ERROR_NO_GLX_DISPLAY);
    if (!loaded)
        return std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(status));
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Whatever the queries or the loader raised is not the caller's business.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!GLEW_VERSION_3_3 || major < 3 || (major == 3 && minor < 3))
        return "the context is OpenGL " + std::to_string(major) + "." + std::to_string(minor) + ", not 3.3 or later";
    return {};
}

// A default framebuffer asked for must be the size asked for: a driver may
// clamp a pbuffer to what it can draw (Mesa's EGL does, to the largest
// viewport) without a word. The first binding sets the viewport to the
// drawable's size, which tells.
std::string checkFramebufferSize(const HeadlessContextOptions& options)
{
    if (options.framebufferWidth <= 0 || options.framebufferHeight <= 0)
        return {};
    GLint viewport[4] = {};
    GLint largest[2] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (viewport[2] == options.framebufferWidth && viewport[3] == options.framebufferHeight)
        return {};
    return "the default framebuffer would be " + std::to_string(viewport[2]) + " x " + std::to_string(viewport[3]) +
           ", not the " + std::to_string(options.framebufferWidth) + " x " +
           std::to_string(options.framebufferHeight) + " asked for (the GL draws at most " +
           std::to_string(largest[0]) + " x " + std::to_string(largest[1]) + ")";
}

} // namespace

const char* contextPlatformName(ContextPlatform platform)
{
    switch (platform) {
    case ContextPlatform::eglSurfaceless:
        return "EGL surfaceless";
    case ContextPlatform::glx:
        return "GLX";
    case ContextPlatform::none:
        break;
    }
    return "none";
}

HeadlessContext::HeadlessContext() noexcept : failure_("no context was asked for") {}

HeadlessContext::HeadlessContext(const HeadlessContextOptions& options)
{
    struct Attempt {
        bool allowed;
        ContextPlatform platform;
        std::unique_ptr<Impl> (*create)(const HeadlessContextOptions&, std::string&);
    };
    const Attempt attempts[] = {
        {options.allowEgl, ContextPlatform::eglSurfaceless, &Impl::createEgl},
        {options.allowGlx, ContextPlatform::glx, &Impl::createGlx},
    };
    if (options.framebufferWidth < 0 || options.framebufferHeight < 0) {
        failure_ = "no default framebuffer of " + std::to_string(options.framebufferWidth) + " x " +
                   std::to_string(options.framebufferHeight) + ": a size is negative";
        return;
    }
    std::string reasons;
    for (const Attempt& attempt : attempts) {
        if (!attempt.allowed)
            continue;
        std::string why;
        std::unique_ptr<Impl> impl = attempt.create(options, why);
        if (impl)
            why = initialiseGlew(impl->platform);
        if (impl && why.empty())
            why = checkFramebufferSize(options);
        if (impl && why.empty()) {
            impl_ = std::move(impl);
            return;
        }
        // impl, if any, is released here, before the next platform is tried.
        reasons += reasons.empty() ? "" : "; ";
        reasons += std::string(contextPlatformName(attempt.platform)) + ": " + why;
    }
    failure_ = reasons.empty() ? std::string("no platform was allowed") : "no OpenGL 3.3 context (" + reasons + ")";
}

HeadlessContext::~HeadlessContext() = default;

HeadlessContext::HeadlessContext(HeadlessContext&& other) noexcept
    : impl_(std::move(other.impl_)), failure_(std::move(other.failure_))
{
    other.failure_ = "the context was moved away";
}

HeadlessContext& HeadlessContext::operator=(HeadlessContext&& other) noexcept
{
    if (this != &other) {
        impl_ = std::move(other.impl_);
        failure_ = std::move(other.failure_);
        other.failure_ = "the context was moved away";
    }
    return *this;
}

ContextPlatform HeadlessContext::platform() const
{
    return impl_ ? impl_->platform : ContextPlatform::none;
}

bool HeadlessContext::makeCurrent()
{
    return impl_ && impl_->makeCurrent();
}

void HeadlessContext::reset()
{
    impl_.reset();
    failure_ = "the context was released";
}

} // namespace verglas
