#pragma once
// The player's end of replication. It joins a game server over its transport with a Hello, builds
// the server's replicated tree inside its own game from the server's messages, starts and steps
// the client scripts once the snapshot is complete, carries the scripts' remote events to the
// server, and predicts the player's own character: each fixed step's input moves a local character
// controller at once and goes to the server with a sequence number; the server's character state
// resets the controller and the steps it has not applied yet are replayed. Everything happens
// inside update, on the owner's thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/network_hooks.h"
#include "engine/core/value.h"
#include "engine/net/transport.h"
#include "engine/physics/character_controller.h"
#include "engine/script/script_vm.h"

namespace orvane {

class DataModel;
class Humanoid;
class Instance;
class Part;
class PhysicsWorld;
class RemoteEvent;
class ScriptRuntime;
struct WireReader;

// One prediction step the server has not acknowledged yet.
struct PendingInput {
    std::uint32_t sequence = 0;
    MoveInput input;
};

// Length of one prediction step, in seconds.
inline constexpr double kPredictionStep = 1.0 / 60.0;
// The most time one update turns into steps.
inline constexpr double kPredictionBacklog = 0.25;
// The most unacknowledged steps kept for replay.
inline constexpr std::size_t kMaxPendingInputs = 240;

class NetworkClient : public NetworkHooks {
public:
    enum State : std::int32_t { Connecting = 0, Joining = 1, Playing = 2, Disconnected = 3 };

    // Sets the game's network role to Client and its hooks to this client, and makes the script
    // runtime (under `limits`, its output logged as "[<player name>] ..."). Sends nothing.
    NetworkClient(std::shared_ptr<DataModel> dataModel, std::unique_ptr<Transport> transport, std::string playerName,
                  ScriptLimits limits);
    // Tells the server "The player left" while connected, and clears the game's hooks.
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // One client tick of dt seconds: the server's messages, then (while playing) the prediction
    // steps and the scripts, then the queued packets.
    void update(double dt);

    std::string fireServer(RemoteEvent& event, ValueList args) override;
    std::string fireClient(RemoteEvent& event, Player& player, ValueList args) override;
    std::string fireAllClients(RemoteEvent& event, ValueList args) override;

    // The game the client builds; the owner renders it.
    std::shared_ptr<DataModel> dataModel;
    // The hub's join token, sent in the Hello; set before the first update (empty when none).
    std::string joinToken;
    State state = Connecting;
    // Why the connection ended; set once the state is Disconnected.
    std::string disconnectReason;
    // The movement the owner wants this frame; written before every update.
    MoveInput input;
    // A jump key press the owner saw: held until a prediction step has jumped with it, so a tap that
    // starts and ends between two steps (a slow frame, or a fast one that runs no step) still jumps.
    // Cleared when the character is lost.
    bool jumpPressed = false;

    // The player's own character root part as predicted here; null before the character exists and
    // after it was lost.
    std::shared_ptr<Part> predictedRoot() const { return predictedRoot_.lock(); }
    // The name sent in the Hello.
    const std::string& playerName() const { return playerName_; }

private:
    bool handlePacket(WireReader& reader);
    bool applyWelcome(WireReader& reader);
    bool applyCreate(WireReader& reader);
    bool applyProperty(WireReader& reader);
    bool applyReparent(WireReader& reader);
    bool applyDestroy(WireReader& reader);
    bool applyFireClient(WireReader& reader);
    bool applyCharacterState(WireReader& reader);
    void disconnect(std::string_view reason);
    std::shared_ptr<Instance> instanceById(std::uint32_t id) const;
    std::uint32_t idOf(const Instance& instance) const;
    void bind(std::uint32_t id, const std::shared_ptr<Instance>& instance);
    void enterPlay();
    void stepCharacter(double dt);
    void applyPrediction();
    void dropPrediction();

    // Members are released in reverse order: the controller before its physics world, the
    // scripts before the transport, the game last (it is declared first, above).
    std::unique_ptr<Transport> transport;
    std::string playerName_;
    std::unique_ptr<ScriptRuntime> scripts;
    std::uint32_t connection = 0;
    std::uint32_t localPlayerId = 0;
    bool snapshotDone = false;
    std::unordered_map<std::uint32_t, std::weak_ptr<Instance>> instancesById;
    std::unordered_map<std::string, std::uint32_t> idsByInstanceId;
    // Remote events that came with the snapshot, before the client scripts ran; fired right after
    // they start, so that handlers connected at start-up see them.
    std::vector<std::pair<std::weak_ptr<RemoteEvent>, ValueList>> heldEvents;
    std::vector<std::vector<std::uint8_t>> outgoing;
    std::vector<TransportEvent> events;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<CharacterController> controller;
    std::weak_ptr<Part> predictedRoot_;
    std::weak_ptr<Humanoid> predictedHumanoid;
    std::uint32_t rootId = 0;
    std::deque<PendingInput> pendingInputs;
    std::uint32_t nextInputSequence = 1;
    double stepAccumulator = 0;
};

}  // namespace orvane
