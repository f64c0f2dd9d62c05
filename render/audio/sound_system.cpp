/*
 * update() compares each Sound's properties with what its voice remembers and turns the
 * differences into calls on the audio engine. A voice becomes loaded or failed through resolve(),
 * which picks built-in samples, a hub file or a local file, and unload() takes it back when the id
 * changes. A hub lookup still pending leaves the voice as it was, and the next update asks again.
 * Voices hold on to the engine and to cached built-in samples, so they are torn down first, then
 * the engine, then its context.
 */
#include "render/audio/sound_system.h"

#include <dlfcn.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <miniaudio.h>

#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/sound.h"
#include "hub/asset_source.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// The system's sound library writes every step of a failed device search straight to standard
// error, dozens of lines on a machine without sound; the one warning of this system says it all.
// It is loaded here (the audio library loads the same copy) to quiet it while devices are tried.
class QuietSoundLibrary {
public:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);

    // When the library or the symbol is missing, the pointers stay null and the object does
    // nothing.
    QuietSoundLibrary() {
        library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        setHandler_ = reinterpret_cast<int (*)(Handler)>(dlsym(library_, "snd_lib_error_set_handler"));
        if (setHandler_ != nullptr) setHandler_(&silent);
    }
    ~QuietSoundLibrary() {
        // A null handler brings back the library's default one. This comes before dlclose, because
        // the function pointer belongs to the library being released.
        if (setHandler_ != nullptr) setHandler_(nullptr);
        if (library_ != nullptr) dlclose(library_);
    }
    QuietSoundLibrary(const QuietSoundLibrary&) = delete;
    QuietSoundLibrary& operator=(const QuietSoundLibrary&) = delete;

private:
    static void silent(const char*, int, const char*, int, const char*, ...) {}

    void* library_ = nullptr;
    int (*setHandler_)(Handler) = nullptr;
};

constexpr std::string_view kBuiltinPrefix = "orvane://";
constexpr float kMinDistance = 10;
constexpr float kMaxDistance = 1000;

// The small synthesiser of the built-in sounds, in single precision.
struct SoundSynth {
    // Position within the wave in whole cycles, kept in [0, 1).
    float phase = 0;
    std::uint32_t noiseState = 12345;

    // Steps the phase before taking the sine: 1500 Hz adds 1500 / 44100, about 0.034 of a cycle,
    // per sample. Dropping the whole cycles keeps the phase small, so a long sound loses no
    // precision.
    float advance(float frequency) {
        const float next = phase + frequency / static_cast<float>(kSoundSampleRate);
        phase = next - std::floor(next);
        return std::sin(2.0f * static_cast<float>(M_PI) * phase);
    }
    float sine(float frequency) { return advance(frequency); }
    float square(float frequency) { return advance(frequency) >= 0.0f ? 1.0f : -1.0f; }
    // A value in [-1, 1) from a linear congruential generator.
    float noise() {
        noiseState = noiseState * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly: 0 gives -1, and 16777215 gives
        // just under 1.
        return static_cast<float>(noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

float secondsOf(std::size_t sample) { return static_cast<float>(sample) / static_cast<float>(kSoundSampleRate); }

// Pending is tried again on the next update; Failed sticks to the voice until its id changes or
// the voice is dropped.
enum class Resolved { Loaded, Pending, Failed };

}  // namespace

std::vector<float> builtinSound(std::string_view name) {
    SoundSynth synth;
    std::vector<float> out;
    if (name == "click") {
        // 2205 samples are 0.05 s, by which time the decay has brought the level down to about 1%
        // (e^-4.5).
        out.resize(2205);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = 0.5f * synth.sine(1500.0f) * std::exp(-90.0f * secondsOf(i));
        }
    } else if (name == "jump") {
        out.resize(9702);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // p runs from 0 towards 1 over 0.22 s. Halfway the pitch is 500 Hz and the level 0.45
            // * 0.25, about 0.11; the squared fade ends near silence.
            const float p = static_cast<float>(i) / 9702.0f;
            out[i] = 0.45f * synth.sine(280.0f + 440.0f * p) * (1.0f - p) * (1.0f - p);
        }
    } else if (name == "coin") {
        // Two notes, 0.07 s and 0.35 s long. They share one synth, so the phase runs on across the
        // change of pitch, while the second note's decay counts from its own start.
        out.reserve(3087 + 15435);
        for (std::size_t i = 0; i < 3087; ++i) out.push_back(0.18f * synth.square(988.0f));
        for (std::size_t i = 0; i < 15435; ++i) {
            out.push_back(0.18f * synth.square(1319.0f) * std::exp(-7.0f * secondsOf(i)));
        }
    } else if (name == "hit") {
        out.resize(8820);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float t = secondsOf(i);
            const float tone = 0.6f * synth.sine(110.0f) * std::exp(-14.0f * t);
            // The noise fades faster than the tone: after 0.1 s about 5% of it is left, against
            // 25% of the tone. The weights 0.6 and 0.4 keep the sum within -1 to 1.
            out[i] = tone + 0.4f * synth.noise() * std::exp(-30.0f * t);
        }
    }
    return out;
}

