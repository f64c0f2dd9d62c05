/*
 * Writes log lines to the console and passes each message to the registered sinks. Writing, adding
 * and removing share one registry and its mutex. Sinks run while that non-recursive mutex is held,
 * so a sink must neither log nor add or remove sinks. Escaping is a separate step for the caller,
 * since write passes the message on as it is.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvane::log {

namespace {

struct Registry {
    std::mutex mutex;
    int nextId = 1;
    std::vector<std::pair<int, Sink>> sinks;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for below
        // 32.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 32 || byte == 127) {
            out += fmt::format("\\x{:02x}", byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

const char* levelName(Level level) {
    switch (level) {
        case Level::Info: return "info";
        case Level::Warn: return "warn";
        case Level::Error: return "error";
    }
    return "?";
}

void write(Level level, std::string_view message) {
    std::string line = fmt::format("[{}] {}\n", levelName(level), message);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // A closed stream loses the line silently; the sinks still get it.
    std::FILE* stream = level == Level::Error ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
    // Linux has no debugger output channel; the console line serves the same purpose.
    for (const auto& [id, sink] : r.sinks) sink(level, message);
}

int addSink(Sink sink) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int id = r.nextId++;
    r.sinks.emplace_back(id, std::move(sink));
    return id;
}

void removeSink(int id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.sinks, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace orvane::log
