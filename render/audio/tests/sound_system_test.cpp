#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/sound.h"
#include "engine/files/tests/temp_folder.h"
#include "hub/asset_source.h"
#include "render/audio/sound_system.h"
#include "server/tests/log_capture.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempFolder;

std::vector<std::string> warnings(const LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
        if (line.starts_with("warn: ")) out.push_back(line.substr(6));
    }
    return out;
}

// A mono 16-bit PCM WAV file of `frames` samples of a steady square wave.
std::string wavBytes(std::uint32_t frames, std::uint32_t rate = 44100) {
    std::string b;
    const auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&b](std::uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
    };
    b += "RIFF";
    u32(36 + frames * 2);
    b += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    b += "data";
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>((i / 50) % 2 ? 8000 : -8000));
    return b;
}

// A mono 16-bit FLAC file of one frame holding `frames` verbatim samples of the same square wave.
std::string flacBytes(std::uint16_t frames) {
    std::string b = "fLaC";
    const auto put = [&b](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    // STREAMINFO, the last metadata block: block sizes, unknown frame sizes, 44100 Hz, one channel,
    // 16 bits, the sample count, no MD5.
    put(0x80000022, 4);
    put(frames, 2), put(frames, 2), put(0, 3), put(0, 3);
    put((std::uint64_t{44100} << 44) | (std::uint64_t{0} << 41) | (std::uint64_t{15} << 36) | frames, 8);
    b.append(16, '\0');
    const std::size_t frameStart = b.size();
    // Frame header: sync, fixed blocking; block size in 16 bits after the header; 44.1 kHz; mono; 16
    // bits; frame 0; then CRC-8.
    put(0xFFF8, 2);
    put(0x79, 1);
    put(0x08, 1);
    put(0x00, 1);
    put(frames - 1, 2);
    std::uint8_t crc8 = 0;
    for (std::size_t i = frameStart; i < b.size(); ++i) {
        crc8 ^= static_cast<std::uint8_t>(b[i]);
        for (int k = 0; k < 8; ++k) crc8 = static_cast<std::uint8_t>(crc8 & 0x80 ? (crc8 << 1) ^ 0x07 : crc8 << 1);
    }
    b.push_back(static_cast<char>(crc8));
    // One verbatim subframe, then CRC-16 of the whole frame.
    put(0x02, 1);
    for (std::uint32_t i = 0; i < frames; ++i) put(static_cast<std::uint16_t>((i / 50) % 2 ? 8000 : -8000), 2);
    std::uint16_t crc16 = 0;
    for (std::size_t i = frameStart; i < b.size(); ++i) {
        crc16 ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[i]) << 8);
        for (int k = 0; k < 8; ++k) crc16 = static_cast<std::uint16_t>(crc16 & 0x8000 ? (crc16 << 1) ^ 0x8005 : crc16 << 1);
    }
    put(crc16, 2);
    return b;
}

float peak(const std::vector<float>& samples) {
    float p = 0;
    for (float s : samples) p = std::max(p, std::abs(s));
    return p;
}

// A game with a Sound in the workspace and counters of its Ended event.
struct Scene {
    std::shared_ptr<DataModel> game = DataModel::create();
    int ended = 0;

    std::shared_ptr<Sound> add(const std::string& id, InstancePtr parent = nullptr) {
        auto sound = std::make_shared<Sound>();
        sound->setSoundId(id);
        EXPECT_EQ(sound->setParent(parent ? parent : game->workspace()), "");
        sound->Ended.connect([this](const ValueList&) { ++ended; });
        return sound;
    }
};

struct SoundSystemTest : ::testing::Test {
    SoundSystem sounds{SoundOutput::Offline};
    Scene scene;
    LogCapture log;

    void update() { sounds.update(*scene.game, Vec3{0, 0, 0}, Vec3{0, 0, -1}); }
    // Mixes frames, then runs one update, as a frame of the program would.
    std::vector<float> frame(std::uint32_t frames) {
        std::vector<float> out = sounds.mix(frames);
        update();
        return out;
    }
};

