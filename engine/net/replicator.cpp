/*
 * Gives each instance under a replicated service a wire id and listens to its signals. The
 * listeners only note what changed; the write methods later turn those notes into messages,
 * reading values at the moment of writing. writeWelcome writes the tracked state without consuming
 * any notes, while writeChanges consumes them: structure first, then properties, then movement.
 * The maps of records, of persistent ids and of child counts have to change together, which track,
 * untrack and setRecordedParent take care of.
 */
#include "engine/net/replicator.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/core/datamodel.h"
#include "engine/core/instance.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/net/messages.h"
#include "engine/net/replicated_properties.h"

namespace orvane::net {

namespace {

// Text one message may carry: what is left of the largest packet beside the other messages that
// may share its packet and the message's own fields.
constexpr std::size_t kMessageTextBytes = kMaxTransportPacketBytes - MessageBuilder::packetLimit - 65536;

// Text values of one message above the bound go out empty, largest first, each with an error line
// naming the instance and the property: the players get the instance without that text rather than
// a message no transport carries.
void emptyTextsOverTheBound(const Instance& instance, std::span<const PropertyDescriptor* const> properties,
                            std::span<Value> values) {
    // Only strings count towards the total, and the two spans must run in parallel. With a bound
    // of 100 and texts of 70, 50 and 10, the total of 130 empties the 70 and stops at 60.
    std::size_t total = 0;
    for (const Value& value : values)
        if (const auto* text = std::get_if<std::string>(&value)) total += text->size();
    while (total > kMessageTextBytes) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < values.size(); ++i) {
            const auto* text = std::get_if<std::string>(&values[i]);
            const auto* best = std::get_if<std::string>(&values[largest]);
            if (text != nullptr && (best == nullptr || text->size() > best->size())) largest = i;
        }
        // Cannot miss: a total above the bound means some value is a non-empty string, and the
        // search replaces a non-string at index 0 with the first string it meets.
        auto& text = std::get<std::string>(values[largest]);
        log::error("{}'s {} takes {} bytes, more than one message carries ({}): players get it empty",
                   log::escaped(instance.fullName()), properties[largest]->name, text.size(), kMessageTextBytes);
        total -= text.size();
        text.clear();
    }
}

// Reads the value only now, so the queues need to hold just ids and indices, and several changes
// before a flush go out as one latest value.
void writeSendableProperty(MessageBuilder& builder, const Instance& instance, std::uint32_t id, std::uint32_t index,
                           const PropertyDescriptor* property, const wire::IdFunction& ids) {
    Value value = property->get(instance);
    emptyTextsOverTheBound(instance, {&property, 1}, {&value, 1});
    wire::writeProperty(builder, id, index, value, ids);
}

}  // namespace

// Services are taken once, here, and nothing listens for children added to the DataModel itself,
// so a service must exist by now to be replicated. Parent id 0 stands for no recorded parent.
Replicator::Replicator(std::shared_ptr<DataModel> game) : dataModel(std::move(game)) {
    for (const InstancePtr& service : dataModel->children().toVector()) {
        if (!isReplicatedService(service->className())) continue;
        const std::uint32_t id = track(service, 0);
        services.push_back({std::string(service->className()), id});
        for (const InstancePtr& child : service->children().toVector()) trackTree(child, id);
    }
}

// The listeners capture this object, and the instances may outlive it.
Replicator::~Replicator() {
    for (auto& [id, record] : tracked)
        for (auto& connection : record.connections) connection->connected = false;
}

