#pragma once
// Collects what the logger writes while it lives, for tests of log lines.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace orvane::testing {

class LogCapture {
public:
    LogCapture() {
        id_ = log::addSink([this](log::Level level, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(log::levelName(level)) + ": " + std::string(message));
        });
    }
    ~LogCapture() { log::removeSink(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line as "<level>: <message>", in order.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view line) const {
        for (const std::string& l : lines()) {
            if (l == line) return true;
        }
        return false;
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace orvane::testing