TEST(BuiltinSounds, HaveTheirLengthsAndShapes) {
    struct Case {
        const char* name;
        std::size_t samples;
    };
    for (const Case& c : {Case{"click", 2205}, Case{"jump", 9702}, Case{"coin", 3087 + 15435}, Case{"hit", 8820}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> s = builtinSound(c.name);
        ASSERT_EQ(s.size(), c.samples);
        EXPECT_LE(peak(s), 1.0f);
        EXPECT_GT(peak(s), 0.1f);
    }
    // The oscillator advances before it is read: the first click sample is one step into the wave.
    EXPECT_FLOAT_EQ(builtinSound("click")[0], 0.5f * std::sin(2.0f * static_cast<float>(M_PI) * 1500.0f / 44100.0f));
    // The coin is a square wave: a steady 0.18 through its first segment.
    const std::vector<float> coin = builtinSound("coin");
    EXPECT_TRUE(std::all_of(coin.begin(), coin.begin() + 3087, [](float v) { return std::abs(v) == 0.18f; }));
    EXPECT_LT(std::abs(coin.back()), 0.18f * 0.1f);  // decayed by e^-2.45
    // The jump fades to silence by its end.
    EXPECT_LT(std::abs(builtinSound("jump").back()), 1e-6f);
    // Names are exact.
    for (const char* name : {"Click", "", "clicks", "orvane://click"}) EXPECT_TRUE(builtinSound(name).empty()) << name;
}

TEST(BuiltinSounds, HitNoiseIsTheSameEveryTime) {
    const std::vector<float> a = builtinSound("hit");
    EXPECT_EQ(a, builtinSound("hit"));
    // The tone alone would be 0.6 × sin at the first step; the noise of state 12345 adds to it.
    const float tone = 0.6f * std::sin(2.0f * static_cast<float>(M_PI) * 110.0f / 44100.0f);
    const std::uint32_t state = 12345u * 1664525u + 1013904223u;
    const float noise = static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
    EXPECT_FLOAT_EQ(a[0], tone + 0.4f * noise);
}

TEST(SoundFiles, StayInsideTheAssetsFolder) {
    TempFolder temp;
    const fs::path assets = temp.path() / "assets";
    temp.write("assets/boom.wav", "x");
    temp.write("secret.wav", "x");
    fs::create_directory_symlink(temp.path(), assets / "up");
    const fs::path real = fs::canonical(assets);
    EXPECT_EQ(resolveSoundFile(assets, "boom.wav"), real / "boom.wav");
    EXPECT_EQ(resolveSoundFile(assets, "missing.wav"), real / "missing.wav");  // existence is checked on open
    for (const char* id : {"", "../secret.wav", "/etc/passwd", "up/secret.wav", "a/../../secret.wav"}) {
        EXPECT_EQ(resolveSoundFile(assets, id), fs::path()) << id;
    }
    EXPECT_EQ(resolveSoundFile(fs::path(), "boom.wav"), fs::path());
}

TEST_F(SoundSystemTest, NotLoopedSoundEndsOnceAndLoopedNeverEnds) {
    auto once = scene.add("orvane://click");
    auto looped = scene.add("orvane://click");
    looped->setLooped(true);
    once->play();
    looped->play();
    update();
    ASSERT_TRUE(sounds.voice(*once) && sounds.voice(*once)->playing);
    EXPECT_GT(peak(frame(1000)), 0.1f);
    EXPECT_EQ(scene.ended, 0);
    frame(2000);  // past the 2205 samples
    EXPECT_EQ(scene.ended, 1);
    EXPECT_FALSE(once->playing());
    EXPECT_TRUE(looped->playing());
    for (int i = 0; i < 5; ++i) frame(3000);
    EXPECT_EQ(scene.ended, 1);
    EXPECT_TRUE(looped->playing());
    EXPECT_TRUE(sounds.voice(*looped)->playing);
    EXPECT_TRUE(warnings(log).empty());
}

TEST_F(SoundSystemTest, PlayAndPlayingRestartFromTheBeginning) {
    auto sound = scene.add("orvane://jump");
    sound->play();
    update();
    frame(4000);
    EXPECT_GE(sounds.voice(*sound)->cursor, 4000u);

    sound->play();  // already playing: starts again
    update();
    sounds.mix(10);
    EXPECT_LT(sounds.voice(*sound)->cursor, 100u);

    frame(3000);
    sound->setPlaying(false);
    update();
    EXPECT_FALSE(sounds.voice(*sound)->playing);
    EXPECT_TRUE(sounds.voice(*sound)->loaded);  // kept for a later start
    EXPECT_EQ(peak(sounds.mix(500)), 0.0f);
    sound->setPlaying(true);
    update();
    sounds.mix(10);
    EXPECT_LT(sounds.voice(*sound)->cursor, 100u);
    EXPECT_EQ(scene.ended, 0);  // stopping by hand fires nothing
}

TEST_F(SoundSystemTest, ChangingTheIdStopsTheOldSoundAndStartsTheNew) {
    auto sound = scene.add("orvane://jump");
    sound->play();
    update();
    frame(5000);
    sound->setSoundId("orvane://click");
    update();
    sounds.mix(10);
    const auto voice = sounds.voice(*sound);
    ASSERT_TRUE(voice && voice->playing);
    EXPECT_LT(voice->cursor, 100u);
    // The click is over after 2205 samples; the jump would have gone on.
    frame(2500);
    EXPECT_EQ(scene.ended, 1);
    EXPECT_EQ(peak(sounds.mix(1000)), 0.0f);
}

TEST_F(SoundSystemTest, FailuresWarnOncePerIdAndEndAtOnce) {
    struct Case {
        const char* id;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"orvane://Click", "Sound \"orvane://Click\": there is no built-in sound with that name"},
        {"orvane://", "Sound \"orvane://\": there is no built-in sound with that name"},
        {"asset://77", "Sound \"asset://77\": uploaded sounds need the hub"},
        {"12345", "Sound \"12345\": uploaded sounds need the hub"},
        {"boom.wav", "Sound \"boom.wav\": this game has no assets folder"},
    };
    std::vector<std::shared_ptr<Sound>> all;
    for (const Case& c : cases) {
        for (int copy = 0; copy < 2; ++copy) {
            all.push_back(scene.add(c.id));
            all.back()->play();
        }
    }
    update();
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.warning);
    EXPECT_EQ(warnings(log), expected);
    // Every one of them ended at once, so scripts waiting for Ended go on.
    EXPECT_EQ(scene.ended, static_cast<int>(all.size()));
    for (const auto& s : all) {
        EXPECT_FALSE(s->playing());
        EXPECT_TRUE(sounds.voice(*s)->failed);
    }
    // Played again: ends again, warns no more.
    all[0]->play();
    update();
    EXPECT_EQ(scene.ended, static_cast<int>(all.size()) + 1);
    EXPECT_EQ(warnings(log).size(), expected.size());
}

