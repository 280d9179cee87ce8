/*
 * Writes GL debug messages to a C stream as lines or blocks. Without options that need state,
 * receive() formats and writes directly, taking no lock. Otherwise receiveLocked() runs under
 * mutex_ and passes each message through group tracking, repeat folding and the rate limit before
 * print(). Repeats and drops are held as counts, which come out with a later message or in
 * flush().
 */
#include <verglas/debug/DebugReporter.h>

#include <verglas/debug/DebugMessage.h>

#include "DebugDispatch.h"
#include "StackTrace.h"

#include <string>

namespace verglas {

namespace {

// Enough for the error's caller and a few of its callers, after the GL's own
// frames.
constexpr int stackFrames = 24;

} // namespace

DebugReporter::DebugReporter(std::FILE* out) : DebugReporter(Options{}, out) {}

DebugReporter::DebugReporter(Options options, std::FILE* out)
    : options_(std::move(options)),
      out_(out),
      stateful_(options_.foldRepeats || options_.maxPerSecond != 0 || options_.showGroups || options_.stackOnError)
{
    // These read options_, since the parameter has been moved from.
    filter = options_.filter;
    synchronous = options_.synchronous;
    wantsGroups = options_.showGroups;
    // passesRateLimit() calls the clock without a check, so an empty one is replaced here. The
    // clock runs with mutex_ held and must not call back into methods that lock it.
    if (!options_.clock)
        options_.clock = [] { return std::chrono::steady_clock::now(); };
}

DebugReporter::~DebugReporter()
{
    // Writes the counts still pending, so the stream must stay open until the reporter is
    // destroyed.
    flush();
}

void DebugReporter::receive(GLenum source, GLenum type, GLuint id, GLenum severity, const char* text)
{
    if (stateful_) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The text's length is found once, here, for the comparison, the
        // copy and the block alike.
        receiveLocked(source, type, id, severity, std::string_view(text));
    } else if (options_.format == Format::block) {
        // The plain block needs no state, so no lock either.
        writeDebugBlock(out_, source, type, id, severity, text);
    } else if (printsGroupMessages() || !detail::isGroupType(type)) {
        std::string line;
        appendDebugLine(line, source, type, id, severity, text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out_);
    }
    // The lock's scope has ended, so a stop in the debugger does not hold mutex_. An error that
    // was folded or dropped gets here too.
    if (options_.breakOnError && type == GL_DEBUG_TYPE_ERROR) {
        // The message is out before the debugger stops the program.
        std::fflush(out_);
        breakIfDebuggerAttached();
    }
}

// The caller holds mutex_. Folding comes before the rate limit, so a folded repeat uses up none of
// its key's allowance.
void DebugReporter::receiveLocked(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text)
{
    // The stack is updated even when the message itself is not printed. A hidden group message
    // returns before the folding, so it does not end a run of repeats. A pop with no recorded push
    // is ignored.
    if (detail::isGroupType(type)) {
        if (options_.showGroups) {
            if (type == GL_DEBUG_TYPE_PUSH_GROUP)
                groups_.emplace_back(text);
            else if (!groups_.empty())
                groups_.pop_back();
        }
        if (!printsGroupMessages())
            return;
    }

    // With A, A, A, B the first A is printed, the next two are counted, and B first writes
    // "repeated 2 more times".
    if (options_.foldRepeats) {
        if (haveLast_ && source == lastSource_ && type == lastType_ && id == lastId_ && severity == lastSeverity_ &&
            lastText_ == text) {
            ++repeats_;
            return;
        }
        printRepeats();
        // Cleared before the rate limit can return: with A printed and B dropped, another A is a
        // new message and not a repeat.
        haveLast_ = false;
    }
    if (options_.maxPerSecond != 0 && !passesRateLimit(source, type, id))
        return;
    print(source, type, id, severity, text);
    // Only a printed message is one that a repeat line can name as "the
    // previous message": one the rate limit dropped, and its repeats, are
    // counted as dropped.
    if (options_.foldRepeats) {
        haveLast_ = true;
        lastSource_ = source;
        lastType_ = type;
        lastId_ = id;
        lastSeverity_ = severity;
        lastText_.assign(text);
    }
}

