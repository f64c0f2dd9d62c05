/*
 * Server packets are byte runs of messages laid end to end, and two readers here walk them: one
 * applies each message to a game of its own, the other turns each into a line of text. The first
 * keeps a map from the server's numeric ids to its own instances, filled by Welcome and Create, so
 * those have to arrive before messages that name the ids. Two games are then compared through a
 * text description built from persistent ids, which are the same on both sides. After a malformed
 * message both readers give up the packet, because where the next message starts is unknown.
 */
#pragma once
// Test and benchmark helpers: a replica that applies the server's messages to a fresh game the way
// a client does, a description of a game's replicated tree for comparing two games, and a
// readable trace of what a server sends.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/core/datamodel.h"
#include "engine/core/reflection.h"
#include "engine/net/messages.h"
#include "engine/net/replicated_properties.h"

namespace orvane::nettest {

using Bytes = std::vector<std::uint8_t>;
using Packets = std::vector<Bytes>;
using Lines = std::vector<std::string>;

// Also the order in which describeReplicatedTree prints the services, so both descriptions of a
// comparison line up.
inline constexpr const char* replicatedServiceNames[] = {"Workspace",         "Players",       "Lighting",
                                                         "ReplicatedStorage", "StarterPlayer", "StarterGui"};

// State builds up over calls of apply: a snapshot goes in first, then the changes in the order
// they were written.
class Replica {
public:
    std::shared_ptr<DataModel> game = DataModel::create();
    std::uint32_t playerId = 0;
    bool snapshotDone = false;

    // Null for an id that was never seen and also for one whose instance is gone, so callers need
    // a single check.
    InstancePtr find(std::uint32_t id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second.lock();
    }

    // Applies every message; false at the first malformed one.
    bool apply(const Packets& packets) {
        // Messages before the malformed one have already taken effect and stay applied.
        for (const auto& packet : packets) {
            WireReader r(packet);
            while (!r.atEnd())
                if (!applyMessage(r) || !r.ok) return false;
        }
        return true;
    }

private:
    // False means the bytes could not be read. A message that reads well but names an unknown id
    // or class is passed over and still gives true.
    bool applyMessage(WireReader& r) {
        // Values that refer to instances travel as ids; this turns them into the replica's own
        // instances, or null when the id is unknown.
        const wire::Resolver resolve = [this](unsigned id) { return find(id); };
        switch (static_cast<net::ServerMessage>(r.readU8())) {
            case net::ServerMessage::Welcome: {
                wire::WelcomeMessage m;
                if (!wire::readWelcome(r, m)) return false;
                playerId = m.playerId;
                // Services are not created by messages: the game's own service is looked up by
                // class name and takes over the server's persistent id, without which the
                // descriptions of the two games would differ.
                for (const auto& s : m.services)
                    if (InstancePtr service = game->getService(s.className)) {
                        service->setId(s.instanceId);
                        byId[s.id] = service;
                    }
                return true;
            }
            case net::ServerMessage::Create: {
                wire::CreateMessage m;
                if (!wire::readCreate(r, resolve, m)) return false;
                const ClassDescriptor* cls = findClass(m.className);
                const InstancePtr parent = find(m.parentId);
                // Skipping leaves the id out of byId, so later Creates below it find no parent and
                // are skipped as well.
                if (cls == nullptr || cls->factory == nullptr || !parent) return true;
                InstancePtr instance = cls->factory();
                // Id and values are set before the parent, so the instance enters the tree
                // complete. The local pointer keeps it alive until then, as byId holds it only
                // weakly.
                instance->setId(m.instanceId);
                setProperties(*instance, m.properties);
                byId[m.id] = instance;
                instance->setParent(parent);
                return true;
            }
            case net::ServerMessage::Property: {
                wire::PropertyMessage m;
                if (!wire::readProperty(r, resolve, m)) return false;
                if (InstancePtr instance = find(m.id)) setProperties(*instance, {{m.index, m.value}});
                return true;
            }
            case net::ServerMessage::Reparent: {
                wire::ReparentMessage m;
                if (!wire::readReparent(r, m)) return false;
                const InstancePtr instance = find(m.id), parent = find(m.parentId);
                if (instance && parent) instance->setParent(parent);
                return true;
            }
            case net::ServerMessage::Destroy: {
                wire::DestroyMessage m;
                if (!wire::readDestroy(r, m)) return false;
                if (InstancePtr instance = find(m.id)) instance->destroy();
                // Only the named id is erased. When a model leaves the replicated services the
                // server sends one Destroy for its top, and the entries of its descendants stay
                // behind as weak pointers.
                byId.erase(m.id);
                return true;
            }
            case net::ServerMessage::SnapshotDone: snapshotDone = true; return true;
            // Read and passed over: they change nothing in the tree.
            case net::ServerMessage::FireClient: {
                // The fields still have to be read, or the next message would be looked for in the
                // middle of this one.
                wire::FireClientMessage m;
                return wire::readFireClient(r, resolve, m);
            }
            case net::ServerMessage::CharacterState: {
                wire::CharacterStateMessage m;
                return wire::readCharacterState(r, m);
            }
            // An unknown type byte gives no hint of the message's length, so the rest of the
            // packet cannot be read.
            default: return false;
        }
    }

