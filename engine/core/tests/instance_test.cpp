/*
 * Checks the instance tree: setting parents and indexes, destroying, cloning, searching, full
 * names, copying properties and generated ids. A typical test builds a small tree, clears what the
 * setup logged, does one operation and compares a log or the child names with the expected order.
 * Recorder writes virtual hooks and signals into the same log, which makes their relative order
 * visible. Operations that can be refused return an error text, and an empty string means success.
 * Heavier tests compare the child list with a plain vector and work on a very deep chain.
 */
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

// An instance whose child hooks and events write into one shared log.
class Recorder final : public Instance {
public:
    // The entries start with the instance's own name, so several recorders can share a log and
    // still be told apart.
    Recorder(std::string name, Names& log) : Instance(std::move(name)), log_(log) {
        ChildAdded.connect([this](const ValueList& a) { record("ChildAdded", a); });
        ChildRemoved.connect([this](const ValueList& a) { record("ChildRemoved", a); });
        // The constructor parameter called name hides the method of the same name, so this-> is
        // needed here. Changed passes the name of the property as its first argument.
        Changed.connect([this](const ValueList& a) { log_.push_back(this->name() + ".Changed " + std::get<std::string>(a.at(0))); });
        Destroying.connect([this](const ValueList&) { log_.push_back(this->name() + ".Destroying"); });
    }

protected:
    void onChildAdded(const InstancePtr& child) override { log_.push_back(name() + ".onChildAdded " + child->name()); }
    void onChildRemoved(const InstancePtr& child) override {
        log_.push_back(name() + ".onChildRemoved " + child->name());
    }

private:
    void record(const char* event, const ValueList& args) {
        log_.push_back(name() + "." + event + " " + std::get<InstancePtr>(args.at(0))->name());
    }
    // Held by reference, so tests declare the Names before their recorders, which makes it the
    // last to be destroyed.
    Names& log_;
};

TEST(InstanceTree, ReparentingRunsHooksAndEventsInOrder) {
    Names log;
    auto a = std::make_shared<Recorder>("A", log);
    auto b = std::make_shared<Recorder>("B", log);
    auto x = std::make_shared<Recorder>("X", log);
    ASSERT_EQ(x->setParent(a), "");
    log.clear();

    // Handlers see the instance already out of A, and already inside B.
    a->ChildRemoved.connect([&](const ValueList&) { EXPECT_EQ(x->parent(), nullptr); });
    b->ChildAdded.connect([&](const ValueList&) { EXPECT_EQ(x->parent(), b); });
    ASSERT_EQ(x->setParent(b), "");
    // The old parent is finished before the new one starts, and on each of them the hook runs
    // before the signal. Changed on the child comes last, when both child lists are already final.
    EXPECT_EQ(log, (Names{"A.onChildRemoved X", "A.ChildRemoved X", "B.onChildAdded X", "B.ChildAdded X",
                          "X.Changed Parent"}));
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(childNames(*b), Names{"X"});
}

TEST(InstanceTree, SettingTheSameParentOrNoneChangesNothing) {
    Names log;
    auto a = std::make_shared<Recorder>("A", log);
    auto x = std::make_shared<Recorder>("X", log);
    EXPECT_EQ(x->setParent(nullptr), "");
    ASSERT_EQ(x->setParent(a), "");
    log.clear();
    // The same parent counts as success, so an empty result does not prove that anything moved.
    // The empty log shows that neither hooks nor Changed ran.
    EXPECT_EQ(x->setParent(a), "");
    EXPECT_TRUE(log.empty());
}

