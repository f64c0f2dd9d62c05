/*
 * Builds character dummies from live instances and checks the model that buildAccessory makes of
 * them, or its message when it refuses. Dummy joins a Model, root part, Humanoid and Accessory,
 * and the tests then move, add or remove instances and build again. Parts are placed in world
 * space, so expected positions come from taking away the root's place and yaw, then the centre of
 * the body part worn on. The last test sends a built model through writeAccessory and
 * readAccessory.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/files/accessory.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

template <typename T>
std::shared_ptr<T> child(const InstancePtr& parent, const std::string& name = {}) {
    auto instance = std::make_shared<T>();
    if (!name.empty()) instance->setName(name);
    if (parent) {
        // setParent answers with a message, empty on success, so a refused parent shows up here.
        EXPECT_EQ(instance->setParent(parent), "");
    }
    return instance;
}

// A character dummy: a Model with a Humanoid and its root part, wearing one accessory.
struct Dummy {
    // Members are initialised in the order they are declared, so model has to stay first: the
    // three below are parented to it.
    std::shared_ptr<Instance> model = std::make_shared<Model>();
    std::shared_ptr<Part> root = child<Part>(model, "HumanoidRootPart");
    std::shared_ptr<Humanoid> humanoid = child<Humanoid>(model);
    std::shared_ptr<Accessory> accessory = child<Accessory>(model);

    std::shared_ptr<Part> addPart(Vec3 position, Vec3 size = {1, 1, 1}, const InstancePtr& parent = nullptr) {
        auto part = child<Part>(parent ? parent : accessory);
        part->setPosition(position);
        part->setSize(size);
        return part;
    }
};

using test::expectNear;

const std::string kNoDummy =
    "Put the accessory in a character dummy (a Model with a Humanoid and a HumanoidRootPart), where it is worn";

TEST(BuildAccessory, PlacesPartsInTheBodyPartFrame) {
    Dummy d;
    d.root->setPosition({10, 3, 0});
    d.root->setOrientation({0, 90, 0});
    d.accessory->setBodyPart(BodyPart::Torso);
    // The root's yaw of 90 points its local +z along world +x. The part lies 1 along x and 0.5
    // above the root: the x offset becomes local z 1, and the 0.5 is the height of the torso's
    // centre, which leaves {0, 0, 1}.
    auto part = d.addPart({11, 3.5f, 0}, {2, 0.5f, 1});
    part->setOrientation({0, 90, 0});
    part->setShape(PartShape::Wedge);
    part->setColor({0.1f, 0.2f, 0.3f, 0.4f});
    part->setTransparency(0.25);

    std::string error = "untouched";
    auto model = buildAccessory(*d.accessory, error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(model->bodyPart, BodyPart::Torso);
    ASSERT_EQ(model->parts.size(), 1u);
    const AccessoryPart& built = model->parts[0];
    expectNear(built.position, {0, 0, 1});
    expectNear(built.orientation, {0, 0, 0});
    EXPECT_EQ(built.shape, PartShape::Wedge);
    EXPECT_EQ(built.size, (Vec3{2, 0.5f, 1}));
    EXPECT_EQ(built.color, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(built.transparency, 0.25);

    // Only the root's yaw turns the frame, and each body part has its own centre.
    d.root->setOrientation({30, 90, -20});
    d.accessory->setBodyPart(BodyPart::LeftLeg);
    // The offset from the root is {0, -1.5, 1.5}. At yaw 90 world +z is local -x, giving {-1.5,
    // -1.5, 0}, and the leg's centre at {-0.5, -1.5, 0} leaves {-1, 0, 0}.
    part->setPosition({10, 3 - 1.5f, 1.5f});
    model = buildAccessory(*d.accessory, error);
    ASSERT_TRUE(model) << error;
    expectNear(model->parts[0].position, {-1, 0, 0});
}

TEST(BuildAccessory, NeedsACharacterDummy) {
    auto lone = std::make_shared<Accessory>();
    std::string error;
    EXPECT_FALSE(buildAccessory(*lone, error));
    EXPECT_EQ(error, kNoDummy);

    auto model = std::make_shared<Model>();
    auto accessory = child<Accessory>(model);
    child<Part>(accessory);
    EXPECT_FALSE(buildAccessory(*accessory, error));
    EXPECT_EQ(error, kNoDummy);

    child<Humanoid>(model);  // a Humanoid without a HumanoidRootPart
    EXPECT_FALSE(buildAccessory(*accessory, error));
    EXPECT_EQ(error, kNoDummy);

    // The root part was the last thing missing: the accessory refused above now builds without
    // being changed itself.
    child<Part>(model, "HumanoidRootPart");
    EXPECT_TRUE(buildAccessory(*accessory, error)) << error;
}

TEST(BuildAccessory, CountsPartsAtAnyDepthAndChecksEach) {
    {
        Dummy d;
        auto folder = child<Folder>(d.accessory);
        // Two folders without a Part still count as empty, since the message goes by Parts found
        // and not by children.
        child<Folder>(d.accessory);
        std::string error;
        EXPECT_FALSE(buildAccessory(*d.accessory, error));
        EXPECT_EQ(error, "The accessory has no parts; put Parts inside it");
        for (int i = 0; i < 50; ++i) d.addPart({0, 2, 0}, {1, 1, 1}, folder);
        auto model = buildAccessory(*d.accessory, error);
        ASSERT_TRUE(model) << error;
        EXPECT_EQ(model->parts.size(), 50u);
        d.addPart({0, 2, 0}, {1, 1, 1}, folder);
        EXPECT_FALSE(buildAccessory(*d.accessory, error));
        EXPECT_EQ(error, "Accessories have at most 50 parts");
    }
    {
        Dummy d;
        d.addPart({0, 2, 0});
        d.addPart({0, 2, 0}, {9, 1, 1})->setName("Brim");
        std::string error;
        EXPECT_FALSE(buildAccessory(*d.accessory, error));
        EXPECT_EQ(error, "Part 2 is 9.00 x 1.00 x 1.00; accessory parts are 0.05 to 8 studs a side (\"Brim\")");
        // Brim was added last, so it is the last child. With it gone, Halo becomes part 2 and
        // reach is the one fault left.
        d.accessory->children().back()->destroy();
        d.addPart({0, 2 + 6.5f, 0})->setName("Halo");
        EXPECT_FALSE(buildAccessory(*d.accessory, error));
        EXPECT_EQ(error,
                  "Part 2 is too far from the body part; accessories reach at most 6 studs from its center (\"Halo\")");
    }
}

TEST(BuildAccessory, BuiltModelsWriteAndReadBack) {
    Dummy d;
    d.root->setPosition({0, 3, 0});
    d.addPart({0.25f, 5.2f, -0.125f}, {1.5f, 0.4f, 1.5f})->setShape(PartShape::Cylinder);
    std::string error;
    auto model = buildAccessory(*d.accessory, error);
    ASSERT_TRUE(model) << error;
    auto read = readAccessory(writeAccessory(*model), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->bodyPart, BodyPart::Head);
    ASSERT_EQ(read->parts.size(), 1u);
    EXPECT_EQ(read->parts[0].shape, PartShape::Cylinder);
    // The part is 5.2 - 3 = 2.2 above the root, and the head's centre, about 1.995 above it,
    // leaves 0.205.
    expectNear(read->parts[0].position, {0.25f, 0.205f, -0.125f});
}

}  // namespace
}  // namespace orvane