// In line format the option alone decides; in block format group messages are printed unless
// showGroups turns them into the group list.
bool DebugReporter::printsGroupMessages() const
{
    return options_.format == Format::line ? options_.printGroupMessages : !options_.showGroups;
}

// Counts per source, type and id, whatever the text or severity. With a limit of 2 and messages at
// 0, 0.1, 0.2 and 1.0 seconds, the third is dropped; the fourth opens a new window, reports one
// drop and passes. A window starts at a message, not on a fixed beat.
bool DebugReporter::passesRateLimit(GLenum source, GLenum type, GLuint id)
{
    const auto now = options_.clock();
    const RateKey key{source, type, id};
    auto [it, fresh] = rates_.try_emplace(key);
    RateState& state = it->second;
    if (fresh || now - state.windowStart >= std::chrono::seconds(1)) {
        printDropped(key, state);
        state.windowStart = now;
        state.printed = 0;
    }
    if (state.printed >= options_.maxPerSecond) {
        ++state.dropped;
        return false;
    }
    ++state.printed;
    return true;
}

void DebugReporter::print(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view text)
{
    const bool line = options_.format == Format::line;
    buffer_.clear();
    if (line)
        appendDebugLine(buffer_, source, type, id, severity, text);
    else
        appendDebugBlock(buffer_, source, type, id, severity, text);
    // In line format the groups join the message's line, as in " (groups: frame > shadow)",
    // outermost first, so the newline has to wait until after them.
    if (options_.showGroups && !groups_.empty()) {
        buffer_ += line ? " (groups: " : "\tGroups: ";
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            if (i != 0)
                buffer_ += " > ";
            buffer_ += groups_[i];
        }
        buffer_ += line ? ")\n" : "\n";
    } else if (line) {
        buffer_ += '\n';
    }
    if (options_.stackOnError && type == GL_DEBUG_TYPE_ERROR) {
        if (!line)
            buffer_ += "\tStack:\n";
        // Cuts the frames up to the outermost of these two functions, so that the trace starts at
        // the code that led to the message and not in the reporter.
        detail::appendStack(buffer_, line ? "\t" : "\t\t",
                            detail::captureStack({reinterpret_cast<const void*>(&debugOutputCallback),
                                                  reinterpret_cast<const void*>(&detail::dispatchDebugMessage)},
                                                 stackFrames));
    }
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
}

// Overwrites buffer_, as printDropped() does, so both must run before print() starts to fill it.
void DebugReporter::printRepeats()
{
    if (repeats_ == 0)
        return;
    buffer_.assign("(the previous message repeated ");
    buffer_ += std::to_string(repeats_);
    buffer_ += repeats_ == 1 ? " more time)\n" : " more times)\n";
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    repeats_ = 0;
}

void DebugReporter::printDropped(const RateKey& key, RateState& state)
{
    if (state.dropped == 0)
        return;
    buffer_.assign("(");
    buffer_ += std::to_string(state.dropped);
    buffer_ += state.dropped == 1 ? " message of id " : " messages of id ";
    buffer_ += std::to_string(static_cast<int>(key.id));
    buffer_ += " dropped by the rate limit of ";
    buffer_ += std::to_string(options_.maxPerSecond);
    buffer_ += " per second)\n";
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    state.dropped = 0;
}

void DebugReporter::flush()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        printRepeats();
        // Only the drop counts are reset. The windows and their printed counts stay, so a flush
        // gives no key a fresh allowance.
        for (auto& [key, state] : rates_)
            printDropped(key, state);
        // What comes next is new, even when it equals the last message.
        haveLast_ = false;
    }
    std::fflush(out_);
}

std::vector<std::string> DebugReporter::groups() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return groups_;
}

} // namespace verglas