TEST(InstanceTree, MovesWithinTheParentFireNothing) {
    struct Case {
        const char* child;
        std::size_t index;
        Names expected;
    };
    // The index counts positions after the child has been taken out. Moving A to 2 leaves B, C and
    // puts A behind them, and an index past the end, such as 10, is clamped to the last place.
    // kAppend differs: for a child that is already in this parent it means no move, so B stays in
    // the middle instead of going last.
    const Case cases[] = {
        {"A", 2, {"B", "C", "A"}},
        {"C", 0, {"C", "A", "B"}},
        {"A", 10, {"B", "C", "A"}},
        {"B", 1, {"A", "B", "C"}},
        {"B", Instance::kAppend, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        Names log;
        auto parent = std::make_shared<Recorder>("P", log);
        for (const char* name : {"A", "B", "C"}) ASSERT_EQ(make<Part>(name)->setParent(parent), "");
        InstancePtr child = parent->findFirstChild(c.child);
        child->setParentLocked(true);  // a locked child can still move within its parent
        // Drops the ChildAdded entries of the setup, so anything logged from here on comes from
        // the move.
        log.clear();
        EXPECT_EQ(child->setParentAt(parent, c.index), "");
        EXPECT_EQ(childNames(*parent), c.expected) << c.child << " to " << c.index;
        EXPECT_TRUE(log.empty());
    }
}

TEST(InstanceTree, InsertsAtAGivenIndex) {
    auto parent = make<Model>();
    for (const char* name : {"A", "B"}) ASSERT_EQ(make<Part>(name)->setParent(parent), "");
    EXPECT_EQ(make<Part>("Z")->setParentAt(parent, 0), "");
    // The list is Z, A, B at this point, so index 2 puts M before B, not at the end.
    EXPECT_EQ(make<Part>("M")->setParentAt(parent, 2), "");
    EXPECT_EQ(childNames(*parent), (Names{"Z", "A", "M", "B"}));
    EXPECT_EQ(parent->findFirstChild("M")->childIndex(), 2u);
}

TEST(InstanceTree, RefusedReparentingSaysWhyAndChangesNothing) {
    auto game = DataModel::create();
    auto model = make<Model>("Box");
    ASSERT_EQ(model->setParent(game->workspace()), "");
    auto inner = make<Model>("Inner");
    ASSERT_EQ(inner->setParent(model), "");
    auto leaf = make<Part>("Leaf");
    ASSERT_EQ(leaf->setParent(inner), "");
    auto gone = make<Folder>("Gone");
    // Destroyed without ever having a parent, so its full name in the message below is just
    // "Gone".
    ASSERT_EQ(gone->destroy(), "");
    auto locked = make<Part>("Pinned");
    ASSERT_EQ(locked->setParent(model), "");
    locked->setParentLocked(true);

    // An instance counts as being inside itself, so it is refused with the same message as a real
    // descendant.
    EXPECT_EQ(model->setParent(model), "Setting the parent of Workspace.Box to Workspace.Box would create a cycle");
    // Leaf sits two levels below Box, so the check has to follow the whole chain of parents, not
    // just the direct one.
    EXPECT_EQ(model->setParent(leaf),
              "Setting the parent of Workspace.Box to Workspace.Box.Inner.Leaf would create a cycle");
    EXPECT_EQ(leaf->setParent(gone), "Cannot parent Workspace.Box.Inner.Leaf to Gone, which has been destroyed");
    // The lock stops a child from leaving for no parent as well as for another one. Only a move
    // within the same parent gets past it.
    EXPECT_EQ(locked->setParent(nullptr), "The Parent property of Workspace.Box.Pinned is locked");
    EXPECT_EQ(locked->setParent(inner), "The Parent property of Workspace.Box.Pinned is locked");
    // A refusal must come before the first change, so each instance still has its old parent and
    // Gone has gained no child.
    EXPECT_EQ(model->parent(), game->workspace());
    EXPECT_EQ(leaf->parent(), inner);
    EXPECT_EQ(locked->parent(), model);
    EXPECT_TRUE(gone->children().empty());
}

TEST(InstanceTree, DestroyingFiresInOrderAndLeavesEverythingLockedAndDisconnected) {
    Names log;
    auto root = std::make_shared<Recorder>("Root", log);
    auto model = std::make_shared<Recorder>("Model", log);
    ASSERT_EQ(model->setParent(root), "");
    ASSERT_EQ(std::make_shared<Recorder>("P1", log)->setParent(model), "");
    ASSERT_EQ(std::make_shared<Recorder>("P2", log)->setParent(model), "");
    // Copies the pointers because destroy() empties the child list. The model is the only other
    // owner of P1 and P2, so without the copy they could not be inspected afterwards.
    std::vector<InstancePtr> parts = model->children().toVector();
    log.clear();

    EXPECT_EQ(model->destroy(), "");
    // Model announces its own end first, then its children are destroyed one after the other in
    // list order, and only then does Model leave Root. Its handlers must therefore stay connected
    // until the last child is out, or the removals of P1 and P2 would go unheard.
    EXPECT_EQ(log, (Names{
                       "Model.Destroying",
                       "P1.Destroying", "Model.onChildRemoved P1", "Model.ChildRemoved P1", "P1.Changed Parent",
                       "P2.Destroying", "Model.onChildRemoved P2", "Model.ChildRemoved P2", "P2.Changed Parent",
                       "Root.onChildRemoved Model", "Root.ChildRemoved Model", "Model.Changed Parent",
                   }));
    // Converting model to InstancePtr gives the braced list a single element type, since model is
    // a pointer to Recorder.
    for (const InstancePtr& i : {InstancePtr(model), parts[0], parts[1]}) {
        EXPECT_TRUE(i->destroyed());
        EXPECT_TRUE(i->parentLocked());
        EXPECT_EQ(i->parent(), nullptr);
        // Follows the descriptors from the instance's class up through its bases, so that
        // inherited events are checked as well as those the class declares itself.
        for (const ClassDescriptor* d = &i->classDescriptor(); d; d = d->base) {
            for (const EventDescriptor& e : d->events) EXPECT_TRUE(e.signal(*i).empty()) << e.name;
        }
    }
    // A destroyed instance can be read and written, but never parented again or used as a parent.
    model->setName("Renamed");
    EXPECT_EQ(model->name(), "Renamed");
    EXPECT_EQ(model->setParent(root), "The Parent property of Renamed is locked");
    EXPECT_EQ(make<Part>("New")->setParent(model), "Cannot parent New to Renamed, which has been destroyed");
}

TEST(InstanceTree, DestroyingTwiceFiresOnceAndLockedInstancesRefuse) {
    auto part = make<Part>("Brick");
    int destroying = 0;
    part->Destroying.connect([&](const ValueList&) { ++destroying; });
    EXPECT_EQ(part->destroy(), "");
    // A destroyed instance is also locked, yet this returns success and not the "cannot be
    // destroyed" text. The destroyed state therefore has to be tested before the lock.
    EXPECT_EQ(part->destroy(), "");
    EXPECT_EQ(destroying, 1);

    auto model = make<Model>("M");
    auto pinned = make<Part>("Pinned");
    ASSERT_EQ(pinned->setParent(model), "");
    pinned->setParentLocked(true);
    // The lock protects against a direct destroy() as well as against reparenting, and the message
    // carries the full path.
    EXPECT_EQ(pinned->destroy(), "M.Pinned cannot be destroyed");
    EXPECT_FALSE(pinned->destroyed());
    // A locked child stays under its destroyed parent.
    EXPECT_EQ(model->destroy(), "");
    EXPECT_EQ(pinned->parent(), model);
    EXPECT_FALSE(pinned->destroyed());
}

TEST(InstanceTree, DestroyingABigContainerTakesChildrenOutInOrder) {
    auto folder = make<Folder>();
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(make<Part>(std::to_string(i))->setParent(folder), "");
    int expected = 0;
    bool inOrder = true;
    folder->ChildRemoved.connect([&](const ValueList& a) {
        // The increment happens after the comparison. For the first child the name must be "0",
        // expected then becomes 1, and the size checked below must be 1999.
        inOrder = inOrder && std::get<InstancePtr>(a.at(0))->name() == std::to_string(expected++);
        // The list seen by handlers is always the remaining children.
        inOrder = inOrder && folder->children().size() == static_cast<std::size_t>(2000 - expected);
    });
    EXPECT_EQ(folder->destroy(), "");
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, 2000);
}

