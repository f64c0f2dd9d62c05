// Reading the server program's command line: modes, options, numbers and the secrets from the
// environment.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/files/installed_games.h"
#include "server/command_line.h"

namespace orvane {
namespace {

using Args = std::vector<std::string>;

// The environment is empty unless a case names one, so variables set in the shell that runs the
// tests cannot change a result.
std::optional<ServerCommandLine> read(const Args& args, const ServerEnvironment& environment = {}) {
    return readServerCommandLine(args, environment);
}

TEST(ServerCommandLine, UsageTextHasThreeAlignedLines) {
    // Adjacent literals join into one string, so the spaces that align the lines are compared too.
    // The last line has no newline.
    EXPECT_EQ(serverUsageText(),
              "Usage: OrvaneServer <projectFolder> [--port 27015] [--max-players 50]\n"
              "       OrvaneServer --hub <url> (--game-key <key> | --instance-token <token>) [--port 27015]\n"
              "                    [--public-address <host>] [--exit-when-empty <seconds>] [--cache <folder>]");
}

// The wrapping rows catch a number cut down to 32 bits before its range is checked: 4294994311 -
// 4294967296 is 27015, a valid port, and 4294967304 would become 8 players. 1e999 is too large for
// a double and is refused like inf.
TEST(ServerCommandLine, RefusedCommandLinesGetTheUsage) {
    const struct {
        const char* name;
        Args args;
    } cases[] = {
        {"nothing", {}},
        {"port out of range", {"game", "--port", "70000"}},
        {"port zero", {"game", "--port", "0"}},
        {"port without digits", {"game", "--port", "abc"}},
        {"port wrapping into range", {"game", "--port", "4294994311"}},
        {"port beyond 64 bits", {"game", "--port", "99999999999999999999999"}},
        {"option without value", {"game", "--port"}},
        {"unknown option", {"game", "--verbose", "1"}},
        {"bare dashes", {"game", "--"}},
        {"no players", {"game", "--max-players", "0"}},
        {"negative players", {"game", "--max-players", "-3"}},
        {"players wrapping", {"game", "--max-players", "4294967304"}},
        {"hub without credentials", {"--hub", "https://hub"}},
        {"hub with a folder", {"game", "--hub", "https://hub", "--game-key", "k"}},
        {"credentials without hub or folder", {"--game-key", "k"}},
        {"endless wait", {"game", "--exit-when-empty", "1e999"}},
        {"infinite wait", {"game", "--exit-when-empty", "inf"}},
        {"wait not a number", {"game", "--exit-when-empty", "nan"}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read(c.args)) << c.name;
    }
}

// Each row lists every field it expects, so an option that disturbs another field's default fails
// too. Text without a number depends on the option: soon gives a wait of 0, which the serve loop
// takes as never, while abc as a port is refused above.
TEST(ServerCommandLine, ProjectModeOptions) {
    const struct {
        const char* name;
        Args args;
        const char* folder;
        std::int32_t port;
        std::int32_t maxPlayers;
        double exitWhenEmpty;
    } cases[] = {
        {"defaults", {"game"}, "game", 27015, 50, 0},
        {"one point is a folder", {".", "--max-players", "8"}, ".", 27015, 8, 0},
        {"one dash is a folder", {"-"}, "-", 27015, 50, 0},
        {"trailing letters ignored", {"game", "--port", "27015x"}, "game", 27015, 50, 0},
        {"blanks and sign", {"game", "--port", "  +4000"}, "game", 4000, 50, 0},
        {"later option wins", {"game", "--port", "1", "--port", "2"}, "game", 2, 50, 0},
        {"later folder wins", {"a", "b"}, "b", 27015, 50, 0},
        {"largest port", {"game", "--port", "65535"}, "game", 65535, 50, 0},
        {"wait in seconds", {"game", "--exit-when-empty", "2.5"}, "game", 27015, 50, 2.5},
        {"wait not a number is never", {"game", "--exit-when-empty", "soon"}, "game", 27015, 50, 0},
        {"largest player limit", {"game", "--max-players", "2147483647"}, "game", 27015, 2147483647, 0},
    };
    for (const auto& c : cases) {
        const auto line = read(c.args);
        // Must end the test on an empty result, because the checks below dereference line.
        ASSERT_TRUE(line) << c.name;
        EXPECT_FALSE(line->hubMode()) << c.name;
        EXPECT_EQ(line->folder, c.folder) << c.name;
        EXPECT_EQ(line->port, c.port) << c.name;
        EXPECT_EQ(line->maxPlayers, c.maxPlayers) << c.name;
        EXPECT_EQ(line->exitWhenEmpty, c.exitWhenEmpty) << c.name;
        EXPECT_EQ(line->cacheFolder, gamesFolder()) << c.name;
    }
}

TEST(ServerCommandLine, HubModeOptions) {
    const auto line = read({"--hub", "https://hub.example", "--game-key", "k1", "--port", "4000", "--max-players",
                            "3", "--public-address", "play.example", "--exit-when-empty", "30", "--cache",
                            "/srv/games"});
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->hubMode());
    EXPECT_EQ(line->hubUrl, "https://hub.example");
    // The scheme word is already joined to the key, so HubLink receives one finished string.
    EXPECT_EQ(line->credentials, "GameKey k1");
    EXPECT_EQ(line->port, 4000);
    // Still parsed in hub mode, although serve then uses the registration's player limit.
    EXPECT_EQ(line->maxPlayers, 3);
    EXPECT_EQ(line->publicAddress, "play.example");
    EXPECT_EQ(line->exitWhenEmpty, 30);
    EXPECT_EQ(line->cacheFolder, "/srv/games");
    EXPECT_TRUE(line->folder.empty());
}

// On the command line the last credential option wins, whichever kind it is: a key followed by a
// token gives Instance t. The environment counts only when neither option is given, and there the
// game key goes before the token.
TEST(ServerCommandLine, CredentialsFromTheCommandLineOrTheEnvironment) {
    const ServerEnvironment both{"env-key", "env-token"};
    const ServerEnvironment tokenOnly{"", "env-token"};
    const struct {
        const char* name;
        Args args;
        ServerEnvironment environment;
        const char* credentials;  // null: refused
    } cases[] = {
        {"key then token", {"--hub", "h", "--game-key", "k", "--instance-token", "t"}, {}, "Instance t"},
        {"token then key", {"--hub", "h", "--instance-token", "t", "--game-key", "k"}, {}, "GameKey k"},
        {"command line wins", {"--hub", "h", "--instance-token", "t"}, both, "Instance t"},
        {"game key from the environment", {"--hub", "h"}, both, "GameKey env-key"},
        {"instance token from the environment", {"--hub", "h"}, tokenOnly, "Instance env-token"},
        {"empty variables count as unset", {"--hub", "h"}, {"", ""}, nullptr},
    };
    for (const auto& c : cases) {
        const auto line = read(c.args, c.environment);
        // A null expectation means refusal, and there is then no value to compare.
        if (!c.credentials) {
            EXPECT_FALSE(line) << c.name;
            continue;
        }
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(line->credentials, c.credentials) << c.name;
    }
}

// Without --hub, secrets in the environment must neither turn on hub mode nor make the line
// invalid.
TEST(ServerCommandLine, EnvironmentSecretsLeaveProjectModeAlone) {
    const auto line = read({"game"}, {"env-key", "env-token"});
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->hubMode());
    EXPECT_EQ(line->folder, "game");
}

// Text with no leading number, such as x9, reads as 0, while a number outside 32 bits gives
// nothing, so callers can tell the two apart. A sign must touch its first digit: - 5 is 0. Leading
// zeros do not count towards overflow. The lowest value is written -2147483647 - 1 because
// 2147483648 does not fit a 32-bit int before the minus applies.
TEST(ServerCommandLine, IntegersStopAtTheFirstOtherCharacterAndCheckTheirRange) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"42", 42},          {"  -17", -17},      {"+8x", 8},          {"", 0},
        {"x9", 0},           {"- 5", 0},          {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},         {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},            {"000000000000000000012", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readOptionInt(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace orvane
