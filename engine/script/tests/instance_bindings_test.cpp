/*
 * Checks what a script sees of engine instances: identity, member lookup, property reads and
 * writes, argument and error texts, service methods, signals and lifetime. Each test sets up a
 * game through a ScriptHarness, adds instances from C++ where it needs them, runs Luau text and
 * compares the collected prints and errors with the expected ones; some then look at the C++
 * object too. Error tables go through expectErrors instead. Signal handlers run deferred, so a
 * change made from C++ after the run shows up in the prints only once step has been called.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/input.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/sound.h"
#include "engine/script/tests/script_harness.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One row of an error table. When expectErrors runs with exact set to false, expected need only
// occur somewhere in the error, so a fragment such as "(Instance expected)" is enough.
struct ErrorCase {
    std::string source;
    std::string expected;  // the whole text after the script's location
};

// Runs each case as its own script and checks the error it raised.
void expectErrors(ScriptHarness& h, const std::vector<ErrorCase>& cases, bool exact = true) {
    // All sources go to the harness in one call, and the loop pairs errors with cases by index: it
    // relies on one entry per case, in the order given.
    std::vector<std::string> sources;
    for (const ErrorCase& c : cases) sources.push_back(c.source);
    const std::vector<std::string> errors = h.firstLineErrorOfEach(sources);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (exact) {
            // A mismatch is recorded without ending the loop, so one run reports every wrong row;
            // the streamed source tells which row it was.
            EXPECT_EQ(errors[i], cases[i].expected) << cases[i].source;
        } else {
            EXPECT_THAT(errors[i], HasSubstr(cases[i].expected)) << cases[i].source;
        }
    }
}

// The returned pointer lets a test inspect the part after a script has renamed or unparented it.
// It also keeps the part alive, so a lifetime test has to drop it first.
std::shared_ptr<Part> addPart(ScriptHarness& h, const std::string& name) {
    return ScriptHarness::add<Part>(h.game->workspace(), name);
}

// Each route to an instance must yield the same value. The rawequal check matters most: it
// bypasses any __eq metamethod, so it would fail if two reads of workspace.Brick produced two
// userdata.
TEST(InstanceBindings, OneUserdataPerInstance) {
    ScriptHarness h;
    addPart(h, "Brick");
    h.run(R"(
        print(workspace.Brick == workspace:FindFirstChild("Brick"), rawequal(workspace.Brick, workspace.Brick))
        print(workspace == game:GetService("Workspace"), game.Workspace == workspace)
        print(workspace:GetChildren()[1] == workspace.Brick, workspace.Brick.Parent == workspace)
        print(workspace.Brick, tostring(game), getmetatable(workspace.Brick), type(workspace.Brick))
    )");
    // One element per print call, its arguments joined by tabs. An instance prints as its Name,
    // and its metatable stays hidden from scripts behind a fixed text.
    EXPECT_THAT(h.takePrints(), ElementsAre("true\ttrue", "true\ttrue", "true\ttrue",
                                           "Brick\tGame\tThe metatable is locked\tuserdata"));
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

// The children take the names of a property, an event and a method of the part. Dot access must
// prefer those members, so only Plain, which clashes with nothing, is reached as a child;
// FindFirstChild ignores members and still finds the shadowed folders.
TEST(InstanceBindings, MembersShadowInOrderPropertyEventMethodChild) {
    ScriptHarness h;
    auto part = addPart(h, "Brick");
    for (const char* name : {"Name", "Changed", "Destroy", "Plain"}) {
        ScriptHarness::add<Folder>(part, name);
    }
    // brick.Source reaches this Script as a child. Reading Source on the Script itself then names
    // its hidden property, with no child of that name to fall back on, and raises.
    h.addScript("", part, "Source");
    h.run(R"(
        local brick = workspace.Brick
        print(brick.Name, tostring(brick.Changed), type(brick.Destroy), brick.Plain.ClassName)
        print(brick:FindFirstChild("Name").ClassName, brick:FindFirstChild("Changed").ClassName)
        -- A property hidden from scripts counts as absent: the child of that name shows.
        print(brick.Source.ClassName, brick.Source.Source)
    )");
    // The script has three print calls but yields two lines: the last one fails while its
    // arguments are evaluated, before print is entered.
    EXPECT_THAT(h.takePrints(), ElementsAre("Brick\tSignal Changed\tfunction\tFolder", "Folder\tFolder"));
    EXPECT_THAT(h.takeErrors(), ElementsAre(HasSubstr("Source is not a valid member of Script \"Workspace.Brick.Source\"")));
}

// Covers vectors, colours, booleans, numbers, a string with a fixed set of values, UI coordinates
// and instance references, each written by the script and read back.
TEST(InstanceBindings, PropertiesOfEveryKindReadAndWrite) {
    ScriptHarness h;
    auto part = addPart(h, "Brick");
    h.run(R"(
        local brick = workspace.Brick
        brick.Position = Vector3.new(1, 2.5, -3)
        brick.Color = Color3.fromRGB(255, 0, 0)
        brick.Anchored = true
        brick.Transparency = 0.25
        brick.Shape = "ball"
        brick.Name = "Renamed"
        print(brick.Position, brick.Color, brick.Anchored, brick.Transparency, brick.Shape, brick.Name)
        local gui = Instance.new("Frame")
        gui.Position = UDim2.new(0.5, 10, 0, 20)
        gui.AnchorPoint = Vector2.new(0.5, 1)
        print(gui.Position, gui.AnchorPoint)
        local folder = Instance.new("Folder", workspace)
        brick.Parent = folder
        print(brick.Parent == folder, brick:GetFullName())
        brick.Parent = nil
        print(brick.Parent)
    )");
    // Values may come back in another form than they were written: fromRGB(255, 0, 0) reads as
    // components from 0 to 1, and the shape "ball" as "Ball". The full name starts at Workspace
    // and leaves out the game itself.
    EXPECT_THAT(h.takePrints(), ElementsAre("1, 2.5, -3\t1, 0, 0\ttrue\t0.25\tBall\tRenamed", "{0.5, 10}, {0, 20}\t0.5, 1",
                                           "true\tWorkspace.Folder.Renamed", "nil"));
    // Looks at the engine's own object, to show that the assignments reached it and not just a
    // script-side value. The part is still there to ask after Parent became nil because the test
    // holds it.
    EXPECT_EQ(part->position(), (Vec3{1, 2.5f, -3}));
    EXPECT_TRUE(part->anchored());
    EXPECT_EQ(part->parent(), nullptr);
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(InstanceBindings, StringLengthLimit) {
    ScriptHarness h;
    // A small limit puts both sides of the boundary in reach: the name of 10 bytes is accepted,
    // the one of 11 is refused.
    h.limits.maxStringBytes = 10;
    addPart(h, "Brick");
    h.run(R"(
        workspace.Brick.Name = string.rep("x", 10)
        print(workspace:FindFirstChild("xxxxxxxxxx") ~= nil)
        workspace.xxxxxxxxxx.Name = string.rep("y", 11)
    )");
    EXPECT_THAT(h.takePrints(), ElementsAre("true"));
    EXPECT_THAT(h.takeErrors(),
                ElementsAre("ServerScriptService.Script:4: Unable to assign property Name. Strings can be at most 10 "
                            "bytes"));
}

TEST(InstanceBindings, ErrorTexts) {
    ScriptHarness h;
    addPart(h, "Brick");
    // The lock stops scripts from moving or destroying the folder but not from adding children to
    // it: the row that creates a Part under Locked gets past that call and fails only at the
    // destroyed parent.
    ScriptHarness::add<Folder>(h.game->workspace(), "Locked")->setParentLocked(true);
    // The rows share one game, so none may remove or rename Brick or Locked. The harness plays
    // neither server nor client by default, which is why FireServer and FireAllClients are both
    // refused. A row may hold calls that must succeed before the one that raises: GetPlayers
    // accepts a wrong receiver, Sound's Stop does not. The last row waits inside a table.sort
    // comparator, where the coroutine cannot yield.
    expectErrors(h, {
        {"local _ = workspace.Brick.Nope", "Nope is not a valid member of Part \"Workspace.Brick\""},
        {"workspace.Brick.Nope = 1", "Nope is not a valid member of Part \"Workspace.Brick\""},
        {"workspace.Brick.Changed = 1", "Changed is not a valid member of Part \"Workspace.Brick\""},
        {"local s = Instance.new('Script') local _ = s.Source", "Source is not a valid member of Script \"Script\""},
        {"local s = Instance.new('Script') s.Source = ''", "Source is not a valid member of Script \"Script\""},
        {"workspace.Brick.ClassName = 'x'", "Unable to assign property ClassName. Property is read only"},
        {"game.Players.LocalPlayer = nil", "Unable to assign property LocalPlayer. Property is read only"},
        {"workspace.Brick.Name = 5", "Unable to assign property Name. string expected, got number"},
        {"workspace.Brick.Position = 5", "Unable to assign property Position. Vector3 expected, got number"},
        {"workspace.Brick.Transparency = '1'", "Unable to assign property Transparency. number expected, got string"},
        {"workspace.Brick.Transparency = nil", "Unable to assign property Transparency. number expected, got nil"},
        {"workspace.Brick.Color = Vector2.new()", "Unable to assign property Color. Color3 expected, got Vector2"},
        {"workspace.Brick.Parent = workspace.Brick.Changed",
         "Unable to assign property Parent. Instance expected, got Signal"},
        {"workspace.Brick.Anchored = 1", "Unable to assign property Anchored. boolean expected, got number"},
        {"workspace.Brick.Shape = 'Cube'", "Shape must be Block, Ball, Cylinder or Wedge"},
        {"workspace.Locked.Parent = nil", "The Parent property of Workspace.Locked is locked"},
        {"workspace.Locked:Destroy()", "Workspace.Locked cannot be destroyed"},
        {"Instance.new('Part', workspace.Locked):Destroy() local p = Instance.new('Part') p:Destroy() "
         "Instance.new('Part', p)",
         "Cannot parent Part to Part, which has been destroyed"},
        {"Instance.new('Workspace')", "Unable to create an Instance of type \"Workspace\""},
        {"Instance.new('Player')", "Unable to create an Instance of type \"Player\""},
        {"Instance.new('GuiObject')", "Unable to create an Instance of type \"GuiObject\""},
        {"Instance.new('Nonsense')", "Unable to create an Instance of type \"Nonsense\""},
        {"game:GetService('Nonsense')", "'Nonsense' is not a valid service name"},
        {"game.GetService(workspace, 'Workspace')", "'Workspace' is not a valid service name"},
        {"workspace.Brick:GetPropertyChangedSignal('Nope')", "Nope is not a valid property name of Part"},
        {"Instance.new('Script'):GetPropertyChangedSignal('Source')", "Source is not a valid property name of Script"},
        {"game.Lighting.GetMinutesAfterMidnight(workspace)", "Expected Lighting (call with \":\")"},
        {"game.Lighting.SetMinutesAfterMidnight(workspace, 1)", "Expected Lighting (call with \":\")"},
        {"Instance.new('RemoteEvent').FireServer(workspace)", "Expected RemoteEvent (call with \":\")"},
        {"Instance.new('Sound').Play(workspace)", "Expected Sound (call with \":\")"},
        {"game.Players.GetPlayers(workspace.Brick) Instance.new('Sound').Stop(workspace)",
         "Expected Sound (call with \":\")"},
        {"Instance.new('RemoteEvent'):FireServer(1)", "FireServer can only be called on a client"},
        {"Instance.new('RemoteEvent'):FireAllClients(1)", "FireAllClients can only be called on the server"},
        {"local c = workspace.Changed:Connect(print) local _ = c.Nope", "Nope is not a valid member of Connection"},
        {"table.sort({1, 2}, function() workspace.Changed:Wait() return false end)", "Signal:Wait cannot yield here"},
    });
}

TEST(InstanceBindings, WrongArgumentTypesNameTheExpectedType) {
    ScriptHarness h;
    addPart(h, "Brick");
    // With colon syntax the receiver is argument 1, so the first written argument is reported as
    // #2; Instance.new has no receiver and counts from #1. A number passes as a string argument,
    // so Instance.new(5) fails on the class name "5" and not on the type. FireClient tells a
    // non-instance from an instance of the wrong class. Fragments that stop after "expected" leave
    // the wording for an absent argument open.
    expectErrors(h, {
        {"workspace.GetChildren()", "(Instance expected)"},
        {"workspace.GetChildren(5)", "(Instance expected, got number)"},
        {"workspace:FindFirstChild()", "argument #2 to 'FindFirstChild' (string expected"},
        {"workspace:FindFirstChild({})", "argument #2 to 'FindFirstChild' (string expected, got table)"},
        {"workspace.Changed.Connect(workspace, print)", "(Signal expected, got Instance)"},
        {"workspace.Changed:Connect(5)", "argument #2 to 'Connect' (function expected, got number)"},
        {"local c = workspace.Changed:Connect(print) c.Disconnect(workspace)", "(Connection expected, got Instance)"},
        {"Instance.new('RemoteEvent'):FireClient(workspace)", "argument #2 to 'FireClient' (Player expected, got Instance)"},
        {"Instance.new('RemoteEvent'):FireClient(5)", "argument #2 to 'FireClient' (Instance expected, got number)"},
        {"Instance.new(5)", "Unable to create an Instance of type \"5\""},
        {"Instance.new('Part', 5)", "argument #2 to 'new' (Instance expected, got number)"},
        {"Instance.new()", "argument #1 to 'new' (string expected"},
        {"game.Lighting:SetMinutesAfterMidnight('x')", "argument #2 to 'SetMinutesAfterMidnight' (number expected"},
    }, false);
    // Nothing was created by the refused calls.
    EXPECT_EQ(h.game->workspace()->children().size(), 1u);
}

// Runs in a game that is neither server nor client, so IsServer and IsClient both print false.
TEST(InstanceBindings, InstanceMethods) {
    ScriptHarness h;
    h.run(R"(
        local model = Instance.new("Model", workspace)
        model.Name = "M"
        local a = Instance.new("Part", model)
        a.Name = "A"
        local folder = Instance.new("Folder", model)
        local b = Instance.new("Part", folder)
        b.Name = "B"
        local names = {}
        for _, d in ipairs(model:GetDescendants()) do names[#names + 1] = d.Name end
        print(#model:GetChildren(), table.concat(names, ","))
        print(model:FindFirstChild("B"), model:FindFirstChild("B", true), model:FindFirstChildOfClass("Folder"))
        print(model:FindFirstChildOfClass("Instance"), a:IsA("Part"), a:IsA("Instance"), a:IsA("Model"))
        print(b:GetFullName(), game:GetFullName())
        local copy = model:Clone()
        print(copy.Parent, copy.Name, #copy:GetDescendants(), copy.A ~= a)
        print(workspace:Clone(), game:Clone())
        model:ClearAllChildren()
        print(#model:GetChildren(), a.Parent)
        model:Destroy()
        print(model.Parent)
        print(game:GetService("ServerStorage").ClassName, game:GetService("RunService"):IsServer(),
              game:GetService("RunService"):IsClient(), #game.Players:GetPlayers())
    )");
    // B sits inside Folder, so FindFirstChild finds it only with the recursive flag.
    // FindFirstChildOfClass wants the exact class and returns nil for "Instance", while IsA
    // accepts a base class. A clone has no parent but brings all 3 descendants; Workspace and the
    // game itself clone to nil. Clearing the children also unparents a, which the script still
    // holds.
    EXPECT_THAT(h.takePrints(), ElementsAre("2\tA,Folder,B", "nil\tB\tFolder", "nil\ttrue\ttrue\tfalse",
                                           "Workspace.M.Folder.B\tGame", "nil\tM\t3\ttrue", "nil\tnil", "0\tnil",
                                           "nil", "ServerStorage\tfalse\tfalse\t0"));
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(InstanceBindings, ServiceMethods) {
    ScriptHarness h(NetworkRole::Server);
    ScriptHarness::add<Player>(h.game->players(), "Ann")->setClubs({{7, ClubRole::Admin}, {9, ClubRole::Member}});
    auto input = std::static_pointer_cast<UserInputService>(h.game->getService("UserInputService"));
    input->pointerPosition = {10, 20};
    // Nothing ends these inputs, so the key and the button still count as held when the script
    // asks.
    input->onInputBegan("Space", "Keyboard", false);
    input->onInputBegan("", "MouseButton1", false);
    auto sound = ScriptHarness::add<Sound>(h.game->workspace(), "Sound");
    h.run(R"(
        local run = game:GetService("RunService")
        print(run:IsServer(), run:IsClient(), run.IsServer(workspace))
        local players = game.Players:GetPlayers()
        local ann = players[1]
        print(#players, ann.Name, ann.UserId, ann:IsInClub(7), ann:IsInClub(8), ann:GetRankInClub(7),
              ann:GetRoleInClub(9), ann:GetRoleInClub(1))
        for _, club in ipairs(ann:GetClubs()) do print(club.Id, club.Role, club.Rank) end
        local input = game:GetService("UserInputService")
        print(input:IsKeyDown(Enum.KeyCode.Space), input:IsKeyDown("A"),
              input:IsMouseButtonPressed(Enum.UserInputType.MouseButton1), input:GetMouseLocation())
        local sound = workspace.Sound
        sound:Play()
        print(sound.Playing)
        sound:Stop()
        print(sound.Playing)
        local lighting = game.Lighting
        lighting:SetMinutesAfterMidnight(6 * 60 + 90)
        print(lighting.ClockTime, lighting:GetMinutesAfterMidnight())
        lighting:SetMinutesAfterMidnight(-60)
        print(lighting.ClockTime)
        lighting:SetMinutesAfterMidnight(12 * 60)
        local sun, moon = lighting:GetSunDirection(), lighting:GetMoonDirection()
        print(sun.Y > 0.5, (sun + moon).Magnitude < 1e-6, math.abs(sun.Magnitude - 1) < 1e-6)
    )");
    // IsServer ignores its receiver and is true even for workspace. Club 1, which Ann is not in,
    // gives the role Guest. 6 * 60 + 90 is 450 minutes, a ClockTime of 7.5, and -60 wraps round to
    // 23. At noon the sun stands high, with the moon exactly opposite.
    EXPECT_THAT(h.takePrints(),
                ElementsAre("true\tfalse\ttrue", "1\tAnn\t0\ttrue\tfalse\t2\tMember\tGuest", "7\tAdmin\t2", "9\tMember\t1",
                            "true\tfalse\ttrue\t10, 20", "true", "false", "7.5\t450", "23", "true\ttrue\ttrue"));
    // Stop ends playback but leaves the count, so the one Play call still shows.
    EXPECT_EQ(sound->playCount(), 1);
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(InstanceBindings, SignalsConnectOnceWaitAndDisconnect) {
    ScriptHarness h;
    auto part = addPart(h, "Brick");
    h.run(R"(
        local brick = workspace.Brick
        brick.Changed:Connect(function(name) print("changed", name) end)
        brick:GetPropertyChangedSignal("Position"):Once(function(...) print("position once", select("#", ...)) end)
        local c = brick.ChildAdded:Connect(function(child) print("child", child.Name) end)
        print(c.Connected, tostring(brick:GetPropertyChangedSignal("Size")), c.Disconnect == c.Disconnect)
        task.spawn(function() print("waited", brick.Changed:Wait()) end)
        print(brick.Changed.Nope)
        brick.Name = "Brick"
        brick.Size = Vector3.new(1, 1, 1)
        brick.Position = Vector3.new(0, 1, 0)
        brick.Position = Vector3.new(0, 2, 0)
        Instance.new("Folder", brick).Name = "First"
        local disconnect = c.Disconnect
        disconnect(c)
        c.Disconnect(c)
        print(c.Connected)
        Instance.new("Folder", brick)
    )");
    // The first three lines come from the script itself, before any handler. Setting Name to its
    // present value fires nothing. The waiter resumes once, with Size; the Once handler runs for
    // the first of two Position changes and gets no arguments. The first folder was added before
    // the disconnect, so its event still arrives, and prints the name set after creation; the
    // second folder has no listener left.
    EXPECT_THAT(h.takePrints(),
                ElementsAre("true\tSignal SizeChanged\tfalse", "nil", "false", "changed\tSize", "waited\tSize",
                            "changed\tPosition", "position once\t0", "changed\tPosition", "child\tFirst"));
    // By now the Once handler and the waiter are spent, so a change from C++ reaches the Changed
    // handler alone.
    part->setPosition({5, 5, 5});
    h.step();
    EXPECT_THAT(h.takePrints(), ElementsAre("changed\tPosition"));
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(InstanceBindings, HandlersNeverRunInsideTheFiringCode) {
    ScriptHarness h;
    auto part = addPart(h, "Brick");
    h.run(R"(
        workspace.Brick.Changed:Connect(function(name) print("handler", name) end)
        workspace.Brick.Name = "Renamed"
        print("after assignment")
    )");
    // The handler was queued by the assignment and ran only after the script had finished, yet
    // still within run.
    EXPECT_THAT(h.takePrints(), ElementsAre("after assignment", "handler\tName"));
    part->setName("Engine");
    EXPECT_THAT(h.takePrints(), IsEmpty());
    // Events queued before the destruction, including its own change of Parent, are still
    // delivered at the next step; a change made afterwards reaches no handler.
    part->destroy();
    h.step();
    EXPECT_THAT(h.takePrints(), ElementsAre("handler\tName", "handler\tParent"));
    part->setName("After destroy");
    h.step();
    EXPECT_THAT(h.takePrints(), IsEmpty());
}

TEST(InstanceBindings, InstancesLiveWhileScriptsHoldThem) {
    ScriptHarness h;
    std::weak_ptr<Instance> weak;
    {
        // The strong pointer ends with this block. As the script also takes the part out of the
        // tree, its local variable, captured by the delayed function, is what keeps the part
        // alive.
        auto part = addPart(h, "Brick");
        weak = part;
        h.run(R"(
            local kept = workspace.Brick
            kept.Parent = nil
            task.delay(1, function() kept.Name = "Still here" print(kept.Name) end)
        )");
    }
    // Half of the one-second delay: the function is still pending, so the part must exist. The
    // second half step brings the clock to exactly 1, and the function can still rename the part.
    h.step(0.5);
    EXPECT_FALSE(weak.expired());
    h.step(0.5);
    EXPECT_THAT(h.takePrints(), ElementsAre("Still here"));
}

}  // namespace
}  // namespace orvane::testing
