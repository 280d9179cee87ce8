#pragma once
// Bindings made for one call and undone after it, so that the library's
// helpers leave the caller's texture, renderbuffer and framebuffer bindings
// as they found them.

#include <GL/glew.h>

namespace verglas::detail {

// The query that gives the texture bound to `target` on the active unit.
inline GLenum textureBindingQuery(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_2D_MULTISAMPLE:
        return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

// Binds `name` to `target` on the active texture unit and binds back what
// was there. Needs a current context.
class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum bindTarget, GLuint name) : target(bindTarget)
    {
        glGetIntegerv(textureBindingQuery(target), &saved);
        if (static_cast<GLuint>(saved) != name)
            glBindTexture(target, name);
        else
            saved = -1;
    }
    ~ScopedTextureBinding()
    {
        if (saved >= 0)
            glBindTexture(target, static_cast<GLuint>(saved));
    }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLenum target;
    GLint saved = -1; // -1: nothing to put back
};

class ScopedRenderbufferBinding {
public:
    explicit ScopedRenderbufferBinding(GLuint name)
    {
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved);
        if (static_cast<GLuint>(saved) != name)
            glBindRenderbuffer(GL_RENDERBUFFER, name);
        else
            saved = -1;
    }
    ~ScopedRenderbufferBinding()
    {
        if (saved >= 0)
            glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(saved));
    }
    ScopedRenderbufferBinding(const ScopedRenderbufferBinding&) = delete;
    ScopedRenderbufferBinding& operator=(const ScopedRenderbufferBinding&) = delete;

private:
    GLint saved = -1;
};

} // namespace verglas::detail
