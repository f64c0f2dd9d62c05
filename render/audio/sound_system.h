#pragma once
// Sound playback for the game on screen. Once per frame the owner hands the system the game's root
// and the listener (camera) position and facing; the system keeps one voice per Sound instance below
// the root and makes it follow the instance: which sound (SoundId), Volume, PlaybackSpeed, Looped,
// Playing, restarts by Play() (PlayCount) and the position of the Part it is parented to. A sound
// that is not looped and plays to its end is stopped through Sound::notifyEnded, which fires Ended.
//
// A sound id is one of the built-in synthesised sounds ("orvane://click", "jump", "coin", "hit"), a
// hub asset id resolved through the AssetSource, or a WAV, MP3 or FLAC file inside the game's assets
// folder. Mixing, decoding and the output device run in the audio library on its own thread; the
// system itself runs on the owner's main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace orvane {

class AssetSource;
class Instance;
class Sound;

// Where the mixed sound goes.
enum class SoundOutput : std::int32_t {
    // The default playback device; when there is none, the null device as below.
    Device = 0,
    // No device ("No audio output device; sounds are off"), but sounds still run in real time on the
    // audio library's null device, so they end and fire Ended as if they were heard.
    Null = 1,
    // No device and no clock: time advances only by mix(). For tests and offline rendering.
    Offline = 2,
};

class SoundSystem {
public:
    // What a voice is doing, for tools and tests.
    struct VoiceInfo {
        bool loaded = false;
        bool failed = false;
        bool playing = false;
        bool spatial = false;        // heard from its part's position
        std::uint64_t cursor = 0;    // frames played since the last start (at the sound's own rate)
    };

    SoundSystem();
    explicit SoundSystem(SoundOutput output);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Where hub asset ids are resolved from now on; null for none. It must outlive its use here.
    void setAssetSource(AssetSource* source);
    // The game's assets folder, for sound ids that name files; voices already loaded keep their sound.
    void setAssetsFolder(const std::filesystem::path& folder);
    // Silences everything at once and forgets every voice.
    void stopAll();
    // One frame of work.
    void update(Instance& root, const Vec3& listenerPosition, const Vec3& listenerDirection);

    // False when no engine could be started at all: then nothing ever plays or ends.
    bool enabled() const;
    // The voice of a Sound seen in the last update, if any.
    std::optional<VoiceInfo> voice(const Sound& sound) const;
    std::size_t voiceCount() const;

    // Offline output only: mixes the next frames (stereo, 44100 Hz) and returns them interleaved.
    // Empty for the other outputs.
    std::vector<float> mix(std::uint32_t frames);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The rate of the built-in sounds and of offline mixing.
inline constexpr std::uint32_t kSoundSampleRate = 44100;

// The samples of a built-in sound (mono, 44100 Hz): "click", "jump", "coin" or "hit", compared
// exactly; empty for any other name.
std::vector<float> builtinSound(std::string_view name);

// The file a sound id names inside the assets folder, or an empty path when the id is empty, the
// folder is unset, or the id is absolute or leaves the folder (links resolved first).
std::filesystem::path resolveSoundFile(const std::filesystem::path& assetsFolder, std::string_view id);

}  // namespace orvane
