/*
 * Runs short Luau scripts in a harness and checks, from what they print, raise or send, how the
 * value types look to scripts and how values cross a remote event. The plain tests run a script,
 * take its prints, assert their number and then compare the lines, so the assert also keeps the
 * indexing in range. The remote-event tests share a fixture whose hooks store outgoing calls in
 * place of a network; one of them feeds values in through the client signal instead. Error texts
 * are often matched by their ending, since the script's location comes before the message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/script/tests/script_harness.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(ValueBindings, Vector3) {
    ScriptHarness h;
    h.run(R"(
        local v = Vector3.new(1)
        print(v, v.X, v.x, v.Y, v.z, v.Magnitude, v.Unit == v)
        print(Vector3.zero.Unit, Vector3.one, Vector3.new(3, 4, 0).Magnitude, Vector3.new(0, 0, 2).Unit)
        print(Vector3.new(1, 2, 3) + Vector3.one, Vector3.new(1, 2, 3) * 2, typeof and typeof(v) or type(v))
        print(Vector3.new(), Vector3.new(0.1, 1e30, -2))
        print(pcall(function() return v.w end))
        print(pcall(function() v.X = 5 end))
        print(pcall(function() Vector3.zero = v end))
        print(getmetatable(v))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 8u) << ::testing::PrintToString(h.takeErrors());
    // Components left out of the constructor are 0, and member names work in either case. The
    // vector already has length 1, so its Unit compares equal to it.
    EXPECT_EQ(prints[0], "1, 0, 0\t1\t1\t0\t0\t1\ttrue");
    // The zero vector has no direction; its Unit is zero rather than NaN. For (3, 4, 0) the
    // magnitude is sqrt(9 + 16) = 5.
    EXPECT_EQ(prints[1], "0, 0, 0\t1, 1, 1\t5\t0, 0, 1");
    EXPECT_EQ(prints[2], "2, 3, 4\t2, 4, 6\tvector");
    // Components print as Luau prints a vector: each float as the number it reads as.
    EXPECT_EQ(prints[3], "0, 0, 0\t0.10000000149011612, 1.0000000150474662e+30, -2");
    EXPECT_THAT(prints[4], EndsWith("w is not a valid member of Vector3"));
    EXPECT_THAT(prints[5], HasSubstr("false\t"));
    EXPECT_THAT(prints[6], HasSubstr("attempt to modify a readonly table"));
    EXPECT_EQ(prints[7], "The metatable is locked");
}

// Vector3 is the native vector: equal ones are one table key, also in loops long enough to be
// compiled, with -0 equal to 0 and a NaN component refused as a key.
TEST(ValueBindings, Vector3KeysTablesByValue) {
    ScriptHarness h;
    h.run(R"(
        local grid = {}
        for i = 1, 300 do
            local cell = Vector3.new(i % 10, 0, -0)
            grid[cell] = (grid[Vector3.new(i % 10, -0, 0)] or 0) + 1
        end
        local cells, total = 0, 0
        for _, n in pairs(grid) do cells += 1 total += n end
        print(cells, total, grid[vector.create(3, 0, 0)], rawget(grid, Vector3.new(4, 0, 0)))
        print(pcall(function() grid[Vector3.new(0 / 0, 0, 0)] = 1 end))
        print(grid[Vector3.new(0 / 0, 0, 0)], table.find({Vector3.zero, Vector3.one}, Vector3.new(1, 1, 1)))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 3u) << ::testing::PrintToString(h.takeErrors());
    // i % 10 gives ten different keys, and 300 / 10 puts 30 in each count. The lookup writes the
    // zeros with opposite signs from the stored key, so a mismatch of 0 and -0 would restart the
    // counts at 1.
    EXPECT_EQ(prints[0], "10\t300\t30\t30");
    EXPECT_THAT(prints[1], EndsWith(":10: table index contains NaN"));
    // Reading with a NaN key is allowed and finds nothing; only writing with one raises.
    // table.find compares vectors by value and gives the position, 2.
    EXPECT_EQ(prints[2], "nil\t2");
}

TEST(ValueBindings, Color3) {
    ScriptHarness h;
    h.run(R"(
        local red = Color3.fromRGB(255, 0, 0)
        print(red == Color3.new(1, 0, 0), red.R, red.G, red ~= Color3.new(1, 0, 0.001), red == Vector2.new(1, 0))
        print(Color3.new(0.5, 0.25, 1), Color3.new(), Color3.new(2, -1, 0.1), Color3.fromRGB(51, 102, 153))
        print(pcall(function() return red.r end))
        print(Color3.new(0/0) == Color3.new(0/0), type(red), getmetatable(red))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 4u) << ::testing::PrintToString(h.takeErrors());
    // Comparing with a Vector2 gives false and raises nothing, although both are userdata.
    EXPECT_EQ(prints[0], "true\t1\t0\ttrue\tfalse");
    // Components outside 0 to 1 are kept, not clamped. The text is that of a float, so 0.1 prints
    // as 0.1 here while the same component in a Vector3 prints as 0.10000000149011612.
    EXPECT_EQ(prints[1], "0.5, 0.25, 1\t0, 0, 0\t2, -1, 0.1\t0.2, 0.4, 0.6");
    // Unlike Vector3 and Vector2, Color3 accepts its member names in upper case only.
    EXPECT_THAT(prints[2], EndsWith("r is not a valid member of Color3"));
    // A NaN component makes a colour unequal even to one built the same way, because the
    // components are compared as floats.
    EXPECT_EQ(prints[3], "false\tuserdata\tThe metatable is locked");
}

TEST(ValueBindings, Vector2) {
    ScriptHarness h;
    h.run(R"(
        local v = Vector2.new(1, 2)
        print(v + "2", 3 - v, v * 2, v / 2, 2 / v, v * v, -v, v - Vector2.one)
        print(v.X, v.y, Vector2.new(3, 4).Magnitude, Vector2.new(0, 5).Unit, Vector2.zero.Unit, Vector2.new())
        print(v == Vector2.new(1, 2), v == Vector2.new(2, 1))
        print(pcall(function() return v + {} end))
        print(pcall(function() return true * v end))
        print(pcall(function() return v + Vector3.one end))
        print(pcall(function() return v.Z end))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 7u) << ::testing::PrintToString(h.takeErrors());
    // With v = (1, 2), the number may stand on either side and its place matters: 3 - v is (2, 1)
    // and 2 / v is (2, 1). The string "2" counts as a number, and v * v multiplies component by
    // component to (1, 4).
    EXPECT_EQ(prints[0], "3, 4\t2, 1\t2, 4\t0.5, 1\t2, 1\t1, 4\t-1, -2\t0, 1");
    EXPECT_EQ(prints[1], "1\t2\t5\t0, 1\t0, 0\t0, 0");
    EXPECT_EQ(prints[2], "true\tfalse");
    EXPECT_THAT(prints[3], EndsWith("attempt to perform arithmetic on a Vector2 and a table"));
    // The boolean is the left operand here, yet the message still names the Vector2 first and the
    // offending type second.
    EXPECT_THAT(prints[4], EndsWith("attempt to perform arithmetic on a Vector2 and a boolean"));
    EXPECT_THAT(prints[5], EndsWith("attempt to perform arithmetic on a Vector2 and a Vector3"));
    EXPECT_THAT(prints[6], EndsWith("Z is not a valid member of Vector2"));
}

TEST(ValueBindings, UDim2AndUDim) {
    ScriptHarness h;
    h.run(R"(
        print(UDim2.new(), UDim2.new(0.5, 10, 0, 20), UDim2.fromScale(0.5, 1).X.Scale, UDim2.fromOffset(3, 4).Y.Offset)
        local a, b = UDim2.new(1, 2, 3, 4), UDim2.new(0.5, 1, 0.5, 1)
        print(a + b, a - b, a == UDim2.new(1, 2, 3, 4), a == b, type(a.X), a.X == a.X)
        print(pcall(function() return a.Z end))
        print(pcall(function() return a.X.Width end))
        print(pcall(function() return a + 1 end))
        print(pcall(function() return a * a end))
        print(UDim2 ~= nil, UDim)
        print(a.X, typeof(a.X))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 8u) << ::testing::PrintToString(h.takeErrors());
    EXPECT_EQ(prints[0], "{0, 0}, {0, 0}\t{0.5, 10}, {0, 20}\t0.5\t4");
    // The last false comes from reading a.X twice: each read makes a new UDim, and UDims are
    // compared by identity.
    EXPECT_EQ(prints[1], "{1.5, 3}, {3.5, 5}\t{0.5, 1}, {2.5, 3}\ttrue\tfalse\tuserdata\tfalse");
    EXPECT_THAT(prints[2], EndsWith("Z is not a valid member of UDim2"));
    EXPECT_THAT(prints[3], EndsWith("Width is not a valid member of UDim"));
    // Unlike Vector2, UDim2 does not take a number as the other operand of an addition.
    EXPECT_THAT(prints[4], HasSubstr("UDim2 expected, got number"));
    EXPECT_THAT(prints[5], HasSubstr("false\t"));
    // UDim has no global of its own; scripts get one only by reading X or Y of a UDim2.
    EXPECT_EQ(prints[6], "true\tnil");
    // A UDim has no text of its own: it prints as its type and address.
    EXPECT_THAT(prints[7], ::testing::MatchesRegex("UDim: 0x[0-9a-f]+\tUDim"));
}

TEST(ValueBindings, EnumAndGlobalTablesAreReadOnly) {
    ScriptHarness h;
    h.run(R"(
        print(Enum.KeyCode.A, Enum.KeyCode.Space, Enum.UserInputType.MouseButton1, Enum.KeyCode.Nope)
        print(pcall(function() Enum.KeyCode = {} end))
        print(pcall(function() Enum.KeyCode.A = "B" end))
        print(pcall(function() Vector3.new = print end))
        print(pcall(function() Instance.new = print end))
        print(pcall(function() task.wait = print end))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 6u) << ::testing::PrintToString(h.takeErrors());
    // Enum items are plain strings equal to their own names, and an unknown name reads as nil
    // instead of raising.
    EXPECT_EQ(prints[0], "A\tSpace\tMouseButton1\tnil");
    // Starts at 1 because the first print holds the reads; the remaining five are the refused
    // writes.
    for (std::size_t i = 1; i < prints.size(); ++i) EXPECT_THAT(prints[i], HasSubstr("readonly")) << i;
}

TEST(ValueBindings, InstancePropertiesTakeNilToClear) {
    ScriptHarness h;
    h.run(R"(
        local folder = Instance.new("Folder", workspace)
        folder.Parent = nil
        print(folder.Parent)
        print(pcall(function() workspace.Gravity = nil end))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 2u);
    // Parent holds an instance, and for that kind nil is a real value, the empty reference.
    // Gravity below is a number and has no such empty state.
    EXPECT_EQ(prints[0], "nil");
    EXPECT_THAT(prints[1], EndsWith("Unable to assign property Gravity. number expected, got nil"));
}

// Network hooks that record what the scripts sent.
class RecordingHooks : public NetworkHooks {
public:
    // The hooks return a text for the script: an empty one means the call was accepted, any other
    // is raised in the script as an error.
    std::string fireServer(RemoteEvent&, ValueList args) override { return record("server", std::move(args)); }
    std::string fireClient(RemoteEvent&, Player& player, ValueList args) override {
        // The player's name goes into the kind, so a test can see who was addressed from the
        // recorded text alone.
        return record("client " + player.name(), std::move(args));
    }
    std::string fireAllClients(RemoteEvent&, ValueList args) override { return record("all", std::move(args)); }

    std::vector<std::pair<std::string, ValueList>> calls;
    // Returned from each call; empty by default, so calls succeed until a test sets it.
    std::string refusal;

private:
    // Stores the call first and then answers, so a refused call is recorded too.
    std::string record(std::string kind, ValueList args) {
        calls.emplace_back(std::move(kind), std::move(args));
        return refusal;
    }
};

// Gives the remote-event tests a client-side game with one RemoteEvent named Remote in the
// workspace, where scripts reach it as workspace.Remote. The game holds a plain pointer to the
// hooks, and hooks, declared after the harness, is destroyed before it. TearDown therefore takes
// the pointer out while both still exist.
class RemoteEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a script can run, so the first call a script makes is already recorded.
        h.game->setNetworkHooks(&hooks);
        remote->setName("Remote");
        remote->setParent(h.game->workspace());
    }
    void TearDown() override { h.game->setNetworkHooks(nullptr); }

    // Runs one script (as the only one) and returns its errors.
    std::vector<std::string> run(const std::string& source) {
        h.addScript(source, nullptr, "Sender");
        h.start();
        return h.takeErrors();
    }

    // The client role is what lets the tests call FireServer; the server test changes the role
    // before it runs its script.
    ScriptHarness h{NetworkRole::Client};
    RecordingHooks hooks;
    std::shared_ptr<RemoteEvent> remote = std::make_shared<RemoteEvent>();
};

TEST_F(RemoteEvents, EveryValueKindIsMarshalled) {
    EXPECT_THAT(run(R"(
        workspace.Remote:FireServer(nil, true, 2.5, "text\0bytes", Vector3.new(1, 2, 3), Color3.new(0.5, 0, 1),
            workspace, Vector2.new(4, 5), UDim2.new(1, 2, 3, 4), {10, 20, key = {nested = false}})
    )"),
                IsEmpty());
    ASSERT_EQ(hooks.calls.size(), 1u);
    EXPECT_EQ(hooks.calls[0].first, "server");
    // Refers into hooks.calls, so it holds only until another call is recorded. The checks that
    // use it all come before the second script runs.
    const ValueList& args = hooks.calls[0].second;
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(valueKind(args[0]), ValueKind::Nil);
    EXPECT_EQ(std::get<bool>(args[1]), true);
    EXPECT_EQ(std::get<double>(args[2]), 2.5);
    // The length is given because the text holds a zero byte: 4 + 1 + 5 = 10 bytes. Built from the
    // literal alone, the expected string would end after "text".
    EXPECT_EQ(std::get<std::string>(args[3]), std::string("text\0bytes", 10));
    EXPECT_EQ(std::get<Vec3>(args[4]), (Vec3{1, 2, 3}));
    // Scripts give three components; the alpha of 1 is added when the Color3 is made.
    EXPECT_EQ(std::get<Color>(args[5]), (Color{0.5f, 0, 1, 1}));
    EXPECT_EQ(std::get<InstancePtr>(args[6]), h.game->workspace());
    EXPECT_EQ(std::get<Vec2>(args[7]), (Vec2{4, 5}));
    EXPECT_EQ(std::get<UDim2>(args[8]), (UDim2{1, 2, 3, 4}));
    const TablePtr& table = std::get<TablePtr>(args[9]);
    ASSERT_EQ(table->entries.size(), 3u);
    // The walk gives the array part first, so entries 0 and 1 are the keys 1 and 2, and the named
    // key comes last.
    EXPECT_EQ(std::get<double>(table->entries[0].first), 1);
    EXPECT_EQ(std::get<double>(table->entries[0].second), 10);
    EXPECT_EQ(std::get<std::string>(table->entries[2].first), "key");
    const TablePtr& nested = std::get<TablePtr>(table->entries[2].second);
    ASSERT_EQ(nested->entries.size(), 1u);
    EXPECT_EQ(std::get<bool>(nested->entries[0].second), false);

    // A frozen table keeps its entries out of the VM's sight: they are sent all the same.
    EXPECT_THAT(run("workspace.Remote:FireServer(table.freeze({7, 8, key = 'v'}))"), IsEmpty());
    // The second script adds its own call, so the newest one is read.
    const TablePtr& frozen = std::get<TablePtr>(hooks.calls.back().second.at(0));
    ASSERT_EQ(frozen->entries.size(), 3u);
    EXPECT_EQ(std::get<double>(frozen->entries[1].second), 8);
    EXPECT_EQ(std::get<std::string>(frozen->entries[2].second), "v");
}

TEST_F(RemoteEvents, RefusalsNameTheArgument) {
    // Sources paired with the ending of the error they must raise. Eight wraps around an empty
    // table make nine levels, at depths 0 to 8, one past the limit; a table that contains itself
    // ends at the same depth check, as there is no separate search for cycles. The argument number
    // must follow the position, as with print in second place.
    const std::pair<const char*, const char*> cases[] = {
        {"local t = {} for i = 1, 4097 do t[i] = i end workspace.Remote:FireServer(t)",
         "argument 1: tables with more than 4096 entries cannot be sent"},
        {"local t = {} for i = 1, 8 do t = {t} end workspace.Remote:FireServer(t)",
         "argument 1: tables are nested too deeply to send"},
        {"workspace.Remote:FireServer(1, print)", "argument 2: a function cannot be sent"},
        {"workspace.Remote:FireServer(1, 2, {[{}] = 1})", "argument 3: tables used as keys cannot be sent"},
        {"workspace.Remote:FireServer({x = {y = coroutine.create(print)}})", "argument 1: a thread cannot be sent"},
        {"workspace.Remote:FireServer(workspace.Changed)", "argument 1: a Signal cannot be sent"},
        {"workspace.Remote:FireServer(workspace.Changed:Connect(print))", "argument 1: a Connection cannot be sent"},
        {"workspace.Remote:FireServer(UDim2.new().X)", "argument 1: a UDim cannot be sent"},
        {"workspace.Remote:FireServer(buffer.create(1))", "argument 1: a buffer cannot be sent"},
        {"local t = {} t.self = t workspace.Remote:FireServer(t)", "argument 1: tables are nested too deeply to send"},
    };
    for (const auto& [source, expected] : cases) {
        h.addScript(source, nullptr, "Sender");
        h.start();
        const std::vector<std::string> errors = h.takeErrors();
        // Stops at the first case with another number of errors, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << source;
        EXPECT_THAT(errors[0], EndsWith(expected)) << source;
        // Removed so that the next start runs only the next case; a script left here would add its
        // own error to the count. In the client role the harness's scripts are found under
        // StarterPlayer.
        h.game->getService("StarterPlayer")->findFirstChild("Sender")->destroy();
    }
    // A refusal comes while the arguments are converted, so not even a part of a call reaches the
    // hooks.
    EXPECT_THAT(hooks.calls, IsEmpty());
}

// The largest input that still passes: 4096 entries in one table, and seven wraps around an empty
// table, which makes eight tables at depths 0 to 7.
TEST_F(RemoteEvents, LimitsAreInclusive) {
    EXPECT_THAT(run(R"(
        local wide = {} for i = 1, 4096 do wide[i] = i end
        local deep = {} for i = 1, 7 do deep = {deep} end
        workspace.Remote:FireServer(wide, deep)
    )"),
                IsEmpty());
    ASSERT_EQ(hooks.calls.size(), 1u);
    EXPECT_EQ(std::get<TablePtr>(hooks.calls[0].second[0])->entries.size(), 4096u);
    int depth = 0;
    // Follows the single entry of each table down to the empty innermost one, counting the seven
    // steps between.
    for (TablePtr t = std::get<TablePtr>(hooks.calls[0].second[1]); !t->entries.empty();
         t = std::get<TablePtr>(t->entries[0].second)) {
        ++depth;
    }
    EXPECT_EQ(depth, 7);
}

// A table that refers to the same large table at every level would expand to 4096^7 values;
// marshalling counts every entry it visits and refuses it at once.
TEST_F(RemoteEvents, SharedTablesCannotExpandWithoutBound) {
    const std::vector<std::string> errors = run(R"(
        local t = {}
        for level = 1, 7 do
            local wider = {}
            for i = 1, 4096 do wider[i] = t end
            t = wider
        end
        workspace.Remote:FireServer(1, t)
    )");
    ASSERT_EQ(errors.size(), 1u);
    // No table here holds more than 4096 entries, and the innermost lies at depth 7, which is
    // allowed. The refusal therefore comes from the count kept over the whole argument, though its
    // text is the same as for one oversized table.
    EXPECT_THAT(errors[0], EndsWith("argument 2: tables with more than 4096 entries cannot be sent"));
    EXPECT_THAT(hooks.calls, IsEmpty());
}

TEST_F(RemoteEvents, EntriesAreCountedPerArgumentAndStringBytesPerCall) {
    // 16 MiB, or 16777216 bytes, which is also the number in the expected message. It is set
    // before the script runs because the string budget is read from the limits at each call.
    h.limits.memoryBytes = 16u << 20;
    // One argument holds 4 * 4095 + 4 = 16384 entries, and passing it twice works only if the
    // count starts again for the second. The strings are 1 MiB each and are charged at every
    // occurrence, although the VM holds s once: 16 would fit exactly, the 17th is refused, and 15
    // pass.
    EXPECT_THAT(run(R"(
        local four = {}
        for i = 1, 4 do
            local t = {} for j = 1, 4095 do t[j] = j end
            four[i] = t
        end
        workspace.Remote:FireServer(four, four)
        local s = string.rep("x", 1024 * 1024)
        local many = {} for i = 1, 17 do many[i] = s end
        print(pcall(function() workspace.Remote:FireServer(many) end))
        local fifteen = {} for i = 1, 15 do fifteen[i] = s end
        workspace.Remote:FireServer(fifteen)
    )"),
                IsEmpty());
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_THAT(prints[0], EndsWith("argument 1: strings of more than 16777216 bytes in all cannot be sent"));
    // The accepted calls are the one with two tables and the one with fifteen strings; the refused
    // one in between left nothing.
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(std::get<TablePtr>(hooks.calls[1].second[0])->entries.size(), 15u);
}

TEST_F(RemoteEvents, ServerSideCallsAndRefusalsFromTheNetwork) {
    // The harness was built as a client. The role must change before the script runs, as it
    // decides which Fire calls are allowed.
    h.game->setRole(NetworkRole::Server);
    ScriptHarness::add<Player>(h.game->players(), "Ann");
    EXPECT_THAT(run(R"(
        local remote = workspace.Remote
        local ann = game.Players:GetPlayers()[1]
        remote:FireClient(ann, "hello", 1)
        remote:FireAllClients()
        print(pcall(function() remote:FireServer(1) end))
        print(pcall(function() remote:FireClient(ann, print) end))
    )"),
                IsEmpty());
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.calls[0].first, "client Ann");
    EXPECT_EQ(hooks.calls[0].second.size(), 2u);
    EXPECT_EQ(hooks.calls[1].first, "all");
    EXPECT_THAT(hooks.calls[1].second, IsEmpty());
    // FireClient's player is not counted among the arguments, so the function after it is argument
    // 1.
    EXPECT_THAT(h.takePrints(), ElementsAre(EndsWith("FireServer can only be called on a client"),
                                           EndsWith("argument 1: a function cannot be sent")));

    // From here the hooks turn down each call, and their text must reach the script as its error.
    hooks.refusal = "The event was refused";
    h.addScript("workspace.Remote:FireAllClients(1)", nullptr, "Refused");
    // The first script is removed so that starting again does not repeat its calls, which would
    // now fail and add errors.
    h.game->getService("ServerScriptService")->findFirstChild("Sender")->destroy();
    h.start();
    EXPECT_THAT(h.takeErrors(), ElementsAre("ServerScriptService.Refused:1: The event was refused"));
}

// Values that arrive from the network are pushed into scripts as they are; table entries whose key
// cannot be a table key (nil, NaN, a vector with a NaN component, an instance the receiver does not
// have) are left out, and equal keys are one key.
TEST_F(RemoteEvents, ReceivedValuesReachHandlers) {
    // The handler counts with select("#", ...) because the arguments include nils, where the
    // length of a packed table would be unreliable. It expects the table as the last argument, and
    // sorts the keys since pairs promises no order.
    EXPECT_THAT(run(R"(
        workspace.Remote.OnClientEvent:Connect(function(...)
            local out = {}
            for i = 1, select("#", ...) do
                local v = select(i, ...)
                out[i] = type(v) == "table" and "table" or tostring(v)
            end
            print(table.concat(out, " "))
            local t = select(select("#", ...), ...)
            local keys = {}
            for k, v in pairs(t) do keys[#keys + 1] = tostring(k) .. "=" .. tostring(v) end
            table.sort(keys)
            print(table.concat(keys, " "))
        end)
    )"),
                IsEmpty());
    // Built by hand, because a script could not make such a table. Of the ten entries, four have
    // unusable keys, "a" and the vector appear twice, and the entry for 2 has a nil value, which
    // stores nothing. Three keys remain.
    auto table = std::make_shared<ValueTable>();
    table->entries = {
        {Value{}, Value{1.0}},
        {Value{std::numeric_limits<double>::quiet_NaN()}, Value{2.0}},
        {Value{InstancePtr{}}, Value{3.0}},
        {Value{std::string("a")}, Value{4.0}},
        {Value{std::string("a")}, Value{5.0}},
        {Value{1.0}, Value{h.game->workspace()}},
        {Value{2.0}, Value{}},
        {Value{Vec3{std::numeric_limits<float>::quiet_NaN(), 0, 0}}, Value{6.0}},
        {Value{Vec3{1, 2, 3}}, Value{7.0}},
        {Value{Vec3{1, 2, 3}}, Value{8.0}},
    };
    remote->OnClientEvent.fire({Value{}, Value{true}, Value{7.5}, Value{Vec3{1, 2, 3}}, Value{Color{1, 0, 0, 1}},
                                Value{Vec2{1, 2}}, Value{UDim2{1, 2, 3, 4}}, Value{InstancePtr{}},
                                Value{TablePtr(table)}});
    h.step();
    EXPECT_THAT(h.takeErrors(), IsEmpty());
    // The empty instance arrives as nil. In the second line the later values 5 and 8 win, and "1,
    // 2, 3=8" sorts before "1=Workspace" because a comma comes before an equals sign.
    EXPECT_THAT(h.takePrints(), ElementsAre("nil true 7.5 1, 2, 3 1, 0, 0 1, 2 {1, 2}, {3, 4} nil table",
                                           "1, 2, 3=8 1=Workspace a=5"));
}

}  // namespace
}  // namespace orvane::testing
