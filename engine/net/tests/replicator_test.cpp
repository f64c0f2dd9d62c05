/*
 * A server game is edited directly, and what the replicator writes for it is checked either as
 * trace lines or by applying it to a replica and comparing the two trees. Creating the replicator
 * numbers what is already there; later edits collect until a flush writes and forgets them.
 * Literal ids in the expectations come from that numbering: the six services in fixed order, each
 * followed by its contents, then new instances from the next free number. Adding an instance
 * before start() therefore shifts the ids that come after it.
 */
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/script.h"
#include "engine/core/tests/tree_test_util.h"
#include "engine/net/replicated_properties.h"
#include "engine/net/replicator.h"
#include "engine/net/tests/replica.h"

namespace orvane {
namespace {

using nettest::trace;
using nettest::Lines;

// No replicator exists until a test calls start(), so that a test can choose what is in the tree
// beforehand.
class ReplicatorTest : public ::testing::Test {
protected:
    // Declared first because the next two members are initialised from it.
    std::shared_ptr<DataModel> game = DataModel::create();
    InstancePtr workspace = game->getService("Workspace");
    InstancePtr storage = game->getService("ServerStorage");
    std::unique_ptr<net::Replicator> replicator;

    void start() { replicator = std::make_unique<net::Replicator>(game); }

    // Writing uses up the pending changes: a second call with no edit in between gives no
    // messages.
    nettest::Packets changes() {
        net::MessageBuilder b;
        replicator->writeChanges(b);
        return b.take();
    }

    // Describes the tree as it stands and leaves pending changes pending, so it can be called
    // between flushes.
    nettest::Packets welcome(std::uint32_t playerId = 0) {
        net::MessageBuilder b;
        replicator->writeWelcome(b, playerId);
        return b.take();
    }

    Lines flush() { return trace(changes()); }

    // The name is set before the parent, so it is part of the instance's first appearance and not
    // a change to a tracked instance. Without a parent the instance stays outside the tree.
    template <typename T>
    std::shared_ptr<T> add(const InstancePtr& parent, const std::string& name = "") {
        auto instance = std::make_shared<T>();
        if (!name.empty()) instance->setName(name);
        if (parent) instance->setParent(parent);
        return instance;
    }

