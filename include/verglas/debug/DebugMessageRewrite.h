#pragma once
// A scope in which the debug messages of this thread may be reworded before
// the sinks get them: a builder of GL objects uses it to put its own names
// and lines into what the driver says about its work (ShaderProgram makes
// the shader compiler's messages name the lines of the file it compiles).
//
//   {
//       verglas::ScopedDebugMessageRewrite placed(rewrite);
//       glCompileShader(shader);   // its messages pass through `rewrite`
//   }
//
// The rules every rewrite shares:
//  - It applies to the messages delivered on the thread that made it, while
//    it lives; a driver that delivers on a thread of its own (asynchronous
//    output) bypasses it.
//  - Only sinks see it (DebugOutput, or debugOutputCallback with a sink as
//    its user parameter); the stateless callback prints what the driver
//    said, byte for byte.
//  - The innermost scope alone applies. A rewrite must not throw; it may
//    leave a message as it is.

#include <GL/glew.h>

#include <functional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)
namespace verglas {

class ScopedDebugMessageRewrite {
public:
    // Returns true with the new text in `text` (which it may fill freely),
    // false to leave the message as it is.
    using Rewrite = std::function<bool(GLenum source, GLenum type, GLuint id, GLenum severity,
                                       std::string_view message, std::string& text)>;

    explicit ScopedDebugMessageRewrite(Rewrite rewrite);
    ~ScopedDebugMessageRewrite();
    ScopedDebugMessageRewrite(const ScopedDebugMessageRewrite&) = delete;
    ScopedDebugMessageRewrite& operator=(const ScopedDebugMessageRewrite&) = delete;

    // The innermost scope of the calling thread, null without one.
    static const ScopedDebugMessageRewrite* current();
    bool apply(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view message,
               std::string& text) const;

private:
    Rewrite rewrite_;
    const ScopedDebugMessageRewrite* outer_;
};

} // namespace verglas
#pragma GCC visibility pop
