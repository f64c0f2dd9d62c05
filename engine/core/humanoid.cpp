/*
 * Holds the state of a character and of the accessories worn on it, and exposes both to the
 * reflection system. Each setter first brings its value into range where there is one, then passes
 * the field, the value and the property name to setField. Compound operations such as applyAvatar
 * and setMaxHealth go through the single setters, so the same rules apply on each path.
 * Accessories are kept as one blank-separated string, which applyAvatar joins and accessoryIds
 * splits.
 */
#include "engine/core/humanoid.h"

#include "engine/core/part.h"
#include "engine/core/reflection.h"
#include "engine/core/setters.h"

namespace orvane {

// ---- Humanoid ----

Humanoid::Humanoid() : Instance("Humanoid") {}
Humanoid::~Humanoid() = default;

const ClassDescriptor& Humanoid::staticDescriptor() {
    // Built once, on the first call, and shared by all humanoids. The base pointer links to the
    // Instance descriptor, which is how code walking the chain also reaches inherited properties
    // and events.
    static const ClassDescriptor descriptor{
        .name = "Humanoid",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Humanoid>,
        .properties =
            {
                makeProperty<&Humanoid::walkSpeed, &Humanoid::setWalkSpeed>("WalkSpeed"),
                makeProperty<&Humanoid::jumpHeight, &Humanoid::setJumpHeight>("JumpHeight"),
                makeProperty<&Humanoid::health, &Humanoid::setHealth>("Health"),
                makeProperty<&Humanoid::maxHealth, &Humanoid::setMaxHealth>("MaxHealth"),
                makeProperty<&Humanoid::headColor, &Humanoid::setHeadColor>("HeadColor"),
                makeProperty<&Humanoid::torsoColor, &Humanoid::setTorsoColor>("TorsoColor"),
                makeProperty<&Humanoid::leftLegColor, &Humanoid::setLeftLegColor>("LeftLegColor"),
                makeProperty<&Humanoid::rightLegColor, &Humanoid::setRightLegColor>("RightLegColor"),
                makeProperty<&Humanoid::leftArmColor, &Humanoid::setLeftArmColor>("LeftArmColor"),
                makeProperty<&Humanoid::rightArmColor, &Humanoid::setRightArmColor>("RightArmColor"),
                makeProperty<&Humanoid::shirt, &Humanoid::setShirt>("Shirt"),
                makeProperty<&Humanoid::pants, &Humanoid::setPants>("Pants"),
                makeProperty<&Humanoid::face, &Humanoid::setFace>("Face"),
                makeProperty<&Humanoid::accessories, &Humanoid::setAccessories>("Accessories"),
            },
        .events = {makeEvent<&Humanoid::Died>("Died")},
    };
    return descriptor;
}
const ClassDescriptor& Humanoid::classDescriptor() const { return staticDescriptor(); }

void Humanoid::setWalkSpeed(double speed) { setField(walkSpeed_, clampNumber(speed, 0, 1000), "WalkSpeed"); }
void Humanoid::setJumpHeight(double height) { setField(jumpHeight_, clampNumber(height, 0, 1000), "JumpHeight"); }

void Humanoid::setHealth(double health) {
    // Must be read before the new value is stored, because Died marks the step from above 0 to 0
    // and not the state of being at 0. From 30, a call with -5 stores 0 and fires; a second call
    // with 0 finds alive false and stays silent; after a call with 20, the next drop to 0 fires
    // again.
    const bool alive = health_ > 0;
    double value = health;
    if (value > maxHealth_) {
        value = maxHealth_;
    } else if (value < 0) {
        value = 0;
    }
    setField(health_, value, "Health");
    if (alive && health_ <= 0) Died.fire({});
}

void Humanoid::setMaxHealth(double maxHealth) {
    setField(maxHealth_, atLeast(maxHealth, 0), "MaxHealth");
    // The new maximum is already stored here, so setHealth clamps against it. Lowering the maximum
    // from 100 to 50 at full health leaves 50, and lowering it to 0 takes Health to 0 and so fires
    // Died.
    if (health_ > maxHealth_) setHealth(maxHealth_);
}

void Humanoid::setHeadColor(Color color) { setField(headColor_, color, "HeadColor"); }
void Humanoid::setTorsoColor(Color color) { setField(torsoColor_, color, "TorsoColor"); }
void Humanoid::setLeftArmColor(Color color) { setField(leftArmColor_, color, "LeftArmColor"); }
void Humanoid::setRightArmColor(Color color) { setField(rightArmColor_, color, "RightArmColor"); }
void Humanoid::setLeftLegColor(Color color) { setField(leftLegColor_, color, "LeftLegColor"); }
void Humanoid::setRightLegColor(Color color) { setField(rightLegColor_, color, "RightLegColor"); }

void Humanoid::setBodyColors(const std::array<Color, 6>& colors) {
    setHeadColor(colors[0]);
    setTorsoColor(colors[1]);
    setLeftArmColor(colors[2]);
    setRightArmColor(colors[3]);
    setLeftLegColor(colors[4]);
    setRightLegColor(colors[5]);
}

void Humanoid::setShirt(std::string reference) { setField(shirt_, std::move(reference), "Shirt"); }
void Humanoid::setPants(std::string reference) { setField(pants_, std::move(reference), "Pants"); }
void Humanoid::setFace(std::string reference) { setField(face_, std::move(reference), "Face"); }
void Humanoid::setAccessories(std::string references) {
    setField(accessories_, std::move(references), "Accessories");
}

void Humanoid::applyAvatar(const Avatar& avatar) {
    setBodyColors(avatar.bodyColors);
    setShirt(avatar.shirt);
    setPants(avatar.pants);
    setFace(avatar.face.empty() ? std::string(kDefaultFace) : avatar.face);
    std::string text;
    for (const std::string& reference : avatar.accessories) {
        // The blank goes only between references, so two of them become "a b". A reference that
        // itself contained a blank would come back from accessoryIds as two.
        if (!text.empty()) text += ' ';
        text += reference;
    }
    setAccessories(std::move(text));
}

std::vector<std::string> Humanoid::accessoryIds() const {
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<std::string> ids;
    std::size_t pos = 0;
    // Each round skips a run of separators and then takes one reference, so " a  b " yields "a"
    // and "b" with no empty entries. Duplicates are kept and count towards the limit: of 12
    // references the first 10 are returned, while the stored string keeps all 12.
    while (ids.size() < kMaxWornAccessories) {
        while (pos < accessories_.size() && separator(accessories_[pos])) ++pos;
        // Reached when only separators were left, or nothing at all; without this stop, trailing
        // blanks would add an empty reference.
        if (pos == accessories_.size()) break;
        const std::size_t start = pos;
        while (pos < accessories_.size() && !separator(accessories_[pos])) ++pos;
        ids.push_back(accessories_.substr(start, pos - start));
    }
    return ids;
}

std::shared_ptr<Part> Humanoid::rootPart() const {
    const InstancePtr model = parent();
    if (!model) return nullptr;
    // Looked up by name on every call rather than cached, so the result follows the current
    // children of the model. If the first child of that name is not a Part, the cast gives null
    // and later children of the same name are not tried.
    return std::dynamic_pointer_cast<Part>(model->findFirstChild("HumanoidRootPart"));
}

// ---- Accessory ----

Accessory::Accessory() : Instance("Accessory") {}
Accessory::~Accessory() = default;

const ClassDescriptor& Accessory::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Accessory",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Accessory>,
        .properties =
            {
                withOptions(makeProperty<&Accessory::bodyPartText, &Accessory::setBodyPartByName>("BodyPart"),
                            bodyPartNames),
            },
    };
    return descriptor;
}
const ClassDescriptor& Accessory::classDescriptor() const { return staticDescriptor(); }

void Accessory::setBodyPart(BodyPart part) { setField(bodyPart_, part, "BodyPart"); }

// The text form of setBodyPart, used by the BodyPart property, which is read and written as a
// name. The name is resolved before anything is stored, so an unknown one leaves the current body
// part in place.
std::string Accessory::setBodyPartByName(std::string_view name) {
    const std::optional<BodyPart> part = bodyPartFromName(name);
    if (!part) return "BodyPart must be Head, Torso, LeftArm, RightArm, LeftLeg or RightLeg";
    setBodyPart(*part);
    return {};
}

}  // namespace orvane