    static void setProperties(Instance& instance, const std::vector<std::pair<std::uint64_t, Value>>& values) {
        // The index counts within the list of the instance's own class. For a Part, index 4 is
        // Color, so a string sent for it fails the kind check and is skipped, as is index 11, one
        // past the last entry.
        const auto& list = net::replicatedProperties(instance.classDescriptor());
        for (const auto& [index, value] : values) {
            if (index >= list.size() || list[index]->kind != valueKind(value)) continue;
            list[index]->set(instance, value);
        }
    }

    // Weak, so that the tree alone decides how long an instance lives.
    std::unordered_map<std::uint32_t, std::weak_ptr<Instance>> byId;
};

// Instances print as their persistent id, never as an address or numeric id, so equal trees give
// equal text in both games. A table prints as a bare word whatever it holds, and a colour shows
// only r, g and b.
inline std::string describeValue(const Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "nil"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        std::string operator()(const std::string& s) const { return fmt::format("\"{}\"", s); }
        std::string operator()(Vec3 v) const { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }
        std::string operator()(const Color& c) const { return fmt::format("rgb({}, {}, {})", c.r, c.g, c.b); }
        std::string operator()(const InstancePtr& i) const { return i ? "@" + i->id() : "@none"; }
        std::string operator()(const TablePtr&) const { return "table"; }
        std::string operator()(Vec2 v) const { return fmt::format("({}, {})", v.x, v.y); }
        std::string operator()(const UDim2& u) const {
            return fmt::format("({}, {}, {}, {})", u.xScale, u.xOffset, u.yScale, u.yOffset);
        }
    };
    // The visitor needs an overload for each alternative of Value; a new alternative without one
    // does not compile.
    return std::visit(Visitor{}, v);
}

// One line per instance: class, persistent id and replicated values; children sorted by id, since
// the order of siblings does not travel.
inline void describeInstance(const Instance& instance, int depth, std::string& out) {
    // The inner braces take the width from depth * 2: an empty string padded to 4 columns indents
    // depth 2, and depth 0 gets no indent.
    out += fmt::format("{:{}}{} {}", "", depth * 2, instance.className(), instance.id());
    for (const PropertyDescriptor* p : net::replicatedProperties(instance.classDescriptor()))
        out += fmt::format(" {}={}", p->name, describeValue(p->get(instance)));
    out += '\n';
    // Sorting works on a copy, so describing a game leaves its sibling order alone. The function
    // recurses once per level, so the stack bounds the depth it can describe.
    std::vector<InstancePtr> children = instance.children().toVector();
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a->id() < b->id(); });
    for (const auto& child : children) describeInstance(*child, depth + 1, out);
}

inline std::string describeReplicatedTree(const DataModel& game) {
    std::string out;
    for (const char* name : replicatedServiceNames)
        if (InstancePtr service = game.getService(name)) describeInstance(*service, 0, out);
    return out;
}

// ---- Reading what a server sends ----

