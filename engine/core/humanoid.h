#pragma once
// Characters: the Humanoid inside a character Model (walk speed, jump height, health with Died,
// body colours, clothes, face and accessories), and the Accessory, a container of parts worn on one
// body part.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/avatar.h"
#include "engine/core/body_part.h"
#include "engine/core/instance.h"
#include "engine/core/signal.h"

namespace orvane {

class Part;

inline constexpr std::string_view kDefaultFace = "orvane://smile";
// The most references Humanoid::accessoryIds returns.
inline constexpr std::size_t kMaxWornAccessories = 10;

class Humanoid final : public Instance {
public:
    Humanoid();
    ~Humanoid() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    // Fired with no arguments each time Health falls from above 0 to 0 or below.
    Signal Died;

    double walkSpeed() const { return walkSpeed_; }
    double jumpHeight() const { return jumpHeight_; }
    double health() const { return health_; }
    double maxHealth() const { return maxHealth_; }
    const Color& headColor() const { return headColor_; }
    const Color& torsoColor() const { return torsoColor_; }
    const Color& leftArmColor() const { return leftArmColor_; }
    const Color& rightArmColor() const { return rightArmColor_; }
    const Color& leftLegColor() const { return leftLegColor_; }
    const Color& rightLegColor() const { return rightLegColor_; }
    const std::string& shirt() const { return shirt_; }
    const std::string& pants() const { return pants_; }
    const std::string& face() const { return face_; }
    // Accessory references separated by blanks.
    const std::string& accessories() const { return accessories_; }

    void setWalkSpeed(double speed);    // clamped to [0, 1000]
    void setJumpHeight(double height);  // clamped to [0, 1000]
    // Clamped to [0, MaxHealth]; fires Died when the humanoid was alive and is no longer.
    void setHealth(double health);
    // Below 0 becomes 0; Health is lowered to the new maximum when above it.
    void setMaxHealth(double maxHealth);
    void setHeadColor(Color color);
    void setTorsoColor(Color color);
    void setLeftArmColor(Color color);
    void setRightArmColor(Color color);
    void setLeftLegColor(Color color);
    void setRightLegColor(Color color);
    // Head, torso, left arm, right arm, left leg, right leg, each stored when different.
    void setBodyColors(const std::array<Color, 6>& colors);
    void setShirt(std::string reference);
    void setPants(std::string reference);
    void setFace(std::string reference);
    void setAccessories(std::string references);

    // Colours, clothes, face (the default one for an empty face) and accessories of the avatar.
    void applyAvatar(const Avatar& avatar);
    // The first kMaxWornAccessories references of Accessories, split at blanks, tabs and line breaks.
    std::vector<std::string> accessoryIds() const;
    // The parent's first child named "HumanoidRootPart" when that child is a Part; empty otherwise.
    std::shared_ptr<Part> rootPart() const;

private:
    double walkSpeed_ = 16;
    double jumpHeight_ = 7.2;
    double health_ = 100;
    double maxHealth_ = 100;
    Color headColor_ = kDefaultSkinColor;
    Color torsoColor_ = kDefaultTorsoColor;
    Color leftArmColor_ = kDefaultSkinColor;
    Color rightArmColor_ = kDefaultSkinColor;
    Color leftLegColor_ = kDefaultLegColor;
    Color rightLegColor_ = kDefaultLegColor;
    std::string shirt_;
    std::string pants_;
    std::string face_{kDefaultFace};
    std::string accessories_;
};

class Accessory final : public Instance {
public:
    Accessory();
    ~Accessory() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    BodyPart bodyPart() const { return bodyPart_; }
    std::string_view bodyPartText() const { return bodyPartName(bodyPart_); }
    void setBodyPart(BodyPart part);
    // Any letter case of the six names; returns an error text and changes nothing for another name.
    std::string setBodyPartByName(std::string_view name);

private:
    BodyPart bodyPart_ = BodyPart::Head;
};

}  // namespace orvane
