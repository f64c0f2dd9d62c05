/*
 * Defines three kinds of instance that hold the look of a world, and derives the sun and moon
 * directions from the stored time and latitude. Numeric setters with a limit bring the value into
 * range first and then call setField, so a request that ends up equal to the stored value fires no
 * Changed. The descriptor tables are built from the same getters and setters, so a write by
 * property name passes the same checks. The name in a table row and the name given to setField
 * must stay equal, because listeners receive the latter. Directions are worked out on each call
 * from the current members, so nothing has to be refreshed after a change.
 */
#include "engine/core/lighting.h"

#include <cmath>

#include "engine/core/reflection.h"
#include "engine/core/setters.h"

namespace orvane {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The unit direction in which light travels from the sun (hour offset 0) or the moon (12).
Vec3 lightDirection(double clockTime, double latitude, double hourOffset) {
    // One day is one full turn: hour 0 gives angle 0, hour 6 a quarter turn and hour 12 half a
    // turn. At latitude 0 the sun's light therefore runs along (-1, 0, 0) at hour 6 and straight
    // down, (0, -1, 0), at hour 12, apart from rounding.
    const double a = (clockTime - hourOffset) / 24.0 * kTwoPi;
    const double lambda = latitude * kTwoPi / 360.0;
    float x = static_cast<float>(-std::sin(a));
    // Latitude splits the cos(a) part between y and z and leaves x alone. With the default 14
    // hours and 41.7 degrees, a is 210 degrees and the sun's light travels along about (0.5,
    // -0.65, -0.58).
    float y = static_cast<float>(std::cos(lambda) * std::cos(a));
    float z = static_cast<float>(std::sin(lambda) * std::cos(a));
    const float length = std::sqrt(y * y + x * x + z * z);
    // Mathematically the squares already add up to 1, so scaling only removes the error left by
    // narrowing to float. The test keeps a zero length out of the division.
    if (length > 0) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    return {x, y, z};
}

// The face is a template argument because makeProperty takes its getter and setter as template
// arguments, which leaves no room for a run-time index. Each face thus gets its own pair of
// functions.
template <int Face>
const std::string& skyboxFace(const Sky& sky) {
    return sky.skybox(Face);
}

template <int Face>
void setSkyboxFace(Sky& sky, std::string reference) {
    sky.setSkybox(Face, std::move(reference));
}

template <int Face>
PropertyDescriptor skyboxRow() {
    // setSkybox takes the name it reports from this same array, so the row and the Changed event
    // cannot drift apart.
    return makeProperty<&skyboxFace<Face>, &setSkyboxFace<Face>>(skyboxPropertyNames[Face]);
}

}  // namespace

// ---- Lighting ----

Lighting::Lighting() : Instance("Lighting") {}
Lighting::~Lighting() = default;

const ClassDescriptor& Lighting::staticDescriptor() {
    // Built once, on the first call, and shared by later calls. There is no factory here, unlike
    // in Sky and Atmosphere, so clone() of a Lighting comes back empty and a copy of its parent
    // leaves it out.
    static const ClassDescriptor descriptor{
        .name = "Lighting",
        .base = &Instance::staticDescriptor(),
        .properties =
            {
                makeProperty<&Lighting::clockTime, &Lighting::setClockTime>("ClockTime"),
                makeProperty<&Lighting::geographicLatitude, &Lighting::setGeographicLatitude>("GeographicLatitude"),
                makeProperty<&Lighting::brightness, &Lighting::setBrightness>("Brightness"),
                makeProperty<&Lighting::ambient, &Lighting::setAmbient>("Ambient"),
                makeProperty<&Lighting::outdoorAmbient, &Lighting::setOutdoorAmbient>("OutdoorAmbient"),
                makeProperty<&Lighting::colorShiftTop, &Lighting::setColorShiftTop>("ColorShift_Top"),
                makeProperty<&Lighting::colorShiftBottom, &Lighting::setColorShiftBottom>("ColorShift_Bottom"),
                makeProperty<&Lighting::fogColor, &Lighting::setFogColor>("FogColor"),
                makeProperty<&Lighting::fogStart, &Lighting::setFogStart>("FogStart"),
                makeProperty<&Lighting::fogEnd, &Lighting::setFogEnd>("FogEnd"),
                makeProperty<&Lighting::globalShadows, &Lighting::setGlobalShadows>("GlobalShadows"),
                makeProperty<&Lighting::shadowSoftness, &Lighting::setShadowSoftness>("ShadowSoftness"),
                makeProperty<&Lighting::exposureCompensation, &Lighting::setExposureCompensation>(
                    "ExposureCompensation"),
            },
    };
    return descriptor;
}
// Virtual, so code holding only an Instance reference still reaches the table of the object's real
// class.
const ClassDescriptor& Lighting::classDescriptor() const { return staticDescriptor(); }