// One line per message: "Welcome 5" (the player's id), "Create 8 in 1 Part", "Property 3 #4",
// "Reparent 5 to 2", "Destroy 5", "FireClient 7 [2]" (argument count), "SnapshotDone",
// "CharacterState 12 @9" (root id, acknowledged sequence); "malformed" ends the packet.
struct ServerTrace {
    // Grows over successive calls of read; nothing clears it.
    Lines lines;
    // Persistent id to replication id, from the Welcomes and Creates seen.
    std::unordered_map<std::string, std::uint32_t> ids;
    // Instance arguments are null in here, because read has no game to look them up in.
    std::vector<wire::FireClientMessage> fired;
    std::vector<wire::CharacterStateMessage> states;

    void read(const Bytes& packet) {
        // Numeric ids and property indexes are enough for the lines, so instance values may all
        // resolve to null.
        const wire::Resolver none = [](unsigned) { return InstancePtr{}; };
        WireReader r(packet);
        while (!r.atEnd()) {
            // Stays false for a type byte that matches no case, which makes the check after the
            // switch report it.
            bool ok = false;
            switch (static_cast<net::ServerMessage>(r.readU8())) {
                case net::ServerMessage::Welcome: {
                    wire::WelcomeMessage m;
                    ok = wire::readWelcome(r, m);
                    // Ids and lines are recorded before ok is looked at, so a message that breaks
                    // off midway still leaves a line of what was read, followed by "malformed".
                    for (const auto& s : m.services) ids[s.instanceId] = s.id;
                    lines.push_back(fmt::format("Welcome {}", m.playerId));
                    break;
                }
                case net::ServerMessage::Create: {
                    wire::CreateMessage m;
                    ok = wire::readCreate(r, none, m);
                    ids[m.instanceId] = m.id;
                    lines.push_back(fmt::format("Create {} in {} {}", m.id, m.parentId, m.className));
                    break;
                }
                case net::ServerMessage::Property: {
                    wire::PropertyMessage m;
                    ok = wire::readProperty(r, none, m);
                    lines.push_back(fmt::format("Property {} #{}", m.id, m.index));
                    break;
                }
                case net::ServerMessage::Reparent: {
                    wire::ReparentMessage m;
                    ok = wire::readReparent(r, m);
                    lines.push_back(fmt::format("Reparent {} to {}", m.id, m.parentId));
                    break;
                }
                case net::ServerMessage::Destroy: {
                    wire::DestroyMessage m;
                    ok = wire::readDestroy(r, m);
                    lines.push_back(fmt::format("Destroy {}", m.id));
                    break;
                }
                case net::ServerMessage::FireClient: {
                    wire::FireClientMessage m;
                    ok = wire::readFireClient(r, none, m);
                    // The argument count has to be taken before the next line moves the message
                    // away.
                    lines.push_back(fmt::format("FireClient {} [{}]", m.eventId, m.args.size()));
                    fired.push_back(std::move(m));
                    break;
                }
                case net::ServerMessage::SnapshotDone:
                    ok = true;
                    lines.push_back("SnapshotDone");
                    break;
                case net::ServerMessage::CharacterState: {
                    wire::CharacterStateMessage m;
                    ok = wire::readCharacterState(r, m);
                    lines.push_back(fmt::format("CharacterState {} @{}", m.rootId, m.sequence));
                    states.push_back(m);
                    break;
                }
            }
            if (!ok || !r.ok) {
                lines.push_back("malformed");
                return;
            }
        }
    }

    // The lines without Create and Property, which depend on the game's contents.
    Lines outline() const {
        Lines out;
        for (const auto& l : lines)
            if (!l.starts_with("Create ") && !l.starts_with("Property ")) out.push_back(l);
        return out;
    }

    // Gives 0 for an instance not seen. Destroy does not remove an entry, and a later Create
    // overwrites it: a model created as 2, destroyed and created again as 9 answers 9.
    std::uint32_t idOf(const Instance& instance) const {
        const auto it = ids.find(instance.id());
        return it == ids.end() ? 0 : it->second;
    }
};

// The lines of a batch of packets.
inline Lines trace(const Packets& packets) {
    // One trace reads all the packets, so a malformed packet cuts short only its own lines and the
    // next is read from its start.
    ServerTrace t;
    for (const auto& packet : packets) t.read(packet);
    return t.lines;
}

}  // namespace orvane::nettest
