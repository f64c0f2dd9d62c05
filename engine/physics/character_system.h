#pragma once
// The server's characters: one per player, built as a Model named after the player holding an
// invisible, anchored "HumanoidRootPart" and a Humanoid, placed at a spawn point, moved by the
// player's inputs through a CharacterController, killed by falling out of the world and
// respawned three seconds after it died. Characters move only when an input is applied.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/core/value.h"
#include "engine/physics/character_controller.h"

namespace orvane {

class DataModel;
class Humanoid;
class Instance;
class Model;
class Part;
class PhysicsWorld;
class Player;

// The state of a living character, for the message the server sends its owner.
struct CharacterState {
    std::shared_ptr<Part> rootPart;
    std::uint32_t lastInputSequence = 0;
    Vec3 position;  // centre of the capsule
    Vec3 velocity;
    float facing = 0;  // degrees
};

inline constexpr double kCharacterInputBudget = 30;         // of a new player, and its cap
inline constexpr double kCharacterInputRefillPerSecond = 66;
inline constexpr double kCharacterRespawnDelay = 3;         // seconds of being dead
inline constexpr float kCharacterFallLimit = -150;          // below this after a move: dead
inline constexpr Vec3 kCharacterRootSize{2, 5, 1};
inline constexpr Vec3 kDefaultSpawnBase{0, 3, 0};

// Where the spawn ring is centred: above the part found under the name "SpawnLocation" (the
// bottom of a 5-stud character 0.5 above its top face), or the default base when nothing was
// found or what was found is not a part.
Vec3 spawnBase(const Instance* spawnLocation);
// The player's slot on the spawn ring: the user id as a 32-bit integer, remainder by 8 (keeping
// the id's sign). An id that is not a whole number in the 32-bit range takes slot 0.
int spawnSlot(double userId);
// The point of the player's slot on the ring of radius 3 around the base; slot 0 is the base.
Vec3 spawnRingPoint(Vec3 base, double userId);
// The torso colour of a player without an avatar, by the user id as an unsigned integer,
// modulo 6. An id that is not a whole number from 0 up to the 64-bit range takes entry 0.
Color torsoColorForUserId(double userId);

class CharacterSystem {
public:
    // The world must outlive the system.
    CharacterSystem(std::shared_ptr<DataModel> model, PhysicsWorld* physics);
    // Frees the records and their controllers; the characters' instances stay with the game.
    ~CharacterSystem();
    CharacterSystem(const CharacterSystem&) = delete;
    CharacterSystem& operator=(const CharacterSystem&) = delete;

    // A player who joined (already a child of Players): a record with a full input budget and a
    // character at the spawn point.
    void addPlayer(const std::shared_ptr<Player>& player);
    // Despawns the character and forgets the player; nothing for a player never added.
    void removePlayer(const Player& player);
    // One validated input. It moves the character only while the budget allows and the character
    // lives; its sequence number is recorded unless the budget refused it.
    void applyInput(const Player& player, std::uint32_t sequence, const MoveInput& input);
    // Once per tick: refills the budgets and respawns characters dead for long enough.
    void update(double dt);
    // Present only for a player with a living character.
    std::optional<CharacterState> characterState(const Player& player) const;

private:
    struct CharacterRecord {
        std::weak_ptr<Player> player;
        std::shared_ptr<Model> characterModel;
        std::shared_ptr<Part> rootPart;
        std::shared_ptr<Humanoid> humanoid;
        std::unique_ptr<CharacterController> controller;
        std::uint32_t lastInputSequence = 0;
        double inputBudget = 0;
        double deadTime = -1;  // seconds; -1 right after a spawn
    };

    void spawnCharacter(CharacterRecord& record, const std::shared_ptr<Player>& player);
    Vec3 spawnPoint(const Player& player) const;
    static void despawn(CharacterRecord& record);
    static bool isAlive(const CharacterRecord& record);

    std::shared_ptr<DataModel> model;
    PhysicsWorld* physics;
    std::unordered_map<const Player*, CharacterRecord> records;
};

}  // namespace orvane
