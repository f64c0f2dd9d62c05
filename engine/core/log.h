#pragma once
// The process-wide logger. Every line is written as "[level] message" to standard output (standard
// error for errors) and handed to every registered sink, under one mutex. A sink must never log.

#include <cstdint>
#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace orvane::log {

enum class Level : std::int32_t { Info = 0, Warn = 1, Error = 2 };

using Sink = std::function<void(Level, std::string_view)>;

const char* levelName(Level level);

// Never fails; may be called from any thread.
void write(Level level, std::string_view message);

// Ids start at 1 and are never reused.
int addSink(Sink sink);
void removeSink(int id);

template <typename... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Info, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void warn(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Warn, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Error, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace orvane::log