fs::path resolveSoundFile(const fs::path& assetsFolder, std::string_view id) {
    if (assetsFolder.empty() || id.empty()) return {};
    // The same containment rule as every other asset of a game: relative, inside the folder as
    // written and once links are resolved.
    return containedAssetPath(assetsFolder, id);
}

// One playing or playable sound.
struct SoundVoice {
    // Tells a living Sound from a new one at the same address; it does not keep the Sound alive.
    std::weak_ptr<Sound> owner;
    std::string soundId;
    double lastPlayCount = -1;
    bool loaded = false;
    bool failed = false;
    // Whether this system has started the sound and not yet stopped it or seen it end, as opposed
    // to the instance's own Playing property.
    bool playing = false;
    bool hasBuffer = false;
    bool spatial = false;
    // The sound reads from this buffer and the engine keeps pointers to the sound, so neither may
    // move while loaded. That is why voices cannot be copied and are held by unique_ptr.
    ma_audio_buffer buffer{};
    ma_sound sound{};

    SoundVoice() = default;
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;
    ~SoundVoice() { unload(); }

    void unload() {
        // The sound goes first because it may still be reading from the buffer. The flags record
        // which parts were set up, so a half-finished load is undone correctly and a second call
        // does nothing.
        if (loaded) ma_sound_uninit(&sound);
        if (hasBuffer) ma_audio_buffer_uninit(&buffer);
        loaded = failed = playing = hasBuffer = spatial = false;
    }
};

struct SoundSystem::Impl {
    SoundOutput output = SoundOutput::Device;
    bool hasContext = false;
    ma_context context{};
    ma_engine engine{};
    bool enabled = false;
    fs::path assetsFolder;
    // Filled on first use. Map nodes do not move, so voices can keep playing from these samples
    // while other names are added.
    std::map<std::string, std::vector<float>, std::less<>> builtins;
    // The key serves as an identity and is not dereferenced, since its Sound may already be gone.
    std::unordered_map<const Sound*, std::unique_ptr<SoundVoice>> voices;
    std::set<std::string, std::less<>> warned;
    AssetSource* assetSource = nullptr;

    explicit Impl(SoundOutput wanted);
    ~Impl();

    bool startOnContext(const ma_backend* backends, ma_uint32 count);
    void warnOnce(const std::string& id, std::string_view text);
    Resolved resolve(SoundVoice& voice);
    Resolved openFile(SoundVoice& voice, const fs::path& path);
    Resolved finishLoad(SoundVoice& voice);
};

