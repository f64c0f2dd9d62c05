#pragma once
// The local test: the edited game served by the real server program from a private copy, with
// player programs joining it over UDP on this machine. The rules here are free functions; the
// editor's startLocalTest and stopLocalTest (local_test.cpp) run them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::editor {

// The server listens on this UDP port of this machine; the players join 127.0.0.1 there.
inline constexpr std::uint16_t kLocalServerPort = 27015;
inline constexpr const char* kLocalServerProgram = "OrvaneServer";
inline constexpr const char* kLocalPlayerProgram = "OrvanePlayer";
// The game copies live in a folder of this name followed by six random characters.
inline constexpr const char* kLocalTestFolderPrefix = "orvane-local-server-";

// When the usual port is taken (by another server of this machine, say), the next ones are tried.
inline constexpr int kLocalServerPortTries = 16;

// The first of kLocalServerPortTries ports from `preferred` on that `isFree` accepts; 0 when none
// is free.
std::uint16_t chooseLocalServerPort(std::uint16_t preferred, const std::function<bool(std::uint16_t)>& isFree);

// What the Output says of a local server that ended by itself with this wait status: nothing for
// a clean end (the user stopped it), otherwise how it ended.
std::optional<std::string> localServerEnding(int waitStatus);

// "127.0.0.1:<port>", where the players find the server.
std::string localServerAddress(std::uint16_t port);

// The server's arguments: the copy's folder and its port.
std::vector<std::string> localServerArguments(const std::filesystem::path& gameFolder, std::uint16_t port);

// Player `number`'s arguments (numbers start at 1): the server address and the name "Player<n>",
// for a project that has a folder, its assets folder so pictures and sounds resolve, and with more
// than one player its window's place among theirs ("--window <number>/<players>").
std::vector<std::string> localPlayerArguments(int number, const std::filesystem::path& projectFolder,
                                              std::uint16_t port, int players = 1);

// Makes `folder` ready to take a fresh copy of the game: a new private folder (mode 0700, fresh
// name) inside `temporaryParent` when `folder` is empty or gone, otherwise the same folder emptied.
// A folder that is not private (another owner, writable by others) is never reused: a new one is
// made. `folder` is updated; the error text is returned, empty on success.
std::string prepareLocalTestFolder(std::filesystem::path& folder, const std::filesystem::path& temporaryParent);

}  // namespace orvane::editor
