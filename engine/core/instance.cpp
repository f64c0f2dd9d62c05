/*
 * Implements the instance tree: ownership, parenting, events, destruction, search and cloning. A
 * parent owns its children through a ChildList, while a child points back with a plain pointer, so
 * both sides must be updated together; setParentAt does this for parent changes, and clone and
 * destroy go through it. ChildList keeps free slots before its first child, so changes near either
 * end move few elements. Walks over whole subtrees use explicit stacks instead of recursion, which
 * keeps deep trees from exhausting the call stack.
 */
#include "engine/core/instance.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <random>

#include <fmt/format.h>

#include "engine/core/reflection.h"

namespace orvane {

std::string makeInstanceId() {
    // One generator per thread, so ids can be made on several threads without a lock. Each half is
    // padded to 16 hex digits, giving 32 in all; a half of 255 is written as 00000000000000ff.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::uint64_t first = generator();
    const std::uint64_t second = generator();
    return fmt::format("{:016x}{:016x}", first, second);
}

// ---- ChildList ----

std::size_t ChildList::indexOf(const Instance* child) const {
    // Searches from both ends at once, since changes tend to be cheap there too. Among 10
    // children, the one at index 8 is found on the fourth comparison, after 0, 9 and 1. Results
    // are relative to head_, and a missing child gives size(), which callers must check for.
    std::size_t lo = head_;
    std::size_t hi = items_.size();
    while (lo < hi) {
        if (items_[lo].get() == child) return lo - head_;
        ++lo;
        if (lo < hi && items_[--hi].get() == child) return hi - head_;
    }
    return size();
}

// A change in the front half moves the children before it (into or out of the free slots at the
// front); one in the back half moves those after it. Either way a change next to a child moves at
// most half of its siblings, and a run of changes at the start of a long list (duplicating its first
// children, and undoing that) moves only the children before them.
void ChildList::insert(std::size_t index, InstancePtr child) {
    const std::size_t count = size();
    if (index == 0 && head_ > 0) {
        items_[--head_] = std::move(child);
        return;
    }
    if (index < count / 2) {
        if (head_ == 0) {
            // Free slots at the front, in proportion to the list, so that making them again is rare.
            const std::size_t slack = std::max<std::size_t>(4, count / 2);
            // With 10 children and an insert at index 2, the slack is 5: the children move to
            // slots 5 to 14 and head_ becomes 5. The first two then shift to slots 4 and 5, head_
            // drops to 4, and the new child lands in slot 6, which is index 2.
            std::vector<InstancePtr> grown;
            grown.reserve(slack + count + 1);
            grown.resize(slack);
            std::move(items_.begin(), items_.end(), std::back_inserter(grown));
            items_ = std::move(grown);
            head_ = slack;
        }
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(head_);
        std::move(first, first + static_cast<std::ptrdiff_t>(index), first - 1);
        --head_;
        items_[head_ + index] = std::move(child);
        return;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head_ + index), std::move(child));
}

void ChildList::erase(std::size_t index) {
    if (index > 0 && index >= size() / 2) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_ + index));
        return;
    }
    // The children before the erased one move one slot back over it, which frees the first slot
    // instead of a middle one. For index 0 there is nothing to move.
    if (index > 0) {
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(head_);
        std::move_backward(first, first + static_cast<std::ptrdiff_t>(index),
                           first + static_cast<std::ptrdiff_t>(index) + 1);
    }
    // Slots before head_ must be empty, or the list would keep a removed child alive.
    items_[head_].reset();
    ++head_;
    if (head_ == items_.size()) {
        items_.clear();
        head_ = 0;
    } else if (head_ > 16 && head_ > size()) {
        // Free slots are dropped once there are more than 16 of them and they outnumber the
        // children. Moving the fewer remaining children is thus paid for by the many removals that
        // came before.
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

std::vector<InstancePtr> ChildList::takeAll() {
    std::vector<InstancePtr> taken(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(head_)),
                                   std::make_move_iterator(items_.end()));
    items_.clear();
    items_.shrink_to_fit();
    head_ = 0;
    return taken;
}