SoundSystem::Impl::Impl(SoundOutput wanted) : output(wanted) {
    if (wanted == SoundOutput::Offline) {
        ma_engine_config config = ma_engine_config_init();
        // Without a device nothing pulls audio from the engine, so mix() is what moves time
        // forward.
        config.noDevice = MA_TRUE;
        config.channels = 2;
        config.sampleRate = kSoundSampleRate;
        enabled = ma_engine_init(&config, &engine) == MA_SUCCESS;
        return;
    }
    if (wanted == SoundOutput::Device) {
        // Every backend this build has except the null one: a machine without sound must be told.
        ma_backend all[ma_backend_null + 1];
        size_t count = 0;
        ma_backend real[ma_backend_null + 1];
        ma_uint32 realCount = 0;
        if (ma_get_enabled_backends(all, ma_backend_null + 1, &count) == MA_SUCCESS) {
            for (size_t i = 0; i < count; ++i) {
                // If the list of backends cannot be read, realCount stays 0 and the null device
                // below is used.
                if (all[i] != ma_backend_null) real[realCount++] = all[i];
            }
        }
        // Lives to the end of this block, so it covers both the context and the engine start, and
        // messages are back on for the fallback.
        const QuietSoundLibrary quiet;
        if (realCount > 0 && startOnContext(real, realCount)) {
            enabled = true;
            return;
        }
    }
    log::warn("No audio output device; sounds are off");
    // Without a device sounds still run in real time on the null device, so a script waiting for a
    // sound's end is not left waiting for ever.
    const ma_backend null[] = {ma_backend_null};
    enabled = startOnContext(null, 1);
}

bool SoundSystem::Impl::startOnContext(const ma_backend* backends, ma_uint32 count) {
    if (ma_context_init(backends, count, nullptr, &context) != MA_SUCCESS) return false;
    ma_engine_config config = ma_engine_config_init();
    config.pContext = &context;
    if (ma_engine_init(&config, &engine) != MA_SUCCESS) {
        // Leaves nothing behind, so the constructor can call this again with the null backend.
        // hasContext is set only after full success, which keeps the destructor from releasing the
        // context twice.
        ma_context_uninit(&context);
        return false;
    }
    hasContext = true;
    return true;
}

SoundSystem::Impl::~Impl() {
    // Voices must leave the engine while it still exists, and the engine was started on the
    // context, so it goes before the context.
    voices.clear();
    if (enabled) ma_engine_uninit(&engine);
    if (hasContext) ma_context_uninit(&context);
}

void SoundSystem::Impl::warnOnce(const std::string& id, std::string_view text) {
    // Keyed by the id alone: a later failure of the same id stays silent even when its reason
    // differs.
    if (!warned.insert(id).second) return;
    // The id comes from the game, perhaps from another machine: control characters stay escaped.
    log::warn("Sound \"{}\": {}", log::escaped(id), text);
}

Resolved SoundSystem::Impl::finishLoad(SoundVoice& voice) {
    voice.loaded = true;
    // Full volume up to 10 units, then 10 / distance: half at 20, and 1% at 1000, where the fall
    // stops.
    ma_sound_set_attenuation_model(&voice.sound, ma_attenuation_model_inverse);
    ma_sound_set_min_distance(&voice.sound, kMinDistance);
    ma_sound_set_max_distance(&voice.sound, kMaxDistance);
    return Resolved::Loaded;
}

Resolved SoundSystem::Impl::openFile(SoundVoice& voice, const fs::path& path) {
    std::error_code ec;
    // Only regular files are opened: a pipe or device would block the frame or never end.
    const bool regular = fs::is_regular_file(path, ec);
    // With no flags the file is loaded inside this call, so a broken file is known here and not at
    // some later moment on another thread.
    if (!regular || ma_sound_init_from_file(&engine, path.c_str(), 0, nullptr, nullptr, &voice.sound) != MA_SUCCESS) {
        // When the file cannot be decoded, the library keeps the data source it allocated for it
        // (the sound was zeroed before, so only that path leaves the pointer set): free it here, or
        // every try of a broken file would leak it.
        if (regular && voice.sound.pResourceManagerDataSource) {
            ma_free(voice.sound.pResourceManagerDataSource, &engine.allocationCallbacks);
            voice.sound.pResourceManagerDataSource = nullptr;
        }
        warnOnce(voice.soundId, "could not be opened (missing, or not WAV, MP3 or FLAC)");
        return Resolved::Failed;
    }
    return finishLoad(voice);
}

