/*
 * Checks how a player's character is placed, moved by inputs, killed, replaced and removed. The
 * SpawnRules tests call plain functions that turn a user id into a ring slot or a torso colour and
 * a spawn location into a base point; the fixture tests then expect the same results on built
 * characters. The fixture ties one game, floor, physics world and character system together, and
 * its tests add players, send numbered inputs and pass time by hand. applyInput moves a character
 * at once, while update refills the input budget and counts the time spent dead, so a test can
 * drive the two separately.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/physics/character_system.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "tests/support/expect_near.h"

namespace orvane {
namespace {

using test::expectNear;

// The slot is the remainder of the id divided by 8: 9 gives 1, and 2147483647 gives 7. Ids that
// are fractional, out of range or not finite must fall back to slot 0 instead of reaching an
// integer conversion that is undefined for them.
TEST(SpawnRules, SlotsByUserId) {
    struct Case {
        double userId;
        int slot;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {8, 0}, {9, 1}, {2147483647, 7},
        {-3, -3},                        // the remainder keeps the id's sign
        {-2147483648.0, 0},
        // Not a whole number in the 32-bit range: like id 0.
        {2.5, 0}, {2147483648.0, 0}, {-2147483649.0, 0}, {1e300, 0}, {-1e300, 0},
        {std::nan(""), 0}, {INFINITY, 0}, {-INFINITY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userId);
        EXPECT_EQ(spawnSlot(c.userId), c.slot);
    }
}

// Slots lie 45 degrees apart on a circle of radius 3 in the XZ plane, at the height of the base.
// Slot 2 is at 90 degrees, so z goes from -4 to -1; slot 4 is at 180 degrees, so x goes from 10 to
// 7.
TEST(SpawnRules, RingAroundTheBase) {
    const Vec3 base{10, 4, -4};
    expectNear(spawnRingPoint(base, 8), base, 0);     // slot 0: the base itself
    // A fractional id counts as id 0, so it lands on the base too.
    expectNear(spawnRingPoint(base, 0.5), base, 0);
    expectNear(spawnRingPoint(base, 2), {10, 4, -1});
    expectNear(spawnRingPoint(base, 4), {7, 4, -4});
    // A negative slot runs round the ring the other way: -2 is -90 degrees, so z goes from -4 to
    // -7.
    expectNear(spawnRingPoint(base, -2), {10, 4, -7});
    expectNear(spawnRingPoint(base, 1), {10 + 3 * std::cos(0.785398f), 4, -4 + 3 * std::sin(0.785398f)});
}

// The base is 3 above the top face: a centre at 0.5 plus half the height of 1 gives a top at 1,
// hence y = 4. An instance that is no Part, or none at all, gives the default {0, 3, 0}.
TEST(SpawnRules, BaseAboveASpawnLocationPart) {
    auto pad = std::make_shared<Part>();
    pad->setPosition({10, 0.5f, -4});
    pad->setSize({6, 1, 6});
    expectNear(spawnBase(pad.get()), {10, 4, -4}, 0);
    auto folder = std::make_shared<Folder>();
    expectNear(spawnBase(folder.get()), {0, 3, 0}, 0);
    expectNear(spawnBase(nullptr), {0, 3, 0}, 0);
}

// The entry is the id modulo 6. Unlike the spawn slot, a negative id counts as id 0 here, and
// whole ids up to the 64-bit range keep their remainder: 2^53 modulo 6 is 2, and so is 2^64 -
// 2048.
TEST(SpawnRules, TorsoPaletteByUserId) {
    const Color palette[] = {{0.25f, 0.62f, 0.62f, 1}, {0.85f, 0.42f, 0.32f, 1}, {0.48f, 0.42f, 0.80f, 1},
                             {0.88f, 0.62f, 0.24f, 1}, {0.36f, 0.62f, 0.34f, 1}, {0.82f, 0.40f, 0.58f, 1}};
    struct Case {
        double userId;
        int entry;
    };
    const Case cases[] = {
        {0, 0}, {5, 5}, {6, 0}, {7, 1}, {9007199254740992.0, 2},  // 2^53
        {1.8446744073709550e19, 2},  // the largest double below 2^64
        // Not a whole number from 0 up to the 64-bit range: like id 0.
        {-1, 0}, {-7, 0}, {7.5, 0}, {18446744073709551616.0, 0}, {1e300, 0}, {std::nan(""), 0}, {INFINITY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userId);
        EXPECT_EQ(torsoColorForUserId(c.userId), palette[c.entry]);
    }
}

class CharacterSystemTest : public testing::Test {
protected:
    // A floor whose top is y = 0, there before the world is built.
    static std::shared_ptr<Part> addFloor(const std::shared_ptr<DataModel>& game) {
        auto floor = std::make_shared<Part>();
        floor->setSize({200, 1, 200});
        floor->setPosition({0, -0.5f, 0});
        // Anchored, so its body is static and the floor does not fall when the world steps.
        floor->setAnchored(true);
        floor->setParent(game->workspace());
        return floor;
    }

    // Id and name are set before addPlayer, which builds the character straight away from them:
    // the id picks slot and colour, the name becomes the model's name.
    std::shared_ptr<Player> join(double userId, const std::string& name = "Player1") {
        auto player = std::make_shared<Player>();
        player->setUserId(userId);
        player->setName(name);
        player->setParent(game->players());
        characters.addPlayer(player);
        return player;
    }

    // Null when the player has no character or it is not a Model, so tests that depend on it
    // assert first.
    std::shared_ptr<Model> characterOf(const Player& player) {
        return std::dynamic_pointer_cast<Model>(player.character());
    }

    static std::shared_ptr<Part> rootOf(const std::shared_ptr<Model>& model) {
        return std::dynamic_pointer_cast<Part>(model->findFirstChild("HumanoidRootPart"));
    }

    static std::shared_ptr<Humanoid> humanoidOf(const std::shared_ptr<Model>& model) {
        return std::dynamic_pointer_cast<Humanoid>(model->findFirstChild("Humanoid"));
    }

    // Inputs at one per 1/60 s tick, as a client sends them.
    void walk(const Player& player, MoveInput input, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            characters.applyInput(player, ++sequence, input);
            characters.update(1.0 / 60.0);
        }
    }

    // Members are built in this order and destroyed in reverse. The floor must be in the Workspace
    // before the world is made, and the character system holds a pointer to the world, so it has
    // to come after it and go before it.
    std::shared_ptr<DataModel> game = DataModel::create();
    std::shared_ptr<Part> floor = addFloor(game);
    PhysicsWorld world{game, true};
    CharacterSystem characters{game, &world};
    std::uint32_t sequence = 0;
};

TEST_F(CharacterSystemTest, AddingAPlayerBuildsAndPlacesItsCharacter) {
    auto player = join(7, "Ada");
    auto model = characterOf(*player);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "Ada");
    EXPECT_EQ(model->parent(), game->workspace());
    // The root part and the humanoid.
    ASSERT_EQ(model->children().size(), 2u);

    auto root = rootOf(model);
    ASSERT_NE(root, nullptr);
    expectNear(root->size(), {2, 5, 1}, 0);
    EXPECT_EQ(root->transparency(), 1);
    EXPECT_TRUE(root->anchored());
    EXPECT_FALSE(root->canCollide());
    // No SpawnLocation: the default base plus slot 7 of the ring.
    const Vec3 spawn = spawnRingPoint({0, 3, 0}, 7);
    expectNear(root->position(), spawn, 0);

    auto humanoid = humanoidOf(model);
    ASSERT_NE(humanoid, nullptr);
    // 7 modulo 6 is 1, the second palette entry.
    EXPECT_EQ(humanoid->torsoColor(), (Color{0.85f, 0.42f, 0.32f, 1}));

    // The root part never gets a body of its own.
    world.sync();
    EXPECT_EQ(findBodyRecord(world, *root), nullptr);

    const auto state = characters.characterState(*player);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->rootPart, root);
    // 0 means that no input has been taken yet; the fixture's numbers start at 1.
    EXPECT_EQ(state->lastInputSequence, 0u);
    expectNear(state->position, spawn, 1e-5f);
    EXPECT_EQ(state->facing, 0);
}

// Id 7 would get the second palette colour, so finding the avatar's colour on the torso shows that
// the avatar wins over the palette. It is set before addPlayer, which dresses the humanoid while
// building it.
TEST_F(CharacterSystemTest, AnAvatarDressesTheHumanoid) {
    auto player = std::make_shared<Player>();
    player->setUserId(7);
    Avatar avatar;
    avatar.bodyColors.fill(Color{0.1f, 0.2f, 0.3f, 1});
    player->avatar = avatar;
    player->setParent(game->players());
    characters.addPlayer(player);
    auto humanoid = humanoidOf(characterOf(*player));
    EXPECT_EQ(humanoid->torsoColor(), (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(humanoid->headColor(), (Color{0.1f, 0.2f, 0.3f, 1}));
}

TEST_F(CharacterSystemTest, SpawnsAtTheFirstSpawnLocationOnly) {
    // A Folder of that name found first hides a part of the same name further on.
    auto folder = std::make_shared<Folder>();
    folder->setName("SpawnLocation");
    folder->setParent(game->workspace());
    auto holder = std::make_shared<Model>();
    holder->setParent(game->workspace());
    auto pad = std::make_shared<Part>();
    pad->setName("SpawnLocation");
    pad->setPosition({10, 0.5f, -4});
    pad->setSize({8, 1, 8});
    pad->setAnchored(true);
    pad->setParent(holder);

    // Id 8 has slot 0, so the root stands exactly on the base, here the default one because the
    // folder is no Part.
    auto first = join(8);
    expectNear(rootOf(characterOf(*first))->position(), {0, 3, 0}, 0);

    // With the folder gone the search reaches the pad inside the model. The location is looked up
    // again for each new character, so no new system is needed.
    folder->destroy();
    auto second = join(8, "Second");
    auto third = join(2, "Third");
    expectNear(rootOf(characterOf(*second))->position(), {10, 4, -4}, 0);
    // Slot 2 adds 3 to z: -4 becomes -1.
    expectNear(rootOf(characterOf(*third))->position(), {10, 4, -1});
}

TEST_F(CharacterSystemTest, InputsMoveTheCharacterAndItsRootPart) {
    auto player = join(0);
    auto root = rootOf(characterOf(*player));
    // The root is 5 high and starts centred at y = 3, half a stud above the floor, so it has to
    // settle before distances are measured.
    walk(*player, {}, 30);  // land
    const Vec3 start = root->position();
    walk(*player, {1, 0, false}, 30);

    const auto state = characters.characterState(*player);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->lastInputSequence, sequence);
    // 30 ticks at 16 studs a second are 30 * 16 / 60 = 8 studs, which leaves no room for a slow
    // start.
    EXPECT_NEAR(state->position.x - start.x, 8, 0.01f);
    EXPECT_NEAR(state->velocity.x, 16, 1e-4f);
    // Walking towards +x is a turn of -90 degrees about Y.
    EXPECT_FLOAT_EQ(state->facing, -90);
    expectNear(root->position(), state->position, 0);
    expectNear(root->orientation(), {0, -90, 0}, 0);
}

TEST_F(CharacterSystemTest, InputsBeyondTheBudgetAreDroppedAndNotAcknowledged) {
    auto player = join(0);
    auto root = rootOf(characterOf(*player));
    walk(*player, {}, 30);
    const float startX = root->position().x;

    // 40 inputs in one tick from a full budget of 30: the last one applied is the 30th.
    for (int i = 0; i < 40; ++i) characters.applyInput(*player, ++sequence, {1, 0, false});
    EXPECT_NEAR(root->position().x - startX, 30 * 16.0f / 60, 0.01f);
    // The ten dropped inputs leave the acknowledged number at the 30th, so a client can tell which
    // of its inputs took effect.
    EXPECT_EQ(characters.characterState(*player)->lastInputSequence, sequence - 10);

    // The budget refills at 66 a second, up to 30.
    characters.update(1.0 / 60.0);
    const float x = root->position().x;
    characters.applyInput(*player, ++sequence, {1, 0, false});
    characters.applyInput(*player, ++sequence, {1, 0, false});
    EXPECT_NEAR(root->position().x - x, 16.0f / 60, 0.01f);

    // Ten seconds would bring 660 inputs; the cap leaves 30, so the burst again covers 8 studs.
    characters.update(10);
    const float refilled = root->position().x;
    for (int i = 0; i < 40; ++i) characters.applyInput(*player, ++sequence, {1, 0, false});
    EXPECT_NEAR(root->position().x - refilled, 30 * 16.0f / 60, 0.01f);
}

TEST_F(CharacterSystemTest, FallingOutOfTheWorldKillsAndRespawns) {
    floor->destroy();
    // The sync removes the destroyed floor's body; until then the character could still land on
    // it.
    world.sync();
    auto player = join(0);
    auto model = characterOf(*player);
    auto humanoid = humanoidOf(model);
    int died = 0;
    humanoid->Died.connect([&](const ValueList&) { ++died; });

    int ticks = 0;
    // The limit of 600 ticks, ten seconds, ends the loop if the character never dies.
    while (humanoid->health() > 0 && ticks < 600) {
        walk(*player, {}, 1);
        ++ticks;
    }
    ASSERT_EQ(humanoid->health(), 0);
    EXPECT_EQ(died, 1);
    EXPECT_LT(rootOf(model)->position().y, -150);
    EXPECT_FALSE(characters.characterState(*player).has_value());

    // Dead: inputs move nothing, but their numbers are still taken.
    const Vec3 deadAt = rootOf(model)->position();
    // 9999 is far above the numbers used so far, so finding it on the new character below shows
    // that it was recorded during death and survived the respawn.
    characters.applyInput(*player, 9999, {1, 0, true});
    expectNear(rootOf(model)->position(), deadAt, 0);

    // Three seconds of being dead bring a new character at the spawn point.
    characters.update(2.9);
    EXPECT_EQ(characterOf(*player), model);
    characters.update(0.1);
    auto fresh = characterOf(*player);
    ASSERT_NE(fresh, nullptr);
    // The test still holds the old model, so a new one cannot reuse its address and the comparison
    // is reliable.
    EXPECT_NE(fresh, model);
    EXPECT_TRUE(model->destroyed());
    expectNear(rootOf(fresh)->position(), {0, 3, 0}, 0);
    const auto state = characters.characterState(*player);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->lastInputSequence, 9999u);
    EXPECT_EQ(humanoidOf(fresh)->health(), 100);
}

TEST_F(CharacterSystemTest, OtherDeathsCountLikeAFall) {
    using Kill = void (*)(const std::shared_ptr<Model>&);
    // Lambdas without captures convert to plain function pointers, which lets them share one
    // array.
    const Kill kills[] = {
        [](const std::shared_ptr<Model>& m) { std::dynamic_pointer_cast<Humanoid>(m->findFirstChild("Humanoid"))->setHealth(0); },
        [](const std::shared_ptr<Model>& m) { m->destroy(); },
        [](const std::shared_ptr<Model>& m) { m->findFirstChild("HumanoidRootPart")->destroy(); },
    };
    int n = 0;
    for (Kill kill : kills) {
        SCOPED_TRACE(n);
        auto player = join(0, "P" + std::to_string(n++));
        auto model = characterOf(*player);
        kill(model);
        // The state is gone right after the kill, before any update has run.
        EXPECT_FALSE(characters.characterState(*player).has_value());
        // One update of the full three seconds is enough to respawn within that call.
        characters.update(3);
        auto fresh = characterOf(*player);
        EXPECT_NE(fresh, model);
        EXPECT_TRUE(model->destroyed());
        EXPECT_TRUE(characters.characterState(*player).has_value());
    }
}

// The dead time is kept over a healing, neither reset nor advanced: 2 s before it, then 0.9 s make
// 2.9 and the old character stays; another 0.1 s reach 3 and replace it.
TEST_F(CharacterSystemTest, HealingKeepsTheDeadTimeCounted) {
    auto player = join(0);
    auto model = characterOf(*player);
    auto humanoid = humanoidOf(model);
    humanoid->setHealth(0);
    characters.update(2);
    humanoid->setHealth(50);
    characters.update(5);  // alive: nothing counts
    EXPECT_EQ(characterOf(*player), model);
    EXPECT_TRUE(characters.characterState(*player).has_value());

    humanoid->setHealth(0);
    characters.update(0.9);
    EXPECT_EQ(characterOf(*player), model);
    characters.update(0.1);
    EXPECT_NE(characterOf(*player), model);
}

TEST_F(CharacterSystemTest, RemovingAPlayerDespawnsItsCharacter) {
    auto stranger = std::make_shared<Player>();
    // A player that was never added has no entry: removing it or sending its input does nothing,
    // and it has no state.
    characters.removePlayer(*stranger);
    characters.applyInput(*stranger, 1, {1, 0, false});
    EXPECT_FALSE(characters.characterState(*stranger).has_value());

    auto player = join(0);
    auto model = characterOf(*player);
    characters.removePlayer(*player);
    EXPECT_TRUE(model->destroyed());
    EXPECT_FALSE(characters.characterState(*player).has_value());
    // Longer than the three seconds of a respawn, so a character still due to come back would show
    // up under the player's name.
    characters.update(5);
    EXPECT_EQ(game->workspace()->findFirstChild("Player1"), nullptr);
}

TEST_F(CharacterSystemTest, AGonePlayerIsNeitherRespawnedNorReported) {
    auto player = join(0);
    auto model = characterOf(*player);
    humanoidOf(model)->setHealth(0);
    // The player goes without a removePlayer call, so nothing despawns the character. After the
    // respawn time the dead model is still in the Workspace, and no new one stands beside it.
    player->destroy();
    player.reset();
    characters.update(5);
    EXPECT_FALSE(model->destroyed());
    EXPECT_EQ(game->workspace()->findFirstChild("Player1"), model);
    EXPECT_EQ(game->workspace()->children().size(), 2u);  // the floor and the dead character
}

}  // namespace
}  // namespace orvane
