#pragma once
// The process-wide logger. Every line is written as "[level] message" to standard output (standard
// error for errors) and handed to every registered sink, under one mutex. A sink must never log.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orvane::log {

enum class Level : std::int32_t { Info = 0, Warn = 1, Error = 2 };

using Sink = std::function<void(Level, std::string_view)>;

const char* levelName(Level level);

// Text from outside the process (a peer's name or reason) as it may go into a message: control
// characters (below 32, 127, and U+0080 to U+009F) become \xNN or \u00NN, so that such text can
// neither start a line of its own nor reach a terminal as a command. Everything else stays.
std::string escaped(std::string_view text);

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
