/*
 * Follows an asset reference from its text to a file on disk, for files in a game's folder and for
 * assets downloaded from the hub. Pure functions are checked with tables of inputs, local lookups
 * against a real temporary folder with links, and hub lookups against a fake hub whose answers a
 * test can replace. Hub lookups run in the background, so tests poll through settle until an
 * answer is final. A source keeps each answer it has given, so a test that changes the hub's
 * behaviour needs a new source to see it. Request counts and the names in the cache folder show
 * what was really fetched and stored.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/files/sha256.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/tests/file_checks.h"
#include "hub/asset_source.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/fakehub/scoped_env.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using orvane::testing::modeOf;
using orvane::testing::namesIn;
using Status = AssetSource::Lookup::Status;

// Asks until the answer is no longer pending, as the caches do once a frame.
AssetSource::Lookup settle(AssetSource& source, const std::string& reference, AssetKind kind) {
    // The deadline turns a fetch that never ends into a failed check instead of a hanging test:
    // after 30 seconds the lookup comes back still Pending. The steady clock keeps changes to the
    // system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    AssetSource::Lookup lookup = source.find(reference, kind);
    while (lookup.status == Status::Pending && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lookup = source.find(reference, kind);
    }
    return lookup;
}

TEST(HubAssetId, ReadsBothFormsAndNothingElse) {
    // The largest 64-bit number is still an id, while one more overflows and gives nothing rather
    // than wrapping round to 0. Zero itself is not an id, and signs, spaces and trailing letters
    // are refused instead of being skipped.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::string reference;
        std::optional<std::uint64_t> id;
    } cases[] = {
        {"asset://123", 123},
        {"123", 123},
        {"asset://00042", 42},
        {"18446744073709551615", kMax},
        {"asset://18446744073709551615", kMax},
        {"18446744073709551616", std::nullopt},
        {"asset://", std::nullopt},
        {"asset://0", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"asset://12a", std::nullopt},
        {"12 ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"asset:/1", std::nullopt},
        {"ASSET://1", std::nullopt},
        {"asset://asset://1", std::nullopt},
        {"img/1.png", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseHubAssetId(c.reference), c.id) << c.reference;
}

TEST(CanonicalAssetReference, EverySpellingOfOneAssetIsOneKey) {
    // Each group lists spellings that must give the same key, since the key decides whether two
    // lookups share one entry. Single dots, doubled slashes and parent steps inside the path
    // disappear, but one trailing slash stays, so "ui/icon.png/" and "ui/icon.png" are different
    // keys. "07" counts as hub id 7, while "./7" keeps its prefix because a bare "7" would be read
    // as that id.
    const struct {
        std::vector<std::string> spellings;
        std::string key;
    } groups[] = {
        {{"big.png", "./big.png", "././big.png", "assets/../big.png", ".//big.png", "a/b/../../big.png"}, "big.png"},
        {{"ui/icon.png", "ui//icon.png", "./ui/./icon.png", "ui/x/../icon.png"}, "ui/icon.png"},
        {{"ui/icon.png/", "ui//icon.png//", "./ui/icon.png/."}, "ui/icon.png/"},
        {{"7", "07", "asset://7", "asset://007", "0000000000000000000007"}, "asset://7"},
        // A file named like a number keeps a form that still names the file.
        {{"./7", "x/../7", ".//7"}, "./7"},
        {{"./C:big.png", "x/../C:big.png"}, "./C:big.png"},
        // Not hub ids but files with odd names.
        {{"asset://0", "asset:/0", "asset:///0"}, "asset:/0"},
    };
    for (const auto& group : groups) {
        for (const std::string& spelling : group.spellings) {
            EXPECT_EQ(canonicalAssetReference(spelling), group.key) << spelling;
        }
    }
    // Already refused by the assets folder, or built in: kept as written.
    for (const std::string written : {"../big.png", "a/../../big.png", "/etc/passwd", "a\\b.png", "C:big.png", ".",
                                      "a/..", "", "orvane://smile", "orvane://./smile"}) {
        // These must come back byte for byte. Tidying them could turn a refused reference into one
        // that looks acceptable: "C:big.png" stays as it is here, while the file of that name is
        // keyed as "./C:big.png".
        EXPECT_EQ(canonicalAssetReference(written), written) << written;
    }
}

TEST(HubAssetKinds, NamesAndWrongKindTexts) {
    EXPECT_EQ(hubTypeName(AssetKind::Image), "image");
    EXPECT_EQ(hubTypeName(AssetKind::Sound), "sound");
    EXPECT_EQ(hubTypeName(AssetKind::Model), "model");
    EXPECT_EQ(wrongKindMessage(AssetKind::Image), "this asset is not an image");
    EXPECT_EQ(wrongKindMessage(AssetKind::Sound), "this asset is not a sound");
    // The user reads "accessory" although the hub's type name for the same kind is "model".
    EXPECT_EQ(wrongKindMessage(AssetKind::Model), "this asset is not an accessory");
}

// A game folder with an assets folder, a secret beside it, and links inside that lead in and out.
class GameAssets : public ::testing::Test {
protected:
    // The backslash and the colon are ordinary characters in these file names, so both files
    // really exist. A refusal of such a reference therefore proves the rule about its form and not
    // merely a missing file.
    GameAssets() {
        temp.write("game/assets/a.png", "picture");
        temp.write("game/assets/sub/b.png", "other picture");
        temp.write("game/assets/img\\a.png", "a file whose name holds a backslash");
        temp.write("game/assets/C:a.png", "a file whose name looks like a drive");
        fs::create_directories(assets / "sub" / "dir");
        temp.write("game/secret.txt", "outside");
        fs::create_symlink(temp.path() / "game" / "secret.txt", assets / "outside-link.png");
        // Leads to the parent of the assets folder, so a path through this link can leave the
        // folder and also come back in through "assets".
        fs::create_symlink(temp.path() / "game", assets / "outside-dir");
        fs::create_symlink(assets / "sub" / "b.png", assets / "inside-link.png");
        // A relative link target is read from the folder that holds the link, so this one leads to
        // assets/sub.
        fs::create_symlink("sub", assets / "relative-dir");
    }
    // Must stay above assets, which is built from its path: members are initialised in the order
    // they are declared.
    orvane::testing::TempFolder temp;
    const fs::path assets = temp.path() / "game" / "assets";
};

TEST_F(GameAssets, ReferencesResolveOnlyToFilesInsideTheFolder) {
    // The reference with a zero byte is given its length, 5 + 1 + 17 = 23, because a plain literal
    // would end at the zero and become the valid "a.png". "sub/../../secret.txt" steps down once
    // and up twice, so it ends one level above the folder.
    const struct {
        std::string reference;
        fs::path expected;  // relative to assets; empty when refused
    } cases[] = {
        {"a.png", "a.png"},
        {"sub/b.png", "sub/b.png"},
        {"sub/../a.png", "a.png"},
        {"sub/dir/../../sub/./b.png", "sub/b.png"},
        {"relative-dir/b.png", "sub/b.png"},
        // A link that stays inside gives the file it leads to.
        {"inside-link.png", "sub/b.png"},
        // Parent steps out of the folder.
        {"../secret.txt", {}},
        {"sub/../../secret.txt", {}},
        // Out and back in names a file inside, as written and as resolved.
        {"../assets/a.png", "a.png"},
        {"outside-dir/assets/a.png", "a.png"},
        // Links that lead out.
        {"outside-link.png", {}},
        {"outside-dir/secret.txt", {}},
        // Rooted, drive and share forms, and backslashes, even where such a file exists.
        {"/a.png", {}},
        {(temp.path() / "game" / "assets" / "a.png").string(), {}},
        {"C:a.png", {}},
        {"C:/a.png", {}},
        {"c:\\a.png", {}},
        {"\\a.png", {}},
        {"img\\a.png", {}},
        {"sub\\b.png", {}},
        {"//server/share/a.png", {}},
        {"\\\\server\\share\\a.png", {}},
        {std::string("a.png\0/../../secret.txt", 23), {}},
        // Not regular files.
        {"sub", {}},
        {"sub/dir", {}},
        {".", {}},
        {"sub/..", {}},
        {"missing.png", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // A refused case must stay an empty path here: joining an empty name to assets and
        // resolving it would give the folder itself. Resolving the expected file also removes
        // links in the temporary folder's own path, so both sides are compared in the same form.
        const fs::path expected = c.expected.empty() ? fs::path() : fs::canonical(assets / c.expected);
        EXPECT_EQ(resolveGameAsset(assets, c.reference), expected) << c.reference;
    }
    // The folder may be named with a trailing separator, or through parent steps of its own.
    EXPECT_EQ(resolveGameAsset(assets.string() + "/", "a.png"), fs::canonical(assets / "a.png"));
    EXPECT_EQ(resolveGameAsset(assets / "sub" / "..", "a.png"), fs::canonical(assets / "a.png"));
    // With no folder at all there is nothing to resolve against, so even a good name gives an
    // empty path.
    EXPECT_EQ(resolveGameAsset({}, "a.png"), fs::path());
}

TEST_F(GameAssets, TheSharedRuleAlsoNamesFilesThatDoNotExistYet) {
    // Neither the file nor its folder "sounds" exists. Only the assets folder can be resolved with
    // canonical, which throws for a missing path, so the rest is appended afterwards.
    EXPECT_EQ(containedAssetPath(assets, "sounds/new.wav"), fs::canonical(assets) / "sounds" / "new.wav");
    EXPECT_EQ(containedAssetPath(assets, "sub/new.wav"), fs::canonical(assets) / "sub" / "new.wav");
    // The link is followed even though the last name does not exist; a check of the text alone
    // would accept this path.
    EXPECT_EQ(containedAssetPath(assets, "outside-dir/new.wav"), fs::path());
    EXPECT_EQ(containedAssetPath(assets, "../new.wav"), fs::path());
    EXPECT_EQ(containedAssetPath(assets, "sub\\new.wav"), fs::path());
    // A folder that does not exist holds nothing.
    EXPECT_EQ(containedAssetPath(temp.path() / "none", "a.wav"), fs::path());
}

TEST_F(GameAssets, LocalAnswersAreFinalAndKeptPerKindAndReference) {
    // The empty hub address leaves only local files. Their answers are expected from the first
    // call to find, without settle.
    AssetSource source("", assets, temp.path() / "cache");
    const AssetSource::Lookup image = source.find("a.png", AssetKind::Image);
    EXPECT_EQ(image.status, Status::Ready);
    EXPECT_EQ(image.path, fs::canonical(assets / "a.png"));
    EXPECT_TRUE(image.error.empty());
    const AssetSource::Lookup missing = source.find("later.png", AssetKind::Image);
    EXPECT_EQ(missing.status, Status::Failed);
    EXPECT_EQ(missing.error, "not a file inside the game's assets folder");
    EXPECT_TRUE(missing.path.empty());
    // A reference that leads out gets the same sentence as a missing file. The failure is also
    // stored, as the third entry of this source.
    EXPECT_EQ(source.find("../secret.txt", AssetKind::Sound).error, "not a file inside the game's assets folder");

    // Neither a deleted file nor a new one changes an answer already given.
    fs::remove(assets / "a.png");
    temp.write("game/assets/later.png", "now here");
    // The deleted file is still reported as Ready and the new one still as Failed, so both answers
    // come from the entries and not from the disk.
    EXPECT_EQ(source.find("a.png", AssetKind::Image).status, Status::Ready);
    EXPECT_EQ(source.find("later.png", AssetKind::Image).status, Status::Failed);
    // Another kind is another entry, asked afresh.
    EXPECT_EQ(source.find("later.png", AssetKind::Model).status, Status::Ready);
    // The file is gone by now, and this kind has no stored answer yet, so the lookup looks at the
    // disk and fails.
    EXPECT_EQ(source.find("a.png", AssetKind::Sound).status, Status::Failed);
    // The five are a.png and later.png as images, ../secret.txt and a.png as sounds, and later.png
    // as a model. A key is the number of the kind, a colon and the canonical reference, so Image
    // is 0 and Model is 2.
    EXPECT_EQ(source.entries.size(), 5u);
    EXPECT_TRUE(source.entries.count("0:a.png"));
    EXPECT_TRUE(source.entries.count("2:later.png"));
    // Other spellings of a file find the same entry.
    for (const char* spelling : {"./a.png", "sub/../a.png", ".//later.png"}) {
        EXPECT_NE(source.find(spelling, AssetKind::Image).status, Status::Pending) << spelling;
    }
    // The unchanged count is the real proof: a spelling that was not made canonical would have
    // added an entry.
    EXPECT_EQ(source.entries.size(), 5u);
}

TEST(AssetSourceWithout, AnAssetsFolderOrAHubFailsWithItsReason) {
    // No hub address, no assets folder and no cache folder. Each kind of reference must then name
    // the part it lacks, and a hub id must not fall back to being looked for as a file.
    AssetSource source("", {}, {});
    for (const AssetKind kind : {AssetKind::Image, AssetKind::Sound, AssetKind::Model}) {
        EXPECT_EQ(source.find("a.png", kind).error, "this game has no assets folder");
        EXPECT_EQ(source.find("asset://5", kind).error, "uploaded assets need the hub");
        EXPECT_EQ(source.find("5", kind).error, "uploaded assets need the hub");
        // Not hub ids: looked for as files.
        EXPECT_EQ(source.find("asset://0", kind).error, "this game has no assets folder");
        EXPECT_EQ(source.find("asset://", kind).error, "this game has no assets folder");
    }
}

TEST(AssetCache, LivesInThePerUserFolder) {
    orvane::testing::TempFolder home;
    // Points the per-user folder into the temporary one, so the expected path does not depend on
    // who runs the test.
    test::ScopedEnv env("LOCALAPPDATA", home.path().string());
    EXPECT_EQ(assetCacheFolder(), home.path() / "Orvane" / "assets");
    // Asking for the path must not create the folder.
    EXPECT_FALSE(fs::exists(assetCacheFolder()));
}

// A hub with a few assets, and a source that uses it with an empty cache.
class HubAssets : public ::testing::Test {
protected:
    // addAsset returns the hash that the cache names the file by. The contents are not real
    // pictures or sounds, and lookups of them still become Ready, so the bytes are matched by hash
    // and not decoded. The last value of asset 10 marks it as removed by a moderator.
    void SetUp() override {
        pngHash = hub.addAsset(7, {"image", "png", "\x89PNG picture bytes"});
        wavHash = hub.addAsset(8, {"sound", "wav", "RIFF sound bytes"});
        hub.addAsset(9, {"model", "json", R"({"accessory":true})"});
        hub.addAsset(10, {"image", "png", "removed picture", true});
    }
    // Has no assets folder, so only hub ids can succeed. Each call gives a source without any
    // stored answers, but all of them share the cache folder on disk.
    AssetSource makeSource() const { return AssetSource(hub.url(), {}, cache); }
    // The two patterns do not overlap: a file's path has "files/" where a description has only
    // digits. A full fetch therefore adds one to each count.
    std::size_t downloads() const { return hub.requestCount("/api/assets/files/.*"); }
    std::size_t descriptions() const { return hub.requestCount("/api/assets/[0-9]+"); }

    test::FakeHub hub;
    orvane::testing::TempFolder temp;
    // Two levels that do not exist at the start, so a successful download also shows that the
    // missing folders are created.
    const fs::path cache = temp.path() / "Orvane" / "assets";
    std::string pngHash;
    std::string wavHash;
};

TEST_F(HubAssets, DownloadsOnceIntoAPrivateCacheNamedByTheHash) {
    AssetSource source = makeSource();
    const AssetSource::Lookup first = source.find("asset://7", AssetKind::Image);
    // The first call only starts the fetch and returns at once, without a path.
    EXPECT_EQ(first.status, Status::Pending);
    EXPECT_TRUE(first.path.empty());
    const AssetSource::Lookup image = settle(source, "asset://7", AssetKind::Image);
    ASSERT_EQ(image.status, Status::Ready) << image.error;
    EXPECT_EQ(image.path, cache / (pngHash + ".png"));
    EXPECT_EQ(orvane::testing::readFile(image.path), "\x89PNG picture bytes");
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(modeOf(cache), 0700u);
    // Exactly one name also shows that no partly written file was left beside the finished one.
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{pngHash + ".png"});
    EXPECT_EQ(descriptions(), 1u);
    EXPECT_EQ(downloads(), 1u);

    // Every spelling of the id is the same entry: no second description.
    for (const char* spelling : {"7", "07", "asset://007"}) {
        // Asked without settle: these must be answered at once from the finished entry.
        EXPECT_EQ(source.find(spelling, AssetKind::Image).path, image.path) << spelling;
    }
    EXPECT_EQ(descriptions(), 1u);
    EXPECT_EQ(downloads(), 1u);

    // Another source of the user finds the content in the cache, not hashed again.
    AssetSource other = makeSource();
    // This source has no entries of its own, so it can only avoid the download by finding the file
    // under its hash in the shared cache folder.
    EXPECT_EQ(settle(other, "7", AssetKind::Image).path, image.path);
    EXPECT_EQ(downloads(), 1u);
    // The hub is asked without credentials.
    for (const test::RecordedRequest& request : hub.requests()) EXPECT_TRUE(request.authorization.empty());

    EXPECT_EQ(settle(source, "8", AssetKind::Sound).path, cache / (wavHash + ".wav"));
    EXPECT_EQ(settle(source, "9", AssetKind::Model).status, Status::Ready);
}

TEST_F(HubAssets, ACacheFolderOthersMayWriteIsNeitherTrustedNorFilled) {
    fs::create_directories(cache);
    // Open to everyone, unlike the 0700 folder that a source makes for itself.
    fs::permissions(cache, fs::perms::all);
    // The name is the right hash but the content is not. A source that went by the name alone
    // would answer Ready with these bytes.
    temp.write("Orvane/assets/" + pngHash + ".png", "planted by someone else");
    AssetSource source = makeSource();
    const AssetSource::Lookup lookup = settle(source, "7", AssetKind::Image);
    EXPECT_EQ(lookup.status, Status::Failed);
    // The lookup fails as a whole: the source neither uses the file that is there nor replaces it
    // with a download.
    EXPECT_EQ(lookup.error, "could not save it to " + cache.string());
}

TEST_F(HubAssets, NoPerUserFolderMeansNoHubAssets) {
    AssetSource source(hub.url(), {}, {});
    const AssetSource::Lookup lookup = settle(source, "7", AssetKind::Image);
    EXPECT_EQ(lookup.status, Status::Failed);
    EXPECT_EQ(lookup.error, "there is no per-user folder to keep downloaded assets in");
    // The missing folder is noticed before the hub is asked anything.
    EXPECT_EQ(descriptions(), 0u);
}

// The hub's description of asset 5, answered as the test says.
void describeAs(test::FakeHub& hub, int status, std::string body) {
    // The lambda copies status and body because it runs later, when a request arrives and this
    // function has long returned. Calling this again replaces the earlier answer, which the loop
    // over the cases relies on.
    hub.on("GET", "/api/assets/5", [status, body](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        r.status = status;
        r.set_content(body, "application/json");
    });
}

TEST_F(HubAssets, OddDescriptionsFailWithTheirSentence) {
    const std::string hash(64, 'a');
    // Starts from a description that is valid for an image and overwrites only the given members,
    // so each case built with it differs from a good answer in just one point.
    const auto described = [&](const nlohmann::json& members) {
        nlohmann::json body = {{"type", "image"}, {"hash", hash}, {"extension", "png"}};
        body.update(members);
        return body.dump();
    };
    // A 404 gets a fixed sentence whatever its body says, while other error statuses show the
    // hub's own text, or the status when there is none. A missing type counts as the wrong kind,
    // but a null one as an odd description. The hash and the extension form a file name, so only
    // 64 lower-case hexadecimal digits and known extensions pass; "png/../../x" would otherwise
    // lead out of the cache folder.
    const struct {
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {404, R"({"error":"There is no such asset"})", "there is no such asset"},
        {404, "", "there is no such asset"},
        {500, R"({"error":"The hub is down"})", "The hub is down"},
        {503, "", "The hub answered 503 Service Unavailable"},
        {200, "[1,2]", "the hub described this asset oddly"},
        {200, "not json", "the hub described this asset oddly"},
        {200, "", "the hub described this asset oddly"},
        {200, described({{"removed", true}}), "a moderator removed this asset"},
        {200, described({{"removed", "yes"}}), "the hub described this asset oddly"},
        {200, described({{"type", "sound"}}), "this asset is not an image"},
        {200, described({{"type", nullptr}}), "the hub described this asset oddly"},
        {200, R"({"hash":")" + hash + R"(","extension":"png"})", "this asset is not an image"},
        {200, described({{"hash", std::string(64, 'A')}}), "the hub described this asset oddly"},
        {200, described({{"hash", std::string(63, 'a')}}), "the hub described this asset oddly"},
        {200, described({{"hash", std::string(65, 'a')}}), "the hub described this asset oddly"},
        {200, described({{"hash", std::string(63, 'a') + "g"}}), "the hub described this asset oddly"},
        {200, described({{"hash", 5}}), "the hub described this asset oddly"},
        {200, described({{"extension", "exe"}}), "the hub described this asset oddly"},
        {200, described({{"extension", "PNG"}}), "the hub described this asset oddly"},
        {200, described({{"extension", "png/../../x"}}), "the hub described this asset oddly"},
        {200, described({{"extension", ""}}), "the hub described this asset oddly"},
        {200, described({{"extension", nlohmann::json::array()}}), "the hub described this asset oddly"},
    };
    for (const auto& c : cases) {
        describeAs(hub, c.status, c.body);
        // A new source each time, because an earlier one would repeat its stored failure for asset
        // 5.
        AssetSource source = makeSource();
        const AssetSource::Lookup lookup = settle(source, "5", AssetKind::Image);
        EXPECT_EQ(lookup.status, Status::Failed) << c.body;
        EXPECT_EQ(lookup.error, c.error) << c.body;
        EXPECT_TRUE(lookup.path.empty());
    }
    // The extension is not matched against the kind.
    describeAs(hub, 200, described({{"hash", pngHash}, {"extension", "wav"}}));
    AssetSource source = makeSource();
    EXPECT_EQ(settle(source, "5", AssetKind::Image).path, cache / (pngHash + ".wav"));
    // This counts the whole test so far, so it also proves that none of the failing descriptions
    // led to a download.
    EXPECT_EQ(downloads(), 1u);

    // From here the hub's regular descriptions are used. One source is enough, since each lookup
    // differs in id or kind and so has its own entry.
    AssetSource byId = makeSource();
    EXPECT_EQ(settle(byId, "10", AssetKind::Image).error, "a moderator removed this asset");
    EXPECT_EQ(settle(byId, "8", AssetKind::Image).error, "this asset is not an image");
    EXPECT_EQ(settle(byId, "7", AssetKind::Sound).error, "this asset is not a sound");
    EXPECT_EQ(settle(byId, "7", AssetKind::Model).error, "this asset is not an accessory");
    EXPECT_EQ(settle(byId, "404", AssetKind::Image).error, "there is no such asset");
}

TEST_F(HubAssets, BadDownloadsLeaveNothingInTheCache) {
    // One byte over the limit, while asset 21 has exactly the limit and must still pass. Together
    // they pin down the comparison.
    const std::string tooBig(kMaxHubAssetBytes + 1, 'x');
    hub.addAsset(20, {"image", "png", tooBig});
    const std::string justRight(kMaxHubAssetBytes, 'y');
    const std::string justRightHash = hub.addAsset(21, {"image", "png", justRight});
    {
        // The block ends the source before the cache is deleted below.
        AssetSource source = makeSource();
        EXPECT_EQ(settle(source, "20", AssetKind::Image).error, "The download is bigger than 25 MB");
        EXPECT_EQ(namesIn(cache), std::vector<std::string>{});
        EXPECT_EQ(settle(source, "21", AssetKind::Image).path, cache / (justRightHash + ".png"));
        EXPECT_EQ(fs::file_size(cache / (justRightHash + ".png")), kMaxHubAssetBytes);
    }
    // Removes the file of asset 21, so that each case below can expect an empty cache.
    fs::remove_all(cache);

    const struct {
        const char* name;
        test::Endpoint file;
        std::string error;
    } cases[] = {
        {"other bytes", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
             r.status = 200;
             r.set_content("something else entirely", "application/octet-stream");
         }, "the download was damaged"},
        {"empty body", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
             // The status is fine but no bytes come. Their hash cannot match the described one, so
             // this counts as damage and not as an empty asset.
             r.status = 200;
         }, "the download was damaged"},
        {"missing file", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
             // The expected sentence holds the status and not this text: for a failed download the
             // hub's own wording is not passed on.
             test::replyError(r, 404, "There is no such file");
         }, "The hub answered 404 Not Found"},
        {"dropped", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
             r.status = 200;
             // Announces 1000 bytes but delivers 400 before it breaks off, so the client can tell
             // that the answer is incomplete. This must be reported as a connection failure, not
             // as a damaged download.
             r.set_content_provider(1000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                 if (offset > 0) return false;  // breaks the connection after the first part
                 sink.write(std::string(400, 'p').data(), 400);
                 return true;
             });
         }, "Could not reach the hub (the connection broke off while reading the answer)"},
    };
    for (const auto& c : cases) {
        // Only the download is replaced; the description of asset 7 stays good, so each lookup
        // gets as far as fetching the file.
        hub.on("GET", "/api/assets/files/.*", c.file);
        AssetSource source = makeSource();
        const AssetSource::Lookup lookup = settle(source, "7", AssetKind::Image);
        EXPECT_EQ(lookup.status, Status::Failed) << c.name;
        EXPECT_EQ(lookup.error, c.error) << c.name;
        // Checked after each failure: neither a bad file nor a partly written one may stay behind,
        // since later sources look there first.
        EXPECT_EQ(namesIn(cache), std::vector<std::string>{}) << c.name;
    }

}

TEST_F(HubAssets, AFailureIsKeptAndNeverStored) {
    hub.on("GET", "/api/assets/files/.*", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        r.set_content("damaged", "application/octet-stream");
    });
    AssetSource source = makeSource();
    EXPECT_EQ(settle(source, "7", AssetKind::Image).error, "the download was damaged");
    // The hub recovers; this source keeps its answer and asks nothing more.
    hub.on("GET", "/api/assets/files/.*", [](test::FakeHubState&, const test::HubCall&, httplib::Response& r) {
        r.set_content("\x89PNG picture bytes", "application/octet-stream");
    });
    // Taken after the hub has been repaired, so that a single further request by this source would
    // show up as a difference.
    const std::size_t asked = hub.requests().size();
    EXPECT_EQ(settle(source, "7", AssetKind::Image).error, "the download was damaged");
    EXPECT_EQ(hub.requests().size(), asked);
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{});
    // A new source tries again.
    AssetSource fresh = makeSource();
    // Succeeds only because the failure lived in the old source and nothing of it was written to
    // the cache.
    EXPECT_EQ(settle(fresh, "7", AssetKind::Image).status, Status::Ready);
}

TEST_F(HubAssets, ACacheThatCannotBeMadeFailsWithItsFolder) {
    // An ordinary file takes the name of the parent folder, so the cache folder cannot be created
    // below it, whatever rights the test runs with.
    temp.write("Orvane", "a file where the folder's parent should be");
    AssetSource source = makeSource();
    const AssetSource::Lookup lookup = settle(source, "7", AssetKind::Image);
    EXPECT_EQ(lookup.status, Status::Failed);
    EXPECT_EQ(lookup.error, "could not save it to " + cache.string());
}

TEST_F(HubAssets, TwoSourcesFetchingOneContentAtOnceBothGetIt) {
    // Each download waits until both have been asked for, so the two tasks store at the same time.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // The counter is shared by pointer because the handler belongs to the fixture's hub, which
    // outlives the local variables of this test. It is atomic because the two requests may be
    // served on different threads.
    hub.on("GET", "/api/assets/files/.*", [asked](test::FakeHubState& state, const test::HubCall&, httplib::Response& r) {
        ++*asked;
        // Copied for the content provider, which runs after this handler has returned and must not
        // depend on the hub's state by then.
        const std::string bytes = state.assets.at(7).bytes;
        r.set_content_provider(bytes.size(), "application/octet-stream",
                               [asked, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                   // Holds back the bytes until the second request has arrived.
                                   // The time limit matters when that request never comes: the
                                   // download then finishes and the count below fails, instead of
                                   // both sides waiting for ever.
                                   while (*asked < 2 && std::chrono::steady_clock::now() < deadline) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   }
                                   sink.write(bytes.data() + offset, bytes.size() - offset);
                                   return true;
                               });
    });
    AssetSource one = makeSource();
    AssetSource two = makeSource();
    // Both lookups must be started before either is settled. Settling the first at once would
    // leave its download waiting for a second request that has not been made.
    EXPECT_EQ(one.find("7", AssetKind::Image).status, Status::Pending);
    EXPECT_EQ(two.find("asset://7", AssetKind::Image).status, Status::Pending);
    const AssetSource::Lookup a = settle(one, "7", AssetKind::Image);
    const AssetSource::Lookup b = settle(two, "asset://7", AssetKind::Image);
    ASSERT_EQ(a.status, Status::Ready) << a.error;
    ASSERT_EQ(b.status, Status::Ready) << b.error;
    EXPECT_EQ(a.path, b.path);
    // Shows that both really downloaded. With a count of 1, one source would have found the
    // other's file and the simultaneous store would not have been tested.
    EXPECT_EQ(*asked, 2);
    EXPECT_EQ(orvane::testing::readFile(a.path), "\x89PNG picture bytes");
    // Both stores end in the same single file, with no second copy or leftover beside it.
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{pngHash + ".png"});
}

TEST_F(HubAssets, DestructionWaitsForRunningFetches) {
    hub.on("GET", "/api/assets/files/.*", [](test::FakeHubState& state, const test::HubCall&, httplib::Response& r) {
        const std::string bytes = state.assets.at(7).bytes;
        r.set_content_provider(bytes.size(), "application/octet-stream",
                               [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   // Keeps the download running long enough for the source to go
                                   // out of scope in the middle of it.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                   sink.write(bytes.data() + offset, bytes.size() - offset);
                                   return true;
                               });
    });
    {
        AssetSource source = makeSource();
        EXPECT_EQ(source.find("7", AssetKind::Image).status, Status::Pending);
        // Once the fetch runs (the hub was asked), destruction waits for it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits only for the description request, not for the result, so that the block ends while
        // the fetch is still under way.
        while (descriptions() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Nothing polls or sleeps between the end of the block and this check, so the file can only be
    // there if the destructor waited until it was stored.
    EXPECT_EQ(namesIn(cache), std::vector<std::string>{pngHash + ".png"});
}

}  // namespace
}  // namespace orvane