// ---- Instance ----

Instance::Instance(std::string initialName) : id_(makeInstanceId()), name_(std::move(initialName)) {}

Instance::~Instance() {
    // Free the subtree without recursion, so that a long chain of nested instances cannot exhaust
    // the stack: a child that nobody else owns gives up its own children to this loop first.
    for (const InstancePtr& child : children_) child->parent_ = nullptr;
    // The children's back pointers are cleared first because they are not owning: a child that
    // lives on elsewhere would otherwise point to freed memory.
    std::vector<InstancePtr> pending = children_.takeAll();
    while (!pending.empty()) {
        InstancePtr node = std::move(pending.back());
        pending.pop_back();
        // A node with another owner survives with its subtree intact. One owned only here gives up
        // its children before it is freed at the end of the round, so its own destructor finds an
        // empty list and does not nest further.
        if (node.use_count() != 1 || node->children_.empty()) continue;
        for (const InstancePtr& child : node->children_) child->parent_ = nullptr;
        std::vector<InstancePtr> grandchildren = node->children_.takeAll();
        for (auto it = grandchildren.rbegin(); it != grandchildren.rend(); ++it) pending.push_back(std::move(*it));
    }
}

const ClassDescriptor& Instance::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Instance",
        .base = nullptr,
        .factory = nullptr,
        .creatable = true,
        .properties =
            {
                makeProperty<&Instance::name, &Instance::setName>("Name"),
                makeProperty<&Instance::className>("ClassName"),
                makeProperty<&Instance::parent, &Instance::setParent>("Parent"),
            },
        .events =
            {
                makeEvent<&Instance::Changed>("Changed"),
                makeEvent<&Instance::ChildAdded>("ChildAdded"),
                makeEvent<&Instance::ChildRemoved>("ChildRemoved"),
                makeEvent<&Instance::Destroying>("Destroying"),
            },
    };
    return descriptor;
}

const ClassDescriptor& Instance::classDescriptor() const { return staticDescriptor(); }

void Instance::onChildAdded(const InstancePtr&) {}
void Instance::onChildRemoved(const InstancePtr&) {}

void Instance::fireChanged(std::string_view property) {
    // Skips building the argument when nobody listens.
    if (Changed.empty()) return;
    Changed.fire({Value{std::string(property)}});
}

void Instance::setName(std::string name) { setField(name_, std::move(name), "Name"); }

std::string_view Instance::className() const { return classDescriptor().name; }

bool Instance::isA(std::string_view className) const { return classDescriptor().isA(className); }

// Needs the parent to be owned by a shared pointer, since shared_from_this throws otherwise.
InstancePtr Instance::parent() const { return parent_ ? parent_->shared_from_this() : nullptr; }

std::size_t Instance::childIndex() const {
    // 0 stands for having no parent as well as for being the first child, so callers that care
    // must check the parent too.
    if (!parent_) return 0;
    const std::size_t index = parent_->children_.indexOf(this);
    return index < parent_->children_.size() ? index : 0;
}

bool Instance::isDescendantOf(const Instance* ancestor) const {
    if (!ancestor) return false;
    for (const Instance* p = parent_; p; p = p->parent_) {
        if (p == ancestor) return true;
    }
    return false;
}

std::string Instance::setParent(InstancePtr newParent) { return setParentAt(std::move(newParent), kAppend); }

namespace {
std::atomic<std::uint64_t> parentChangeCount{0};
}  // namespace

std::uint64_t Instance::parentChanges() { return parentChangeCount.load(std::memory_order_relaxed); }

