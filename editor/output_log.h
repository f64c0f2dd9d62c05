#pragma once
// The lines the Output panel shows: every log line written while the editor runs, with its level.
// The logger hands lines over on whichever thread logs, so the store has a lock of its own, taken by
// the log sink and by the panel (reading, clearing). Nothing logs while holding it.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace orvane::editor {

struct LogLine {
    log::Level level = log::Level::Info;
    std::string text;  // as logged, without the level prefix and the line end
};

// RGBA floats; the panel's text colour for info (and anything else) is the style's.
struct LevelColour {
    float r = 1, g = 1, b = 1, a = 1;
    bool useTextColour = false;
};
LevelColour logLevelColour(log::Level level);

class OutputLog {
public:
    static constexpr std::size_t kMaxLines = 2000;

    // The log sink: appends the line, dropping the oldest beyond the limit, and asks the panel to
    // follow the newest line. Safe on any thread.
    void append(log::Level level, std::string_view text);
    // Removes every line and releases the storage.
    void clear();

    // Runs f with the lines (oldest first) and the follow flag under the lock. f must not log.
    void read(const std::function<void(const std::deque<LogLine>& lines, bool& scrollToBottom)>& f);

    std::size_t size() const;
    // A copy of the lines, for tests and tools.
    std::deque<LogLine> snapshot() const;
    bool scrollToBottom() const;

private:
    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
    bool scrollToBottom_ = false;
};

}  // namespace orvane::editor
