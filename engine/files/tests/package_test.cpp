/*
 * Pins down the package format byte by byte, together with the rules on which files may go into
 * one. A package is a 16-byte header followed by a zlib stream; inflated, the stream is a count
 * and then length-prefixed names and contents. Small helpers build such bytes by hand, so that
 * readPackage can be given input that writePackage would not produce, such as a false size or
 * entries out of order. The remaining tests gather files from a project folder with
 * collectGameFiles, which applies the same name rule and the same kind of limits.
 */
#include "engine/core/log.h"
#include "engine/files/package.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/files/tests/temp_folder.h"

namespace orvane {
namespace {

using testing::TempFolder;

// Writes the low byte first: le(1, 4) is 01 00 00 00. Bits above the requested width are dropped.
std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// A payload with the entries exactly as given (no sorting), and the count field as given.
std::string payloadOf(const std::vector<PackageEntry>& entries, std::optional<std::uint32_t> count = {}) {
    // A count passed by the caller replaces the true one, so a payload can claim 2 entries and
    // hold 1.
    std::string out = le(count.value_or(static_cast<std::uint32_t>(entries.size())), 4);
    // Each entry is name length, name, data length, data. game.json holding {} takes 4 + 9 + 4 + 2
    // = 19 bytes, and the count in front brings the payload to 23.
    for (const PackageEntry& e : entries) out += le(e.name.size(), 4) + e.name + le(e.bytes.size(), 4) + e.bytes;
    return out;
}

std::string deflated(std::string_view data) {
    // compressBound gives the worst case. compress2 then stores the real length in size, and the
    // resize below cuts the buffer to it; without that, zero bytes would trail the stream.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

// The header is 4 bytes of magic, 4 of version and 8 of announced payload size, 16 in all. The
// announced size is passed separately from the stream so that a test can make the two disagree.
std::string packageBytes(std::string_view stream, std::uint64_t announced, std::uint32_t version = 1) {
    return "OPKG" + le(version, 4) + le(announced, 8) + std::string(stream);
}

// The honest form: the announced size is the payload's true size, so a refusal must come from the
// payload itself.
std::string packageOf(std::string_view payload) { return packageBytes(deflated(payload), payload.size()); }

// 2000 files and 100 × 1024 × 1024 = 104857600 bytes of content, which messages show as 100 MB.
const PackageLimits kStandard{2000, 104857600};

TEST(GameFileName, FollowsTheNameRule) {
    struct Case {
        std::string name;
        bool allowed;
    };
    // Extensions match in any case (x.LUAU), but folder names and game.json do not (Scripts,
    // Game.json). Device names count up to the first dot, so con.backup.png is refused, while
    // com10 is not a device and passes. The device, trailing dot and trailing space rules apply
    // because Windows cannot keep such names as written. The name with a NUL is given its length,
    // 16, or the literal would end at scripts/a and test something else.
    const Case cases[] = {
        {"game.json", true},
        {"scripts/x.luau", true},
        {"scripts/x.LUAU", true},
        {"scripts/sub/deeper/x.luau", true},
        {"assets/sub/pic.JPEG", true},
        {"assets/a b.png", true},
        {"assets/song.mp3", true},
        {"assets/s.wav", true},
        {"assets/s.flac", true},
        {"assets/s.jpg", true},
        {"assets/caf\xC3\xA9.png", true},
        {"assets/com10.png", true},
        {"", false},
        {"Game.json", false},
        {"game.json/x", false},
        {"scripts/../game.json", false},
        {"scripts/./x.luau", false},
        {"/game.json", false},
        {"scripts//x.luau", false},
        {"scripts\\x.luau", false},
        {"assets/CON.png", false},
        {"assets/con.backup.png", false},
        {"assets/lpt9.wav", false},
        {"assets/Nul.png", false},
        {"assets/x.png.", false},
        {"assets/x.png ", false},
        {"assets/dir./x.png", false},
        {"Scripts/x.luau", false},
        {"scripts/x.lua", false},
        {"scripts/readme.txt", false},
        {"assets/x.gif", false},
        {"assets/x.luau", false},
        {"scripts/a:b.luau", false},
        {"scripts/a*.luau", false},
        {"scripts/a?.luau", false},
        {"scripts/a|b.luau", false},
        {"scripts/a\"b.luau", false},
        {"scripts/a<b>.luau", false},
        {std::string("scripts/a\x01.luau"), false},
        {std::string("scripts/a\0b.luau", 16), false},
        {"C:/game.json", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAllowedGameFileName(c.name), c.allowed) << c.name;

    // 240 bytes is the longest name.
    const std::string prefix = "scripts/";
    const std::string suffix = ".luau";
    // 8 bytes of prefix, 227 letters and 5 bytes of suffix make 240.
    const std::string longest = prefix + std::string(240 - prefix.size() - suffix.size(), 'a') + suffix;
    ASSERT_EQ(longest.size(), 240u);
    EXPECT_TRUE(isAllowedGameFileName(longest));
    // One more letter in the stem gives 241 bytes, with nothing else changed, so only the length
    // can be the reason for the refusal.
    EXPECT_FALSE(isAllowedGameFileName(prefix + "a" + longest.substr(prefix.size())));
}

TEST(Package, WriteThenReadGivesTheEntriesSortedByName) {
    std::string binary;
    // Every byte value once, so a reader that stops at NUL or alters line ends would be caught.
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    std::vector<PackageEntry> entries = {
        {"scripts/b.luau", "print('b')"},
        {"scripts/ab.luau", ""},
        {"game.json", "{\"format\":1}"},
        {"assets/\xC3\xA9.png", binary},
        {"scripts/a.luau", "print('a')"},
        {"assets/z.png", binary + binary},
    };
    const std::string bytes = writePackage(entries);

    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), "OPKG");
    EXPECT_EQ(bytes.substr(4, 4), le(1, 4));

    // Preset so that the check after the read can tell that success leaves the caller's error text
    // alone.
    std::string error = "untouched";
    auto read = readPackage(bytes, error, kStandard);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(error, "untouched");
    // Byte order: "assets/z" < "assets/\xC3" because 0xC3 is above every ASCII byte; "a" before "ab".
    const std::vector<std::string> expectedOrder = {"assets/z.png",   "assets/\xC3\xA9.png", "game.json",
                                                    "scripts/a.luau", "scripts/ab.luau",     "scripts/b.luau"};
    ASSERT_EQ(read->size(), expectedOrder.size());
    for (std::size_t i = 0; i < expectedOrder.size(); ++i) {
        EXPECT_EQ((*read)[i].name, expectedOrder[i]);
        // The original list is not sorted, so the content is looked up by name. This shows that
        // the bytes moved together with their names.
        auto original = std::find_if(entries.begin(), entries.end(),
                                     [&](const PackageEntry& e) { return e.name == expectedOrder[i]; });
        EXPECT_EQ((*read)[i].bytes, original->bytes) << expectedOrder[i];
    }
    // The header announces the payload size before compression.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    // Bytes 8 to 15 of the header. payloadOf does not compress, so its length is the number
    // expected there.
    EXPECT_EQ(bytes.substr(8, 8), le(payloadOf(entries).size(), 8));
}

TEST(Package, ZeroEntriesReadAsAnEmptyList) {
    std::string error;
    // The payload is the 4-byte count and nothing more, which is the shortest one the reader
    // accepts.
    auto read = readPackage(packageOf(le(0, 4)), error, kStandard);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->empty());
    EXPECT_TRUE(readPackage(writePackage({}), error, kStandard).has_value());
}

TEST(Package, RefusesBadPackagesWithTheirMessage) {
    // 46 bytes: 4 for the count, 19 for game.json and 4 + 14 + 4 + 1 = 23 for the script.
    const std::string good = payloadOf({{"game.json", "{}"}, {"scripts/a.luau", "x"}});
    const std::string goodStream = deflated(good);
    // 8 MiB of zeros deflate to a small stream. Announced as 1000 bytes, it must be refused once
    // it inflates past that, whatever it would grow to.
    std::string bomb(8 << 20, '\0');
    const std::string bombStream = deflated(payloadOf({{"game.json", bomb}}));
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // The announced size is first held against the largest payload the limits permit: 4 for the
    // count, 2000 × (4 + 240 + 4) for lengths and longest names, and 104857600 of content,
    // together 105353604. One more is too big. Exactly that much passes this check and is then
    // damaged, because the stream inflates to only 46 bytes. The count is also checked before the
    // entries: 2001 with no entries behind it reports too many files, not damage.
    const Case cases[] = {
        {"empty", "", "This is not an Orvane package"},
        {"15 bytes", std::string("OPKG") + std::string(11, '\0'), "This is not an Orvane package"},
        {"wrong magic", "OPKX" + le(1, 4) + le(0, 8), "This is not an Orvane package"},
        {"version 2", packageBytes(goodStream, good.size(), 2), "This package was made by a different version of Orvane"},
        {"version 0", packageBytes(goodStream, good.size(), 0), "This package was made by a different version of Orvane"},
        {"no stream", packageBytes("", 0), "The package is damaged"},
        {"empty payload", packageOf(""), "The package is damaged"},
        {"payload shorter than a count", packageOf("\x01\x00"), "The package is damaged"},
        {"announced size above the bound", packageBytes(goodStream, 105353605), "The package is too big"},
        {"announced size at the bound", packageBytes(goodStream, 105353604), "The package is damaged"},
        {"announced size far above", packageBytes(goodStream, ~std::uint64_t(0)), "The package is too big"},
        {"announced size too small", packageBytes(goodStream, good.size() - 1), "The package is damaged"},
        {"announced size too large", packageBytes(goodStream, good.size() + 1), "The package is damaged"},
        {"zip bomb announcing little", packageBytes(bombStream, 1000), "The package is damaged"},
        {"truncated stream", packageBytes(goodStream.substr(0, goodStream.size() - 5), good.size()),
         "The package is damaged"},
        {"garbage stream", packageBytes(std::string(64, '\x5a'), good.size()), "The package is damaged"},
        {"stream corrupted inside", packageBytes(goodStream.substr(0, 6) + "\xff\xff" + goodStream.substr(8), good.size()),
         "The package is damaged"},
        {"too many files", packageOf(le(2001, 4)), "The package has more than 2000 files"},
        {"count larger than the entries", packageOf(payloadOf({{"game.json", "{}"}}, 2)), "The package is damaged"},
        {"name running past the end", packageOf(le(1, 4) + le(50, 4) + "game.json"), "The package is damaged"},
        {"missing data length", packageOf(le(1, 4) + le(9, 4) + "game.json"), "The package is damaged"},
        {"data running past the end", packageOf(le(1, 4) + le(9, 4) + "game.json" + le(10, 4) + "{}"),
         "The package is damaged"},
        {"bytes after the last entry", packageOf(good + "x"), "The package is damaged"},
        {"refused name", packageOf(payloadOf({{"scripts/../game.json", "x"}})),
         "The package holds a file Orvane does not allow: scripts/../game.json"},
        {"out of order", packageOf(payloadOf({{"scripts/b.luau", ""}, {"scripts/a.luau", ""}})),
         "The package's files are out of order or repeated"},
        {"repeated", packageOf(payloadOf({{"scripts/a.luau", ""}, {"scripts/a.luau", ""}})),
         "The package's files are out of order or repeated"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so the message of the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(readPackage(c.bytes, error, kStandard)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

TEST(Package, LimitsOnContentBytesAndCountComeFromTheCaller) {
    const std::string twoMiB(2 << 20, 'x');
    const std::string bytes = writePackage({{"assets/a.png", twoMiB}, {"assets/b.png", twoMiB}});
    std::string error;
    // Two files of 2097152 bytes are 4194304 together, one more than this limit. The message
    // divides the limit by 1 MiB and rounds down, so 4194303 shows as 3 MB.
    EXPECT_FALSE(readPackage(bytes, error, PackageLimits{2000, (4 << 20) - 1}));
    EXPECT_EQ(error, "The package is bigger than 3 MB");
    // A total equal to the limit is accepted. Only content counts: with names and length fields
    // added, these bytes would be over it.
    EXPECT_TRUE(readPackage(bytes, error, PackageLimits{2000, 4 << 20}));
    EXPECT_FALSE(readPackage(bytes, error, PackageLimits{1, 4 << 20}));
    EXPECT_EQ(error, "The package has more than 1 files");
}

TEST(CollectGameFiles, GathersAllowedFilesWithGameJsonFirst) {
    TempFolder game;
    game.write("game.json", "{}");
    // Lies in a packed folder but has an extension the name rule refuses. It is passed over and
    // does not fail the call.
    game.write("scripts/readme.txt", "not packed");
    game.write("scripts/sub/Main.luau", "print(1)");
    game.write("assets/song.mp3", "ID3");
    game.write("notes.md", "outside the packed folders");
    std::string error;
    auto files = collectGameFiles(game.path(), error, kStandard);
    ASSERT_TRUE(files) << error;
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].name, "game.json");
    EXPECT_EQ((*files)[0].bytes, "{}");
    // Only game.json has a promised place. The others follow the order of the directory walk, so
    // they are sorted before the comparison.
    std::vector<std::string> rest = {(*files)[1].name, (*files)[2].name};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"assets/song.mp3", "scripts/sub/Main.luau"}));
}

