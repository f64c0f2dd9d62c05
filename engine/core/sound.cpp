/*
 * Keeps the state of sounds and decals; the setters of ranged numbers clamp them before setField
 * stores them. For a sound, play turns Playing on and raises PlayCount, and notifyEnded later
 * turns Playing off and fires Ended. A decal keeps its face as an index into decalFaceNames and
 * shows it to reflection as a name.
 */
#include "engine/core/sound.h"

#include "engine/core/reflection.h"
#include "engine/core/setters.h"

namespace orvane {

// ---- Sound ----

Sound::Sound() : Instance("Sound") {}
Sound::~Sound() = default;

const ClassDescriptor& Sound::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Sound",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Sound>,
        .properties =
            {
                makeProperty<&Sound::soundId, &Sound::setSoundId>("SoundId"),
                makeProperty<&Sound::volume, &Sound::setVolume>("Volume"),
                makeProperty<&Sound::playbackSpeed, &Sound::setPlaybackSpeed>("PlaybackSpeed"),
                makeProperty<&Sound::looped, &Sound::setLooped>("Looped"),
                makeProperty<&Sound::playing, &Sound::setPlaying>("Playing"),
                makeProperty<&Sound::playCount, &Sound::setPlayCount>("PlayCount", ScriptAccess::Hidden),
            },
        .events = {makeEvent<&Sound::Ended>("Ended")},
    };
    return descriptor;
}
const ClassDescriptor& Sound::classDescriptor() const { return staticDescriptor(); }

void Sound::setSoundId(std::string reference) { setField(soundId_, std::move(reference), "SoundId"); }
void Sound::setVolume(double volume) { setField(volume_, clampNumber(volume, 0, 10), "Volume"); }
// A speed of 0 becomes 0.05 and 20 becomes 10, so the stored speed is never zero or negative.
void Sound::setPlaybackSpeed(double speed) {
    setField(playbackSpeed_, clampNumber(speed, 0.05, 10), "PlaybackSpeed");
}
void Sound::setLooped(bool looped) { setField(looped_, looped, "Looped"); }
void Sound::setPlaying(bool playing) { setField(playing_, playing, "Playing"); }
void Sound::setPlayCount(double count) { setField(playCount_, count, "PlayCount"); }

// Playing does not change when the sound is already playing, so the count is raised as well to
// make each call visible as a restart. Playing is set first, so whoever reacts to the new count
// already finds it true.
void Sound::play() {
    setPlaying(true);
    setPlayCount(playCount_ + 1);
}

void Sound::notifyEnded() {
    // Keeps an end reported after a stop by hand from firing Ended.
    if (!playing_) return;
    // Playing is cleared before the handlers run, so a handler can call play() to start the sound
    // again without having that undone here.
    setPlaying(false);
    Ended.fire({});
}

// ---- Decal ----

Decal::Decal() : Instance("Decal") {}
Decal::~Decal() = default;

const ClassDescriptor& Decal::staticDescriptor() {
    // Face is read and written as text through faceText and setFaceByName, and withOptions
    // attaches the table of names to the property.
    static const ClassDescriptor descriptor{
        .name = "Decal",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Decal>,
        .properties =
            {
                makeProperty<&Decal::texture, &Decal::setTexture>("Texture"),
                withOptions(makeProperty<&Decal::faceText, &Decal::setFaceByName>("Face"), decalFaceNames),
                makeProperty<&Decal::color3, &Decal::setColor3>("Color3"),
                makeProperty<&Decal::transparency, &Decal::setTransparency>("Transparency"),
            },
    };
    return descriptor;
}
const ClassDescriptor& Decal::classDescriptor() const { return staticDescriptor(); }

std::string_view Decal::faceText() const { return nameAt(decalFaceNames, face_); }

void Decal::setTexture(std::string reference) { setField(texture_, std::move(reference), "Texture"); }

std::string Decal::setFaceByName(std::string_view name) {
    const std::optional<std::size_t> index = matchName(decalFaceNames, name);
    if (!index) return "Face must be Front, Back, Top, Bottom, Left or Right";
    // The index is below 6, so the cast loses nothing. For example, "top" stores 2, and faceText
    // then returns "Top".
    setField(face_, static_cast<std::int32_t>(*index), "Face");
    return {};
}

void Decal::setColor3(Color color) { setField(color3_, color, "Color3"); }
void Decal::setTransparency(double transparency) {
    setField(transparency_, clampNumber(transparency, 0, 1), "Transparency");
}

}  // namespace orvane