std::uint32_t Replicator::track(const std::shared_ptr<Instance>& instance, std::uint32_t parentId) {
    // Untracking does not give an id back, so an id left in a queue by an instance since gone
    // finds no record rather than a newer instance.
    const std::uint32_t id = nextId++;
    // The record first: its listeners keep a pointer to it, which the map's nodes keep valid. They
    // are disconnected before the record is erased.
    Tracked& record = tracked.emplace(id, Tracked{}).first->second;
    record.instance = instance;
    record.instanceId = instance->id();
    setRecordedParent(record, parentId);

    // Held weakly because the instance's own signal stores the listener: a shared pointer there
    // would keep the instance alive through itself.
    std::weak_ptr<Instance> weak = instance;
    Tracked* const recordPointer = &record;
    const ClassDescriptor* const cls = &instance->classDescriptor();
    record.connections.push_back(instance->Changed.connect([this, weak, id, recordPointer, cls](const ValueList& args) {
        if (args.empty()) return;
        const auto* name = std::get_if<std::string>(&args.front());
        if (name == nullptr) return;
        // Has to be caught before the property lookup, since Parent is not in the replicated list
        // and would be dropped there.
        if (*name == "Parent") {
            structureChanges.push_back({StructureChange::ParentChanged, weak, id});
            return;
        }
        if (recordingMovement) {
            const std::uint32_t index = propertyIndex(*cls, *name);
            if (index == noPropertyIndex) return;  // not replicated
            // The mask has one bit per index from 0 to 63; index 5 sets 0x20. A property at 64 or
            // above goes through the dirty names instead, even while movement is recorded.
            if (index < 64) {
                if (recordPointer->moved == 0) movedIds.push_back(id);
                recordPointer->moved |= std::uint64_t{1} << index;
                return;
            }
        }
        dirty.emplace(id, *name);
    }));
    // Only tracked instances announce children. What is added below an untracked one is picked up
    // by trackTree when its ancestor gets tracked. The id is left 0 because the child may have
    // none yet.
    record.connections.push_back(instance->ChildAdded.connect([this](const ValueList& args) {
        if (args.empty()) return;
        const auto* child = std::get_if<InstancePtr>(&args.front());
        if (child == nullptr) return;
        structureChanges.push_back({StructureChange::ChildAdded, *child, 0});
    }));

    // If two instances carry the same persistent id, the one tracked last owns this entry; untrack
    // and retireTracked allow for that.
    ids[record.instanceId] = id;
    return id;
}

namespace {

// Appends the children to a stack of pending work in reverse, so that the first child is taken
// first and a walk with the stack visits a subtree in pre-order without recursing per level.
template <typename Entry, typename Make>
void pushChildren(std::vector<Entry>& stack, const Instance& instance, const Make& make) {
    const auto& children = instance.children();
    for (auto it = children.end(); it != children.begin();) stack.push_back(make(*--it));
}

}  // namespace

std::uint32_t Replicator::trackTree(const std::shared_ptr<Instance>& root, std::uint32_t parentId) {
    const std::uint32_t rootId = track(root, parentId);
    // Each entry is an instance still to track and the id of its parent.
    std::vector<std::pair<InstancePtr, std::uint32_t>> stack;
    pushChildren(stack, *root, [&](const InstancePtr& child) { return std::pair{child, rootId}; });
    while (!stack.empty()) {
        // Taken out before the pop and the pushes below, which would destroy or move the entry.
        const auto [instance, parent] = std::move(stack.back());
        stack.pop_back();
        const std::uint32_t id = track(instance, parent);
        pushChildren(stack, *instance, [&](const InstancePtr& child) { return std::pair{child, id}; });
    }
    return rootId;
}

