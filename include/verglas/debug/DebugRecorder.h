#pragma once
// A DebugSink that keeps the messages instead of printing them, for tests and
// for programs that show them their own way. Synchronous by default, so a
// message is in the recorder when the GL call that raised it returns. Safe to
// fill from any thread.
//
//   DebugRecorder recorder;
//   DebugOutput output(recorder);
//   glEnable(0xFFFFFFFF);
//   recorder.messages();    // the GL_INVALID_ENUM report
//
// For GoogleTest programs, DebugTesting.h turns recorded GL errors into test
// failures.

#include <verglas/debug/DebugMessage.h>
#include <verglas/debug/DebugOutput.h>

#include <cstddef>
#include <mutex>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class DebugRecorder : public DebugSink {
public:
    DebugRecorder();
    explicit DebugRecorder(DebugFilter messageFilter);

    void receive(GLenum source, GLenum type, GLuint id, GLenum severity, const char* text) override;

    std::vector<DebugMessage> messages() const;
    // The messages recorded so far, which the recorder then forgets.
    std::vector<DebugMessage> take();
    // The GL errors (DebugMessage::isGlError) among the messages from
    // position `from` on, which the recorder then forgets; the other
    // messages stay, in order.
    std::vector<DebugMessage> takeGlErrors(std::size_t from = 0);
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<DebugMessage> messages_;
};

} // namespace verglas
#pragma GCC visibility pop