TEST_F(SoundSystemTest, EmptyIdStaysSilentAndNeverEnds) {
    auto sound = scene.add("");
    sound->play();
    for (int i = 0; i < 3; ++i) frame(5000);
    EXPECT_TRUE(sound->playing());
    EXPECT_EQ(scene.ended, 0);
    EXPECT_TRUE(warnings(log).empty());
}

TEST_F(SoundSystemTest, FilesPlayFromTheAssetsFolderOnly) {
    TempFolder temp;
    temp.write("assets/sfx/steady.wav", wavBytes(4410));
    temp.write("assets/steady.flac", flacBytes(4410));
    temp.write("assets/broken.wav", "RIFF but not really");
    temp.write("outside.wav", wavBytes(4410));
    sounds.setAssetsFolder(temp.path() / "assets");

    auto good = scene.add("sfx/steady.wav");
    auto flac = scene.add("steady.flac");
    auto missing = scene.add("sfx/none.wav");
    auto broken = scene.add("broken.wav");
    auto folder = scene.add("sfx");
    auto outside = scene.add("../outside.wav");
    auto absolute = scene.add((temp.path() / "outside.wav").string());
    for (const auto& s : {good, flac, missing, broken, folder, outside, absolute}) s->play();
    update();
    EXPECT_TRUE(sounds.voice(*good)->loaded);
    EXPECT_TRUE(sounds.voice(*flac)->loaded);
    // Both files, each 8000 / 32768 at the default volume 0.5, in phase.
    EXPECT_NEAR(peak(frame(1000)), 0.244f, 0.02f);
    EXPECT_EQ(warnings(log), (std::vector<std::string>{
                                 "Sound \"sfx/none.wav\": could not be opened (missing, or not WAV, MP3 or FLAC)",
                                 "Sound \"broken.wav\": could not be opened (missing, or not WAV, MP3 or FLAC)",
                                 "Sound \"sfx\": could not be opened (missing, or not WAV, MP3 or FLAC)",
                                 "Sound \"../outside.wav\": not a file inside the game's assets folder",
                                 fmt::format("Sound \"{}\": not a file inside the game's assets folder",
                                             (temp.path() / "outside.wav").string()),
                             }));
    frame(4000);
    EXPECT_FALSE(good->playing());
    EXPECT_FALSE(flac->playing());
    EXPECT_EQ(scene.ended, 7);
}

