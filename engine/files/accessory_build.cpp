/*
 * Builds an AccessoryModel from an accessory worn by a dummy in the game. It finds the wearer's
 * root part, derives from it the transform into the body part's frame, and carries each Part below
 * the accessory through that transform and the shared part check. One failing part abandons the
 * whole model.
 */
#include <fmt/format.h>

#include "engine/core/humanoid.h"
#include "engine/core/math.h"
#include "engine/core/part.h"
#include "engine/files/accessory.h"

namespace orvane {

namespace {

// The centre of each body part on a standard character, in the root part's frame.
Vec3 bodyPartCenter(BodyPart part) {
    switch (part) {
        case BodyPart::Head: return {0, 1.995f, 0};
        case BodyPart::Torso: return {0, 0.5f, 0};
        case BodyPart::LeftArm: return {-1.5f, 0.5f, 0};
        case BodyPart::RightArm: return {1.5f, 0.5f, 0};
        case BodyPart::LeftLeg: return {-0.5f, -1.5f, 0};
        case BodyPart::RightLeg: return {0.5f, -1.5f, 0};
    }
    return {0, 0, 0};  // the root part's centre for a value outside the enumeration
}

std::shared_ptr<Part> wearerRootPart(const Accessory& accessory) {
    const InstancePtr parent = accessory.parent();
    if (!parent) return nullptr;
    const auto& children = parent->children();
    // Walks backwards, so the last Humanoid among the direct children decides, even when its root
    // part is null. The caller reports that the same way as a missing Humanoid.
    for (std::size_t i = children.size(); i-- > 0;) {
        if (auto humanoid = std::dynamic_pointer_cast<Humanoid>(children[i])) return humanoid->rootPart();
    }
    return nullptr;
}

}  // namespace

// The matrix product acts from right to left: subtract the root's position, undo its yaw, subtract
// the body part's centre. For a Head accessory, a root at (10, 3, 0) without yaw and a part at
// (10, 5.5, 0), the part lands at (0, 2.5, 0) and then at (0, 0.505, 0).
std::optional<AccessoryModel> buildAccessory(const Accessory& accessory, std::string& error) {
    const std::shared_ptr<Part> root = wearerRootPart(accessory);
    if (!root) {
        error = "Put the accessory in a character dummy (a Model with a Humanoid and a HumanoidRootPart), where it is "
                "worn";
        return std::nullopt;
    }
    // World space into the body part's frame: only the root part's yaw turns it.
    const Mat4 toBody = mat4Multiply(
        translationMatrix(-bodyPartCenter(accessory.bodyPart())),
        mat4Multiply(rotationY(-root->orientation().y * kDegToRad), translationMatrix(-root->position())));

    AccessoryModel model;
    model.bodyPart = accessory.bodyPart();
    for (const InstancePtr& node : accessory.descendants()) {
        const auto part = std::dynamic_pointer_cast<Part>(node);
        if (!part) continue;
        // Tested before adding, so 50 parts fit and the 51st Part is the one refused. Descendants
        // of other types do not count.
        if (model.parts.size() == kMaxAccessoryParts) {
            error = fmt::format("Accessories have at most {} parts", kMaxAccessoryParts);
            return std::nullopt;
        }
        const Mat4 local = mat4Multiply(
            toBody, mat4Multiply(translationMatrix(part->position()), eulerDegreesToMatrix(part->orientation())));
        const TransformParts placed = decomposeMatrix(local);
        const AccessoryPart built{part->shape(), part->size(),  placed.position,
                                  placed.orientation, part->color(), part->transparency()};
        // Only Parts are numbered, in the order they are met, starting at 1; the name added to the
        // message helps to find the part in the tree.
        if (std::string problem = checkAccessoryPart(built, static_cast<int>(model.parts.size()) + 1);
            !problem.empty()) {
            error = fmt::format("{} (\"{}\")", problem, part->name());
            return std::nullopt;
        }
        model.parts.push_back(built);
    }
    if (model.parts.empty()) {
        error = "The accessory has no parts; put Parts inside it";
        return std::nullopt;
    }
    return model;
}

}  // namespace orvane