TEST(InstanceTree, RemovingAndInsertingAtTheFrontKeepsOrder) {
    auto folder = make<Folder>();
    for (const char* n : {"A", "B", "C", "D"}) ASSERT_EQ(make<Part>(n)->setParent(folder), "");
    auto a = folder->findFirstChild("A");
    auto b = folder->findFirstChild("B");
    ASSERT_EQ(a->setParent(nullptr), "");
    ASSERT_EQ(b->setParent(nullptr), "");
    EXPECT_EQ(childNames(*folder), (Names{"C", "D"}));
    // C, D are left at this point. B goes to 0 and A to 1, so the two come back in the opposite
    // order, in front of C.
    ASSERT_EQ(b->setParentAt(folder, 0), "");
    ASSERT_EQ(a->setParentAt(folder, 1), "");
    EXPECT_EQ(childNames(*folder), (Names{"B", "A", "C", "D"}));
    // D started at index 3, fell to 1 when A and B left, and has to be back at 3 after the two
    // inserts.
    EXPECT_EQ(folder->findFirstChild("D")->childIndex(), 3u);
}

// Inserting, removing and moving children anywhere in a list, in runs at the front (where the list
// shifts its first children into the free slots before them), in the middle and at the back, always
// leaves the order a plain vector would have.
TEST(InstanceTree, ChildOrderFollowsEveryInsertRemoveAndMove) {
    auto folder = make<Folder>();
    // The reference model: each step is done on the folder and on this vector, and the two must
    // agree.
    std::vector<InstancePtr> expected;
    // Owns the parts that are not in the folder at the moment. Inserts take from its back and
    // removals return to it.
    std::vector<InstancePtr> outside;
    for (int i = 0; i < 300; ++i) outside.push_back(make<Part>(std::to_string(i)));
    // Compares the size first, then each child and the index the child reports for itself, because
    // the list and childIndex() could disagree. A failed ASSERT leaves only this lambda, so the
    // later rounds still run.
    auto check = [&](const char* step, int round) {
        ASSERT_EQ(folder->children().size(), expected.size()) << step << " " << round;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(folder->children()[i], expected[i]) << step << " " << round << " at " << i;
            ASSERT_EQ(expected[i]->childIndex(), i) << step << " " << round;
        }
    };
    // The fixed seed repeats the same sequence in each run, so the round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(7);
    // Gives a number from 0 to bound - 1, and 0 for a bound of 0, where the modulo would divide by
    // zero.
    auto pick = [&](std::size_t bound) { return bound == 0 ? 0 : std::size_t(random() % bound); };
    // Where in the list a round works: near the front, anywhere, near the back.
    const std::vector<std::function<std::size_t(std::size_t)>> places = {
        [&](std::size_t n) { return std::min(n, pick(8)); },
        [&](std::size_t n) { return pick(n + 1); },
        [&](std::size_t n) { return n - std::min(n, pick(8)); },
    };
    for (int round = 0; round < 3000; ++round) {
        // Fifty rounds in a row share a place, which builds up runs: 0 to 49 work near the front,
        // 50 to 99 anywhere, 100 to 149 near the back, and round 150 is at the front again.
        const auto& place = places[std::size_t(round / 50) % places.size()];
        // 0 inserts, 1 removes and 2 moves. An insert with no part left outside turns into a move,
        // and a removal or move in an empty folder does nothing.
        const unsigned what = random() % 3;
        if (what == 0 && !outside.empty()) {
            InstancePtr child = outside.back();
            outside.pop_back();
            const std::size_t index = place(expected.size());
            ASSERT_EQ(child->setParentAt(folder, index), "");
            expected.insert(expected.begin() + std::ptrdiff_t(index), child);
            check("insert", round);
        } else if (what == 1 && !expected.empty()) {
            // place() may return the size itself, which is a valid spot for an insert but one past
            // the last child, so it is clamped here.
            const std::size_t index = std::min(place(expected.size()), expected.size() - 1);
            InstancePtr child = expected[index];
            ASSERT_EQ(child->setParent(nullptr), "");
            expected.erase(expected.begin() + std::ptrdiff_t(index));
            outside.push_back(child);
            check("remove", round);
        } else if (!expected.empty()) {
            const std::size_t from = std::min(place(expected.size()), expected.size() - 1);
            // The target is an index in the list without the moved child, hence size - 1. With 5
            // children the result lies between 0 and 4, where 4 is the end. The vector follows the
            // same rule by erasing before it inserts.
            const std::size_t to = place(expected.size() - 1);
            InstancePtr child = expected[from];
            ASSERT_EQ(child->setParentAt(folder, to), "");
            expected.erase(expected.begin() + std::ptrdiff_t(from));
            expected.insert(expected.begin() + std::ptrdiff_t(to), child);
            check("move", round);
        }
    }
    // Keeps the children alive past destroy(), so their parent can still be read.
    const std::vector<InstancePtr> kept = expected;
    EXPECT_EQ(folder->destroy(), "");
    for (const InstancePtr& child : kept) EXPECT_EQ(child->parent(), nullptr);
}