void Replicator::untrack(std::uint32_t id) {
    // The subtree as the players last saw it: follow the recorded parent ids, not the tree. Most
    // removals are of leaves (destroying a model removes its parts first), which need no search.
    std::vector<std::uint32_t> subtree{id};
    // An entry here means at least one recorded child. Only then is the scan over all records
    // worth its cost.
    if (childCounts.contains(id)) {
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> childrenOf;
        for (const auto& [childId, record] : tracked)
            if (record.parentId != 0) childrenOf[record.parentId].push_back(childId);
        // The list grows while it is walked, hence the index instead of an iterator. If 5 has
        // children 6 and 7, and 6 has 8, it becomes 5, 6, 7, 8.
        for (std::size_t i = 0; i < subtree.size(); ++i) {
            auto it = childrenOf.find(subtree[i]);
            if (it != childrenOf.end()) subtree.insert(subtree.end(), it->second.begin(), it->second.end());
        }
    }

    for (std::uint32_t gone : subtree) {
        auto it = tracked.find(gone);
        if (it == tracked.end()) continue;
        for (auto& connection : it->second.connections) connection->connected = false;
        auto named = ids.find(it->second.instanceId);
        // The entry may by now belong to another instance with the same persistent id, and must
        // then stay.
        if (named != ids.end() && named->second == gone) ids.erase(named);
        setRecordedParent(it->second, 0);
        // Parents come before their children in the list, so when a child's turn comes its
        // parent's count is already gone; setRecordedParent accepts that.
        childCounts.erase(gone);
        tracked.erase(it);
    }
}

// Keeps each count equal to the number of records naming that parent, and erases it at zero so
// that mere presence means "has children". Moving an only child from 4 to 9 erases the entry of 4
// and raises that of 9. Changing parentId directly would break untrack's search.
void Replicator::setRecordedParent(Tracked& record, std::uint32_t parentId) {
    if (record.parentId != 0) {
        auto count = childCounts.find(record.parentId);
        if (count != childCounts.end() && --count->second == 0) childCounts.erase(count);
    }
    record.parentId = parentId;
    if (parentId != 0) ++childCounts[parentId];
}

// Clears old ids from a subtree about to be tracked anew. Say a new model is added to Workspace
// and then tracked part 12 moves into it before the flush: the model's entry comes first, so 12 is
// destroyed here and the part gets a new id with the model. The later ParentChanged entry for 12
// then finds no record.
void Replicator::retireTracked(MessageBuilder& builder, const std::shared_ptr<Instance>& root) {
    auto retire = [&](const InstancePtr& instance) {
        auto named = ids.find(instance->id());
        if (named == ids.end()) return;
        auto record = tracked.find(named->second);
        // Another instance that carries the same persistent id is left alone.
        if (record == tracked.end() || record->second.instance.lock() != instance) return;
        wire::writeDestroy(builder, named->second);
        // Drops the recorded subtree too, so descendants that went with it have no id when their
        // turn comes and get no Destroy of their own.
        untrack(named->second);
    };
    retire(root);
    for (const InstancePtr& descendant : root->descendants()) retire(descendant);
}

// Climbs until the parent is the DataModel; child is then the service at the top of the path, or
// the instance itself if it is one. A path that ends elsewhere is outside the game and does not
// replicate.
bool Replicator::shouldReplicate(const Instance& instance) const {
    const Instance* child = &instance;
    for (InstancePtr p = instance.parent(); p; p = p->parent()) {
        if (p.get() == dataModel.get()) return isReplicatedService(child->className());
        child = p.get();
    }
    return false;
}

// Null both for an unknown id and for an instance that has died while its record remains; callers
// treat the two alike.
std::shared_ptr<Instance> Replicator::find(std::uint32_t id) const {
    auto it = tracked.find(id);
    return it == tracked.end() ? nullptr : it->second.instance.lock();
}

std::uint32_t Replicator::idOf(const Instance& instance) const {
    auto it = ids.find(instance.id());
    return it == ids.end() ? 0 : it->second;
}

wire::IdFunction Replicator::idFunction() const {
    // Looks ids up at each call, so a function made at the start of a flush also knows the ids
    // given out during it. It must not outlive the replicator.
    return [this](const Instance& instance) { return idOf(instance); };
}

void Replicator::writeCreate(MessageBuilder& builder, const Instance& instance, std::uint32_t id,
                             std::uint32_t parentId, const wire::IdFunction& idsOf) const {
    const auto& list = replicatedProperties(instance.classDescriptor());
    std::vector<Value> values;
    values.reserve(list.size());
    // Values are passed without their indices, so each must keep its place in the list: skipping
    // one would shift all that follow.
    for (const PropertyDescriptor* property : list) values.push_back(property->get(instance));
    emptyTextsOverTheBound(instance, list, values);
    wire::writeCreate(builder, id, parentId, instance.id(), instance.className(), values, idsOf);
}