// Wrapping comes before the comparison in setField: 38 hours becomes 14, which fires nothing if
// the clock already stands at 14. A time that is not finite arrives as 0 and is stored, not
// refused.
void Lighting::setClockTime(double hours) { setField(clockTime_, wrapClockTime(hours), "ClockTime"); }
void Lighting::setGeographicLatitude(double degrees) {
    // 120 is stored as 90, and a following 100 then changes nothing and fires nothing.
    setField(geographicLatitude_, clampNumber(degrees, -90, 90), "GeographicLatitude");
}
void Lighting::setBrightness(double brightness) { setField(brightness_, clampNumber(brightness, 0, 10), "Brightness"); }
// Colours are not limited to 0 to 1 here. setField refuses the whole colour if one component is
// not finite, so a colour is never half updated.
void Lighting::setAmbient(Color color) { setField(ambient_, color, "Ambient"); }
void Lighting::setOutdoorAmbient(Color color) { setField(outdoorAmbient_, color, "OutdoorAmbient"); }
void Lighting::setColorShiftTop(Color color) { setField(colorShiftTop_, color, "ColorShift_Top"); }
void Lighting::setColorShiftBottom(Color color) { setField(colorShiftBottom_, color, "ColorShift_Bottom"); }
void Lighting::setFogColor(Color color) { setField(fogColor_, color, "FogColor"); }
// Start and end are set independently, so they can be written in either order; a reader must cope
// with a start beyond the end.
void Lighting::setFogStart(double studs) { setField(fogStart_, atLeast(studs, 0), "FogStart"); }
void Lighting::setFogEnd(double studs) { setField(fogEnd_, atLeast(studs, 0), "FogEnd"); }
void Lighting::setGlobalShadows(bool enabled) { setField(globalShadows_, enabled, "GlobalShadows"); }
void Lighting::setShadowSoftness(double softness) {
    setField(shadowSoftness_, clampNumber(softness, 0, 1), "ShadowSoftness");
}
void Lighting::setExposureCompensation(double stops) {
    setField(exposureCompensation_, clampNumber(stops, -3, 3), "ExposureCompensation");
}

Vec3 Lighting::sunDirection() const { return lightDirection(clockTime_, geographicLatitude_, 0); }
// Twelve hours are half a turn, which flips the sign of all three components. At 14 hours the
// moon's angle is 30 degrees against the sun's 210.
Vec3 Lighting::moonDirection() const { return lightDirection(clockTime_, geographicLatitude_, 12); }

// ---- Sky ----

Sky::Sky() : Instance("Sky") {}
Sky::~Sky() = default;

