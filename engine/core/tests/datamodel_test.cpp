/*
 * Checks the shape of a new game and the rules its services keep: order, locking, lookup, cloning,
 * player events and teardown. Each test creates its own game, so none depends on another. Tree
 * operations return a text that is empty on success, which is why set-up steps compare with "" and
 * stop the test when they fail.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

// Serves as both the class names and the instance names, since each service is named after its
// class. The order matters: ServerStorage at index 5 and the ten entries in total are relied on by
// position further down.
const Names kServiceOrder = {"Workspace",   "Players",       "Lighting",   "ReplicatedStorage", "ServerScriptService",
                             "ServerStorage", "StarterPlayer", "StarterGui", "RunService",       "UserInputService"};

// Lists the children by class in child order, so a child with a name of its own still appears
// under its type.
Names classNames(const Instance& instance) {
    Names names;
    for (const InstancePtr& child : instance.children()) names.emplace_back(child->className());
    return names;
}

TEST(DataModel, CreateMakesTheTenLockedServicesInOrder) {
    auto game = DataModel::create();
    EXPECT_EQ(game->name(), "Game");
    EXPECT_TRUE(game->parentLocked());
    EXPECT_EQ(classNames(*game), kServiceOrder);
    EXPECT_EQ(childNames(*game), kServiceOrder);
    for (const InstancePtr& service : game->children()) {
        EXPECT_TRUE(service->parentLocked()) << service->name();
        EXPECT_EQ(service->classDescriptor().factory, nullptr) << service->name();
    }
    EXPECT_EQ(game->workspace()->gravity(), 196.2);
    EXPECT_EQ(game->players()->localPlayer(), nullptr);
    // A new game belongs to no network side: it has neither a role nor hooks until they are set.
    EXPECT_EQ(game->role(), NetworkRole::None);
    EXPECT_EQ(game->networkHooks(), nullptr);
}

TEST(DataModel, GetServiceMatchesLockedChildrenByExactClassName) {
    auto game = DataModel::create();
    EXPECT_EQ(game->getService("Workspace"), game->workspace());
    EXPECT_EQ(game->getService("Players"), game->players());
    EXPECT_EQ(game->getService("RunService"), game->runService());
    // Service lookup is case-sensitive, unlike the matching of property option names such as a
    // decal's face.
    EXPECT_EQ(game->getService("workspace"), nullptr);
    EXPECT_EQ(game->getService("Folder"), nullptr);
    // An unlocked child of a service class does not count.
    ASSERT_EQ(std::make_shared<ServerStorage>()->setParentAt(game, 0), "");
    // The insertion at 0 shifts the locked services up by one, so the real ServerStorage moves
    // from index 5 to 6. The lookup has to pass over the unlocked one, although it now comes
    // first.
    EXPECT_EQ(game->getService("ServerStorage"), game->children()[6]);
}

TEST(DataModel, ServicesCannotBeMovedOrDestroyed) {
    auto game = DataModel::create();
    EXPECT_EQ(game->workspace()->setParent(nullptr), "The Parent property of Workspace is locked");
    EXPECT_EQ(game->workspace()->destroy(), "Workspace cannot be destroyed");
    EXPECT_EQ(game->setParent(make<Folder>()), "The Parent property of Game is locked");
    EXPECT_EQ(game->destroy(), "Game cannot be destroyed");
    // The refused calls must leave the tree as it was.
    EXPECT_EQ(game->workspace()->parent(), game);
}

TEST(DataModel, FindDataModelReturnsTheRootGame) {
    auto game = DataModel::create();
    auto model = make<Model>();
    auto part = make<Part>();
    ASSERT_EQ(part->setParent(model), "");
    ASSERT_EQ(model->setParent(game->workspace()), "");
    // The part is not a direct child of a service, so the search has to climb through the model
    // and Workspace to reach the game.
    EXPECT_EQ(findDataModel(*part), game.get());
    EXPECT_EQ(findDataModel(*game), game.get());
    EXPECT_EQ(findDataModel(*make<Part>()), nullptr);
    auto folder = make<Folder>();
    // Moving the model takes its part out of the game as well. An answer remembered from the
    // earlier lookup would be wrong here.
    ASSERT_EQ(model->setParent(folder), "");
    EXPECT_EQ(findDataModel(*part), nullptr);
}

TEST(DataModel, CloneKeepsIdsAndIsIndependent) {
    auto game = DataModel::create();
    game->setName("MyGame");
    game->workspace()->setGravity(50);
    auto model = make<Model>("House");
    auto wall = make<Part>("Wall");
    auto roof = make<Part>("Roof");
    ASSERT_EQ(wall->setParent(model), "");
    ASSERT_EQ(roof->setParent(model), "");
    ASSERT_EQ(model->setParent(game->workspace()), "");
    // This folder is a direct child of the game, behind the ten services, and so has index 10.
    ASSERT_EQ(make<Folder>("Loose")->setParent(game), "");
    auto sky = make<Sky>();
    ASSERT_EQ(sky->setParent(game->getService("Lighting")), "");
    // The role and the handler below are set on the original so that the checks can show that a
    // clone takes over neither.
    game->setRole(NetworkRole::Server);
    game->workspace()->Changed.connect([](const ValueList&) {});

    auto copy = game->clone();
    ASSERT_NE(copy, game);
    EXPECT_EQ(copy->id(), game->id());
    EXPECT_EQ(copy->name(), "MyGame");
    EXPECT_EQ(copy->workspace()->gravity(), 50);
    EXPECT_EQ(copy->role(), NetworkRole::None);
    EXPECT_TRUE(copy->workspace()->Changed.empty());
    Names expected = kServiceOrder;
    // The list holds class names, so the folder named Loose is expected as "Folder".
    expected.push_back("Folder");
    EXPECT_EQ(classNames(*copy), expected);
    for (std::size_t i = 0; i < game->children().size(); ++i) {
        EXPECT_EQ(copy->children()[i]->id(), game->children()[i]->id()) << i;
        // Indexes 0 to 9 are services and must be locked in the copy too; index 10 is the loose
        // folder, the one child exempt from this.
        EXPECT_TRUE(copy->children()[i]->parentLocked() || i == 10) << i;
    }
    auto copiedModel = copy->workspace()->findFirstChild("House");
    ASSERT_NE(copiedModel, nullptr);
    EXPECT_EQ(copiedModel->id(), model->id());
    // Stops the test here if a child is missing, since the next lines index into the list.
    ASSERT_EQ(copiedModel->children().size(), 2u);
    EXPECT_EQ(copiedModel->children()[0]->id(), wall->id());
    EXPECT_EQ(copiedModel->children()[1]->id(), roof->id());
    EXPECT_EQ(copy->getService("Lighting")->findFirstChild("Sky")->id(), sky->id());

    // Changes the copied wall and then reads the original. If the two trees shared their parts,
    // the new position would show up in wall.
    std::dynamic_pointer_cast<Part>(copiedModel->children()[0])->setPosition({9, 9, 9});
    EXPECT_EQ(wall->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(model->children().size(), 2u);
}

TEST(Players, AnnouncePlayersBeforeChildAddedAndWhileStillChildren) {
    auto game = DataModel::create();
    const auto& players = game->players();
    Names log;
    players->PlayerAdded.connect([&](const ValueList& a) {
        log.push_back("PlayerAdded " + std::get<InstancePtr>(a.at(0))->name());
    });
    players->ChildAdded.connect([&](const ValueList& a) {
        log.push_back("ChildAdded " + std::get<InstancePtr>(a.at(0))->name());
    });
    players->PlayerRemoving.connect([&](const ValueList& a) {
        const InstancePtr who = std::get<InstancePtr>(a.at(0));
        log.push_back("PlayerRemoving " + who->name());
        // The parent is read inside the handler because it is still set only while the event is
        // being fired.
        EXPECT_EQ(who->parent(), players);
    });

    auto alice = make<Player>("Alice");
    auto bob = make<Player>("Bob");
    ASSERT_EQ(alice->setParent(players), "");
    ASSERT_EQ(make<Folder>("Stuff")->setParent(players), "");
    ASSERT_EQ(bob->setParent(players), "");
    // A Player parented elsewhere must leave no entry, as the events come from the child hooks of
    // Players alone.
    ASSERT_EQ(make<Player>("Elsewhere")->setParent(game->workspace()), "");
    EXPECT_EQ(log, (Names{"PlayerAdded Alice", "ChildAdded Alice", "ChildAdded Stuff", "PlayerAdded Bob",
                          "ChildAdded Bob"}));

    // The folder sits between the two players in the child list, so this also shows that it is
    // skipped and the order kept.
    auto listed = players->getPlayers();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], alice);
    EXPECT_EQ(listed[1], bob);

    log.clear();
    ASSERT_EQ(bob->setParentAt(players, 0), "");  // a move within Players runs no hook
    ASSERT_EQ(alice->setParent(nullptr), "");
    // Bob's move to the front leaves no entry, so Alice's departure is the only one.
    EXPECT_EQ(log, Names{"PlayerRemoving Alice"});
}

TEST(Players, LocalPlayerIsAWeakReferenceWithoutASetter) {
    auto game = DataModel::create();
    auto player = make<Player>("Me");
    game->players()->setLocalPlayer(player);
    EXPECT_EQ(game->players()->localPlayer(), player);
    EXPECT_EQ(std::get<InstancePtr>(getProperty(*game->players(), "LocalPlayer")), player);
    EXPECT_EQ(Players::staticDescriptor().findProperty("LocalPlayer")->set, nullptr);
    // This was the last owner, as the player has no parent and the service holds just a weak
    // reference. The reset therefore frees it, and both ways of reading the property must give
    // null.
    player.reset();
    EXPECT_EQ(game->players()->localPlayer(), nullptr);
    EXPECT_EQ(std::get<InstancePtr>(getProperty(*game->players(), "LocalPlayer")), nullptr);
}

TEST(Workspace, GravityIsStoredWhenDifferentWithoutARange) {
    auto game = DataModel::create();
    ChangeLog changes(*game->workspace());
    // The default is already 196.2, so this call must record no change; only the step to -10 adds
    // the single expected entry.
    game->workspace()->setGravity(196.2);
    EXPECT_EQ(setProperty(*game->workspace(), "Gravity", Value{-10.0}), "");
    EXPECT_EQ(game->workspace()->gravity(), -10);
    EXPECT_EQ(changes.names, Names{"Gravity"});
}

TEST(DataModel, FreeingAGameDisconnectsItsServicesHandlers) {
    auto game = DataModel::create();
    // The connections are kept here so that their flags can be read after the game is gone. The
    // destructor of each Signal clears them through disconnectAll.
    ConnectionPtr heartbeat = game->runService()->Heartbeat.connect([](const ValueList&) {});
    ConnectionPtr added = game->players()->PlayerAdded.connect([](const ValueList&) {});
    // A weak reference does not keep the service alive, so it can show that freeing the game frees
    // its services too.
    std::weak_ptr<Workspace> workspace = game->workspace();
    game.reset();
    EXPECT_FALSE(heartbeat->connected);
    EXPECT_FALSE(added->connected);
    EXPECT_TRUE(workspace.expired());
}

}  // namespace
}  // namespace orvane
