/*
 * Gives each player a character in the workspace and keeps it in step with a physics controller.
 * addPlayer creates a record and spawns; applyInput then runs one controller step for an input and
 * copies the result to the root part, while update refills input budgets and respawns the dead
 * after a delay. characterState reports the outcome with the last acknowledged input. Records are
 * found by the player's address, so inputs for a player not added are ignored.
 */
#include "engine/physics/character_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/physics/physics_world.h"

namespace orvane {

namespace {

constexpr int kSpawnSlots = 8;
constexpr float kSpawnRingRadius = 3;
constexpr float kSpawnSlotAngle = 0.785398f;  // radians per slot
// Half the character's height, and the gap left below its feet.
constexpr float kSpawnLift = 2.5f + 0.5f;

constexpr std::array<Color, 6> kTorsoPalette = {{
    {0.25f, 0.62f, 0.62f, 1},
    {0.85f, 0.42f, 0.32f, 1},
    {0.48f, 0.42f, 0.80f, 1},
    {0.88f, 0.62f, 0.24f, 1},
    {0.36f, 0.62f, 0.34f, 1},
    {0.82f, 0.40f, 0.58f, 1},
}};

// Infinity equals its own truncation, so the finite test is needed as well.
bool isWholeNumber(double v) { return std::isfinite(v) && std::trunc(v) == v; }

}  // namespace

// The cast also yields null for a null argument, so a missing spawn location and one that is no
// part both use the default. A part at height 0 that is 1 tall gives 0 + 0.5 + 3 = 3.5.
Vec3 spawnBase(const Instance* spawnLocation) {
    const auto* part = dynamic_cast<const Part*>(spawnLocation);
    if (!part) return kDefaultSpawnBase;
    const Vec3 p = part->position();
    return {p.x, p.y + part->size().y * 0.5f + kSpawnLift, p.z};
}

int spawnSlot(double userId) {
    // Converting anything else to an integer would be undefined; such ids count as 0.
    if (!isWholeNumber(userId) || userId < INT32_MIN || userId > INT32_MAX) return 0;
    // The remainder keeps the sign: -3 stays -3, which spawnRingPoint turns into an angle of -135
    // degrees, still on the ring.
    return static_cast<std::int32_t>(userId) % kSpawnSlots;
}

// Spreads players so that they do not all appear inside one another. Slot 0 is the centre and the
// others lie 45 degrees apart: id 11 gives slot 3, 135 degrees, so about (-2.12, +2.12) from the
// base. Ids that differ by 8 share a point.
Vec3 spawnRingPoint(Vec3 base, double userId) {
    const int slot = spawnSlot(userId);
    const float angle = static_cast<float>(slot) * kSpawnSlotAngle;
    const float radius = slot != 0 ? kSpawnRingRadius : 0.0f;
    return {base.x + std::cos(angle) * radius, base.y, base.z + std::sin(angle) * radius};
}

// The same id gives the same colour every time; 8 % 6 = 2 picks the third. The limit is excluded
// because a double of 2^64 does not fit the integer it is converted to.
Color torsoColorForUserId(double userId) {
    constexpr double kUnsignedLimit = 18446744073709551616.0;  // 2^64
    if (!isWholeNumber(userId) || userId < 0 || userId >= kUnsignedLimit) return kTorsoPalette[0];
    return kTorsoPalette[static_cast<std::uint64_t>(userId) % kTorsoPalette.size()];
}

// Each controller keeps a pointer to the physics world, so the world must outlive the characters.
// It must not be null once a player is added.
CharacterSystem::CharacterSystem(std::shared_ptr<DataModel> game, PhysicsWorld* world)
    : model(std::move(game)), physics(world) {}

CharacterSystem::~CharacterSystem() = default;

void CharacterSystem::addPlayer(const std::shared_ptr<Player>& player) {
    CharacterRecord& record = records[player.get()];
    record.player = player;
    // Starts full, so the first inputs need not wait for an update to refill it.
    record.inputBudget = kCharacterInputBudget;
    spawnCharacter(record, player);
}

void CharacterSystem::removePlayer(const Player& player) {
    const auto it = records.find(&player);
    if (it == records.end()) return;
    // The model leaves the workspace before the record goes; erasing the record alone would drop
    // only this system's references to it.
    despawn(it->second);
    records.erase(it);
}

Vec3 CharacterSystem::spawnPoint(const Player& player) const {
    // Only the first instance of that name counts, even when it is no part.
    const InstancePtr found = model->workspace()->findFirstChild("SpawnLocation", true);
    return spawnRingPoint(spawnBase(found.get()), player.userId());
}

// Used for the first spawn and for every respawn. It replaces the body but leaves the input budget
// and the last sequence alone, so acknowledgement carries on across a death.
void CharacterSystem::spawnCharacter(CharacterRecord& record, const std::shared_ptr<Player>& player) {
    const Vec3 spawn = spawnPoint(*player);

    record.characterModel = std::make_shared<Model>();
    record.characterModel->setName(player->name());

    // Anchored and unable to collide, the root part never gets a body, so it never meets the
    // character's own capsule; it only shows where the character is.
    record.rootPart = std::make_shared<Part>();
    record.rootPart->setName("HumanoidRootPart");
    record.rootPart->setSize(kCharacterRootSize);
    record.rootPart->setTransparency(1);
    record.rootPart->setAnchored(true);
    record.rootPart->setCanCollide(false);
    record.rootPart->setPosition(spawn);
    record.rootPart->setParent(record.characterModel);

    record.humanoid = std::make_shared<Humanoid>();
    if (player->avatar) {
        record.humanoid->applyAvatar(*player->avatar);
    } else {
        record.humanoid->setTorsoColor(torsoColorForUserId(player->userId()));
    }
    record.humanoid->setParent(record.characterModel);

    // Starts at the same point as the root part, so what is shown and what is simulated agree
    // before the first input.
    record.controller = std::make_unique<CharacterController>(*physics, spawn);
    // Negative means that no time spent dead has been counted yet.
    record.deadTime = -1;

    // Parented last, with its parts inside, so that replication creates the character at once.
    record.characterModel->setParent(model->workspace());
    player->setCharacter(record.characterModel);
}

// Tolerates a record whose character is already gone. The controller goes too, so isAlive is false
// until the next spawn.
void CharacterSystem::despawn(CharacterRecord& record) {
    if (record.characterModel) record.characterModel->destroy();
    record.characterModel.reset();
    record.rootPart.reset();
    record.humanoid.reset();
    record.controller.reset();
}

// The model or its root part may have been destroyed from outside this system, so holding a
// pointer is not enough. Such a character counts as dead and is respawned like one without health.
bool CharacterSystem::isAlive(const CharacterRecord& record) {
    return record.characterModel && record.controller && !record.characterModel->destroyed() && record.rootPart &&
           !record.rootPart->destroyed() && record.humanoid && record.humanoid->health() > 0;
}

void CharacterSystem::applyInput(const Player& player, std::uint32_t sequence, const MoveInput& input) {
    const auto it = records.find(&player);
    if (it == records.end()) return;
    CharacterRecord& record = it->second;
    // An input over the budget is neither applied nor acknowledged: the owner's prediction, which
    // replays what the server has not acknowledged, then keeps counting it until a later one is.
    if (record.inputBudget < 1) return;
    // Recorded before the test for life, so inputs sent while dead are acknowledged and not kept
    // for replay. They cost no budget, as no step is run for them.
    record.lastInputSequence = sequence;
    if (!isAlive(record)) return;
    record.inputBudget -= 1;

    CharacterController& controller = *record.controller;
    controller.move(input, static_cast<float>(record.humanoid->walkSpeed()),
                    static_cast<float>(record.humanoid->jumpHeight()));
    const Vec3 position = controller.position();
    // The controller holds the true state and the part is its copy; a position written to the part
    // by other code does not move the controller and is overwritten here.
    record.rootPart->setPosition(position);
    record.rootPart->setOrientation({0, controller.facing, 0});
    // Falling too far only takes the health; update notices the death and handles the respawn.
    if (position.y < kCharacterFallLimit) record.humanoid->setHealth(0);
}

void CharacterSystem::update(double dt) {
    for (auto& [key, record] : records) {
        // The cap limits how many saved-up inputs can be applied in one burst after a quiet spell.
        record.inputBudget = std::min(kCharacterInputBudget, record.inputBudget + kCharacterInputRefillPerSecond * dt);
        const std::shared_ptr<Player> player = record.player.lock();
        if (!player || isAlive(record)) continue;
        // The first update after a death lifts -1 to 0 before adding: with dt 0.1 the count starts
        // at 0.1, not at -0.9.
        record.deadTime = std::max(record.deadTime, 0.0) + dt;
        if (record.deadTime >= kCharacterRespawnDelay) {
            // The old model is destroyed first, so the player never has two characters in the
            // workspace.
            despawn(record);
            spawnCharacter(record, player);
        }
    }
}

// Empty for an unknown player and while the character is dead, so a caller has nothing to send
// until the respawn. Position and velocity come from the controller, and the sequence tells the
// owner which inputs they already include.
std::optional<CharacterState> CharacterSystem::characterState(const Player& player) const {
    const auto it = records.find(&player);
    if (it == records.end() || !isAlive(it->second)) return std::nullopt;
    const CharacterRecord& record = it->second;
    return CharacterState{record.rootPart, record.lastInputSequence, record.controller->position(),
                          record.controller->velocity(), record.controller->facing};
}

}  // namespace orvane
