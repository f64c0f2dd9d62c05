/*
 * Exercises installing a package into a folder named after its SHA-256 digest, from the hash check
 * through unpacking to finding the result again. The tests build package bytes with writePackage,
 * hash them with sha256Hex, pass both to installPackage with a games folder, then look at the
 * returned path, the error text and what is left on disk. installedGamePath is the lookup side: it
 * has to answer empty until an install has finished and give the same path afterwards. The tests
 * that write do so in a TempFolder of their own, so they share nothing but the constant kGame.
 */
#include "engine/files/installed_games.h"

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "engine/files/tests/temp_folder.h"
#include "tests/fakehub/scoped_env.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

// One entry of each kind: game.json, a script and an asset. The asset ends in two NUL bytes, so
// its length of 10 is spelled out; a plain literal would stop at the first NUL and lose both.
// Tests use kGame[0] and kGame[1] by position, so keep the order.
const std::vector<PackageEntry> kGame = {
    {"game.json", "{\"format\":1}"},
    {"scripts/Main.luau", "print('hi')"},
    {"assets/pics/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
};

std::string upper(std::string s) {
    // toupper is undefined for a negative char, hence the step through unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

unsigned modeOf(const fs::path& p) {
    // Zeroed first, so a path that stat cannot read comes out as mode 0.
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type, so a folder compares equal to plain
    // 0700.
    return st.st_mode & 0777;
}

TEST(Sha256Hex, MatchesKnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The length is given because the first byte is NUL: the whole buffer must be hashed, not the
    // text up to a terminator.
    EXPECT_EQ(sha256Hex(std::string("\0\xff", 2)), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8");
}

TEST(InstallPackage, RefusesBytesThatDoNotMatchThePublishedHash) {
    TempFolder games;
    const std::string bytes = writePackage(kGame);
    const std::string hash = sha256Hex(bytes);
    // In turn: the right digest in capitals, 63 digits, 65 digits, the digest of other bytes, and
    // nothing. The first shows that the text must match exactly; equal hexadecimal value is not
    // enough.
    for (const std::string& published : {upper(hash), hash.substr(0, 63), hash + "0", sha256Hex("other"),
                                         std::string()}) {
        std::string error;
        EXPECT_FALSE(installPackage(bytes, published, games.path(), error)) << published;
        EXPECT_EQ(error, "The downloaded game does not match what the hub published");
    }
    // The hash is compared before anything touches the disk, so five refusals leave no trace.
    EXPECT_TRUE(fs::is_empty(games.path()));
}

TEST(InstallPackage, UnpacksOnceAndFindsTheGameByItsHash) {
    TempFolder root;
    // Neither level exists yet, so the lookup must cope with a missing folder and the install has
    // to create both.
    const fs::path games = root.path() / "Orvane" / "games";
    const std::string bytes = writePackage(kGame);
    const std::string hash = sha256Hex(bytes);
    EXPECT_FALSE(installedGamePath(hash, games));

    std::string error;
    auto first = installPackage(bytes, hash, games, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(*first, games / hash);
    EXPECT_EQ(modeOf(games), 0700u);  // created private
    for (const PackageEntry& e : kGame) EXPECT_EQ(readFile(*first / e.name), e.bytes) << e.name;
    // This marker tells a finished install from one that was cut short; the lookup depends on it.
    EXPECT_EQ(readFile(*first / ".installed"), "\n");
    EXPECT_EQ(installedGamePath(hash, games), first);

    // The second install finds the first and writes nothing: a change made since stays.
    const fs::path script = *first / "scripts/Main.luau";
    // The temporary stream closes at the end of this statement, so the change is on disk before
    // the second install looks.
    std::ofstream(script) << "changed";
    auto second = installPackage(bytes, hash, games, error);
    EXPECT_EQ(second, first);
    EXPECT_EQ(readFile(script), "changed");
    // No partial folder is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(games), fs::directory_iterator()), 1);
}

TEST(InstallPackage, ReplacesAnInterruptedInstall) {
    TempFolder games;
    const std::string bytes = writePackage(kGame);
    const std::string hash = sha256Hex(bytes);
    // The hash's folder exists but has no .installed marker, as after an install that stopped
    // halfway.
    games.write(hash + "/scripts/Leftover.luau", "old");
    EXPECT_FALSE(installedGamePath(hash, games.path()));

    std::string error;
    auto installed = installPackage(bytes, hash, games.path(), error);
    ASSERT_TRUE(installed) << error;
    // The old folder is removed as a whole. Unpacking over it would leave this file among the
    // game's own.
    EXPECT_FALSE(fs::exists(*installed / "scripts/Leftover.luau"));
    EXPECT_EQ(readFile(*installed / "game.json"), kGame[0].bytes);
    // A plain file standing at the hash's name is cleared away the same way.
    TempFolder other;
    other.write(hash, "not a folder");
    EXPECT_TRUE(installPackage(bytes, hash, other.path(), error)) << error;
}

TEST(InstallPackage, ReportsABadPackageAndLeavesNoFolder) {
    TempFolder games;
    // 4 bytes of magic and 12 zeros make exactly one 16-byte header, with 0 in the version field.
    // The hash passed below is the right one for these bytes, so the failure comes from reading
    // the package and not from the hash check.
    const std::string bytes = "OPKG" + std::string(12, '\0');
    std::string error;
    EXPECT_FALSE(installPackage(bytes, sha256Hex(bytes), games.path(), error));
    EXPECT_EQ(error, "This package was made by a different version of Orvane");
    EXPECT_TRUE(fs::is_empty(games.path()));
}

TEST(InstallPackage, ConcurrentInstallsOfOnePackageAgree) {
    const std::string bytes = writePackage(kGame);
    const std::string hash = sha256Hex(bytes);
    // The outcome depends on thread timing, so the race is run ten times, each in an empty folder.
    for (int round = 0; round < 10; ++round) {
        TempFolder games;
        // Sized before the threads start: each thread writes only its own element and nothing
        // reallocates, so no lock is needed.
        std::vector<std::optional<fs::path>> results(4);
        std::vector<std::string> errors(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            // i is captured by value because the loop changes it while earlier threads are
            // running.
            threads.emplace_back([&, i] { results[i] = installPackage(bytes, hash, games.path(), errors[i]); });
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < 4; ++i) {
            // A thread that loses the race must return the winner's folder, not an error.
            ASSERT_TRUE(results[i]) << errors[i];
            EXPECT_EQ(*results[i], games.path() / hash);
        }
        EXPECT_EQ(readFile(games.path() / hash / "scripts/Main.luau"), kGame[1].bytes);
        // The one entry is the hash's folder; losing threads have to clear away whatever they
        // unpacked.
        EXPECT_EQ(std::distance(fs::directory_iterator(games.path()), fs::directory_iterator()), 1);
    }
}

TEST(InstalledGames, AreTrustedOnlyInAPrivateFolder) {
    TempFolder games;
    const std::string bytes = writePackage(kGame);
    const std::string hash = sha256Hex(bytes);
    std::string error;
    ASSERT_TRUE(installPackage(bytes, hash, games.path(), error)) << error;

    // The finished install is unchanged, but once group or others can write to the folder, both
    // the lookup and a new install refuse it.
    fs::permissions(games.path(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(installedGamePath(hash, games.path()));
    EXPECT_FALSE(installPackage(bytes, hash, games.path(), error));
    EXPECT_EQ(error, "Other users can change " + games.path().generic_string() + ", so games are not installed there");

    // The mode is read again on each call, so taking the bits away is enough for the same install
    // to be found.
    fs::permissions(games.path(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    EXPECT_TRUE(installedGamePath(hash, games.path()));
}

TEST(InstalledGames, NeedAWellFormedHash) {
    TempFolder games;
    const std::string hash(64, 'a');
    // Both folders are made by hand with a marker, so the capital-letter hash below is refused for
    // its form and not because nothing is there.
    games.write(hash + "/.installed", "\n");
    games.write(upper(hash) + "/.installed", "\n");
    EXPECT_TRUE(installedGamePath(hash, games.path()));
    for (const std::string& text : {upper(hash), hash.substr(1), hash + "a", std::string("../escape"), std::string()}) {
        EXPECT_FALSE(installedGamePath(text, games.path())) << text;
    }
}

TEST(GamesFolder, LivesInThePerUserDataFolder) {
    {
        const test::ScopedEnv appData("LOCALAPPDATA", "/data/user");
        EXPECT_EQ(gamesFolder(), fs::path("/data/user/Orvane/games"));
    }
    const test::ScopedEnv noAppData("LOCALAPPDATA", std::nullopt);
    const fs::path fallback = gamesFolder();
    EXPECT_EQ(fallback.filename(), "games");
    EXPECT_EQ(fallback.parent_path().filename(), "Orvane");
    // The temporary folder is commonly shared between users, so the fallback must not be built
    // directly on it.
    EXPECT_NE(fallback.parent_path().parent_path(), fs::temp_directory_path());
}

TEST(GamesFolder, AnEmptyFolderIsNeverTheWorkingFolder) {
    // gamesFolder() is empty when there is no per-user folder at all.
    const std::string bytes = writePackage({{"game.json", "{}"}});
    std::string error;
    EXPECT_FALSE(installPackage(bytes, sha256Hex(bytes), fs::path(), error));
    EXPECT_EQ(error, "There is no per-user folder to install games into");
    // An empty base joined with the hash is a relative path, which would land in the working
    // folder; this looks for exactly that.
    EXPECT_FALSE(fs::exists(sha256Hex(bytes)));
}

TEST(WriteGameFilesSafely, RefusesNamesOutsideTheRule) {
    TempFolder target;
    std::vector<PackageEntry> entries = {
        {"game.json", "{}"},
        {"scripts/../../evil.luau", "x"},
        {"scripts/after.luau", "never written"},
    };
    // Entries are written in order and the first refused name ends the work. From target/game,
    // this name would resolve to target/evil.luau, which is checked below.
    EXPECT_EQ(writeGameFilesSafely(entries, target.path() / "game"), "Refusing to write scripts/../../evil.luau");
    EXPECT_EQ(readFile(target.path() / "game/game.json"), "{}");  // written before the refusal
    EXPECT_FALSE(fs::exists(target.path() / "evil.luau"));
    EXPECT_FALSE(fs::exists(target.path() / "game/scripts/after.luau"));
}

TEST(WriteGameFilesSafely, ReportsFilesThatCannotBeWritten) {
    TempFolder target;
    target.write("game/scripts", "a file where a folder should be");
    // The folder scripts cannot be made because a file has that name, yet the message names the
    // entry being written.
    EXPECT_EQ(writeGameFilesSafely({{"scripts/a.luau", "x"}}, target.path() / "game"),
              "Could not write " + (target.path() / "game/scripts/a.luau").generic_string());
    target.write("blocked", "a file where the target should be");
    // Even with no entries the target folder is created. Only the start is compared because the
    // system's own reason follows the colon.
    EXPECT_TRUE(writeGameFilesSafely({}, target.path() / "blocked/game").starts_with(
        "Could not create " + (target.path() / "blocked/game").generic_string() + ": "));
}

}  // namespace
}  // namespace orvane
