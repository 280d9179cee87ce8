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
}

std::vector<DebugMessage> DebugRecorder::messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<DebugMessage> DebugRecorder::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(messages_, {});
}

std::vector<DebugMessage> DebugRecorder::takeGlErrors(std::size_t from)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DebugMessage> errors;
    if (from >= messages_.size())
        return errors;
    const auto begin = messages_.begin() + static_cast<std::ptrdiff_t>(from);
    const auto kept = std::stable_partition(begin, messages_.end(), [](const DebugMessage& m) { return !m.isGlError(); });
    errors.assign(std::make_move_iterator(kept), std::make_move_iterator(messages_.end()));
    messages_.erase(kept, messages_.end());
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
}

} // namespace verglas