const ClassDescriptor& Sky::staticDescriptor() {
    // copyPropertiesFrom works from these rows, so a new member needs a row with a setter to be
    // carried over into a copy.
    static const ClassDescriptor descriptor{
        .name = "Sky",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Sky>,
        .properties =
            {
                skyboxRow<0>(),
                skyboxRow<1>(),
                skyboxRow<2>(),
                skyboxRow<3>(),
                skyboxRow<4>(),
                skyboxRow<5>(),
                makeProperty<&Sky::sunTextureId, &Sky::setSunTextureId>("SunTextureId"),
                makeProperty<&Sky::moonTextureId, &Sky::setMoonTextureId>("MoonTextureId"),
                makeProperty<&Sky::celestialBodiesShown, &Sky::setCelestialBodiesShown>("CelestialBodiesShown"),
                makeProperty<&Sky::sunAngularSize, &Sky::setSunAngularSize>("SunAngularSize"),
                makeProperty<&Sky::moonAngularSize, &Sky::setMoonAngularSize>("MoonAngularSize"),
                makeProperty<&Sky::starCount, &Sky::setStarCount>("StarCount"),
            },
    };
    return descriptor;
}
const ClassDescriptor& Sky::classDescriptor() const { return staticDescriptor(); }

const std::string& Sky::skybox(int face) const {
    // The result is a reference, so the fallback for a face out of range must outlive the call; a
    // local string would leave it dangling.
    static const std::string none;
    return face >= 0 && face < 6 ? skybox_[static_cast<std::size_t>(face)] : none;
}

void Sky::setSkybox(int face, std::string reference) {
    // This must come before the conversion, which would turn a negative face into a huge index.
    if (face < 0 || face >= 6) return;
    const auto index = static_cast<std::size_t>(face);
    setField(skybox_[index], std::move(reference), skyboxPropertyNames[index]);
}
void Sky::setSunTextureId(std::string reference) { setField(sunTextureId_, std::move(reference), "SunTextureId"); }
void Sky::setMoonTextureId(std::string reference) { setField(moonTextureId_, std::move(reference), "MoonTextureId"); }
void Sky::setCelestialBodiesShown(bool shown) { setField(celestialBodiesShown_, shown, "CelestialBodiesShown"); }
void Sky::setSunAngularSize(double degrees) { setField(sunAngularSize_, clampNumber(degrees, 0, 60), "SunAngularSize"); }
void Sky::setMoonAngularSize(double degrees) {
    setField(moonAngularSize_, clampNumber(degrees, 0, 60), "MoonAngularSize");
}
void Sky::setStarCount(double count) {
    // Rounding happens before the comparison, so 2999.5 becomes 3000 and fires nothing when 3000
    // is already stored.
    setField(starCount_, clampNumber(roundHalfAwayFromZero(count), 0, 5000), "StarCount");
}

// ---- Atmosphere ----

Atmosphere::Atmosphere() : Instance("Atmosphere") {}
Atmosphere::~Atmosphere() = default;

const ClassDescriptor& Atmosphere::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Atmosphere",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Atmosphere>,
        .properties =
            {
                makeProperty<&Atmosphere::density, &Atmosphere::setDensity>("Density"),
                makeProperty<&Atmosphere::offset, &Atmosphere::setOffset>("Offset"),
                makeProperty<&Atmosphere::color, &Atmosphere::setColor>("Color"),
                makeProperty<&Atmosphere::decay, &Atmosphere::setDecay>("Decay"),
                makeProperty<&Atmosphere::glare, &Atmosphere::setGlare>("Glare"),
                makeProperty<&Atmosphere::haze, &Atmosphere::setHaze>("Haze"),
            },
    };
    return descriptor;
}
const ClassDescriptor& Atmosphere::classDescriptor() const { return staticDescriptor(); }

// The old density remains readable until setField has accepted the new one; Changed fires after
// the store, so a listener reads the clamped value.
void Atmosphere::setDensity(double density) { setField(density_, clampNumber(density, 0, 1), "Density"); }
void Atmosphere::setOffset(double offset) { setField(offset_, clampNumber(offset, 0, 1), "Offset"); }
void Atmosphere::setColor(Color color) { setField(color_, color, "Color"); }
void Atmosphere::setDecay(Color color) { setField(decay_, color, "Decay"); }
void Atmosphere::setGlare(double glare) { setField(glare_, clampNumber(glare, 0, 10), "Glare"); }
void Atmosphere::setHaze(double haze) { setField(haze_, clampNumber(haze, 0, 10), "Haze"); }

}  // namespace orvane
