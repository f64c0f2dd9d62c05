/*
 * Loads pictures and accessory models through the two caches, from files in a temporary folder or
 * from a fake hub, and checks the ids, pixels, request counts and warnings that come out. Loading
 * is asynchronous, so a test keeps asking, as a program does once per frame, until settled()
 * reports either a result or a lasting failure. The caches hold pointers to the asset source and
 * the fake renderer, so those are declared before the cache and outlive it. A log capture is
 * likewise set up before the cache whose warnings it is to catch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <httplib.h>

#include "engine/files/accessory.h"
#include "engine/files/tests/temp_folder.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "render/pictures.h"
#include "render/tests/picture_files.h"
#include "server/tests/log_capture.h"
#include "tests/fakehub/fake_hub.h"
#include "tests/support/fake_renderer.h"

namespace orvane {
namespace {

using testing::LogCapture;
using testing::TempFolder;

// Calls ask until done() or five seconds have passed.
void pumpUntil(const std::function<void()>& ask, const std::function<bool()>& done) {
    // The comma in the loop condition runs ask() before done() is looked at, so there is at least
    // one ask even when the thing is already settled. Running out of time is not reported here:
    // the function just returns, and the caller's own checks on the result fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ask(), !done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps only the warnings, in the order logged, and cuts off the six characters of "warn: " so
// that tests compare bare messages. Lines of other levels are dropped, so a test that wants
// complete silence checks log.lines() instead.
std::vector<std::string> warnings(const LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
        if (line.starts_with("warn: ")) out.push_back(line.substr(6));
    }
    return out;
}

// A 1 × 1 GIF and a 1 × 1 BMP, both well-formed, neither a format the programs read.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);
std::string bmpBytes() {
    std::string b = "BM";
    const auto u32 = [&b](std::uint32_t v) {
        // Low byte first, as BMP wants it: 58 becomes 3A 00 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&b](std::uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
    };
    // The file header takes 14 bytes and the info header 40, so the pixels start at 54. One 24-bit
    // pixel is 3 bytes, padded to a row of 4, which makes 58 bytes in all.
    u32(58), u32(0), u32(54), u32(40), u32(1), u32(1), u16(1), u16(24), u32(0), u32(4), u32(2835), u32(2835), u32(0),
        u32(0);
    // The explicit length keeps the closing zero byte, the row's padding, which a plain C string
    // would lose.
    b += std::string("\x10\x20\x30\x00", 4);
    return b;
}

// The source reads from the temporary folder, so temp has to be declared, and thus constructed,
// before it. Caches are made inside the tests and go before these members do, which leaves the
// renderer there to take back their textures.
struct ImageFixture : ::testing::Test {
    TempFolder temp;
    test::FakeRenderer renderer;
    AssetSource source{"", temp.path(), {}};

    // Asks until the reference is settled, then once more for the final answer: the texture's id,
    // or 0 for a load that failed. The extra ask also counts as a use of the picture, which
    // matters to the budget test.
    std::uint32_t settle(ImageCache& cache, const std::string& reference) {
        pumpUntil([&] { cache.texture(reference); }, [&] { return cache.settled(reference); });
        return cache.texture(reference);
    }
};

// A built-in picture is there at the first ask, with no pumping, and its pixels must equal those
// makeSmileyPicture() gives. The fake renderer's ids start at 1, hence textures[smile - 1].
TEST_F(ImageFixture, BuiltinPicturesNeverReachTheAssetSource) {
    LogCapture log;
    ImageCache cache(&renderer, &source);
    const std::uint32_t smile = cache.texture("orvane://smile");
    ASSERT_NE(smile, 0u);
    EXPECT_TRUE(cache.settled("orvane://smile"));
    EXPECT_EQ(cache.texture("orvane://smile"), smile);
    EXPECT_EQ(renderer.calls.createTexture, 1);
    EXPECT_EQ(renderer.textures[smile - 1].width, 256);
    EXPECT_EQ(renderer.textures[smile - 1].rgba, makeSmileyPicture().pixels);

    // Names are matched exactly: an unknown name, no name at all and a different capital letter
    // all fail. Three asks for each must leave a single warning, so the failure has to be
    // remembered.
    for (const std::string reference : {"orvane://frown", "orvane://", "orvane://Smile"}) {
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.texture(reference), 0u);
        EXPECT_TRUE(cache.settled(reference));
    }
    EXPECT_EQ(warnings(log), (std::vector<std::string>{"Image \"orvane://frown\": Orvane has no picture by that name",
                                                       "Image \"orvane://\": Orvane has no picture by that name",
                                                       "Image \"orvane://Smile\": Orvane has no picture by that name"}));
    // The unknown names did not become entries of the source either.
    EXPECT_TRUE(source.entries.empty());

    // An empty reference means no picture and is settled from the start, so a caller waiting on it
    // does not wait forever. A reference nobody asked for is not settled.
    EXPECT_EQ(cache.texture(""), 0u);
    EXPECT_TRUE(cache.settled(""));
    EXPECT_FALSE(cache.settled("never asked"));
}

TEST_F(ImageFixture, FilesDecodeOnceAndFailuresWarnOnce) {
    // 2048 pixels a side is the largest size accepted; wide.png below is one pixel over it on one
    // side only.
    const std::vector<std::uint8_t> big = test::testPattern(2048, 2048, 4, 9);
    temp.write("big.png", test::pngBytes(2048, 2048, 4, big));
    temp.write("wide.png", test::pngBytes(2049, 1, 4, test::testPattern(2049, 1, 4, 1)));
    temp.write("photo.jpg", test::jpegBytes(16, 8, test::testPattern(16, 8, 3, 2)));
    temp.write("rgb.png", test::pngBytes(3, 2, 3, test::testPattern(3, 2, 3, 3)));
    temp.write("anim.gif", kGif);
    temp.write("old.bmp", bmpBytes());
    temp.write("empty.png", "");
    // The first 100 bytes hold the whole PNG signature and header chunk (8 + 25 bytes), so the
    // size can be read and it is the pixel data that breaks off.
    temp.write("cut.png", test::pngBytes(64, 64, 4, test::testPattern(64, 64, 4, 4)).substr(0, 100));

    LogCapture log;
    ImageCache cache(&renderer, &source);
    struct Case {
        std::string reference;
        std::int32_t width, height;  // 0: no texture
        std::string warning;
    };
    // The order matters: each case is settled before the next is asked for, so texture ids and
    // warnings come out in table order. The three good pictures stand first and get textures 1, 2
    // and 3.
    const std::vector<Case> cases = {
        {"big.png", 2048, 2048, ""},
        {"photo.jpg", 16, 8, ""},
        {"rgb.png", 3, 2, ""},
        {"wide.png", 0, 0, "bigger than 2048 pixels a side"},
        {"anim.gif", 0, 0, "not a PNG or JPEG image"},
        {"old.bmp", 0, 0, "not a PNG or JPEG image"},
        {"empty.png", 0, 0, "not a PNG or JPEG image"},
        {"cut.png", 0, 0, "not a PNG or JPEG image"},
        {"missing.png", 0, 0, "not a file inside the game's assets folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::uint32_t id = settle(cache, c.reference);
        // Further frames must give the same id, and for a failure still 0. The exact counts of
        // textures and warnings at the end show that these asks started nothing new.
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.texture(c.reference), id);
        if (c.width == 0) {
            EXPECT_EQ(id, 0u);
            continue;
        }
        ASSERT_NE(id, 0u);
        EXPECT_EQ(renderer.textures[id - 1].width, c.width);
        EXPECT_EQ(renderer.textures[id - 1].height, c.height);
        // Pixels reach the renderer as four bytes each whatever the file held: the three-channel 3
        // × 2 picture arrives as 24 bytes, not 18.
        EXPECT_EQ(renderer.textures[id - 1].rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
    }
    EXPECT_EQ(renderer.textures[0].rgba, big);
    EXPECT_EQ(renderer.textures[2].rgba[3], 255);  // the RGB picture gets an opaque alpha
    EXPECT_EQ(renderer.calls.createTexture, 3);

    // The expected warnings are built from the table, one for each failing case. Comparing the
    // whole list also catches a repeated line or a warning about a good picture.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (!c.warning.empty()) expected.push_back("Image \"" + c.reference + "\": " + c.warning);
    }
    EXPECT_EQ(warnings(log), expected);
}

// Calls the decoder directly, with no cache or thread. A picture refused for its size still
// reports its width and height, but brings no pixels.
TEST(ImageDecoding, RefusesByTheHeaderBeforeDecoding) {
    TempFolder temp;
    const auto wide = temp.write("wide.png", test::pngBytes(2049, 1, 4, test::testPattern(2049, 1, 4, 1)));
    ImageCache::Decoded d = decodeImageFile(wide);
    EXPECT_EQ(d.error, "bigger than 2048 pixels a side");
    EXPECT_EQ(d.width, 2049);
    EXPECT_EQ(d.height, 1);
    EXPECT_TRUE(d.rgba.empty());

    // A header that claims 10,000 × 10,000 pixels over a few bytes of data: refused by its size
    // without 400 MB being asked for.
    std::string huge = test::pngBytes(1, 1, 4, {1, 2, 3, 4});
    // PNG stores these numbers high byte first: 0x2710 is 10,000. The header chunk's checksum is
    // left as it was, so the answer also depends on the size being judged without that checksum.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x27, huge[19] = 0x10;  // the width in the header chunk
    huge[20] = 0, huge[21] = 0, huge[22] = 0x27, huge[23] = 0x10;  // the height
    d = decodeImageFile(temp.write("huge.png", huge));
    EXPECT_EQ(d.error, "bigger than 2048 pixels a side");
    EXPECT_EQ(d.width, 10000);
    EXPECT_EQ(d.height, 10000);

    // The decoder gives a missing file the same message as a file that is no image. The cache's
    // other message for a missing file, about the assets folder, therefore does not come from
    // here.
    d = decodeImageFile(temp.path() / "missing.png");
    EXPECT_EQ(d.error, "not a PNG or JPEG image");
    EXPECT_EQ(d.width, 0);

    d = decodeImageFile(temp.write("ok.png", test::pngBytes(2, 3, 4, test::testPattern(2, 3, 4, 7))));
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.rgba, test::testPattern(2, 3, 4, 7));
}

TEST_F(ImageFixture, OneEntryTaskAndTextureHoweverOftenAskedAndAllReleasedAtTheEnd) {
    temp.write("a.png", test::pngBytes(2048, 2048, 4, test::testPattern(2048, 2048, 4, 1)));
    temp.write("b.png", test::pngBytes(512, 512, 4, test::testPattern(512, 512, 4, 1)));
    // Declared outside the block so that the ids can be checked after the cache has been
    // destroyed.
    std::vector<std::uint32_t> made;
    {
        ImageCache cache(&renderer, &source);
        // Three askers in one frame: one lookup, one decode, one texture.
        std::vector<std::uint32_t> answers;
        for (int i = 0; i < 3; ++i) answers.push_back(cache.texture("b.png"));
        // The first answer is 0 unless the decode finished while this thread was held up.
        EXPECT_EQ(source.entries.size(), 1u);
        made.push_back(settle(cache, "b.png"));
        // An early answer may be 0 or the final id, but never some other id, which would mean a
        // second texture for the same picture.
        for (const std::uint32_t answer : answers) EXPECT_TRUE(answer == 0 || answer == made[0]);
        made.push_back(cache.texture("orvane://smile"));
        // The view handed to ImGui belongs to the texture that texture() gives, so both ways of
        // asking share one entry. A picture that is not there gives null rather than a
        // placeholder.
        EXPECT_EQ(cache.imguiTexture("b.png"), test::FakeRenderer::fakeTextureView(made[0]));
        EXPECT_EQ(cache.imguiTexture("missing.png"), nullptr);
        EXPECT_EQ(renderer.calls.createTexture, 2);
        // A large decode is still running when the cache goes: the destructor waits for it.
        EXPECT_EQ(cache.texture("a.png"), 0u);
    }
    // The count is still 2: the decode of a.png that was under way when the cache went did not
    // become a texture, which nobody would have been left to release.
    EXPECT_EQ(renderer.calls.createTexture, 2);
    for (const std::uint32_t id : made) EXPECT_FALSE(renderer.textureAlive(id));
}

// Only big.png is loaded. The other spellings are looked up with settled() before texture() is
// called with them, so both functions must reduce a reference to the same key. No assets folder is
// made here, so "assets/.." has to be resolved from the text alone.
TEST_F(ImageFixture, EverySpellingOfAPictureIsOneEntryDecodeAndTexture) {
    temp.write("big.png", test::pngBytes(64, 64, 4, test::testPattern(64, 64, 4, 1)));
    LogCapture log;
    ImageCache cache(&renderer, &source);
    const std::uint32_t id = settle(cache, "big.png");
    ASSERT_NE(id, 0u);
    for (const std::string spelling : {"./big.png", "././big.png", "assets/../big.png", ".//big.png"}) {
        EXPECT_TRUE(cache.settled(spelling)) << spelling;
        EXPECT_EQ(cache.texture(spelling), id) << spelling;
    }
    EXPECT_EQ(renderer.calls.createTexture, 1);
    EXPECT_EQ(source.entries.size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ImageFixture, ADecodeThatCannotStartIsAFailedLoadWithAWarning) {
    temp.write("a.png", test::pngBytes(4, 4, 4, test::testPattern(4, 4, 4, 1)));
    LogCapture log;
    ImageCacheOptions options;
    // Throws what std::thread's constructor throws when the system cannot give another thread. The
    // return type must be written out: a lambda that only throws would be deduced as returning
    // void and would not fit the option.
    options.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ImageCache cache(&renderer, &source, options);
    // The failed start is final. A later frame does not try again, or the warning would appear
    // three times.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.texture("a.png"), 0u);
    EXPECT_TRUE(cache.settled("a.png"));
    EXPECT_EQ(warnings(log), std::vector<std::string>{"Image \"a.png\": could not start decoding it"});
    // Built-in pictures need no worker.
    EXPECT_NE(cache.texture("orvane://smile"), 0u);
}

TEST_F(ImageFixture, TexturesStayInTheBudgetLeastRecentlyDrawnFirstOut) {
    // One picture is 32 × 32 × 4 = 4096 bytes, so a budget of two pictures is 8192 and the third
    // one loaded must push another out.
    constexpr std::size_t kPicture = 32 * 32 * 4;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        temp.write(name, test::pngBytes(32, 32, 4, test::testPattern(32, 32, 4, name[0])));
    }
    ImageCacheOptions options;
    options.pixelBudget = 2 * kPicture;
    LogCapture log;
    ImageCache cache(&renderer, &source, options);
    const std::uint32_t a = settle(cache, "a.png");
    const std::uint32_t b = settle(cache, "b.png");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    cache.texture("a.png");  // a drawn after b: b is the one to go
    // Loading c brings the total to 12,288 bytes, over the budget, so the picture drawn longest
    // ago is released. That is b, because a was asked for again on the line before.
    const std::uint32_t c = settle(cache, "c.png");
    ASSERT_NE(c, 0u);
    EXPECT_FALSE(renderer.textureAlive(b));
    EXPECT_TRUE(renderer.textureAlive(a));
    EXPECT_EQ(cache.residentBytes(), 2 * kPicture);
    // Eviction makes the reference unsettled again, unlike a failure, which stays settled. That is
    // what lets the next ask load the file afresh.
    EXPECT_FALSE(cache.settled("b.png"));

    // Drawn again, b is decoded again and a (drawn before c) makes room.
    const std::uint32_t b2 = settle(cache, "b.png");
    ASSERT_NE(b2, 0u);
    EXPECT_NE(b2, b);
    // 98 is the letter 'b', the seed its file was written with (name[0]), so the reloaded texture
    // holds b's own pixels.
    EXPECT_EQ(renderer.textures[b2 - 1].rgba, test::testPattern(32, 32, 4, 98));
    EXPECT_FALSE(renderer.textureAlive(a));
    EXPECT_TRUE(renderer.textureAlive(c));
    EXPECT_EQ(cache.residentBytes(), 2 * kPicture);
    // Four textures were made: a, b, c and b again. Eviction and reloading are ordinary work and
    // log nothing.
    EXPECT_EQ(renderer.calls.createTexture, 4);
    EXPECT_TRUE(log.lines().empty());

    // A budget smaller than one picture still shows the picture being drawn.
    options.pixelBudget = kPicture / 2;
    ImageCache tight(&renderer, &source, options);
    // Half a picture is 2048 bytes, which no picture here fits. The one being drawn is kept all
    // the same and the earlier one goes, so one picture's 4096 bytes remain, not two.
    EXPECT_NE(settle(tight, "a.png"), 0u);
    EXPECT_NE(settle(tight, "b.png"), 0u);
    EXPECT_EQ(tight.residentBytes(), kPicture);
}

// The hub holds back the file of asset 5 until the test lets it go.
struct HeldHubAsset {
    // Registers the asset as usual, then puts a handler in front of its file download that blocks
    // until release(). The asset's type also picks its extension: png for an image, json for
    // anything else. The handler holds its own copies of the bytes and of the shared future, so it
    // can serve more than one request.
    HeldHubAsset(test::FakeHub& hub, std::string type, std::string bytes) {
        hub.addAsset(5, {type, type == "image" ? "png" : "json", bytes});
        hub.on("GET", "/api/assets/files/.*",
               [gate = gate.get_future().share(), bytes](test::FakeHubState&, const test::HubCall&,
                                                          httplib::Response& r) {
                   gate.wait();
                   r.set_content(bytes, "application/octet-stream");
               });
    }
    ~HeldHubAsset() { release(); }
    // Setting a promise twice throws, so the flag makes a second call do nothing. The destructor
    // calls this too, after a test has already released the file itself.
    void release() {
        if (!released) gate.set_value();
        released = true;
    }
    std::promise<void> gate;
    bool released = false;
};

TEST(ImageCacheWithHub, NothingIsLoggedWhileTheSourceWorks) {
    test::FakeHub hub;
    TempFolder temp;
    test::FakeRenderer renderer;
    AssetSource source(hub.url(), {}, temp.path() / "cache");
    HeldHubAsset held(hub, "image", test::pngBytes(4, 2, 4, test::testPattern(4, 2, 4, 5)));
    LogCapture log;
    ImageCache cache(&renderer, &source);
    // Twenty frames with 2 ms between them ask for at least 40 ms while the download is held.
    // Waiting must look like "nothing yet": 0, not settled, and no line in the log.
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_EQ(cache.texture("asset://5"), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(cache.settled("asset://5"));
    held.release();
    // With the gate open, the same reference goes on to a texture. The earlier zeros were not
    // stored as a failure.
    pumpUntil([&] { cache.texture("asset://5"); }, [&] { return cache.settled("asset://5"); });
    const std::uint32_t id = cache.texture("asset://5");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(renderer.textures[id - 1].width, 4);
    EXPECT_TRUE(log.lines().empty());
}

// A one-part model for the head, written out as JSON by the tests that need a good accessory and
// compared with what the cache reads back.
AccessoryModel hat() {
    AccessoryModel model;
    model.bodyPart = BodyPart::Head;
    AccessoryPart part;
    part.size = {2, 0.5f, 2};
    part.position = {0, 0.8f, 0};
    model.parts.push_back(part);
    return model;
}

TEST(AccessoryCacheFiles, ParsedOnceSharedAndFailuresWarnedOnce) {
    TempFolder temp;
    temp.write("hat.json", writeAccessory(hat()));
    temp.write("broken.json", "{ not json");
    temp.write("huge.json", std::string(65 * 1024, ' '));
    AssetSource source("", temp.path(), {});
    LogCapture log;
    AccessoryCache cache(&source);
    // The accessory counterpart of the picture fixture's settle: asks until the load has ended,
    // then returns the model, or null if it failed.
    const auto settle = [&](const std::string& reference) {
        pumpUntil([&] { cache.find(reference); }, [&] { return cache.settled(reference); });
        return cache.find(reference);
    };

    const AccessoryModel* model = settle("hat.json");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->bodyPart, BodyPart::Head);
    ASSERT_EQ(model->parts.size(), 1u);
    EXPECT_EQ(model->parts[0].size, (Vec3{2, 0.5f, 2}));

    for (const std::string reference : {"broken.json", "huge.json", "missing.json"}) {
        for (int frame = 0; frame < 3; ++frame) settle(reference);
        EXPECT_EQ(cache.find(reference), nullptr);
    }
    // Two avatars wearing the hat share its entry and its model; the first one's pointer still holds.
    for (int i = 0; i < 40; ++i) settle("other" + std::to_string(i) + ".json");
    EXPECT_EQ(cache.find("hat.json"), model);
    EXPECT_EQ(model->parts.size(), 1u);

    // The expected texts are taken from readAccessory itself, given the same contents as the two
    // files. The test thus holds the cache to passing the parser's message on, not to its wording.
    std::string broken, huge;
    readAccessory("{ not json", broken);
    readAccessory(std::string(65 * 1024, ' '), huge);
    const std::vector<std::string> seen = warnings(log);
    // Stops the test here if lines are missing, since the next checks index the first three.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Accessory \"broken.json\": " + broken);
    EXPECT_EQ(seen[1], "Accessory \"huge.json\": " + huge);
    EXPECT_EQ(seen[2], "Accessory \"missing.json\": not a file inside the game's assets folder");
    // One line for each of the three bad files and one for each of the forty missing ones, 43 in
    // all, however often they were asked for.
    EXPECT_EQ(seen.size(), 3u + 40u);
    EXPECT_EQ(cache.find(""), nullptr);
    EXPECT_TRUE(cache.settled(""));
    // Other spellings of the hat are the hat.
    EXPECT_EQ(cache.find("./hat.json"), model);
    EXPECT_EQ(cache.find("x/../hat.json"), model);
}

TEST(AccessoryCacheFiles, ALoadThatCannotStartIsAFailureWithAWarning) {
    TempFolder temp;
    temp.write("hat.json", writeAccessory(hat()));
    AssetSource source("", temp.path(), {});
    LogCapture log;
    // The thread starter is passed straight to the constructor here; the picture cache takes its
    // own through its options.
    AccessoryCache cache(&source, [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.find("hat.json"), nullptr);
    EXPECT_TRUE(cache.settled("hat.json"));
    EXPECT_EQ(warnings(log), std::vector<std::string>{"Accessory \"hat.json\": could not start loading it"});
}

// Asset 7 exists on the hub but is registered as an image, so it is refused because of its type.
// The request count stays at 1 after the pumping and five more frames, which shows that the
// refusal is remembered and the hub is not asked again.
TEST(AccessoryCacheWithHub, AnImageIsNoAccessoryAndIsAskedForOnce) {
    test::FakeHub hub;
    TempFolder temp;
    AssetSource source(hub.url(), {}, temp.path() / "cache");
    hub.addAsset(7, {"image", "png", test::pngBytes(1, 1, 4, {1, 2, 3, 4})});
    LogCapture log;
    AccessoryCache cache(&source);
    pumpUntil([&] { cache.find("asset://7"); }, [&] { return cache.settled("asset://7"); });
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(cache.find("asset://7"), nullptr);
    EXPECT_EQ(warnings(log), (std::vector<std::string>{"Accessory \"asset://7\": this asset is not an accessory"}));
    EXPECT_EQ(hub.requestCount("/api/assets/7"), 1u);
}

// The accessory cache's side of the held download: null stands for "not yet" as well as for
// failure, and only settled() tells them apart.
TEST(AccessoryCacheWithHub, NullAndSilentWhileTheSourceWorks) {
    test::FakeHub hub;
    TempFolder temp;
    AssetSource source(hub.url(), {}, temp.path() / "cache");
    HeldHubAsset held(hub, "model", writeAccessory(hat()));
    LogCapture log;
    AccessoryCache cache(&source);
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_EQ(cache.find("asset://5"), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(cache.settled("asset://5"));
    held.release();
    pumpUntil([&] { cache.find("asset://5"); }, [&] { return cache.settled("asset://5"); });
    ASSERT_NE(cache.find("asset://5"), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace orvane