TEST(InstanceTree, DeepChainsAreDestroyedClonedAndFreedWithoutRecursion) {
    // Deep enough that a function calling itself once per level would be likely to run out of
    // stack.
    constexpr int kDepth = 200000;
    auto top = make<Folder>("Top");
    {
        // tip ends with this block, so afterwards top alone keeps the chain alive, each folder
        // being owned by its parent.
        InstancePtr tip = top;
        for (int i = 0; i < kDepth; ++i) {
            auto next = make<Folder>();
            ASSERT_EQ(next->setParent(tip), "");
            tip = next;
        }
    }
    auto copy = top->clone(false);
    ASSERT_NE(copy, nullptr);
    int depth = 0;
    // Each level has one child, so following the first child reaches the end. The top folder is
    // not counted, which makes the result equal to kDepth.
    for (InstancePtr p = copy; !p->children().empty(); p = p->children().front()) ++depth;
    EXPECT_EQ(depth, kDepth);
    copy.reset();  // freed by the destructor alone
    EXPECT_EQ(top->destroy(), "");
}

TEST(InstanceTree, FreeingAParentLeavesChildrenHeldElsewhereWithoutOne) {
    auto model = make<Model>();
    auto part = make<Part>();
    auto inner = make<Folder>();
    ASSERT_EQ(part->setParent(model), "");
    ASSERT_EQ(inner->setParent(part), "");
    // Freeing is not destroying: dropping the last pointer must not fire Destroying, so this
    // handler fails the test if it runs.
    ConnectionPtr destroying = model->Destroying.connect([](const ValueList&) { ADD_FAILURE(); });
    std::weak_ptr<Instance> weakModel = model;
    model.reset();
    // The part still exists here, so this holds only if a child's link to its parent does not own
    // the parent.
    EXPECT_TRUE(weakModel.expired());
    // The test's own pointer keeps the connection object alive longer than the signal, and the
    // object must then report that it is cut off.
    EXPECT_FALSE(destroying->connected);
    EXPECT_EQ(part->parent(), nullptr);
    // Only the direct child loses its parent. The part is held by this test, so the tree below it
    // stays whole.
    EXPECT_EQ(inner->parent(), part);
    EXPECT_EQ(part->fullName(), "Part");
}

