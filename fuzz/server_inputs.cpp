// What the server program reads from outside before it serves: its command line and the hub's
// answer to registering. Any bytes must give a result or a refusal, never a crash. The first byte
// picks which: even for the answer's body, odd for command-line words separated by NUL bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hub/json_text.h"
#include "server/command_line.h"
#include "server/hub_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        orvane::HubResponse response;
        response.status = 200;
        response.body = orvane::parseJsonText(text).value_or(nlohmann::json());
        std::string error;
        const auto registration = orvane::parseServerRegistration(response, error);
        if (registration && !(registration->heartbeatSeconds >= 1)) __builtin_trap();
        if (!registration && error.empty()) __builtin_trap();
        return 0;
    }
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    const auto line = orvane::readServerCommandLine(args, {"key", ""});
    if (line) {
        if (line->port < 1 || line->port > 65535 || line->maxPlayers < 1) __builtin_trap();
        if (!std::isfinite(line->exitWhenEmpty)) __builtin_trap();
        if (line->hubMode() != line->folder.empty()) __builtin_trap();  // one mode, never both
    }
    return 0;
}