void Replicator::writeCreateTree(MessageBuilder& builder, const Instance& root, const wire::IdFunction& idsOf) const {
    // Writing reads the tree and changes nothing in it, so plain pointers stay valid.
    std::vector<const Instance*> stack{&root};
    while (!stack.empty()) {
        const Instance& instance = *stack.back();
        stack.pop_back();
        const std::uint32_t id = idOf(instance);
        // A child added since the last structure pass has no id yet. It is left out with
        // everything below it, and its queued ChildAdded creates it later.
        if (id == 0) continue;
        auto record = tracked.find(id);
        if (record == tracked.end()) continue;
        // Sends the recorded parent, which agrees with the tree being walked once the queued
        // structure changes have been written.
        writeCreate(builder, instance, id, record->second.parentId, idsOf);
        pushChildren(stack, instance, [](const InstancePtr& child) { return child.get(); });
    }
}

// Services are announced first because the creates name them as parents. Their own properties
// follow the creates, so that an instance they refer to has been announced by then.
void Replicator::writeWelcome(MessageBuilder& builder, std::uint32_t playerId) const {
    const wire::IdFunction idsOf = idFunction();

    std::vector<wire::WelcomeService> entries;
    entries.reserve(services.size());
    for (const Service& service : services) {
        const InstancePtr instance = find(service.id);
        entries.push_back({service.className, instance ? instance->id() : std::string(), service.id});
    }
    wire::writeWelcome(builder, playerId, entries);

    for (const Service& service : services)
        if (const InstancePtr instance = find(service.id))
            for (const InstancePtr& child : instance->children()) writeCreateTree(builder, *child, idsOf);

    for (const Service& service : services) {
        const InstancePtr instance = find(service.id);
        if (!instance) continue;
        const auto& list = replicatedProperties(instance->classDescriptor());
        for (std::size_t i = 0; i < list.size(); ++i)
            writeSendableProperty(builder, *instance, service.id, static_cast<std::uint32_t>(i), list[i], idsOf);
    }

    wire::writeSnapshotDone(builder);
}

void Replicator::writeChanges(MessageBuilder& builder) {
    writeStructureChanges(builder);
    const std::vector<PropertyRef> changed = takeChangedProperties();
    // Must come before writeMovement, or a property changed both ways would be sent twice.
    leaveOutOfMovement(changed);
    writeProperties(builder, changed);
    writeMovement(builder, SIZE_MAX);
}

void Replicator::writeStructureChanges(MessageBuilder& builder) {
    const wire::IdFunction idsOf = idFunction();

    // Listeners that fire while this runs queue into the next interval.
    const std::vector<StructureChange> changes = std::exchange(structureChanges, {});
    for (const StructureChange& change : changes) {
        if (change.kind == StructureChange::ChildAdded) {
            const InstancePtr instance = change.instance.lock();
            // An instance that already has an id was either created along with an ancestor by an
            // earlier entry or moved within the replicated tree, which its own ParentChanged entry
            // covers.
            if (!instance || ids.contains(instance->id()) || !shouldReplicate(*instance)) continue;
            // The parent at this flush, which may differ from the one that announced the child.
            const InstancePtr parent = instance->parent();
            if (!parent) continue;
            const std::uint32_t parentId = idOf(*parent);
            // The parent may itself be new; the entry that creates it then takes this child along.
            if (parentId == 0) continue;
            // Retiring must precede tracking, which would overwrite the old ids and leave no way
            // to destroy what the players still hold under them.
            retireTracked(builder, instance);
            trackTree(instance, parentId);
            writeCreateTree(builder, *instance, idsOf);
        } else {
            auto record = tracked.find(change.id);
            if (record == tracked.end()) continue;
            const InstancePtr instance = change.instance.lock();
            const InstancePtr parent = instance ? instance->parent() : nullptr;
            const std::uint32_t parentId = parent ? idOf(*parent) : 0;
            // Covers removal and a move under something without an id. One Destroy stands for the
            // whole recorded subtree, matching what untrack forgets.
            if (!instance || parentId == 0 || !shouldReplicate(*instance)) {
                wire::writeDestroy(builder, change.id);
                untrack(change.id);
            } else if (record->second.parentId != parentId) {
                setRecordedParent(record->second, parentId);
                wire::writeReparent(builder, change.id, parentId);
            }
        }
    }

}