TEST(InstanceTree, FullNames) {
    auto game = DataModel::create();
    auto part = make<Part>("Part");
    ASSERT_EQ(part->setParent(game->workspace()), "");
    EXPECT_EQ(part->fullName(), "Workspace.Part");

    auto direct = make<Part>("Direct");
    ASSERT_EQ(direct->setParent(game), "");
    // The game is left out of the path, so a direct child shows its bare name, while the game
    // asked for its own name gives "Game".
    EXPECT_EQ(direct->fullName(), "Direct");
    EXPECT_EQ(game->fullName(), "Game");
    EXPECT_EQ(make<Part>("Alone")->fullName(), "Alone");

    auto unnamed = make<Model>();
    unnamed->setName("");
    auto child = make<Part>("Child");
    ASSERT_EQ(child->setParent(unnamed), "");
    // A parent with an empty name adds neither text nor a dot, so the result is "Child" and not
    // ".Child".
    EXPECT_EQ(child->fullName(), "Child");
}

TEST(InstanceTree, SearchesFollowDepthFirstPreOrder) {
    auto root = make<Model>("Root");
    auto first = make<Model>("First");
    auto grandchild = make<Part>("Target");
    auto second = make<Part>("Target");
    ASSERT_EQ(first->setParent(root), "");
    ASSERT_EQ(grandchild->setParent(first), "");
    ASSERT_EQ(second->setParent(root), "");
    ASSERT_EQ(make<Folder>("Last")->setParent(grandchild), "");

    // The plain search looks at direct children only and finds the second Target. The recursive
    // one enters First before going on to the next child, so it meets the grandchild earlier.
    EXPECT_EQ(root->findFirstChild("Target"), second);
    EXPECT_EQ(root->findFirstChild("Target", true), grandchild);
    EXPECT_EQ(root->findFirstChild("target", true), nullptr);
    EXPECT_EQ(root->findFirstChild("Last"), nullptr);
    EXPECT_NE(root->findFirstChild("Last", true), nullptr);

    Names order;
    for (const InstancePtr& d : root->descendants()) order.push_back(d->name() + ":" + std::string(d->className()));
    EXPECT_EQ(order, (Names{"First:Model", "Target:Part", "Last:Folder", "Target:Part"}));

    EXPECT_EQ(root->findFirstChildOfClass("Part"), second);
    // This search wants the exact class, so the base class matches no child, whereas isA() below
    // accepts base classes too.
    EXPECT_EQ(root->findFirstChildOfClass("Instance"), nullptr);
    EXPECT_EQ(root->findFirstChildOfClass("Folder"), nullptr);  // not recursive
    EXPECT_TRUE(root->isA("Instance"));
    EXPECT_TRUE(root->isA("Model"));
    EXPECT_FALSE(root->isA("model"));
}

