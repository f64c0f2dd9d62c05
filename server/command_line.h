#pragma once
// The server program's command line: a project folder, or a hub address with the server's
// credentials, and the options both modes share.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/network_server.h"

namespace orvane {

struct ServerCommandLine {
    std::filesystem::path folder;      // project mode
    std::int32_t port = 27015;
    std::int32_t maxPlayers = ServerOptions{}.maxPlayers;
    std::string hubUrl;                // hub mode
    std::string credentials;           // "GameKey " + key or "Instance " + token
    std::string publicAddress;         // empty: the hub decides
    double exitWhenEmpty = 0;          // seconds; 0 or less: never
    std::filesystem::path cacheFolder; // installed games

    bool hubMode() const { return !hubUrl.empty(); }
};

// Secrets that may come from the environment instead of the command line, where every local user
// can read them.
struct ServerEnvironment {
    std::string gameKey;        // ORVANE_GAME_KEY
    std::string instanceToken;  // ORVANE_INSTANCE_TOKEN

    static ServerEnvironment fromProcess();
};

// The three lines logged when the command line cannot be used.
std::string serverUsageText();

// The values of a usable command line (the arguments after the program's name), or nothing when the
// usage text is due. A game key or instance token on the command line wins over the environment;
// from the environment the game key wins over the instance token. cacheFolder defaults to
// gamesFolder().
std::optional<ServerCommandLine> readServerCommandLine(const std::vector<std::string>& args,
                                                       const ServerEnvironment& environment);

// A base-10 integer after optional blanks and a sign, read up to the first other character; 0
// without digits. Nothing when the digits do not fit in 32 bits.
std::optional<std::int32_t> readOptionInt(std::string_view text);

// A floating-point number read up to the first character that does not belong to it; 0 when the
// text does not start with one. Nothing for a value that is not finite (too big, "inf", "nan").
std::optional<double> readOptionDouble(std::string_view text);

}  // namespace orvane
