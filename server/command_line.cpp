/*
 * Reads the server's arguments into one settings value and accepts or rejects it as a whole. A
 * single pass over the arguments fills in the fields, the environment supplies credentials only if
 * no option did, and a last check makes sure that the result describes exactly one of the two
 * modes. Malformed numbers, unknown options and missing values all end in an empty result, without
 * saying which argument was at fault.
 */
#include "server/command_line.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/files/installed_games.h"

namespace orvane {

namespace {

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, so the caller treats unset and empty alike.
    return value ? value : "";
}

bool startsWithDashes(std::string_view text) { return text.size() >= 2 && text[0] == '-' && text[1] == '-'; }

bool isGood(const ServerCommandLine& line) {
    if (line.port < 1 || line.port > 65535 || line.maxPlayers <= 0) return false;
    // Without a hub address only a folder is needed, and credentials are ignored, so a game key
    // left in the environment doesn't get in the way. With one, credentials are required and a
    // folder is refused.
    if (line.hubUrl.empty()) return !line.folder.empty();
    return !line.credentials.empty() && line.folder.empty();
}

}  // namespace

ServerEnvironment ServerEnvironment::fromProcess() {
    return {environmentText("ORVANE_GAME_KEY"), environmentText("ORVANE_INSTANCE_TOKEN")};
}

std::string serverUsageText() {
    return "Usage: OrvaneServer <projectFolder> [--port 27015] [--max-players 50]\n"
           "       OrvaneServer --hub <url> (--game-key <key> | --instance-token <token>) [--port 27015]\n"
           "                    [--public-address <host>] [--exit-when-empty <seconds>] [--cache <folder>]";
}

std::optional<std::int32_t> readOptionInt(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 - (text[at] - '0');
        // Checked after each digit, so value never goes far past the 32-bit range and the 64-bit
        // product can't overflow, however long the text is.
        if (value < kMin) return std::nullopt;
    }
    if (!negative) {
        // Only the negative sign can reach this value: "-2147483648" is accepted, "2147483648" is
        // not.
        if (value == kMin) return std::nullopt;
        value = -value;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<double> readOptionDouble(std::string_view text) {
    const std::string copy(text);  // strtod needs the terminator
    const double value = std::strtod(copy.c_str(), nullptr);
    // strtod returns infinity for a number that is too big, such as "1e999", so this one test
    // covers that as well as "inf" and "nan".
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<ServerCommandLine> readServerCommandLine(const std::vector<std::string>& args,
                                                       const ServerEnvironment& environment) {
    ServerCommandLine line;
    line.cacheFolder = gamesFolder();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A one-character argument, "." or "-" say, is always a folder.
        if (arg.size() <= 1) {
            line.folder = arg;
            continue;
        }
        // An argument with a single dash, such as "-x", is also taken as a folder. When several
        // folders are given, the last one counts.
        if (!startsWithDashes(arg)) {
            line.folder = arg;
            continue;
        }
        // Each option takes a value, so one at the very end is an error. The value is used as it
        // stands, even if it starts with dashes itself.
        if (i + 1 >= args.size()) return std::nullopt;
        const std::string& value = args[i + 1];
        if (arg == "--hub") {
            line.hubUrl = value;
        } else if (arg == "--port") {
            const auto port = readOptionInt(value);
            if (!port) return std::nullopt;
            line.port = *port;
        } else if (arg == "--cache") {
            line.cacheFolder = value;
        } else if (arg == "--game-key") {
            line.credentials = "GameKey " + value;
        } else if (arg == "--max-players") {
            const auto maxPlayers = readOptionInt(value);
            if (!maxPlayers) return std::nullopt;
            line.maxPlayers = *maxPlayers;
        } else if (arg == "--instance-token") {
            line.credentials = "Instance " + value;
        } else if (arg == "--public-address") {
            line.publicAddress = value;
        } else if (arg == "--exit-when-empty") {
            const auto seconds = readOptionDouble(value);
            if (!seconds) return std::nullopt;
            line.exitWhenEmpty = *seconds;
        } else {
            return std::nullopt;
        }
        // Steps over the value, which would otherwise be read as the next argument.
        ++i;
    }
    if (line.credentials.empty()) {
        if (!environment.gameKey.empty()) {
            line.credentials = "GameKey " + environment.gameKey;
        } else if (!environment.instanceToken.empty()) {
            line.credentials = "Instance " + environment.instanceToken;
        }
    }
    // Ranges and modes are checked only here, once everything is read, so the order of the
    // arguments doesn't matter.
    if (!isGood(line)) return std::nullopt;
    return line;
}

}  // namespace orvane
