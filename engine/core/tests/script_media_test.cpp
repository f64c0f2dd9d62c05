/*
 * Tests scripts, remote events, sounds and decals, both through their methods and through their
 * property rows. The remote event tests send each call through fire() and let FakeHooks record
 * whether it got as far as the network side. That depends on the role and hooks set on the game
 * that holds the event. The sound tests merge two signals into one list, because the order of
 * Changed and Ended is part of the behaviour.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/core/sound.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

TEST(Scripts, NamesAndSource) {
    auto script = make<Script>();
    EXPECT_EQ(script->name(), "Script");
    EXPECT_EQ(script->source(), "");
    EXPECT_EQ(make<LocalScript>()->name(), "LocalScript");
    const PropertyDescriptor* source = Script::staticDescriptor().findProperty("Source");
    ASSERT_NE(source, nullptr);
    // The row is BaseScript's own, found through the chain, so the access flags checked next hold
    // for Script and LocalScript alike.
    EXPECT_EQ(source, &BaseScript::staticDescriptor().properties.at(0));
    // Hidden from scripts in both directions, yet the row still has a working setter: the cases
    // below write Source through it.
    EXPECT_FALSE(source->scriptReadable);
    EXPECT_FALSE(source->scriptWritable);

    // Each row case gives the property, the input, the value expected in store and whether Changed
    // should fire. The empty source equals the default and so fires nothing.
    expectRowCases<LocalScript>({
        {"Source", Value{std::string("print(1)")}, Value{std::string("print(1)")}, true},
        {"Source", Value{std::string()}, Value{std::string()}, false},
    });
}

// Records what reaches the network side and answers with a fixed text.
class FakeHooks final : public NetworkHooks {
public:
    // Returned by all three calls, so a test can tell a text that came from the network side from
    // one the event made itself.
    std::string answer;
    Names calls;

    std::string fireServer(RemoteEvent& event, ValueList args) override {
        return record("fireServer " + event.name(), args);
    }
    std::string fireClient(RemoteEvent& event, Player& player, ValueList args) override {
        return record("fireClient " + event.name() + " " + player.name(), args);
    }
    std::string fireAllClients(RemoteEvent& event, ValueList args) override {
        return record("fireAllClients " + event.name(), args);
    }

private:
    // Builds one line from the call, its names and its arguments, such as "fireClient Ping Alice a
    // b". Arguments must be strings, since std::get throws for any other kind.
    std::string record(std::string call, const ValueList& args) {
        for (const Value& v : args) call += " " + std::get<std::string>(v);
        calls.push_back(std::move(call));
        return answer;
    }
};

// A null player has its own entry because it shows which check runs first: the role or the missing
// player.
enum class Op { Server, Client, ClientWithoutPlayer, AllClients };

// The same texts serve for a wrong role and for absent hooks, so a caller cannot tell the two
// apart.
constexpr const char* kServerOnlyServer = "FireServer can only be called on a client";
constexpr const char* kClientOnlyServer = "FireClient can only be called on the server";
constexpr const char* kAllOnlyServer = "FireAllClients can only be called on the server";

// The player is used only by Op::Client; the other operations ignore it.
std::string fire(RemoteEvent& event, Op op, Player* player) {
    const ValueList args = {Value{std::string("a")}, Value{std::string("b")}};
    switch (op) {
        case Op::Server: return event.fireServer(args);
        case Op::Client: return event.fireClient(player, args);
        case Op::ClientWithoutPlayer: return event.fireClient(nullptr, args);
        case Op::AllClients: return event.fireAllClients(args);
    }
    return {};
}

TEST(RemoteEvents, RoleChecksComeBeforeTheNetworkSide) {
    struct Case {
        NetworkRole role;
        bool hooks;
        Op op;
        const char* result;  // null: the call reaches the hooks
        const char* call;
    };
    // The order of checks shows in the rows with a null player. "FireClient needs a Player"
    // appears only on a server with hooks; on a client, or once the hooks are gone, the text about
    // the role wins. A role of Server or Client is not enough by itself: without hooks, the call
    // that the role would permit is refused too.
    const Case cases[] = {
        {NetworkRole::Client, true, Op::Server, nullptr, "fireServer Ping a b"},
        {NetworkRole::Client, true, Op::Client, kClientOnlyServer, nullptr},
        {NetworkRole::Client, true, Op::ClientWithoutPlayer, kClientOnlyServer, nullptr},
        {NetworkRole::Client, true, Op::AllClients, kAllOnlyServer, nullptr},
        {NetworkRole::Server, true, Op::Server, kServerOnlyServer, nullptr},
        {NetworkRole::Server, true, Op::Client, nullptr, "fireClient Ping Alice a b"},
        {NetworkRole::Server, true, Op::ClientWithoutPlayer, "FireClient needs a Player", nullptr},
        {NetworkRole::Server, true, Op::AllClients, nullptr, "fireAllClients Ping a b"},
        // The network object is gone: hooks cleared, role left as it was.
        {NetworkRole::Server, false, Op::Client, kClientOnlyServer, nullptr},
        {NetworkRole::Server, false, Op::ClientWithoutPlayer, kClientOnlyServer, nullptr},
        {NetworkRole::Server, false, Op::AllClients, kAllOnlyServer, nullptr},
        {NetworkRole::Client, false, Op::Server, kServerOnlyServer, nullptr},
        // The editor's edited game.
        {NetworkRole::None, true, Op::Server, kServerOnlyServer, nullptr},
        {NetworkRole::None, true, Op::Client, kClientOnlyServer, nullptr},
        {NetworkRole::None, true, Op::AllClients, kAllOnlyServer, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << static_cast<int>(c.role) << " hooks " << c.hooks << " op "
                                        << static_cast<int>(c.op));
        auto game = DataModel::create();
        FakeHooks hooks;
        hooks.answer = "from the network side";
        game->setRole(c.role);
        game->setNetworkHooks(c.hooks ? &hooks : nullptr);
        // The folder puts the event two levels below a service, so the event has to climb its
        // ancestors to find the game with the role and hooks.
        auto folder = make<Folder>();
        ASSERT_EQ(folder->setParent(game->getService("ReplicatedStorage")), "");
        auto event = make<RemoteEvent>("Ping");
        ASSERT_EQ(event->setParent(folder), "");
        auto player = make<Player>("Alice");

        // Whatever the hooks answer goes back to the caller unaltered.
        EXPECT_EQ(fire(*event, c.op, player.get()), c.result ? c.result : "from the network side");
        // A refused call must leave no trace on the network side, so the list stays empty; an
        // accepted one is passed on exactly once.
        EXPECT_EQ(hooks.calls, c.call ? Names{c.call} : Names{});
    }
}

// Role and hooks belong to the game, so an event with no DataModel above it has neither and takes
// the refusal path, whether it has no parent at all or sits in a loose folder.
TEST(RemoteEvents, OutsideAGameEveryFireIsRefused) {
    auto event = make<RemoteEvent>();
    auto player = make<Player>();
    EXPECT_EQ(fire(*event, Op::Server, player.get()), kServerOnlyServer);
    EXPECT_EQ(fire(*event, Op::Client, player.get()), kClientOnlyServer);
    EXPECT_EQ(fire(*event, Op::AllClients, player.get()), kAllOnlyServer);

    // Under a root that is not a game.
    auto folder = make<Folder>();
    ASSERT_EQ(event->setParent(folder), "");
    EXPECT_EQ(fire(*event, Op::AllClients, player.get()), kAllOnlyServer);
}

TEST(Sound, DefaultsAndRows) {
    auto sound = make<Sound>();
    EXPECT_EQ(sound->name(), "Sound");
    EXPECT_EQ(sound->soundId(), "");
    EXPECT_EQ(sound->volume(), 0.5);
    EXPECT_EQ(sound->playbackSpeed(), 1);
    EXPECT_FALSE(sound->looped());
    EXPECT_FALSE(sound->playing());
    EXPECT_EQ(sound->playCount(), 0);
    // Scripts cannot read PlayCount, but its row accepts writes, as the last case below shows.
    EXPECT_FALSE(Sound::staticDescriptor().findProperty("PlayCount")->scriptReadable);

    // Volume is kept within 0 to 10 and PlaybackSpeed within 0.05 to 10, so 11 is stored as 10 and
    // a speed of 0 as 0.05. The count travels as a number value, hence 4.0.
    expectRowCases<Sound>({
        {"Volume", Value{11.0}, Value{10.0}, true},
        {"Volume", Value{-1.0}, Value{0.0}, true},
        {"PlaybackSpeed", Value{0.0}, Value{0.05}, true},
        {"PlaybackSpeed", Value{20.0}, Value{10.0}, true},
        {"SoundId", Value{std::string("asset://3")}, Value{std::string("asset://3")}, true},
        {"Looped", Value{true}, Value{true}, true},
        {"PlayCount", Value{4.0}, Value{4.0}, true},
    });
}

// Changed names and Ended, in the order they happen.
struct SoundLog {
    // Both handlers capture this, so a log must stay where it was built; a copy would leave them
    // writing to the first object.
    explicit SoundLog(Sound& s)
        : changed(s.Changed.connect([this](const ValueList& a) { events.push_back(std::get<std::string>(a.at(0))); })),
          ended(s.Ended.connect([this](const ValueList& a) {
              // Ended carries no arguments, whereas Changed gives the property name as its first.
              EXPECT_TRUE(a.empty());
              events.push_back("Ended");
          })) {}
    // Declared before the connections because members are initialised in this order: the list
    // exists before a handler could write to it.
    Names events;
    ConnectionPtr changed, ended;
};

TEST(Sound, PlayStopAndEnd) {
    auto sound = make<Sound>();
    SoundLog log(*sound);
    sound->play();
    EXPECT_EQ(log.events, (Names{"Playing", "PlayCount"}));
    // Playing is already true and does not fire again. The count going from 1 to 2 is the only
    // sign of the restart, so a listener that watches Playing alone would miss it.
    sound->play();  // plays again from the start
    EXPECT_EQ(log.events, (Names{"Playing", "PlayCount", "PlayCount"}));
    EXPECT_EQ(sound->playCount(), 2);

    log.events.clear();
    sound->notifyEnded();
    // The second call finds the sound stopped and does nothing, which keeps Ended to one per
    // playback. Playing is reported before Ended.
    sound->notifyEnded();
    EXPECT_EQ(log.events, (Names{"Playing", "Ended"}));
    EXPECT_FALSE(sound->playing());

    log.events.clear();
    sound->play();
    sound->setPlaying(false);  // stopped by hand: no Ended
    // Two names come from play() and the last one from the stop.
    EXPECT_EQ(log.events, (Names{"Playing", "PlayCount", "Playing"}));
}

TEST(Decal, DefaultsAndRows) {
    auto decal = make<Decal>();
    EXPECT_EQ(decal->name(), "Decal");
    EXPECT_EQ(std::get<std::string>(getProperty(*decal, "Face")), "Front");
    EXPECT_EQ(decal->color3(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(decal->transparency(), 0);
    EXPECT_EQ(Decal::staticDescriptor().findProperty("Face")->options,
              (std::vector<std::string_view>{"Front", "Back", "Top", "Bottom", "Left", "Right"}));

    // "FRONT" resolves to the default face and -1 clamps to the default transparency, so neither
    // fires. Color3 keeps components outside 0 to 1, as Part's Color does.
    expectRowCases<Decal>({
        {"Face", Value{std::string("top")}, Value{std::string("Top")}, true},
        {"Face", Value{std::string("FRONT")}, Value{std::string("Front")}, false},
        {"Transparency", Value{-1.0}, Value{0.0}, false},
        {"Transparency", Value{1.5}, Value{1.0}, true},
        {"Texture", Value{std::string("asset://9")}, Value{std::string("asset://9")}, true},
        {"Color3", Value{Color{0, 2, 0, 0.5f}}, Value{Color{0, 2, 0, 0.5f}}, true},
    });
}

TEST(Decal, FaceNamesSetIndexAndName) {
    auto decal = make<Decal>();
    ChangeLog changes(*decal);
    EXPECT_EQ(decal->setFaceByName("top"), "");
    // Top is third in the list of faces, which makes its index 2.
    EXPECT_EQ(decal->face(), 2);
    EXPECT_EQ(decal->setFaceByName("TOP"), "");
    // A refused name, including one with a leading space, keeps the face that was set before.
    EXPECT_EQ(decal->setFaceByName("Middle"), "Face must be Front, Back, Top, Bottom, Left or Right");
    EXPECT_EQ(decal->setFaceByName(" Top"), "Face must be Front, Back, Top, Bottom, Left or Right");
    EXPECT_EQ(decal->face(), 2);
    EXPECT_EQ(decal->faceText(), "Top");
    // Four calls leave one entry: the first changes the face, the second names the same face in
    // other letters, and the last two are refused.
    EXPECT_EQ(changes.names, Names{"Face"});
}

}  // namespace
}  // namespace orvane
