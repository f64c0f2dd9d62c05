#pragma once
// The server's view of what its players see of a game. Every instance under a replicated service
// gets a replication id (from 1, never reused); listeners on the tree queue structure changes and
// changed properties between two flushes, and the replicator turns them into messages: a full
// snapshot for a player who has just joined, and the changes since the last flush for the others.
// It writes into the builder it is given and sends nothing itself. Game thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/signal.h"
#include "engine/net/wire.h"

namespace orvane {
class DataModel;
class Instance;
}  // namespace orvane

namespace orvane::net {

class Replicator {
public:
    // Tracks the replicated services and their contents, depth first: the first service gets id 1.
    explicit Replicator(std::shared_ptr<DataModel> dataModel);
    // Disconnects every listener, so the game may outlive the replicator.
    ~Replicator();
    Replicator(const Replicator&) = delete;
    Replicator& operator=(const Replicator&) = delete;

    // The snapshot for a joining player: Welcome, the Creates of every service's contents, the
    // services' own properties, SnapshotDone. `playerId` is the id of that player's Player, 0 when
    // it is not tracked.
    void writeWelcome(MessageBuilder& builder, std::uint32_t playerId) const;
    // What changed since the last call: structure first (creates, re-parents, destroys, in the order
    // they happened), then the changed properties with their values at this moment.
    void writeChanges(MessageBuilder& builder);

    // A replicated property of a tracked instance: its id and the property's index in its class's
    // list.
    using PropertyRef = std::pair<std::uint32_t, std::uint32_t>;
    // writeChanges in two halves, for owners that send the properties later to some players: the
    // structure changes since the last call, then the properties changed since the last call, each
    // once, in id order.
    void writeStructureChanges(MessageBuilder& builder);
    std::vector<PropertyRef> takeChangedProperties();
    // The properties with their values at this moment; those of instances that are gone are left out.
    void writeProperties(MessageBuilder& builder, std::span<const PropertyRef> properties) const;

    // While on, changed properties are recorded as movement (the simulation writing its bodies
    // back), apart from the others: a player needs only the latest of them, so their owner may
    // spread them over several flushes. Structure changes are recorded as always. Movement waits
    // here, each instance once, in the order the instances began to wait, until it is written.
    void setRecordingMovement(bool on) { recordingMovement = on; }
    // One instance's properties recorded as movement: bit i stands for index i of its class's list.
    struct Moved {
        std::uint32_t id = 0;
        std::uint64_t properties = 0;
    };
    // Takes out of the waiting movement the properties in `changed` (as takeChangedProperties
    // returns them), which go anyway.
    void leaveOutOfMovement(std::span<const PropertyRef> changed);
    // Writes the longest waiting movement, with its values of this moment, until `bytes` are
    // written (the last instance may go over), and forgets it; returns what it wrote. Instances no
    // longer tracked are left out.
    std::vector<Moved> writeMovement(MessageBuilder& builder, std::size_t bytes);
    // Forgets all waiting movement.
    void clearMovement();
    // The properties of one Moved with their values of this moment.
    void writeMoved(MessageBuilder& builder, const Moved& moved) const;

    // Empty when the id is not tracked or its instance is gone.
    std::shared_ptr<Instance> find(std::uint32_t id) const;
    // 0 when the instance is not tracked.
    std::uint32_t idOf(const Instance& instance) const;

    struct Tracked {
        std::weak_ptr<Instance> instance;
        std::string instanceId;      // the persistent id when it was tracked
        std::uint32_t parentId = 0;  // as last sent to the players; 0 for a service
        std::vector<std::shared_ptr<Connection>> connections;  // Changed, then ChildAdded
        // The properties recorded as movement and not written yet (bits as in Moved).
        std::uint64_t moved = 0;
    };

    struct Service {
        std::string className;
        std::uint32_t id = 0;
    };

    struct StructureChange {
        enum Kind : std::int32_t { ChildAdded = 0, ParentChanged = 1 };
        Kind kind = ChildAdded;
        std::weak_ptr<Instance> instance;
        std::uint32_t id = 0;  // the tracked instance's id for ParentChanged; 0 for ChildAdded
    };

private:
    std::uint32_t track(const std::shared_ptr<Instance>& instance, std::uint32_t parentId);
    std::uint32_t trackTree(const std::shared_ptr<Instance>& instance, std::uint32_t parentId);
    void untrack(std::uint32_t id);
    // Sets a record's parent id and keeps childCounts in step.
    void setRecordedParent(Tracked& record, std::uint32_t parentId);
    // Destroys on the clients, and forgets, every instance of a subtree that is still tracked under
    // an older id, so that tracking the subtree anew never shows the players one instance twice.
    void retireTracked(MessageBuilder& builder, const std::shared_ptr<Instance>& root);
    bool shouldReplicate(const Instance& instance) const;
    void writeCreate(MessageBuilder& builder, const Instance& instance, std::uint32_t id, std::uint32_t parentId,
                     const wire::IdFunction& ids) const;
    void writeCreateTree(MessageBuilder& builder, const Instance& instance, const wire::IdFunction& ids) const;
    wire::IdFunction idFunction() const;

    std::shared_ptr<DataModel> dataModel;
    std::unordered_map<std::uint32_t, Tracked> tracked;
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<Service> services;
    std::vector<StructureChange> structureChanges;
    std::set<std::pair<std::uint32_t, std::string>> dirty;
    bool recordingMovement = false;
    // The ids whose record has movement bits set, in the order they were first set; an id whose
    // bits were cleared, or whose record is gone, is passed over when its turn comes.
    std::deque<std::uint32_t> movedIds;
    std::uint32_t nextId = 1;
    // How many records name each id as their parent; ids without tracked children are absent.
    std::unordered_map<std::uint32_t, std::uint32_t> childCounts;
};

}  // namespace orvane::net