    // Gives 0 for an instance that is not tracked.
    std::uint32_t id(const InstancePtr& instance) const { return replicator->idOf(*instance); }
};

TEST_F(ReplicatorTest, TracksServicesAndContentsDepthFirst) {
    auto folder = add<Folder>(workspace);
    auto part = add<Part>(folder);
    auto hidden = add<Part>(storage);
    start();

    EXPECT_EQ(id(workspace), 1u);
    EXPECT_EQ(id(folder), 2u);
    EXPECT_EQ(id(part), 3u);
    // Workspace's subtree is numbered in full before the next service: 1, 2 and 3 go to Workspace,
    // folder and part, so Players gets 4 and the last service 8.
    EXPECT_EQ(id(game->getService("Players")), 4u);
    EXPECT_EQ(id(game->getService("StarterGui")), 8u);
    EXPECT_EQ(id(hidden), 0u);
    EXPECT_EQ(id(storage), 0u);
    // The game object itself is no service and gets no id, just like what lies in ServerStorage.
    EXPECT_EQ(id(game), 0u);
    EXPECT_EQ(replicator->find(3), part);
    EXPECT_EQ(replicator->find(0), nullptr);
    EXPECT_EQ(replicator->find(99), nullptr);
}

TEST_F(ReplicatorTest, NewInstanceIsOneCreateWithItsValuesAtTheFlush) {
    start();
    auto part = add<Part>(workspace);
    part->setColor({1, 0, 0, 1});
    part->setPosition({0, 10, 0});
    // Six services take ids 1 to 6, so the part is 7. The colour and position set before the flush
    // travel inside the Create and give no Property messages.
    EXPECT_EQ(flush(), (Lines{"Create 7 in 1 Part"}));
    EXPECT_EQ(id(part), 7u);
    EXPECT_TRUE(flush().empty());
}

TEST_F(ReplicatorTest, CreatesCarryCurrentValuesAndParentsComeFirst) {
    auto folder = add<Folder>(workspace, "Holder");
    start();
    nettest::Replica replica;
    ASSERT_TRUE(replica.apply(welcome()));

    auto model = std::make_shared<Model>();
    auto inner = add<Part>(model, "Inner");
    inner->setColor({0, 1, 0, 1});
    model->setParent(folder);
    // Set after the model joined the tree but before the flush: the Create has to carry this blue
    // and not the green from before.
    inner->setColor({0, 0, 1, 1});

    const auto packets = changes();
    // Folder is 2 and the other services 3 to 7, hence 8 and 9. The model has to come first,
    // because a replica skips a Create whose parent it does not know.
    EXPECT_EQ(trace(packets), (Lines{"Create 8 in 2 Model", "Create 9 in 8 Part"}));
    ASSERT_TRUE(replica.apply(packets));
    EXPECT_EQ(nettest::describeReplicatedTree(*replica.game), nettest::describeReplicatedTree(*game));
}

TEST_F(ReplicatorTest, InstanceThatComesAndGoesWithinAnIntervalSendsNothing) {
    start();
    {
        // Destroyed, moved to a service that is not replicated, or taken out of the tree:
        // whichever way it leaves before the flush, neither a Create nor a Destroy may be sent.
        auto part = add<Part>(workspace);
        part->destroy();
    }
    {
        auto part = add<Part>(workspace);
        part->setParent(storage);
    }
    {
        auto part = add<Part>(workspace);
        part->setParent(nullptr);
    }
    EXPECT_TRUE(flush().empty());
}

TEST_F(ReplicatorTest, LeavingTheReplicatedServicesDestroysAndComingBackCreatesAnew) {
    auto model = add<Model>(workspace);
    auto child = add<Part>(model);
    start();
    ASSERT_EQ(id(model), 2u);

    model->setParent(storage);
    // One Destroy for the top is enough, as the child leaves with it. Compare destroy(), which
    // sends one for each instance.
    EXPECT_EQ(flush(), (Lines{"Destroy 2"}));
    EXPECT_EQ(id(model), 0u);
    EXPECT_EQ(id(child), 0u);
    EXPECT_EQ(replicator->find(2), nullptr);
    EXPECT_EQ(replicator->find(3), nullptr);

    // Untracked instances no longer report anything.
    child->setColor({1, 1, 0, 1});
    EXPECT_TRUE(flush().empty());

    model->setParent(workspace);
    // Ids are not reused: 1 to 8 were given out at the start, so the returning model is 9 and its
    // child 10, although they are the same objects as before.
    EXPECT_EQ(flush(), (Lines{"Create 9 in 1 Model", "Create 10 in 9 Part"}));
    EXPECT_EQ(id(child), 10u);
}

TEST_F(ReplicatorTest, MovesWithinAnIntervalGiveAtMostOneReparent) {
    auto a = add<Folder>(workspace, "A");
    auto b = add<Folder>(workspace, "B");
    auto c = add<Folder>(workspace, "C");
    auto part = add<Part>(a);
    start();
    const auto partId = id(part);

    part->setParent(b);
    part->setParent(c);
    // Only the parent at the flush counts. The ids are 3, 4 and 5 for b, c and the part, so this
    // is "Reparent 5 to 4" and b is never mentioned.
    EXPECT_EQ(flush(), (Lines{fmt::format("Reparent {} to {}", partId, id(c))}));

    part->setParent(a);
    part->setParent(c);
    // The part is back under c, the parent last sent, so there is nothing to tell.
    EXPECT_TRUE(flush().empty());
}

TEST_F(ReplicatorTest, DestroyingAModelDestroysItsChildrenFirst) {
    auto model = add<Model>(workspace);
    auto first = add<Part>(model);
    auto second = add<Part>(model);
    start();
    model->destroy();
    // The ids are 2 for the model and 3 and 4 for its parts; each gets its own message and the
    // model's comes last.
    EXPECT_EQ(flush(), (Lines{"Destroy 3", "Destroy 4", "Destroy 2"}));
    for (std::uint32_t gone : {2u, 3u, 4u}) EXPECT_EQ(replicator->find(gone), nullptr);
}

TEST_F(ReplicatorTest, OnlyRealChangesOfListedPropertiesAreSent) {
    auto part = add<Part>(workspace);
    start();
    // Setting a property to the value it already has must not lead to a message.
    part->setColor(part->color());
    part->setAnchored(part->anchored());
    // A name outside the class's list, and malformed notifications.
    part->Changed.fire({Value{std::string("Source")}});
    part->Changed.fire({});
    part->Changed.fire({Value{1.0}});
    part->ChildAdded.fire({Value{std::string("x")}});
    EXPECT_TRUE(flush().empty());
}

TEST_F(ReplicatorTest, ServerScriptSourceStaysOnTheServer) {
    auto script = add<Script>(workspace);
    auto local = add<LocalScript>(workspace);
    start();
    script->setSource("print(1)");
    local->setSource("print(2)");
    // Index 1 is Source in LocalScript's list. Script's list has no Source, so its change has no
    // index to be sent under.
    EXPECT_EQ(flush(), (Lines{fmt::format("Property {} #1", id(local))}));
}

TEST_F(ReplicatorTest, PropertiesFollowIdThenNameAndCoalesce) {
    auto low = add<Part>(workspace);   // id 2
    add<Part>(workspace);              // id 3
    auto high = add<Part>(workspace);  // id 4
    start();

    high->setPosition({1, 2, 3});
    low->setColor({1, 0, 0, 1});
    low->setAnchored(true);
    low->setColor({0, 1, 0, 1});
    low->setColor({0.64f, 0.64f, 0.65f, 1});  // changed and changed back: still one message
    // Ids ascend although the part with id 4 changed first. Within id 2 the order is by name, so
    // Anchored (#5) comes before Color (#4), which is not the order of the indexes.
    EXPECT_EQ(flush(), (Lines{"Property 2 #5", "Property 2 #4", "Property 4 #1"}));
    EXPECT_TRUE(flush().empty());
}

// What changes while movement is recorded waits apart from the other changes, each instance once
// with its moved properties, and is written a portion at a time, longest waiting first; structure
// stays structure.
TEST_F(ReplicatorTest, MovementWaitsApartAndIsWrittenInPortions) {
    auto first = add<Part>(workspace);   // id 2
    auto second = add<Part>(workspace);  // id 3
    start();
    const std::uint32_t position = net::propertyIndex(Part::staticDescriptor(), "Position");
    const std::uint32_t orientation = net::propertyIndex(Part::staticDescriptor(), "Orientation");
    const std::uint32_t color = net::propertyIndex(Part::staticDescriptor(), "Color");
    // Recording is switched off again after the moves; left on, the ordinary edits that follow
    // would be taken for movement too.
    const auto move = [&](auto&& moves) {
        replicator->setRecordingMovement(true);
        moves();
        replicator->setRecordingMovement(false);
    };
    // A portion of at least one byte: one instance.
    const auto portion = [&] {
        net::MessageBuilder b;
        replicator->writeMovement(b, 1);
        return trace(b.take());
    };

    // The second part moves first and so waits longest. Its two positions count as one entry, and
    // the Folder made here is structure even though recording is on.
    move([&] {
        second->setPosition({1, 2, 3});
        first->setOrientation({0, 90, 0});
        first->setPosition({4, 5, 6});
        second->setPosition({7, 8, 9});
        first->Changed.fire({Value{std::string("Source")}});  // outside the list: nothing
        add<Folder>(workspace);
    });
    first->setColor({1, 0, 0, 1});
    // Changed outside as well: it goes with the other changes, and not a second time as movement.
    second->setPosition({0, 0, 1});

    net::MessageBuilder structure;
    replicator->writeStructureChanges(structure);
    EXPECT_EQ(trace(structure.take()), (Lines{"Create 9 in 1 Folder"}));
    // The steps depend on their order: the changed properties are taken first, then left out of
    // the movement, and only then is the movement written. Otherwise the second part's Position
    // would be sent twice.
    const std::vector<net::Replicator::PropertyRef> changed = replicator->takeChangedProperties();
    EXPECT_EQ(changed, (std::vector<net::Replicator::PropertyRef>{{2, color}, {3, position}}));
    replicator->leaveOutOfMovement(changed);
    net::MessageBuilder b;
    const std::vector<net::Replicator::Moved> written = replicator->writeMovement(b, SIZE_MAX);
    ASSERT_EQ(written.size(), 1u);
    // Position was all that moved on part 3, so leaving it out removes that part from the movement
    // altogether.
    EXPECT_EQ(written[0].id, 2u);
    // One bit for each property index: Position is 1 and Orientation 2, so the mask is 2 | 4 = 6.
    EXPECT_EQ(written[0].properties, (std::uint64_t{1} << position) | (std::uint64_t{1} << orientation));
    EXPECT_EQ(trace(b.take()),
              (Lines{fmt::format("Property 2 #{}", position), fmt::format("Property 2 #{}", orientation)}));
    EXPECT_TRUE(replicator->writeMovement(b, SIZE_MAX).empty());

    // An instance that moves again while it waits keeps its turn; once written, it waits anew.
    move([&] {
        second->setPosition({0, 1, 0});
        first->setPosition({0, 2, 0});
    });
    // Both wait, part 3 ahead of part 2, and the portion takes part 3. In the next round part 3
    // queues anew behind part 2, which keeps its place although it moves again, so part 2 is
    // written next.
    EXPECT_EQ(portion(), (Lines{fmt::format("Property 3 #{}", position)}));
    move([&] {
        second->setPosition({0, 3, 0});
        first->setPosition({0, 4, 0});
    });
    EXPECT_EQ(portion(), (Lines{fmt::format("Property 2 #{}", position)}));

    // writeChanges writes the movement after the rest; a part destroyed while its movement waits
    // sends only its Destroy.
    move([&] { first->setPosition({0, 5, 0}); });
    // Part 3 still has movement waiting from the last round, which its destruction has to drop.
    second->destroy();
    EXPECT_EQ(flush(), (Lines{"Destroy 3", fmt::format("Property 2 #{}", position)}));

    // Forgotten movement is not written.
    move([&] { first->setPosition({0, 6, 0}); });
    replicator->clearMovement();
    EXPECT_TRUE(flush().empty());
}

TEST_F(ReplicatorTest, StructureComesBeforeProperties) {
    auto part = add<Part>(workspace);
    start();
    part->setAnchored(true);
    add<Folder>(workspace);
    // The property changed first, yet the Create is written first.
    EXPECT_EQ(flush(), (Lines{"Create 8 in 1 Folder", "Property 2 #5"}));
}

TEST_F(ReplicatorTest, RenamingAServiceSendsItsName) {
    start();
    auto lighting = game->getService("Lighting");
    lighting->setName("Sun");
    // Index 0 is Name. A service is matched by class name in the Welcome, so renaming it does not
    // break the link to the client's service.
    EXPECT_EQ(flush(), (Lines{fmt::format("Property {} #0", id(lighting))}));
}

TEST_F(ReplicatorTest, WelcomeNamesTheSixServicesThenContentsThenServiceProperties) {
    auto player = add<Player>(game->getService("Players"));
    add<Part>(workspace);
    start();

    const auto packets = welcome(id(player));

    // The ids are 1 Workspace, 2 the part, 3 Players, 4 the player and 5 to 8 the rest. Services
    // already exist on the client and get no Create, so their values follow as Property messages,
    // one for each entry of the class's list: two for Workspace, one for Players, 14 for Lighting.
    Lines expected = {"Welcome 4", "Create 2 in 1 Part", "Create 4 in 3 Player", "Property 1 #0", "Property 1 #1",
                      "Property 3 #0"};
    for (int i = 0; i < 14; ++i) expected.push_back(fmt::format("Property 5 #{}", i));
    for (int service : {6, 7, 8}) expected.push_back(fmt::format("Property {} #0", service));
    expected.push_back("SnapshotDone");
    EXPECT_EQ(trace(packets), expected);

    WireReader r(packets.front());
    // Skips the message type byte; readWelcome starts right after it.
    r.readU8();
    wire::WelcomeMessage welcome;
    ASSERT_TRUE(wire::readWelcome(r, welcome));
    EXPECT_EQ(welcome.playerId, 4u);
    std::vector<std::string> classes;
    for (const auto& s : welcome.services) {
        classes.push_back(s.className);
        EXPECT_EQ(s.instanceId, replicator->find(s.id)->id());
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"Workspace", "Players", "Lighting", "ReplicatedStorage",
                                                 "StarterPlayer", "StarterGui"}));

