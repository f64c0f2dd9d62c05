#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/part.h"
#include "engine/core/remote_event.h"
#include "engine/script/tests/script_harness.h"

namespace orvane::testing {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(TaskScheduling, WaitReturnsTheElapsedRuntimeTime) {
    ScriptHarness h;
    h.run("print(task.wait(1))");
    h.step(0.4);
    h.step(0.4);
    EXPECT_THAT(h.takePrints(), IsEmpty());
    h.step(0.4);
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_NEAR(std::stod(prints[0]), 1.2, 1e-9);
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(TaskScheduling, ZeroNegativeAndNaNWaitsWakeAtTheNextStep) {
    ScriptHarness h;
    h.run(R"(
        task.spawn(function() print("zero", task.wait(0)) end)
        task.spawn(function() print("none", task.wait()) end)
        task.spawn(function() print("negative", task.wait(-5)) end)
        task.spawn(function() print("nan", task.wait(0/0)) end)
        task.delay(0/0, function() print("delayed nan") end)
        task.delay(-1, function() print("delayed negative") end)
        task.spawn(function() print("long", task.wait(math.huge)) end)
    )");
    EXPECT_THAT(h.takePrints(), IsEmpty());
    h.step(0.25);
    EXPECT_THAT(h.takePrints(), ElementsAre("zero\t0.25", "none\t0.25", "negative\t0.25", "nan\t0.25",
                                           "delayed nan", "delayed negative"));
    h.step(1e9);
    EXPECT_THAT(h.takePrints(), IsEmpty());
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(TaskScheduling, DueWaitsResumeByWakeTimeThenInSchedulingOrder) {
    ScriptHarness h;
    h.run(R"(
        task.spawn(function() task.wait(0.5) print("a") end)
        task.spawn(function() task.wait(0.5) print("b") end)
        task.spawn(function() task.wait(0.2) print("c") end)
        task.delay(0.3, print, "d")
        task.spawn(function() task.wait(2) print("late") end)
    )");
    h.step(1);
    EXPECT_THAT(h.takePrints(), ElementsAre("c", "d", "a", "b"));
}

TEST(TaskScheduling, ATaskThatWaitsAgainIsNotResumedTwiceInOneStep) {
    ScriptHarness h;
    h.run(R"(
        task.spawn(function()
            print("first", task.wait(0))
            print("second", task.wait(0))
        end)
    )");
    h.step(0.5);
    EXPECT_THAT(h.takePrints(), ElementsAre("first\t0.5"));
    h.step(0.5);
    EXPECT_THAT(h.takePrints(), ElementsAre("second\t0.5"));
}

TEST(TaskScheduling, HeartbeatHandlersRunAfterTheDueWaitsWithTheStepTime) {
    ScriptHarness h;
    h.run(R"(
        game:GetService("RunService").Heartbeat:Connect(function(dt) print("beat", dt) end)
        task.spawn(function() task.wait(0) print("waited") end)
        task.spawn(function() print("wait on beat", game:GetService("RunService").Heartbeat:Wait()) end)
    )");
    h.step(0.125);
    EXPECT_THAT(h.takePrints(), ElementsAre("waited", "beat\t0.125", "wait on beat\t0.125"));
}

TEST(TaskScheduling, DeferredWorkRunsAtTheEndOfStartAndStep) {
    ScriptHarness h;
    h.run(R"(
        task.defer(print, "deferred", 1, 2)
        print("spawned returns", type(task.spawn(print, "spawned")))
        local co = task.defer(function() print("deferred again") end)
        print("defer returns", type(co))
    )");
    EXPECT_THAT(h.takePrints(), ElementsAre("spawned", "spawned returns\tthread", "defer returns\tthread",
                                           "deferred\t1\t2", "deferred again"));
}

// A chain of handlers, each firing the next link's signal: ten links per step, the rest in the
// steps that follow.
TEST(TaskScheduling, DeferredChainsRunAtMostTenPassesPerStep) {
    ScriptHarness h;
    h.run(R"(
        local parts = {}
        for i = 1, 25 do
            parts[i] = Instance.new("Part")
        end
        for i = 1, 25 do
            parts[i].Changed:Connect(function()
                print(i)
                if parts[i + 1] then parts[i + 1].Name = "fired" end
            end)
        end
        game:GetService("RunService").Heartbeat:Once(function() parts[1].Name = "go" end)
    )");
    h.step();
    // Pass 1 runs the Heartbeat handler, passes 2 to 10 the first nine links.
    EXPECT_EQ(h.takePrints().size(), 9u);
    h.step();
    EXPECT_EQ(h.takePrints().size(), 10u);
    h.step();
    EXPECT_EQ(h.takePrints().size(), 6u);
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(TaskScheduling, DeferredTaskDeferringItselfNeverStopsTheStep) {
    ScriptHarness h;
    h.run(R"(
        local n = 0
        local function again() n = n + 1 task.defer(again) end
        task.defer(again)
        game:GetService("RunService").Heartbeat:Connect(function() print(n) end)
    )");
    EXPECT_EQ(h.takePrints().size(), 0u);
    h.step();
    // Ten passes at start, then the Heartbeat handler joins the first pass of the step.
    EXPECT_THAT(h.takePrints(), ElementsAre("11"));
}

TEST(TaskScheduling, ScriptErrorsEndOnlyTheirCoroutine) {
    ScriptHarness h;
    h.run(R"(
        local co = task.spawn(function() error("spawned failure") end)
        print("after spawn", type(co), coroutine.status(co))
        task.delay(0, function() error("delayed failure") end)
        task.defer(function() error({}) end)
        print("still running")
    )");
    EXPECT_THAT(h.takePrints(), ElementsAre("after spawn\tthread\tdead", "still running"));
    h.step();
    EXPECT_THAT(h.takeErrors(), ElementsAre(EndsWith("spawned failure"), "error object is not a string",
                                           EndsWith("delayed failure")));
}

TEST(TaskScheduling, DeferredCoroutinesResumedElsewhereFirstAreDroppedSilently) {
    ScriptHarness h;
    h.run(R"(
        local finished = coroutine.create(function(...) print("ran with", ...) end)
        task.defer(finished)
        coroutine.resume(finished, "direct")
        -- Resumed in between, it takes the deferred values with it and waits again: nothing is
        -- left on its stack for the deferred resume.
        local waiting = coroutine.create(function()
            coroutine.yield()
            print("resumed directly", coroutine.yield())
        end)
        coroutine.resume(waiting)
        task.defer(waiting, "a", "b")
        coroutine.resume(waiting)
    )");
    h.step();
    EXPECT_THAT(h.takePrints(), ElementsAre("ran with\tdirect"));
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(TaskScheduling, TaskFunctionsRefuseWhatTheyCannotRun) {
    ScriptHarness h;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"task.spawn(5)", "function or thread expected, got number"},
        {"task.defer(nil)", "function or thread expected"},
        {"task.delay(1, {})", "function or thread expected, got table"},
        {"task.delay('soon', print)", "invalid argument #1 to 'delay'"},
        {"task.delay()", "argument #1 to 'delay'"},
        {"task.spawn(coroutine.running())", "cannot resume a thread that is not suspended"},
        {"local co = coroutine.create(function() end) coroutine.resume(co) task.defer(co)",
         "cannot resume a thread that is not suspended"},
        {"table.sort({3, 2, 1}, function(a, b) task.wait() return a < b end)", "task.wait cannot yield here"},
    };
    std::vector<std::string> sources;
    for (const auto& c : cases) sources.push_back(c.first);
    const std::vector<std::string> errors = h.firstLineErrorOfEach(sources);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_THAT(errors[i], HasSubstr(cases[i].second)) << cases[i].first;
}

TEST(TaskScheduling, CompileErrorsNameTheScriptAndOtherScriptsStillStart) {
    ScriptHarness h;
    auto folder = ScriptHarness::add<Folder>(h.game->workspace(), "Stuff");
    h.addScript("print('first')", folder, "First");
    h.addScript("local x = = 1", folder, "Broken");
    h.addScript("print('last')", nullptr, "Last");
    h.start();
    EXPECT_THAT(h.takePrints(), ElementsAre("first", "last"));
    EXPECT_THAT(h.takeErrors(), ElementsAre(StartsWith("Workspace.Stuff.Broken:1:")));
}

// Which scripts start is the game's role: servers and offline games run Scripts under Workspace
// and ServerScriptService, clients LocalScripts under StarterPlayer and StarterGui.
TEST(TaskScheduling, TheRoleChoosesWhichScriptsStart) {
    struct Case {
        NetworkRole role;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {NetworkRole::None, {"script in Workspace", "script in ServerScriptService"}},
        {NetworkRole::Server, {"script in Workspace", "script in ServerScriptService"}},
        {NetworkRole::Client, {"local in StarterPlayer", "local in StarterGui"}},
    };
    for (const Case& c : cases) {
        ScriptHarness h(c.role);
        for (const char* service :
             {"Workspace", "ServerScriptService", "StarterPlayer", "StarterGui", "ReplicatedStorage", "ServerStorage"}) {
            const InstancePtr parent = h.game->getService(service);
            h.addScript(std::string("print('script in ") + service + "')", parent, "S");
            h.addScript(std::string("print('local in ") + service + "')", parent, "L", true);
        }
        h.start();
        EXPECT_EQ(h.takePrints(), c.expected) << static_cast<int>(c.role);
    }
}

TEST(TaskScheduling, ScriptsRunInPreOrderAndSeeThemselvesAsScript) {
    ScriptHarness h;
    auto model = ScriptHarness::add<Model>(h.game->workspace(), "Model");
    h.addScript("print(script:GetFullName(), script.Parent.Name)", model, "Inner");
    h.addScript("print(script:GetFullName())", h.game->workspace(), "Outer");
    h.addScript("x = 1 print(script.Name)", nullptr, "A");
    h.addScript("print(script.Name, x)", nullptr, "B");
    h.start();
    EXPECT_THAT(h.takePrints(),
                ElementsAre("Workspace.Model.Inner\tModel", "Workspace.Outer", "A", "B\tnil"));
}

// Every top-level resumption has a budget of its own; a coroutine spawned from a running one
// spends its caller's.
TEST(TaskScheduling, EndlessLoopsStopAtTheTimeBudget) {
    ScriptHarness h;
    h.limits.timeBudgetSeconds = 0.02;
    h.run(R"(
        task.delay(0, function() while true do end end)
        task.delay(0, function() while true do end end)
        task.delay(0, function() print("fresh budget") end)
        task.spawn(function() while true do end end)
        print("never reached")
    )");
    EXPECT_THAT(h.takePrints(), IsEmpty());
    EXPECT_THAT(h.takeErrors(), ElementsAre("ServerScriptService.Script:5: script exceeded its 20 ms time budget",
                                           "ServerScriptService.Script:6: script exceeded its 20 ms time budget"));
    // On a busy machine a step's 100 ms of script time may end before the third task: it then
    // runs at a later step.
    std::vector<std::string> prints;
    for (int i = 0; i < 10 && prints.empty(); ++i) {
        h.step();
        prints = h.takePrints();
    }
    EXPECT_THAT(h.takeErrors(), ElementsAre("ServerScriptService.Script:2: script exceeded its 20 ms time budget",
                                           "ServerScriptService.Script:3: script exceeded its 20 ms time budget"));
    EXPECT_THAT(prints, ElementsAre("fresh budget"));
}

// Collects the warnings written to the log while it lives.
struct WarningCapture {
    WarningCapture() {
        sink = log::addSink([this](log::Level level, std::string_view text) {
            if (level == log::Level::Warn) lines.emplace_back(text);
        });
    }
    ~WarningCapture() { log::removeSink(sink); }
    std::vector<std::string> lines;
    int sink = 0;
};

// One start or step spends at most a tenth of a second of script time before it begins no further
// resumption: scripts, due waits and deferred work left over run at the next steps, in order, and
// the server's tick goes on.
TEST(TaskScheduling, ScriptTimeOfOneStartOrStepIsBounded) {
    WarningCapture warnings;
    ScriptHarness h;
    h.limits.timeBudgetSeconds = 10;  // a spin descheduled on a busy machine must not hit the resume budget
    const std::string spin = "local t = os.clock() while os.clock() - t < 0.045 do end";
    for (int i = 1; i <= 4; ++i) h.addScript(fmt::format("{} print('script {}')", spin, i));
    h.addScript(fmt::format(R"(
        for i = 1, 4 do task.delay(0, function() {0} print("wait " .. i) end) end
        for i = 1, 4 do task.defer(function() {0} print("defer " .. i) end) end
        for i = 1, 4 do
            game:GetService("RunService").Heartbeat:Once(function() {0} print("beat " .. i) end)
        end)", spin));
    h.start();
    std::vector<std::string> all = h.takePrints();
    EXPECT_LT(all.size(), 4u) << "start gives up after 100 ms";
    ASSERT_FALSE(warnings.lines.empty());
    EXPECT_THAT(warnings.lines[0], StartsWith("Scripts ran for 100 ms in one tick (last in ServerScriptService.Script"));
    for (int step = 0; step < 40 && all.size() < 16; ++step) {
        h.step();
        const std::vector<std::string> prints = h.takePrints();
        EXPECT_LT(prints.size(), 4u) << "each step gives up after 100 ms";
        all.insert(all.end(), prints.begin(), prints.end());
    }
    EXPECT_THAT(all, ElementsAre("script 1", "script 2", "script 3", "script 4", "wait 1", "wait 2", "wait 3",
                                 "wait 4", "defer 1", "defer 2", "defer 3", "defer 4", "beat 1", "beat 2", "beat 3",
                                 "beat 4"));
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

// Handlers that fire their own signal again multiply their queued calls; the queue holds at most
// 100,000 and drops the rest with a warning, and task.defer refuses beyond it.
TEST(TaskScheduling, TheDeferredQueueIsBounded) {
    WarningCapture warnings;
    ScriptHarness h;
    h.run(R"(
        local f = Instance.new("Folder")
        for i = 1, 200 do f.Changed:Connect(function() f.Name = "n" .. i end) end
        f.Name = "go"
    )");
    // Each step runs the handlers for at most the tick's share of time: a busy machine needs more
    // steps before the queue reaches its bound.
    auto dropped = [&] {
        for (const std::string& line : warnings.lines) {
            if (line.rfind("Dropped ", 0) == 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 100 && (i < 3 || !dropped()); ++i) h.step();
    EXPECT_THAT(warnings.lines, Contains(StartsWith("Dropped ")));
    EXPECT_THAT(h.takeErrors(), IsEmpty());

    ScriptHarness d;
    d.limits.timeBudgetSeconds = 10;  // room for making 100,000 coroutines on a busy machine
    d.run(R"(
        local ok, err = pcall(function() for i = 1, 100001 do task.defer(function() end) end end)
        print(ok, err)
    )");
    EXPECT_THAT(d.takePrints(), ElementsAre(HasSubstr("task.defer: 100000 resumptions are waiting already")));
}

// Connections live outside the script heap: at most 200,000 at once, and room comes back when
// their signal's owner is destroyed.
TEST(TaskScheduling, ScriptConnectionsAreBounded) {
    ScriptHarness h;
    h.limits.timeBudgetSeconds = 5;  // room for the connections on a busy machine
    h.run(R"(
        local f = Instance.new("Folder")
        local function handler() end
        local n = 0
        while true do
            local ok, err = pcall(function() for i = 1, 5000 do f.Changed:Connect(handler) n += 1 end end)
            if not ok then print(n, err) break end
            task.wait()
        end
        f:Destroy()
        print(pcall(function() Instance.new("Folder").Changed:Connect(handler) end))
    )");
    for (int i = 0; i < 45; ++i) h.step();
    EXPECT_THAT(h.takeErrors(), IsEmpty());
    EXPECT_THAT(h.takePrints(), ElementsAre("200000\tServerScriptService.Script:6: Too many connections: scripts can have at "
                                                       "most 200000 at once",
                                           "true"));
}

// Running out of memory is reported with the script and line where it happened, in the main body
// and in a task alike.
TEST(TaskScheduling, OutOfMemoryNamesTheScriptAndLine) {
    ScriptHarness h;
    h.limits.memoryBytes = 16u << 20;
    h.limits.timeBudgetSeconds = 5;
    h.run(R"(
        task.defer(function()
            local theirs = {}
            for i = 1, 1e9 do theirs[i] = string.rep("y", 1000) .. i end
        end)
        local mine = {}
        for i = 1, 1e9 do mine[i] = string.rep("x", 1000) .. i end
    )");
    h.step();
    // A loop the VM compiled may leave no line to tell; the script is always named.
    EXPECT_THAT(h.takeErrors(), ElementsAre(AnyOf("ServerScriptService.Script:7: not enough memory",
                                                  "ServerScriptService.Script: not enough memory"),
                                            AnyOf("ServerScriptService.Script:4: not enough memory",
                                                  "ServerScriptService.Script: not enough memory")));
}

// When runaway scripts use up the ticks, postponed work keeps its order: the main body and what it
// spawned, then what it deferred, then the waits that became due later.
TEST(TaskScheduling, PostponedWorkKeepsItsPlaceAheadOfLaterWork) {
    ScriptHarness h;
    h.addScript(R"(
        task.delay(0.1, function() print("delay") end)
        task.defer(function() print("defer") end)
        task.spawn(function() print("spawn") end)
        print("main")
        while true do end
    )",
                nullptr, "First");
    h.addScript("while true do end", nullptr, "Second");
    h.start();
    // Each step is as long as a runaway script makes it.
    for (int i = 0; i < 4; ++i) h.step(0.25);
    EXPECT_THAT(h.takePrints(), ElementsAre("spawn", "main", "defer", "delay"));
}

// Strings that scripts store in instances count against the memory limit: storing is refused once
// they would pass it, and what instances that are gone held is given back.
TEST(TaskScheduling, StringsStoredInInstancesCountAgainstTheMemoryLimit) {
    ScriptHarness h;
    h.limits.memoryBytes = 16u << 20;
    h.run(R"(
        local s = string.rep("x", 100000)
        local skies = {}
        local ok, err = pcall(function()
            for i = 1, 1000 do
                local sky = Instance.new("Sky")
                skies[i] = sky
                sky.SkyboxBk = s
                sky.Name = s
            end
        end)
        print(#skies < 100, err)
        skies = nil
        task.wait()
        local sky = Instance.new("Sky")
        sky.SkyboxBk = s
        print("stored again", #sky.SkyboxBk)
    )");
    h.step();
    h.step();
    EXPECT_THAT(h.takePrints(),
                ElementsAre(AllOf(StartsWith("true\tServerScriptService.Script:"),
                                  EndsWith("Not enough memory: scripts may hold at most 16777216 bytes")),
                            "stored again\t100000"));
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

// Short strings count too, with what keeping each costs: a game storing many of them in many
// instances runs out of memory long before the instance limit (whether the storing or the next
// allocation of the script is refused first), while strings an instance keeps inline (under 16
// bytes) are left to the instance limit.
TEST(TaskScheduling, ShortStringsStoredInInstancesCountAgainstTheMemoryLimit) {
    const auto skiesMade = [](const std::string& text, int count) {
        ScriptHarness h;
        h.limits.memoryBytes = 16u << 20;
        h.limits.timeBudgetSeconds = 5;  // tens of thousands of instances on a busy machine
        h.run(fmt::format(R"(
            local folder = Instance.new("Folder")
            folder.Parent = workspace
            local text = string.rep("x", {})
            for i = 1, {} do
                local sky = Instance.new("Sky")
                for _, name in {{"SkyboxBk", "SkyboxDn", "SkyboxFt", "SkyboxLf", "SkyboxRt", "SkyboxUp",
                                 "SunTextureId", "MoonTextureId", "Name"}} do
                    sky[name] = text
                end
                sky.Parent = folder
            end
        )",
                              text.size(), count));
        const InstancePtr folder = h.game->workspace()->findFirstChild("Folder");
        return std::make_pair(folder ? folder->children().size() : 0, h.takeErrors());
    };
    const auto [many, refused] = skiesMade(std::string(200, 'x'), 100000);
    EXPECT_GT(many, 1000u);
    EXPECT_LT(many, 10000u);
    EXPECT_THAT(refused, ElementsAre(AnyOf(EndsWith("Not enough memory: scripts may hold at most 16777216 bytes"),
                                           HasSubstr("not enough memory"))));
    const auto [all, none] = skiesMade(std::string(15, 'x'), 20000);
    EXPECT_EQ(all, 20000u);
    EXPECT_THAT(none, IsEmpty());
}

// A closure made by a task that the time budget stopped keeps the values it captured, through
// the collections that follow while the stopped coroutine is still referenced.
TEST(TaskScheduling, ClosuresOfAStoppedTaskKeepTheirValues) {
    ScriptHarness h;
    h.limits.timeBudgetSeconds = 1;  // room for the collections on a busy machine
    h.run(R"(
        local get
        local co = task.defer(function()
            local captured = "kept"
            get = function() return captured end
            while true do end
        end)
        task.delay(0, function()
            for i = 1, 200000 do local garbage = {i} end
            print(get(), coroutine.status(co))
        end)
    )");
    h.step();
    h.step();
    EXPECT_THAT(h.takePrints(), ElementsAre("kept\tdead"));
    EXPECT_THAT(h.takeErrors(), ElementsAre(EndsWith("script exceeded its 1000 ms time budget")));
}

TEST(TaskScheduling, OutOfMemoryIsReportedAndCollected) {
    ScriptHarness h;
    h.limits.memoryBytes = 8u << 20;
    h.limits.timeBudgetSeconds = 10;  // the hog must run out of memory before it runs out of time
    // The hog dies with its coroutine; the collection after the error frees it for the next task.
    h.run(R"(
        task.delay(0, function()
            local hog = {}
            for i = 1, 1e9 do hog[i] = {} end
        end)
        task.delay(0, function() print("recovered", #string.rep("x", 1000000)) end)
    )");
    // The second task runs in the same step, or at the next when the hog used the step's 100 ms.
    for (int i = 0; i < 10 && h.prints.empty(); ++i) h.step();
    EXPECT_THAT(h.takeErrors(), ElementsAre(AnyOf("ServerScriptService.Script:11: not enough memory",
                                                  "ServerScriptService.Script: not enough memory")));
    EXPECT_THAT(h.takePrints(), ElementsAre("recovered\t1000000"));
}

// A coroutine that ran out of memory inside a library call holds none of its locals afterwards,
// whatever still refers to the coroutine: the 20 MB text asked for next (building it takes twice
// that for a moment) fits only once what the failed loop filled is free again.
TEST(TaskScheduling, ACoroutineStoppedByAnErrorHoldsNothing) {
    constexpr const char* kHog = R"(
        local filled = {}
        print("filled")
        for i = 1, 1e9 do filled[i] = string.rep("x", 100000) .. i end
        print("unreachable", #filled)
    )";
    struct Case {
        const char* name;
        std::vector<std::string> scripts;
    };
    const std::vector<Case> cases = {
        {"main body, then another script", {kHog, R"(print("next", #string.rep("z", 20e6)))"}},
        {"spawned, its thread kept by the script", {fmt::format(R"(
            held = task.spawn(function() {} end)
            print(coroutine.status(held), #string.rep("z", 20e6))
         )", kHog)}},
        {"resumed after a wait, its thread kept by the script", {fmt::format(R"(
            held = task.spawn(function() task.wait() {} end)
            task.delay(0.05, function() print(coroutine.status(held), #string.rep("z", 20e6)) end)
         )", kHog)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHarness h;
        h.limits.memoryBytes = 64u << 20;
        h.limits.timeBudgetSeconds = 5;
        for (std::size_t i = 0; i < c.scripts.size(); ++i) h.addScript(c.scripts[i], nullptr, fmt::format("Script{}", i));
        h.start();
        // Work that a slow start leaves waits for the steps.
        for (int i = 0; i < 6; ++i) h.step(0.02);
        EXPECT_THAT(h.takeErrors(), ElementsAre(HasSubstr("not enough memory")));
        EXPECT_THAT(h.takePrints(), ElementsAre("filled", AnyOf("next\t20000000", "dead\t20000000")));
    }
}

// Preparing a handler's coroutine and arguments can fail too (here: out of memory while the fired
// table is pushed); the failure is reported, the step goes on, and the handler works again once
// memory is free.
TEST(TaskScheduling, FailuresWhilePreparingAHandlerAreReported) {
    ScriptHarness h;
    h.limits.memoryBytes = 8u << 20;
    h.run(R"(
        local remote = Instance.new("RemoteEvent", workspace)
        remote.OnClientEvent:Connect(function(t) print("got", #t) end)
        local holder = Instance.new("Folder", workspace)
        local hog = {}
        holder.Changed:Connect(function() return hog end)
        pcall(function() for i = 1, 1e9 do hog[i] = {} end end)
    )");
    EXPECT_THAT(h.takeErrors(), IsEmpty());
    auto remote = std::static_pointer_cast<RemoteEvent>(h.game->workspace()->findFirstChildOfClass("RemoteEvent"));
    ASSERT_TRUE(remote);
    auto big = std::make_shared<ValueTable>();
    big->entries.resize(100000);
    for (int i = 0; i < 100000; ++i) big->entries[i] = {double(i + 1), std::string("entry")};
    remote->OnClientEvent.fire({Value{TablePtr(big)}});
    h.step();
    EXPECT_THAT(h.takeErrors(), ElementsAre("not enough memory"));
    EXPECT_THAT(h.takePrints(), IsEmpty());

    // Dropping the only connection that holds the hog frees it.
    h.game->workspace()->findFirstChildOfClass("Folder")->destroy();
    h.step();
    for (int attempt = 0; attempt < 3 && h.prints.empty(); ++attempt) {
        remote->OnClientEvent.fire({Value{TablePtr(big)}});
        h.step();
    }
    EXPECT_THAT(h.takePrints(), ElementsAre("got\t100000"));
}

TEST(TaskScheduling, InstanceBudgetRecoversOnceCreatedInstancesAreGone) {
    ScriptHarness h;
    h.limits.maxInstances = 3;
    h.run(R"(
        local kept = {}
        for i = 1, 3 do kept[i] = Instance.new("Folder", workspace) end
        print(pcall(Instance.new, "Folder"))
        for i = 1, 3 do kept[i]:Destroy() end
        kept = nil
        print(pcall(Instance.new, "Folder"))
        local model = Instance.new("Model")
        Instance.new("Part", model)
        print(pcall(function() return model:Clone() end))
    )");
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 3u);
    EXPECT_THAT(prints[0], HasSubstr("false\t"));
    EXPECT_THAT(prints[0], EndsWith("Too many instances: scripts can have at most 3 at once"));
    EXPECT_EQ(prints[1], "true\tFolder");
    EXPECT_THAT(prints[2], EndsWith("Too many instances: scripts can have at most 3 at once"));
}

TEST(TaskScheduling, ARuntimeWithoutALuauStateDoesNothing) {
    ScriptHarness h;
    h.limits.memoryBytes = 1000;
    h.run("print('never')");
    h.step();
    EXPECT_THAT(h.takePrints(), IsEmpty());
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

TEST(TaskScheduling, DestroyingTheRuntimeLeavesEngineSignalsHarmless) {
    auto part = std::make_shared<Part>();
    {
        ScriptHarness h;
        part->setParent(h.game->workspace());
        h.run("workspace.Part.Changed:Connect(function() print('changed') end)");
        part->setParent(nullptr);
    }
    part->setName("after");
    EXPECT_EQ(part->Changed.connections.size(), 1u);
}

}  // namespace
}  // namespace orvane::testing