TEST_F(SoundSystemTest, SoundUnderAPartIsHeardFromItsPlace) {
    auto part = std::make_shared<Part>();
    part->setPosition(Vec3{0, 0, -100});
    ASSERT_EQ(part->setParent(scene.game->workspace()), "");
    auto folder = std::make_shared<Folder>();
    ASSERT_EQ(folder->setParent(scene.game->workspace()), "");

    // The coin's first segment is a square wave of a steady 0.18.
    auto placed = scene.add("orvane://coin", part);
    placed->setVolume(1);
    placed->play();
    update();
    EXPECT_TRUE(sounds.voice(*placed)->spatial);
    const float far = peak(frame(2000));
    // Inverse distance between 10 and 1000: 10 / (10 + (100 - 10)) = 0.1 of the plain level.
    EXPECT_GT(far, 0.18f * 0.05f);
    EXPECT_LT(far, 0.18f * 0.15f);

    placed->setPlaying(false);
    ASSERT_EQ(placed->setParent(folder), "");
    placed->play();
    update();
    EXPECT_FALSE(sounds.voice(*placed)->spatial);
    EXPECT_NEAR(peak(frame(2000)), 0.18f, 0.02f);
}

TEST_F(SoundSystemTest, RemovedSoundFallsSilentAndStopAllForgetsEverything) {
    auto kept = scene.add("orvane://coin");
    auto removed = scene.add("orvane://hit");
    kept->setLooped(true);
    kept->play();
    removed->play();
    update();
    EXPECT_EQ(sounds.voiceCount(), 2u);
    ASSERT_EQ(removed->setParent(nullptr), "");
    update();
    EXPECT_EQ(sounds.voiceCount(), 1u);
    EXPECT_FALSE(sounds.voice(*removed));
    EXPECT_EQ(scene.ended, 0);

    sounds.stopAll();
    EXPECT_EQ(sounds.voiceCount(), 0u);
    EXPECT_EQ(peak(sounds.mix(1000)), 0.0f);
    // The next update makes a new voice, which starts from the beginning.
    update();
    EXPECT_TRUE(sounds.voice(*kept)->playing);
}

TEST_F(SoundSystemTest, HubSoundStartsOnceItsDownloadIsReady) {
    test::FakeHub hub;
    hub.addAsset(41, {"sound", "wav", wavBytes(44100), false});
    hub.addAsset(42, {"image", "png", "not a sound", false});
    TempFolder cache;
    AssetSource source(hub.url(), fs::path(), cache.path());
    sounds.setAssetSource(&source);

    auto sound = scene.add("asset://41");
    auto wrong = scene.add("42");
    sound->play();
    wrong->play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!sounds.voice(*sound) || !sounds.voice(*sound)->playing || wrong->playing()) &&
           std::chrono::steady_clock::now() < deadline) {
        update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(sounds.voice(*sound)->playing);
    EXPECT_TRUE(sound->playing());
    EXPECT_NEAR(peak(frame(1000)), 0.122f, 0.01f);  // 8000 / 32768 at the default volume 0.5
    EXPECT_EQ(warnings(log), (std::vector<std::string>{fmt::format("Sound \"42\": {}", wrongKindMessage(AssetKind::Sound))}));
}

TEST(SoundSystemOnTheDefaultOutput, AlwaysStartsAndSaysNothingButItsOwnWarning) {
    // A real device where there is one, else the null device: never a system that cannot play.
    // Whatever the search for a device wrote to standard error is collected in a file.
    TempFolder temp;
    const std::string errors = (temp.path() / "stderr.txt").string();
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    std::optional<SoundSystem> sounds;
    sounds.emplace();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_TRUE(sounds->enabled());
    EXPECT_TRUE(sounds->mix(10).empty());
    // At most the system's own line, never the sound library's.
    EXPECT_EQ(orvane::testing::readFile(errors).find("ALSA"), std::string::npos) << orvane::testing::readFile(errors);
}

TEST(SoundSystemWithoutDevice, SoundsStillRunAndEnd) {
    LogCapture log;
    SoundSystem sounds(SoundOutput::Null);
    EXPECT_TRUE(sounds.enabled());
    EXPECT_EQ(warnings(log), std::vector<std::string>{"No audio output device; sounds are off"});
    EXPECT_TRUE(sounds.mix(100).empty());

    Scene scene;
    auto sound = scene.add("orvane://click");
    sound->play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (scene.ended == 0 && std::chrono::steady_clock::now() < deadline) {
        sounds.update(*scene.game, Vec3{}, Vec3{0, 0, -1});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(scene.ended, 1);
    EXPECT_FALSE(sound->playing());
}

}  // namespace
}  // namespace orvane
