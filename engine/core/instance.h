#pragma once
// The instance tree. Every engine object is an Instance owned through shared pointers: a parent
// owns its children, the parent link itself does not own. Re-parenting, destruction, copying and
// searching live here; the per-class reflection records are in reflection.h.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/value.h"

namespace orvane {

struct ClassDescriptor;

// A new instance id: 32 lower-case hexadecimal digits from a per-thread generator that is seeded
// once, on the thread's first id, from the system's random device.
std::string makeInstanceId();

// The children of one instance, in order. A vector whose front can move: destroying a container
// takes its children out first to last, and each of those removals costs O(1) here.
class ChildList {
public:
    using const_iterator = const InstancePtr*;

    const_iterator begin() const { return items_.data() + head_; }
    const_iterator end() const { return items_.data() + items_.size(); }
    std::size_t size() const { return items_.size() - head_; }
    bool empty() const { return size() == 0; }
    const InstancePtr& operator[](std::size_t index) const { return items_[head_ + index]; }
    const InstancePtr& front() const { return (*this)[0]; }
    const InstancePtr& back() const { return items_.back(); }
    // A copy to walk while the tree may change.
    std::vector<InstancePtr> toVector() const { return {begin(), end()}; }

private:
    friend class Instance;

    // Position of the child, or size() when it is not in the list. Searches from both ends.
    std::size_t indexOf(const Instance* child) const;
    // index must be at most size().
    void insert(std::size_t index, InstancePtr child);
    void erase(std::size_t index);
    std::vector<InstancePtr> takeAll();

    std::vector<InstancePtr> items_;
    std::size_t head_ = 0;  // released slots at the front of items_
};

class Instance : public std::enable_shared_from_this<Instance> {
public:
    // The index that puts a child last.
    static constexpr std::size_t kAppend = std::numeric_limits<std::size_t>::max();

    explicit Instance(std::string initialName);
    virtual ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    static const ClassDescriptor& staticDescriptor();
    virtual const ClassDescriptor& classDescriptor() const;

    // Fired with the name of the changed property (a string).
    Signal Changed;
    // Fired on the new parent with the child (an instance value).
    Signal ChildAdded;
    // Fired on the old parent with the child, after it was taken out.
    Signal ChildRemoved;
    // Fired with no arguments when destroy() begins.
    Signal Destroying;

    const std::string& id() const { return id_; }
    // Files, replication and whole-game copies restore ids; nothing else changes them.
    void setId(std::string id) { id_ = std::move(id); }

    const std::string& name() const { return name_; }
    void setName(std::string name);

    std::string_view className() const;
    // True when this class or one of its bases has exactly this name.
    bool isA(std::string_view className) const;

    InstancePtr parent() const;
    const ChildList& children() const { return children_; }
    // Position among the parent's children; 0 without a parent.
    std::size_t childIndex() const;
    // Walks up from the parent; an instance is not its own descendant.
    bool isDescendantOf(const Instance* ancestor) const;

    // A locked instance keeps its parent (moves within it are still allowed) and refuses destroy().
    bool parentLocked() const { return parentLocked_; }
    void setParentLocked(bool locked) { parentLocked_ = locked; }
    bool destroyed() const { return destroyed_; }

    // Each returns an error text, empty on success; a refused request changes nothing.
    std::string setParent(InstancePtr newParent);
    std::string setParentAt(InstancePtr newParent, std::size_t index);
    std::string destroy();
    // Counts the parent changes of every instance of this process: whoever reads the same count
    // twice knows that no instance joined, left or moved between parents in between (reordering
    // children among themselves does not count).
    static std::uint64_t parentChanges();

    // Every descendant in depth-first pre-order.
    std::vector<InstancePtr> descendants() const;
    // The first child with exactly this name; recursive searches in depth-first pre-order.
    InstancePtr findFirstChild(std::string_view name, bool recursive = false) const;
    // The first direct child whose class is exactly this one (no base-class match).
    InstancePtr findFirstChildOfClass(std::string_view className) const;
    // Names joined by "." from the top; a DataModel at the top is left out.
    std::string fullName() const;

    // A deep copy without parent or connections; empty when the class has no factory. Children
    // whose class has no factory are left out.
    InstancePtr clone(bool keepIds) const;
    // Copies every reflected property that has a setter and is not instance-valued, most-derived
    // class first. The source must be of the same class; anything else is ignored.
    void copyPropertiesFrom(const Instance& source);

    // Stores a property's new value only when it differs from the member, then fires Changed with
    // the property name. A number that is not finite (NaN or infinity, in any component) is never
    // stored: the member keeps its value and nothing fires.
    template <typename T>
    void setField(T& member, std::type_identity_t<T> value, std::string_view property);

protected:
    // Called on the new parent after the child was inserted, before ChildAdded.
    virtual void onChildAdded(const InstancePtr& child);
    // Called on the old parent before the child is taken out, before ChildRemoved.
    virtual void onChildRemoved(const InstancePtr& child);

    void fireChanged(std::string_view property);

private:
    void finishDestroy();

    std::string id_;
    std::string name_;
    Instance* parent_ = nullptr;
    ChildList children_;
    bool parentLocked_ = false;
    bool destroyed_ = false;
};

template <typename T>
void Instance::setField(T& member, std::type_identity_t<T> value, std::string_view property) {
    if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Vec3> || std::is_same_v<T, Vec2> ||
                  std::is_same_v<T, Color> || std::is_same_v<T, UDim2>) {
        if (!isFinite(value)) return;
    }
    if (member == value) return;
    member = std::move(value);
    fireChanged(property);
}

}  // namespace orvane