// Links inside the project (to a file or a folder, in or out of it) are skipped with a warning, so
// publishing never packs what lies outside.
TEST(CollectGameFiles, SkipsLinksWithAWarning) {
    TempFolder outside;
    const auto secret = outside.write("secret.luau", "secret");
    TempFolder game;
    game.write("game.json", "{}");
    game.write("scripts/Main.luau", "print(1)");
    namespace fs = std::filesystem;
    // Three links: to a file, to a folder inside scripts, and the packed folder assets itself.
    // Following any of them would bring in secret.luau or its folder.
    fs::create_symlink(secret, game.path() / "scripts/Stolen.luau");
    fs::create_symlink(outside.path(), game.path() / "scripts/elsewhere");
    fs::create_symlink(outside.path(), game.path() / "assets");
    std::vector<std::string> warnings;
    // The sink gets messages of every level, so it keeps only the warnings.
    const int sink = log::addSink([&](log::Level level, std::string_view text) {
        if (level == log::Level::Warn) warnings.emplace_back(text);
    });
    std::string error;
    auto files = collectGameFiles(game.path(), error, kStandard);
    // The sink refers to the local warnings, so it has to go before any ASSERT below can leave the
    // function.
    log::removeSink(sink);
    ASSERT_TRUE(files) << error;
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[1].name, "scripts/Main.luau");
    // In byte order capitals come before small letters, so Stolen stands before elsewhere.
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings, (std::vector<std::string>{"Skipped assets: links are not published",
                                                  "Skipped scripts/Stolen.luau: links are not published",
                                                  "Skipped scripts/elsewhere: links are not published"}));
}

