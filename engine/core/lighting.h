#pragma once
// How a game's world looks: the Lighting service (time of day, latitude, brightness, ambient and
// fog, shadows, exposure, and the sun and moon directions), and the Sky and Atmosphere that the
// editor puts under it. The classes hold and validate data; the renderer reads them every frame.

#include <array>
#include <string>
#include <string_view>

#include "engine/core/instance.h"

namespace orvane {

class Lighting final : public Instance {
public:
    Lighting();
    ~Lighting() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    double clockTime() const { return clockTime_; }
    double geographicLatitude() const { return geographicLatitude_; }
    double brightness() const { return brightness_; }
    const Color& ambient() const { return ambient_; }
    const Color& outdoorAmbient() const { return outdoorAmbient_; }
    const Color& colorShiftTop() const { return colorShiftTop_; }
    const Color& colorShiftBottom() const { return colorShiftBottom_; }
    const Color& fogColor() const { return fogColor_; }
    double fogStart() const { return fogStart_; }
    double fogEnd() const { return fogEnd_; }
    bool globalShadows() const { return globalShadows_; }
    double shadowSoftness() const { return shadowSoftness_; }
    double exposureCompensation() const { return exposureCompensation_; }

    // Hours wrapped into [0, 24); a time that is not finite becomes 0.
    void setClockTime(double hours);
    void setGeographicLatitude(double degrees);  // clamped to [-90, 90]
    void setBrightness(double brightness);       // clamped to [0, 10]
    void setAmbient(Color color);
    void setOutdoorAmbient(Color color);
    void setColorShiftTop(Color color);
    void setColorShiftBottom(Color color);
    void setFogColor(Color color);
    void setFogStart(double studs);  // 0 when below 0
    void setFogEnd(double studs);    // 0 when below 0; not checked against the start
    void setGlobalShadows(bool enabled);
    void setShadowSoftness(double softness);       // clamped to [0, 1]
    void setExposureCompensation(double stops);    // clamped to [-3, 3]

    // The unit direction in which the sun's light travels (down by day).
    Vec3 sunDirection() const;
    // The unit direction in which the moon's light travels: the opposite of the sun's, which makes
    // it also the direction from the world toward the sun.
    Vec3 moonDirection() const;

private:
    double clockTime_ = 14;
    double geographicLatitude_ = 41.7;
    double brightness_ = 2;
    Color ambient_{70.0f / 255, 70.0f / 255, 70.0f / 255, 1};
    Color outdoorAmbient_{128.0f / 255, 128.0f / 255, 128.0f / 255, 1};
    Color colorShiftTop_{0, 0, 0, 1};
    Color colorShiftBottom_{0, 0, 0, 1};
    Color fogColor_{192.0f / 255, 192.0f / 255, 192.0f / 255, 1};
    double fogStart_ = 0;
    double fogEnd_ = 100000;
    double shadowSoftness_ = 0.2;
    double exposureCompensation_ = 0;
    bool globalShadows_ = true;
};

// The property names of the six skybox faces, in face order 0 to 5.
inline constexpr std::array<std::string_view, 6> skyboxPropertyNames = {"SkyboxBk", "SkyboxDn", "SkyboxFt",
                                                                        "SkyboxLf", "SkyboxRt", "SkyboxUp"};

class Sky final : public Instance {
public:
    Sky();
    ~Sky() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Face 0 to 5: back, down, front, left, right, up. Picture references, not looked at here.
    const std::string& skybox(int face) const;
    const std::string& sunTextureId() const { return sunTextureId_; }
    const std::string& moonTextureId() const { return moonTextureId_; }
    bool celestialBodiesShown() const { return celestialBodiesShown_; }
    double sunAngularSize() const { return sunAngularSize_; }
    double moonAngularSize() const { return moonAngularSize_; }
    double starCount() const { return starCount_; }

    // Stores under the face's own property name; a face outside 0 to 5 is ignored.
    void setSkybox(int face, std::string reference);
    void setSunTextureId(std::string reference);
    void setMoonTextureId(std::string reference);
    void setCelestialBodiesShown(bool shown);
    void setSunAngularSize(double degrees);   // clamped to [0, 60]
    void setMoonAngularSize(double degrees);  // clamped to [0, 60]
    // Rounded to a whole number (halves away from zero), then clamped to [0, 5000].
    void setStarCount(double count);

private:
    std::array<std::string, 6> skybox_;
    std::string sunTextureId_;
    std::string moonTextureId_;
    double sunAngularSize_ = 21;
    double moonAngularSize_ = 11;
    double starCount_ = 3000;
    bool celestialBodiesShown_ = true;
};

class Atmosphere final : public Instance {
public:
    Atmosphere();
    ~Atmosphere() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    double density() const { return density_; }
    double offset() const { return offset_; }
    const Color& color() const { return color_; }
    const Color& decay() const { return decay_; }
    double glare() const { return glare_; }
    double haze() const { return haze_; }

    void setDensity(double density);  // clamped to [0, 1]
    void setOffset(double offset);    // clamped to [0, 1]
    void setColor(Color color);
    void setDecay(Color color);
    void setGlare(double glare);  // clamped to [0, 10]
    void setHaze(double haze);    // clamped to [0, 10]

private:
    double density_ = 0.3;
    double offset_ = 0.25;
    Color color_{199.0f / 255, 199.0f / 255, 199.0f / 255, 1};
    Color decay_{106.0f / 255, 112.0f / 255, 125.0f / 255, 1};
    double glare_ = 0;
    double haze_ = 0;
};

}  // namespace orvane
