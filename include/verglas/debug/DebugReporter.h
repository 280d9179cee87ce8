#pragma once
// A DebugSink that prints each message as the block of DebugMessage.h (or,
// chosen in the options, as its line), with what a program needs when the
// same message comes every frame or the failing call is hard to find. Every
// option is off by default; so configured it prints exactly what the
// stateless callback prints.
//
//   DebugReporter::Options o;
//   o.filter = DebugFilter::errorsAndWarnings();
//   o.foldRepeats = true;
//   o.maxPerSecond = 10;
//   DebugReporter reporter(o);
//   DebugOutput output(reporter);
//
// The lines it adds to the blocks:
//
//   repeats:     "(the previous message repeated N more times)", and for
//                one "(the previous message repeated 1 more time)"
//   rate limit:  "(N messages of id I dropped by the rate limit of L per second)",
//                and for one "(1 message of id I dropped by ...)"
//   groups:      "\tGroups: outer > inner", after the message line; in the
//                line format " (groups: outer > inner)" at the end of the line
//   stack:       "\tStack:" and one "\t\t#<n> <function> at <file>:<line>" per
//                frame ("in <module>" without debug information); in the
//                line format one "\t#<n> ..." line per frame after the line
//
// The state is kept under a lock, so the driver may call from any thread;
// with no stateful option on, it takes no lock of its own (DebugOutput's
// delivery takes one, see DebugOutput.h).

#include <verglas/debug/DebugOutput.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class DebugReporter : public DebugSink {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    enum class Format {
        block, // the seven-line block, as the demo prints it
        line,  // one line a message with the GL's own names
    };

    struct Options {
        DebugFilter filter;
        Format format = Format::block;
        // In the line format, the pushes and pops of debug groups (which the
        // filter presets let through for showGroups) are printed only when
        // this is on. The block format prints them unless showGroups is on,
        // as the stateless callback does.
        bool printGroupMessages = false;
        // A message identical to the one before (source, type, id, severity,
        // text) is counted, not printed; the count is printed when another
        // message comes, at flush() and at destruction.
        bool foldRepeats = false;
        // At most this many messages per second of one id (within its source
        // and type); 0 is no limit. What is dropped is counted and the count
        // printed when the id's second is over and it speaks again, at flush()
        // and at destruction.
        unsigned maxPerSecond = 0;
        // GL_DEBUG_OUTPUT_SYNCHRONOUS while installed, so that the next two
        // options see the call that raised the message.
        bool synchronous = false;
        // Errors (type error) are followed by the stack of the call.
        bool stackOnError = false;
        // Errors raise SIGTRAP when a debugger is attached.
        bool breakOnError = false;
        // The stack of debug groups (from their push and pop messages, which
        // are then not printed) is shown with each message.
        bool showGroups = false;
        // Where the rate limit reads the time; the steady clock when empty.
        Clock clock;
    };

    explicit DebugReporter(std::FILE* out = stdout);
    explicit DebugReporter(Options options, std::FILE* out = stdout);
    ~DebugReporter() override; // flush()
    DebugReporter(const DebugReporter&) = delete;
    DebugReporter& operator=(const DebugReporter&) = delete;

    void receive(GLenum source, GLenum type, GLuint id, GLenum severity, const char* text) override;

    // Prints the pending repeat and drop counts and flushes the stream.
    void flush();

    // The names of the open debug groups, outermost first.
    std::vector<std::string> groups() const;

private:
    struct RateState {
        std::chrono::steady_clock::time_point windowStart;
        unsigned printed = 0;
        std::uint64_t dropped = 0;
    };
    struct RateKey {
        GLenum source;
        GLenum type;
        GLuint id;
        bool operator<(const RateKey& o) const
        {
            return source != o.source ? source < o.source : type != o.type ? type < o.type : id < o.id;
        }
    };

    void receiveLocked(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text);
    bool printsGroupMessages() const;
    bool passesRateLimit(GLenum source, GLenum type, GLuint id);
    void print(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text);
    void printRepeats();
    void printDropped(const RateKey& key, RateState& state);

    Options options_;
    std::FILE* out_;
    bool stateful_;
    mutable std::mutex mutex_;
    std::string buffer_;

    // Folding: the last message and how often it came again since printed.
    bool haveLast_ = false;
    GLenum lastSource_ = 0, lastType_ = 0, lastSeverity_ = 0;
    GLuint lastId_ = 0;
    std::string lastText_;
    std::uint64_t repeats_ = 0;

    // Ordered, so flush() prints the drop counts in the same order every time.
    std::map<RateKey, RateState> rates_;
    std::vector<std::string> groups_;
};

} // namespace verglas
#pragma GCC visibility pop