    // Writing a snapshot changes nothing.
    EXPECT_TRUE(flush().empty());
}

TEST_F(ReplicatorTest, SnapshotRebuildsTheSameTree) {
    auto model = add<Model>(workspace, "House");
    for (int i = 0; i < 3; ++i) {
        auto wall = add<Part>(model, fmt::format("Wall{}", i));
        wall->setPosition({float(i), 2, 0});
        wall->setColor({0.1f * i, 0.5f, 0.25f, 1});
    }
    add<Folder>(game->getService("ReplicatedStorage"), "Shared");
    add<Part>(storage, "Secret");
    auto player = add<Player>(game->getService("Players"), "Ann");
    player->setUserId(42);
    // A property that refers to another instance: the replica has to resolve it to its own copy of
    // the model, and the description compares the two by persistent id.
    player->setCharacter(model);
    add<LocalScript>(game->getService("StarterPlayer"))->setSource("print('client')");
    add<Script>(model)->setSource("print('server')");
    auto lighting = std::static_pointer_cast<Lighting>(game->getService("Lighting"));
    lighting->setClockTime(18);
    add<Sky>(lighting);
    start();

    nettest::Replica replica;
    ASSERT_TRUE(replica.apply(welcome()));
    EXPECT_TRUE(replica.snapshotDone);
    EXPECT_EQ(nettest::describeReplicatedTree(*replica.game), nettest::describeReplicatedTree(*game));
    // The tree description covers only the replicated services, so a leak into ServerStorage would
    // not show in it and is looked for here.
    EXPECT_EQ(replica.game->getService("ServerStorage")->children().size(), 0u);
    const InstancePtr house = replica.game->getService("Workspace")->findFirstChildOfClass("Model");
    ASSERT_TRUE(house);
    // Source is not in Script's list and so is missing from the description as well; the copy has
    // to be read directly to see that the server's text did not travel.
    auto copy = std::dynamic_pointer_cast<Script>(house->findFirstChildOfClass("Script"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->source(), "");
}

TEST_F(ReplicatorTest, UntrackedSubtreeIsForgotten) {
    auto model = add<Model>(workspace);
    auto a = add<Part>(model);
    auto b = add<Folder>(model);
    auto c = add<Part>(b);
    start();
    // The test still holds all four instances, so they live on outside the tree and can be asked
    // for their ids. Those were 2 to 5, in depth-first order.
    model->setParent(nullptr);
    flush();
    for (const InstancePtr& i : {InstancePtr(model), InstancePtr(a), InstancePtr(b), InstancePtr(c)})
        EXPECT_EQ(id(i), 0u);
    for (std::uint32_t gone = 2; gone <= 5; ++gone) EXPECT_EQ(replicator->find(gone), nullptr);
}

// A tracked instance moved under a folder that is itself new in the same interval is tracked again
// with its folder; the players must lose the old copy before they get the new one.
TEST_F(ReplicatorTest, InstanceRetrackedUnderANewParentIsNotSentTwice) {
    auto part = add<Part>(workspace, "Moved");
    auto child = add<Part>(part, "Rider");
    start();
    nettest::Replica replica;
    ASSERT_TRUE(replica.apply(welcome()));

    auto folder = add<Folder>(workspace, "New");
    part->setParent(folder);

    const auto packets = changes();
    // Destroy 2 takes the old child 3 along with its parent. Folder, part and child are then
    // numbered 9, 10 and 11, since 4 to 8 belong to the other services.
    EXPECT_EQ(trace(packets), (Lines{"Destroy 2", "Create 9 in 1 Folder", "Create 10 in 9 Part", "Create 11 in 10 Part"}));
    EXPECT_EQ(id(part), 10u);
    EXPECT_EQ(id(child), 11u);
    EXPECT_EQ(replicator->find(2), nullptr);
    ASSERT_TRUE(replica.apply(packets));
    // The trace shows the order; this shows the result: a replica left with the old copy would
    // have the part twice.
    EXPECT_EQ(nettest::describeReplicatedTree(*replica.game), nettest::describeReplicatedTree(*game));

    // The old id is gone for good: later changes name only the new one.
    part->setAnchored(true);
    EXPECT_EQ(flush(), (Lines{"Property 10 #5"}));
}

// Scripts can nest instances without limit: tracking a subtree and writing its creates must not
// recurse once per level.
TEST_F(ReplicatorTest, AVeryDeepChainIsTrackedAndSentOnASmallStack) {
    constexpr std::uint32_t kDepth = 20000;
    // Builds the chain outside the tree and returns its top, so that attaching it later brings in
    // all levels with one setParent.
    const auto chain = [] {
        auto top = std::make_shared<Folder>();
        InstancePtr parent = top;
        for (std::uint32_t i = 1; i < kDepth; ++i) {
            auto folder = std::make_shared<Folder>();
            folder->setParent(parent);
            parent = folder;
        }
        return top;
    };
    const auto expectChain = [](const Lines& lines, std::size_t first, std::uint32_t topId) {
        // Guards the indexing below. In a lambda ASSERT_GE returns from the lambda only, and the
        // test goes on.
        ASSERT_GE(lines.size(), first + kDepth);
        EXPECT_EQ(lines[first], fmt::format("Create {} in 1 Folder", topId));
        // With topId 2 the last of the 20000 creates is "Create 20001 in 20000 Folder".
        EXPECT_EQ(lines[first + kDepth - 1], fmt::format("Create {} in {} Folder", topId + kDepth - 1, topId + kDepth - 2));
    };

    // Present when the replicator starts.
    chain()->setParent(workspace);
    // Only the replicator's own work runs on the small stack; building the chain and reading the
    // packets do not.
    runOnSmallStack([&] { start(); });
    nettest::Packets packets;
    runOnSmallStack([&] { packets = welcome(); });
    expectChain(trace(packets), 1, 2);

    // Added later.
    chain()->setParent(workspace);
    runOnSmallStack([&] { packets = changes(); });
    // Workspace is 1, the first chain 2 to 20001 and the other services 20002 to 20006, so the
    // second chain starts at 20007.
    const std::uint32_t next = 2 + kDepth + 5;  // after the chain and the five other services
    expectChain(trace(packets), 0, next);
}

TEST_F(ReplicatorTest, ListenersAreDisconnectedWithTheReplicator) {
    auto part = add<Part>(workspace);
    start();
    replicator.reset();
    // A connection that outlived the replicator would call into a destroyed object during these
    // edits.
    part->setColor({1, 0, 0, 1});
    add<Part>(workspace)->setParent(storage);
    for (const auto& connection : part->Changed.connections) EXPECT_FALSE(connection->connected);
}

// Random edits over many flushes: after each flush a replica that applied every change, and one
// that joins fresh, both equal the server's replicated tree.
TEST_F(ReplicatorTest, ReplicasFollowRandomEdits) {
    start();
    nettest::Replica follower;
    ASSERT_TRUE(follower.apply(welcome()));

    // A fixed seed gives the same edits on each run with the same standard library, so a failing
    // tick can be reproduced.
    std::mt19937 rng(1234);
    // A number from 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest value.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // ServerStorage is among the targets so that subtrees keep crossing the border of what is
    // replicated, in both directions.
    const std::vector<InstancePtr> services = {workspace, game->getService("ReplicatedStorage"), storage,
                                               game->getService("StarterGui")};
    std::vector<InstancePtr> pool;  // everything made so far, in the tree or not

    for (int tick = 0; tick < 60; ++tick) {
        for (int step = 0; step < 12; ++step) {
            std::vector<InstancePtr> containers = services;
            // Parts are left out as parents, and so are destroyed instances. The services are
            // always in the list, so it is never empty.
            for (const auto& i : pool)
                if (!i->destroyed() && !i->isA("Part")) containers.push_back(i);
            const InstancePtr target = containers[pick(containers.size())];
            // Destroyed instances stay in the pool and can be picked again, and the pick may be
            // the target itself or an ancestor of it. Such calls are made as they come, and
            // replicas must still match afterwards.
            const InstancePtr some = pool.empty() ? nullptr : pool[pick(pool.size())];
            switch (pick(8)) {
                case 0: pool.push_back(add<Part>(target)); break;
                case 1: pool.push_back(pick(2) ? InstancePtr(add<Folder>(target)) : InstancePtr(add<Model>(target))); break;
                case 2:
                // Two of the eight numbers lead here, so moves are twice as likely as each other
                // kind of edit.
                case 3:
                    if (some) some->setParent(target);
                    break;
                case 4:
                    if (some) some->setParent(nullptr);
                    break;
                case 5:
                    if (some) some->destroy();
                    break;
                case 6:
                    if (some) some->setName(fmt::format("n{}", pick(1000)));
                    break;
                case 7:
                    // The cast gives null both for an empty pick and for an instance that is not a
                    // Part, so no separate check is needed.
                    if (auto part = std::dynamic_pointer_cast<Part>(some)) {
                        part->setPosition({float(pick(100)), 1, 0});
                        part->setAnchored(pick(2) == 0);
                    }
                    break;
            }
        }
        // Each flush builds on the ones before, so the test stops at the first difference; later
        // ticks would only repeat it.
        ASSERT_TRUE(follower.apply(changes()));
        const std::string expected = nettest::describeReplicatedTree(*game);
        ASSERT_EQ(nettest::describeReplicatedTree(*follower.game), expected) << "tick " << tick;

        // True at ticks 14, 29, 44 and 59. The changes were flushed just above, so the snapshot
        // and the follower describe the same moment.
        if (tick % 15 == 14) {
            nettest::Replica joiner;
            ASSERT_TRUE(joiner.apply(welcome()));
            ASSERT_EQ(nettest::describeReplicatedTree(*joiner.game), expected) << "tick " << tick;
        }
    }
}

}  // namespace
}  // namespace orvane
