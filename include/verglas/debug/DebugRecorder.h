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
#include <cstdint>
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

    // A place in the stream of messages received, which take(), clear() and
    // the takeGlErrors calls do not move: what a scope that others may read
    // from in the meantime compares with.
    struct Mark {
        std::uint64_t messages = 0; // messages received before it
        std::uint64_t glErrors = 0; // GL errors among them
    };
    Mark mark() const;
    // The GL errors received after `since` that are still held, which the
    // recorder then forgets; the other messages stay, in order.
    std::vector<DebugMessage> takeGlErrorsSince(Mark since);
    // How many GL errors arrived after `since`, those already taken or
    // cleared included.
    std::uint64_t glErrorsSince(Mark since) const;

private:
    std::vector<DebugMessage> takeGlErrorsLocked(std::size_t from);

    mutable std::mutex mutex_;
    std::vector<DebugMessage> messages_;
    // The number of each held message in the order received (from 0).
    std::vector<std::uint64_t> serials_;
    Mark received_;
};

} // namespace verglas
#pragma GCC visibility pop
