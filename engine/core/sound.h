#pragma once
// Sounds and decals. A Sound holds a sound reference and the settings that the sound playback
// follows; a Decal holds a picture shown on one face of its parent part.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/instance.h"
#include "engine/core/signal.h"

namespace orvane {

class Sound final : public Instance {
public:
    Sound();
    ~Sound() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Fired with no arguments when a sound that is not looped has played to its end.
    Signal Ended;

    const std::string& soundId() const { return soundId_; }
    double volume() const { return volume_; }
    double playbackSpeed() const { return playbackSpeed_; }
    bool looped() const { return looped_; }
    bool playing() const { return playing_; }
    // Counts play() calls; the playback restarts a sound whenever it changes.
    double playCount() const { return playCount_; }

    void setSoundId(std::string reference);
    void setVolume(double volume);       // clamped to [0, 10]
    void setPlaybackSpeed(double speed);  // clamped to [0.05, 10]
    void setLooped(bool looped);
    // Stopping by hand (false) fires no Ended.
    void setPlaying(bool playing);
    void setPlayCount(double count);

    // Starts the sound, or starts it again from the beginning when it is already playing.
    void play();
    // Called by the sound playback when the sound reached its end: stops it and fires Ended. Does
    // nothing when the sound is not playing.
    void notifyEnded();

private:
    std::string soundId_;
    double volume_ = 0.5;
    double playbackSpeed_ = 1;
    bool looped_ = false;
    bool playing_ = false;
    double playCount_ = 0;
};

// The faces of a part a decal can sit on, in index order.
inline constexpr std::array<std::string_view, 6> decalFaceNames = {"Front", "Back", "Top", "Bottom", "Left", "Right"};

class Decal final : public Instance {
public:
    Decal();
    ~Decal() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    const std::string& texture() const { return texture_; }
    // Index into decalFaceNames.
    std::int32_t face() const { return face_; }
    // The name of the face; "Front" for an index outside the table.
    std::string_view faceText() const;
    const Color& color3() const { return color3_; }
    double transparency() const { return transparency_; }

    void setTexture(std::string reference);
    // Any letter case of the six face names; returns an error text and changes nothing for another
    // name.
    std::string setFaceByName(std::string_view name);
    void setColor3(Color color);
    void setTransparency(double transparency);  // clamped to [0, 1]

private:
    std::string texture_;
    std::int32_t face_ = 0;
    Color color3_{1, 1, 1, 1};
    double transparency_ = 0;
};

}  // namespace orvane