// Empties the dirty names. Called after the structure pass, it drops instances destroyed there,
// along with names that do not replicate.
std::vector<Replicator::PropertyRef> Replicator::takeChangedProperties() {
    std::vector<PropertyRef> refs;
    const auto changed = std::exchange(dirty, {});
    refs.reserve(changed.size());
    for (const auto& [id, name] : changed) {
        const InstancePtr instance = find(id);
        if (!instance) continue;
        const std::uint32_t index = propertyIndex(instance->classDescriptor(), name);
        if (index != noPropertyIndex) refs.emplace_back(id, index);
    }
    return refs;
}

void Replicator::leaveOutOfMovement(std::span<const PropertyRef> changed) {
    for (const auto& [id, index] : changed) {
        // These have no bit in the mask, and a shift by 64 or more is undefined.
        if (index >= 64) continue;
        auto record = tracked.find(id);
        // Changing indices 1 and 2 gives 0b110; taking out 1 leaves 0b100. The id stays queued
        // even when nothing is left.
        if (record != tracked.end()) record->second.moved &= ~(std::uint64_t{1} << index);
    }
}

std::vector<Replicator::Moved> Replicator::writeMovement(MessageBuilder& builder, std::size_t bytes) {
    std::vector<Moved> written;
    const std::size_t before = builder.size();
    // The bound is checked before each instance, so the last may exceed it: with 100 bytes allowed
    // and 60 per instance, two go out. The rest stay queued in order, still gathering bits.
    while (!movedIds.empty() && builder.size() - before < bytes) {
        const std::uint32_t id = movedIds.front();
        movedIds.pop_front();
        auto record = tracked.find(id);
        // An id can be queued twice, when its mask was emptied by leaveOutOfMovement and a new
        // change queued it again. The first turn takes the mask and the second finds zero.
        if (record == tracked.end() || record->second.moved == 0) continue;
        const Moved moved{id, std::exchange(record->second.moved, 0)};
        writeMoved(builder, moved);
        written.push_back(moved);
    }
    return written;
}

void Replicator::clearMovement() {
    for (const std::uint32_t id : movedIds) {
        auto record = tracked.find(id);
        // The masks must go with the queue: the listener queues an id only when its mask is zero,
        // so a leftover bit would keep that instance's later movement from being queued.
        if (record != tracked.end()) record->second.moved = 0;
    }
    movedIds.clear();
}

void Replicator::writeMoved(MessageBuilder& builder, const Moved& moved) const {
    std::vector<PropertyRef> refs;
    // Each round takes the lowest set bit and clears it: 0b10100 yields index 2, then 4.
    for (std::uint64_t bits = moved.properties; bits != 0; bits &= bits - 1)
        refs.emplace_back(moved.id, static_cast<std::uint32_t>(std::countr_zero(bits)));
    writeProperties(builder, refs);
}

// Changes no notes, so the same references can be written again for another client. Those whose
// instance has gone since they were listed are skipped.
void Replicator::writeProperties(MessageBuilder& builder, std::span<const PropertyRef> properties) const {
    const wire::IdFunction idsOf = idFunction();
    for (const auto& [id, index] : properties) {
        const InstancePtr instance = find(id);
        if (!instance) continue;
        const auto& list = replicatedProperties(instance->classDescriptor());
        if (index >= list.size()) continue;
        writeSendableProperty(builder, *instance, id, index, list[index], idsOf);
    }
}

}  // namespace orvane::net
