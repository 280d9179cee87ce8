/*
 * Keeps received GL debug messages in memory under one mutex, so that a caller can read them, take
 * them out, or take just the GL errors. messages_ and serials_ run in parallel, and each change
 * must touch both. received_ counts what has ever arrived and is not lowered by taking or
 * clearing, so a Mark, a copy of it, stays usable afterwards.
 */
#include <verglas/debug/DebugRecorder.h>

#include <algorithm>
#include <utility>

namespace verglas {

DebugRecorder::DebugRecorder()
{
    synchronous = true;
}

DebugRecorder::DebugRecorder(DebugFilter messageFilter) : DebugRecorder()
{
    filter = std::move(messageFilter);
}

void DebugRecorder::receive(GLenum source, GLenum type, GLuint id, GLenum severity, const char* text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back({source, type, id, severity, text});
    // The serial is the count before this message: after five messages a mark holds 5, and the
    // next message gets serial 5, the first one since that mark.
    serials_.push_back(received_.messages++);
    if (messages_.back().isGlError())
        ++received_.glErrors;
}

std::vector<DebugMessage> DebugRecorder::messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<DebugMessage> DebugRecorder::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    serials_.clear();
    return std::exchange(messages_, {});
}

std::vector<DebugMessage> DebugRecorder::takeGlErrors(std::size_t from)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return takeGlErrorsLocked(from);
}

// The caller must hold mutex_. Other messages close up in order: error, a, error, b from index 0
// leaves a, b.
std::vector<DebugMessage> DebugRecorder::takeGlErrorsLocked(std::size_t from)
{
    std::vector<DebugMessage> errors;
    std::size_t kept = from;
    for (std::size_t i = from; i < messages_.size(); ++i) {
        if (messages_[i].isGlError()) {
            errors.push_back(std::move(messages_[i]));
            continue;
        }
        if (kept != i) {
            messages_[kept] = std::move(messages_[i]);
            serials_[kept] = serials_[i];
        }
        ++kept;
    }
    // This also keeps a `from` past the end from growing the vectors.
    if (kept < messages_.size()) {
        messages_.resize(kept);
        serials_.resize(kept);
    }
    return errors;
}

std::size_t DebugRecorder::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

void DebugRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    serials_.clear();
}

DebugRecorder::Mark DebugRecorder::mark() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<DebugMessage> DebugRecorder::takeGlErrorsSince(Mark since)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The serials rise along the messages.
    const auto first = std::lower_bound(serials_.begin(), serials_.end(), since.messages);
    return takeGlErrorsLocked(static_cast<std::size_t>(first - serials_.begin()));
}

std::uint64_t DebugRecorder::glErrorsSince(Mark since) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.glErrors - since.glErrors;
}

} // namespace verglas