TEST(InstanceTree, CloneCopiesPropertiesAndChildrenWithOrWithoutIds) {
    auto game = DataModel::create();
    auto model = make<Model>("Car");
    auto body = make<Part>("Body");
    body->setSize({8, 2, 4});
    body->setMaterialByName("Metal");
    ASSERT_EQ(body->setParent(model), "");
    ASSERT_EQ(make<Part>("Wheel")->setParent(model), "");
    ASSERT_EQ(model->setParent(game->workspace()), "");
    // Locked and connected on purpose, so that a clone which copied the lock or the handlers would
    // be noticed below.
    model->setParentLocked(true);
    int connected = 0;
    model->Changed.connect([&](const ValueList&) { ++connected; });

    for (bool keepIds : {true, false}) {
        InstancePtr copy = model->clone(keepIds);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->parent(), nullptr);
        EXPECT_FALSE(copy->parentLocked());
        EXPECT_TRUE(copy->Changed.empty());
        EXPECT_EQ(copy->name(), "Car");
        ASSERT_EQ(childNames(*copy), (Names{"Body", "Wheel"}));
        auto copiedBody = std::dynamic_pointer_cast<Part>(copy->children()[0]);
        ASSERT_NE(copiedBody, nullptr);
        EXPECT_EQ(copiedBody->size(), (Vec3{8, 2, 4}));
        EXPECT_EQ(copiedBody->materialName(), "Metal");
        // Comparing with keepIds covers both rounds: the ids must match in the first and differ in
        // the second, for the root and for its child.
        EXPECT_EQ(copy->id() == model->id(), keepIds);
        EXPECT_EQ(copiedBody->id() == body->id(), keepIds);
    }
    EXPECT_EQ(connected, 0);
}

TEST(InstanceTree, CloneLeavesOutClassesWithoutAFactory) {
    auto game = DataModel::create();
    EXPECT_EQ(game->workspace()->clone(false), nullptr);
    EXPECT_EQ(static_cast<Instance&>(*game).clone(true), nullptr);

    // A service found among the children of a cloned instance is skipped.
    auto folder = make<Folder>("Holder");
    ASSERT_EQ(std::make_shared<Workspace>()->setParent(folder), "");
    ASSERT_EQ(make<Part>("Kept")->setParent(folder), "");
    EXPECT_EQ(childNames(*folder->clone(false)), Names{"Kept"});
}

TEST(InstanceTree, CopyPropertiesSetsTheMostDerivedClassFirstAndNameLast) {
    auto source = make<Part>("Source");
    source->setTransparency(0.5);
    source->setPosition({1, 2, 3});
    auto target = make<Part>();
    ChangeLog changes(*target);
    target->copyPropertiesFrom(*source);
    // Transparency was set first on the source but is reported second, so the order comes from the
    // descriptors. Properties that are equal on both parts, such as the size, fire nothing.
    EXPECT_EQ(changes.names, (Names{"Position", "Transparency", "Name"}));

    // Another class is not a valid source.
    auto model = make<Model>("Other");
    target->copyPropertiesFrom(*model);
    // The name would be "Other" if the copy from a Model had taken even the properties both
    // classes share.
    EXPECT_EQ(target->name(), "Source");
}

TEST(InstanceIds, AreThirtyTwoLowerCaseHexDigitsAndDiffer) {
    std::set<std::string> seen;
    const auto check = [&seen](const std::string& id) {
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        // insert() reports false in second for an id that is already in the set, which is how a
        // repeat is caught, even between threads.
        EXPECT_TRUE(seen.insert(id).second) << id;
    };
    for (int i = 0; i < 1000; ++i) check(makeInstanceId());
    // Other threads draw from generators of their own.
    std::vector<std::string> fromThread;
    // The thread only fills its own vector and is joined before the ids are checked, so seen is
    // used by one thread alone.
    std::thread([&] {
        for (int i = 0; i < 100; ++i) fromThread.push_back(makeInstanceId());
    }).join();
    for (const std::string& id : fromThread) check(id);
    check(make<Part>()->id());
}

}  // namespace
}  // namespace orvane