// Tries the built-in prefix first, then a hub id, and treats whatever is left as a file name. On
// failure it may leave a buffer set up, which the caller clears with unload().
Resolved SoundSystem::Impl::resolve(SoundVoice& voice) {
    const std::string& id = voice.soundId;
    if (id.size() >= kBuiltinPrefix.size() && id.compare(0, kBuiltinPrefix.size(), kBuiltinPrefix) == 0) {
        const std::string name = id.substr(kBuiltinPrefix.size());
        auto it = builtins.find(name);
        if (it == builtins.end()) it = builtins.emplace(name, builtinSound(name)).first;
        const std::vector<float>& samples = it->second;
        if (samples.empty()) {
            warnOnce(id, "there is no built-in sound with that name");
            return Resolved::Failed;
        }
        // The buffer plays the cached samples in place; they live as long as the system.
        ma_audio_buffer_config config =
            ma_audio_buffer_config_init(ma_format_f32, 1, samples.size(), samples.data(), nullptr);
        config.sampleRate = kSoundSampleRate;
        if (ma_audio_buffer_init(&config, &voice.buffer) != MA_SUCCESS) return Resolved::Failed;
        // Set before the sound is created, so that unload() releases the buffer if the next step
        // fails.
        voice.hasBuffer = true;
        if (ma_sound_init_from_data_source(&engine, &voice.buffer, 0, nullptr, &voice.sound) != MA_SUCCESS) {
            return Resolved::Failed;
        }
        return finishLoad(voice);
    }
    if (parseHubAssetId(id)) {
        if (!assetSource) {
            warnOnce(id, "uploaded sounds need the hub");
            return Resolved::Failed;
        }
        const AssetSource::Lookup lookup = assetSource->find(id, AssetKind::Sound);
        // The voice is untouched and not marked failed, so update() comes back here next frame.
        if (lookup.status == AssetSource::Lookup::Status::Pending) return Resolved::Pending;
        if (lookup.status == AssetSource::Lookup::Status::Failed) {
            warnOnce(id, lookup.error);
            return Resolved::Failed;
        }
        return openFile(voice, lookup.path);
    }
    const fs::path file = resolveSoundFile(assetsFolder, id);
    if (file.empty()) {
        warnOnce(id, assetsFolder.empty() ? "this game has no assets folder" : "not a file inside the game's assets folder");
        return Resolved::Failed;
    }
    return openFile(voice, file);
}

SoundSystem::SoundSystem() : SoundSystem(SoundOutput::Device) {}

SoundSystem::SoundSystem(SoundOutput output) : impl_(std::make_unique<Impl>(output)) {}

SoundSystem::~SoundSystem() = default;

void SoundSystem::setAssetSource(AssetSource* source) { impl_->assetSource = source; }

void SoundSystem::setAssetsFolder(const fs::path& folder) { impl_->assetsFolder = folder; }

// Dropping the voices also forgets their failures. A Sound that is still playing at the next
// update gets a fresh voice and starts from the beginning.
void SoundSystem::stopAll() { impl_->voices.clear(); }

bool SoundSystem::enabled() const { return impl_->enabled; }

std::size_t SoundSystem::voiceCount() const { return impl_->voices.size(); }

std::optional<SoundSystem::VoiceInfo> SoundSystem::voice(const Sound& sound) const {
    const auto it = impl_->voices.find(&sound);
    if (it == impl_->voices.end()) return std::nullopt;
    SoundVoice& v = *it->second;
    VoiceInfo info;
    info.loaded = v.loaded;
    info.failed = v.failed;
    info.playing = v.playing;
    info.spatial = v.spatial;
    if (v.loaded) {
        ma_uint64 cursor = 0;
        if (ma_sound_get_cursor_in_pcm_frames(&v.sound, &cursor) == MA_SUCCESS) info.cursor = cursor;
    }
    return info;
}

std::vector<float> SoundSystem::mix(std::uint32_t frames) {
    if (impl_->output != SoundOutput::Offline || !impl_->enabled) return {};
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    ma_uint64 read = 0;
    ma_engine_read_pcm_frames(&impl_->engine, out.data(), frames, &read);
    // Two floats per frame: 441 frames, or 10 ms, fill 882. The vector is cut to what the engine
    // really delivered.
    out.resize(static_cast<std::size_t>(read) * 2);
    return out;
}