std::string Instance::setParentAt(InstancePtr newParent, std::size_t index) {
    // The same parent means a reorder at most, which fires no events, is not counted as a parent
    // change and is allowed even when the parent is locked. The index is the final position:
    // moving A to 2 in A, B, C first leaves B, C and then gives B, C, A.
    if (newParent.get() == parent_) {
        if (!parent_ || index == kAppend) return {};
        ChildList& siblings = parent_->children_;
        const std::size_t current = siblings.indexOf(this);
        if (current == siblings.size() || index == current) return {};
        InstancePtr self = shared_from_this();
        siblings.erase(current);
        siblings.insert(std::min(index, siblings.size()), std::move(self));
        return {};
    }
    if (parentLocked_) return fmt::format("The Parent property of {} is locked", fullName());
    if (newParent) {
        if (newParent->destroyed_) {
            return fmt::format("Cannot parent {} to {}, which has been destroyed", fullName(), newParent->fullName());
        }
        // An instance without children cannot be anyone's ancestor, so the walk up from the new
        // parent is skipped for it.
        if (newParent.get() == this || (!children_.empty() && newParent->isDescendantOf(this))) {
            return fmt::format("Setting the parent of {} to {} would create a cycle", fullName(),
                               newParent->fullName());
        }
    }

    // The old parent's list may hold the last reference to this instance, so it is held here until
    // the move is finished.
    InstancePtr self = shared_from_this();
    // Counts accepted parent changes only. Relaxed order is enough for the counter itself, but
    // reading it gives no ordering guarantee for the tree's other data.
    parentChangeCount.fetch_add(1, std::memory_order_relaxed);
    if (Instance* old = parent_) {
        // Keeps the old parent alive while its handlers run, as one of them could drop its last
        // reference.
        const InstancePtr keepOld = old->weak_from_this().lock();
        old->onChildRemoved(self);
        // Looked up after onChildRemoved, which still sees the child in the list and might change
        // that list. ChildRemoved, in contrast, fires when the child is already out and has no
        // parent.
        const std::size_t at = old->children_.indexOf(this);
        if (at < old->children_.size()) old->children_.erase(at);
        parent_ = nullptr;
        old->ChildRemoved.fire({Value{self}});
    }
    if (newParent) {
        parent_ = newParent.get();
        newParent->children_.insert(std::min(index, newParent->children_.size()), self);
        newParent->onChildAdded(self);
        newParent->ChildAdded.fire({Value{self}});
    }
    fireChanged("Parent");
    return {};
}

std::string Instance::destroy() {
    if (destroyed_) return {};
    if (parentLocked_) return fmt::format("{} cannot be destroyed", fullName());

    // Children are destroyed in order before their parent lets go of them, as a recursive walk
    // would, but with an explicit stack so that deep trees cannot exhaust the call stack.
    struct Frame {
        InstancePtr node;
        std::vector<InstancePtr> children;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    const auto begin = [&stack](InstancePtr node) {
        node->Destroying.fire({});
        // A snapshot, because each child leaves the parent's list as it is destroyed. It is taken
        // after Destroying has fired, so children added by a handler of that event are destroyed
        // too.
        std::vector<InstancePtr> children = node->children_.toVector();
        stack.push_back(Frame{std::move(node), std::move(children)});
    };

    begin(shared_from_this());
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.children.size()) {
            InstancePtr child = top.children[top.next++];
            // A child already destroyed does nothing; a locked one refuses and stays where it is.
            if (!child->destroyed_ && !child->parentLocked_) begin(std::move(child));
            continue;
        }
        // Moved out before the pop, which ends the frame that top refers to. Since a node finishes
        // only when its children are done, Destroying runs from parent to child and finishDestroy
        // from child to parent.
        const InstancePtr node = std::move(top.node);
        stack.pop_back();
        node->finishDestroy();
    }
    return {};
}

void Instance::finishDestroy() {
    (void)setParent(nullptr);
    // Set after the instance has left its parent, because setParentAt refuses to move a locked
    // one. From here on it can neither get a parent nor take children.
    parentLocked_ = true;
    destroyed_ = true;
    // Events are listed per class, so the chain is followed up to Instance to reach inherited
    // ones. This comes last, so listeners still hear the Changed event of the removal above.
    for (const ClassDescriptor* d = &classDescriptor(); d; d = d->base) {
        for (const EventDescriptor& event : d->events) event.signal(*this).disconnectAll();
    }
}