TEST(CollectGameFiles, ReportsMissingGameJsonAndUnreadableFiles) {
    TempFolder game;
    std::string error;
    // A missing game.json is an error and not an empty list, because a game cannot be published
    // without it.
    EXPECT_FALSE(collectGameFiles(game.path(), error, kStandard));
    EXPECT_EQ(error, "There is no game.json in " + game.path().generic_string());

    game.write("game.json", "{}");
    const auto locked = game.write("scripts/locked.luau", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (::geteuid() != 0) {  // root reads it anyway
        // One unreadable script fails the whole collection; leaving it out would publish an
        // incomplete game.
        EXPECT_FALSE(collectGameFiles(game.path(), error, kStandard));
        EXPECT_EQ(error, "Could not read scripts/locked.luau");
    }
}

TEST(CollectGameFiles, StopsAtTheLimits) {
    {
        TempFolder game;
        game.write("game.json", "{}");
        // 2000 scripts and game.json are 2001 files, one over the limit. Removing a single script
        // below gives exactly 2000, which passes.
        for (int i = 0; i < 2000; ++i) game.write(fmt::format("scripts/s{}.luau", i), "");
        std::string error;
        EXPECT_FALSE(collectGameFiles(game.path(), error, kStandard));
        EXPECT_EQ(error, "The game is too big to publish: at most 2000 files and 100 MB");
        std::filesystem::remove(game.path() / "scripts/s0.luau");
        EXPECT_TRUE(collectGameFiles(game.path(), error, kStandard));
    }
    {
        // A sparse file: the size is refused before its content is read.
        TempFolder game;
        game.write("game.json", "{}");
        const auto big = game.write("assets/big.wav", "");
        // game.json adds 2 bytes, so the total is 104857599 + 2 = 104857601, one over the limit.
        std::filesystem::resize_file(big, 104857601 - 2);
        std::string error;
        EXPECT_FALSE(collectGameFiles(game.path(), error, kStandard));
        EXPECT_EQ(error, "The game is too big to publish: at most 2000 files and 100 MB");
        // The total may reach the limit exactly.
        std::filesystem::resize_file(big, (1 << 20) - 2);
        // 1048574 + 2 = 1048576, exactly 1 MiB.
        EXPECT_TRUE(collectGameFiles(game.path(), error, PackageLimits{2000, 1 << 20}));
        // One byte more makes the total 1048577, and the message then shows the caller's limit as
        // 1 MB, not the standard 100.
        std::filesystem::resize_file(big, (1 << 20) - 1);
        EXPECT_FALSE(collectGameFiles(game.path(), error, PackageLimits{2000, 1 << 20}));
        EXPECT_EQ(error, "The game is too big to publish: at most 2000 files and 1 MB");
    }
}

}  // namespace
}  // namespace orvane