void SoundSystem::update(Instance& root, const Vec3& listenerPosition, const Vec3& listenerDirection) {
    Impl& s = *impl_;
    if (!s.enabled) return;
    ma_engine_listener_set_position(&s.engine, 0, listenerPosition.x, listenerPosition.y, listenerPosition.z);
    ma_engine_listener_set_direction(&s.engine, 0, listenerDirection.x, listenerDirection.y, listenerDirection.z);
    ma_engine_listener_set_world_up(&s.engine, 0, 0, 1, 0);

    // Sounds met in this pass; voices missing from it are dropped at the end.
    std::unordered_map<const Sound*, bool> seen;
    for (const InstancePtr& instance : root.descendants()) {
        auto sound = std::dynamic_pointer_cast<Sound>(instance);
        if (!sound) continue;
        seen[sound.get()] = true;

        auto it = s.voices.find(sound.get());
        if (it != s.voices.end() && it->second->owner.lock() != sound) {
            // The old Sound was destroyed and this one took its address.
            s.voices.erase(it);
            it = s.voices.end();
        }
        if (it == s.voices.end()) {
            auto voice = std::make_unique<SoundVoice>();
            voice->owner = sound;
            it = s.voices.emplace(sound.get(), std::move(voice)).first;
        }
        SoundVoice& voice = *it->second;

        // unload() also clears failed and playing, so the new id gets its own try and starts from
        // the beginning.
        if (voice.soundId != sound->soundId()) {
            voice.unload();
            voice.soundId = sound->soundId();
        }
        const double playCount = sound->playCount();
        // A NaN never equals itself, so it counts as a change.
        const bool changed = !(playCount == voice.lastPlayCount);
        // Stored even when the sound is stopped or still pending. No restart is lost by that,
        // because such a voice has playing false and starts from frame 0 anyway.
        voice.lastPlayCount = playCount;

        // The voice stays loaded, so playing it again needs no new lookup or decoder.
        if (!sound->playing()) {
            if (voice.playing) ma_sound_stop(&voice.sound);
            voice.playing = false;
            continue;
        }

        if (!voice.loaded && !voice.failed && !voice.soundId.empty()) {
            const Resolved result = s.resolve(voice);
            if (result == Resolved::Failed) {
                // unload() resets failed, so the flag must be set after it.
                voice.unload();
                voice.failed = true;
            }
        }
        // Outside the load step on purpose: a voice that failed in an earlier frame also ends when
        // its Sound is played again.
        if (voice.failed) {
            // A sound that cannot play ends at once, so a script waiting for Ended goes on.
            sound->notifyEnded();
            continue;
        }
        if (!voice.loaded) continue;  // no id, or a hub download still running

        // Applied on every update and before the start below, so a sound begins with its current
        // settings and follows later changes.
        ma_sound_set_volume(&voice.sound, static_cast<float>(sound->volume()));
        ma_sound_set_pitch(&voice.sound, static_cast<float>(sound->playbackSpeed()));
        ma_sound_set_looping(&voice.sound, sound->looped() ? MA_TRUE : MA_FALSE);
        const auto part = std::dynamic_pointer_cast<Part>(sound->parent());
        // Only a direct Part parent counts; under anything else the sound plays without a
        // position.
        voice.spatial = part != nullptr;
        ma_sound_set_spatialization_enabled(&voice.sound, voice.spatial ? MA_TRUE : MA_FALSE);
        if (part) {
            const Vec3 p = part->position();
            ma_sound_set_position(&voice.sound, p.x, p.y, p.z);
        }

        // Starts a new voice or restarts a running one, as when the play count goes from 3 to 4
        // midway. The end is checked only when nothing was started in this pass, so a restart wins
        // over an end reached in the same frame.
        if (changed || !voice.playing) {
            ma_sound_seek_to_pcm_frame(&voice.sound, 0);
            ma_sound_start(&voice.sound);
            voice.playing = true;
        } else if (!sound->looped() && ma_sound_at_end(&voice.sound)) {
            // Cleared so that the next play goes through the start branch, even if the play count
            // stays the same.
            voice.playing = false;
            sound->notifyEnded();
        }
    }

    for (auto it = s.voices.begin(); it != s.voices.end();) {
        // The Sound has left the tree or was destroyed. Erasing the voice runs unload(), which
        // silences it.
        if (seen.count(it->first) == 0) {
            it = s.voices.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace orvane