std::vector<InstancePtr> Instance::descendants() const {
    std::vector<InstancePtr> result;
    // Children are pushed in reverse, so that the first child is taken first.
    std::vector<InstancePtr> stack(children_.begin(), children_.end());
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        InstancePtr node = std::move(stack.back());
        stack.pop_back();
        for (auto it = node->children_.end(); it != node->children_.begin();) stack.push_back(*--it);
        result.push_back(std::move(node));
    }
    return result;
}

InstancePtr Instance::findFirstChild(std::string_view name, bool recursive) const {
    if (!recursive) {
        for (const InstancePtr& child : children_) {
            if (child->name_ == name) return child;
        }
        return nullptr;
    }
    // Searches in the same order as descendants: for A with child A1, followed by B, that is A,
    // A1, B. A deep match under A therefore wins over a direct child B. The stack points at the
    // slots in the child lists, which stay put because nothing changes the tree meanwhile.
    std::vector<const InstancePtr*> stack;
    for (auto it = children_.end(); it != children_.begin();) stack.push_back(--it);
    while (!stack.empty()) {
        const InstancePtr& node = *stack.back();
        stack.pop_back();
        if (node->name_ == name) return node;
        for (auto it = node->children_.end(); it != node->children_.begin();) stack.push_back(--it);
    }
    return nullptr;
}

InstancePtr Instance::findFirstChildOfClass(std::string_view className) const {
    for (const InstancePtr& child : children_) {
        // Compares the child's own class name, so an instance of a derived class does not match.
        if (child->className() == className) return child;
    }
    return nullptr;
}

std::string Instance::fullName() const {
    std::vector<const Instance*> chain;
    for (const Instance* p = this; p; p = p->parent_) chain.push_back(p);
    // The DataModel at the root is left out of paths, as in "Workspace.Model.Head", but its name
    // is still returned when it is the instance asked.
    if (chain.size() >= 2 && chain.back()->isA("DataModel")) chain.pop_back();
    std::string result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!result.empty()) result += '.';
        result += (*it)->name_;
    }
    return result;
}

void Instance::copyPropertiesFrom(const Instance& source) {
    if (&source.classDescriptor() != &classDescriptor()) return;
    for (const ClassDescriptor* d = &classDescriptor(); d; d = d->base) {
        for (const PropertyDescriptor& row : d->properties) {
            // Read-only properties have no setter, and instance references are skipped; Parent is
            // one of them, so a copy does not attach itself to the source's parent.
            if (!row.set || row.kind == ValueKind::Instance) continue;
            (void)row.set(*this, row.get(source));
        }
    }
}

InstancePtr Instance::clone(bool keepIds) const {
    const auto copyOne = [keepIds](const Instance& source) -> InstancePtr {
        const ClassDescriptor::Factory factory = source.classDescriptor().factory;
        if (!factory) return nullptr;
        InstancePtr copy = factory();
        copy->copyPropertiesFrom(source);
        if (keepIds) copy->id_ = source.id_;
        return copy;
    };
    InstancePtr root = copyOne(*this);
    if (!root) return nullptr;
    // Copies are parented as they are made, each under the copy of its source's parent, so the
    // result is the same as copying subtree by subtree, without recursion.
    std::vector<std::pair<const Instance*, InstancePtr>> pending{{this, root}};
    while (!pending.empty()) {
        auto [source, target] = std::move(pending.back());
        pending.pop_back();
        for (const InstancePtr& child : source->children_.toVector()) {
            InstancePtr copy = copyOne(*child);
            // A child whose class has no factory is left out together with everything below it.
            if (!copy) continue;
            (void)copy->setParent(target);
            // Siblings are attached in source order before any of them is expanded, so taking
            // entries from the back changes the order of the work but not that of the children.
            pending.emplace_back(child.get(), std::move(copy));
        }
    }
    return root;
}

}  // namespace orvane
