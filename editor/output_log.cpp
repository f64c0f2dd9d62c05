/*
 * Keeps a bounded queue of log lines and a follow flag behind one mutex. Appending adds at the
 * back and drops from the front, and the other methods read, copy or empty the queue under the
 * same lock.
 */
#include "editor/output_log.h"

namespace orvane::editor {

LevelColour logLevelColour(log::Level level) {
    switch (level) {
    case log::Level::Warn: return {1.0f, 0.8f, 0.35f, 1.0f, false};
    case log::Level::Error: return {1.0f, 0.42f, 0.4f, 1.0f, false};
    default: return {1, 1, 1, 1, true};
    }
}

void OutputLog::append(log::Level level, std::string_view text) {
    LogLine line{level, std::string(text)};
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    while (lines_.size() > kMaxLines) lines_.pop_front();
    scrollToBottom_ = true;
}

void OutputLog::clear() {
    // Declared outside the locked block, so the old lines are destroyed after the mutex is
    // released and logging threads do not wait for it.
    std::deque<LogLine> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(lines_);
    }
}

void OutputLog::read(const std::function<void(const std::deque<LogLine>&, bool&)>& f) {
    std::lock_guard lock(mutex_);
    f(lines_, scrollToBottom_);
}

std::size_t OutputLog::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::deque<LogLine> OutputLog::snapshot() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool OutputLog::scrollToBottom() const {
    std::lock_guard lock(mutex_);
    return scrollToBottom_;
}

}  // namespace orvane::editor
