/*
 * Exercises the conversion of game trees to JSON and back, from single values up to a complete
 * game. Reader tests pass JSON text through readGame, which fills the tree of a new DataModel and
 * leaves complaints in project.warnings, so a bad document still yields a usable game. Writer
 * tests build instances by hand and look at the error string, which stays empty on success. A
 * final round trip joins both directions and compares the two trees node by node.
 */
#include "engine/files/scene_file.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/core/gui.h"
#include "engine/core/humanoid.h"
#include "engine/core/lighting.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/sound.h"
#include "engine/files/tests/temp_folder.h"

namespace orvane {
namespace {

using testing::TempFolder;

// Reads a "game" object written as JSON text into a fresh game whose project lives in the folder.
Project readGame(const std::string& gameText, const std::filesystem::path& folder = {}) {
    // DataModel::create() supplies the root, and the reader fills that existing object instead of
    // returning a new tree.
    Project project(DataModel::create());
    // Has to be set before the read: script sources are loaded during it, and the project is the
    // only way the folder reaches the reader.
    project.folder = folder;
    readSceneInstance(project, SceneJson::parse(gameText), project.dataModel);
    return project;
}

// A "game" object with these children below its Workspace.
std::string gameWithWorkspaceChildren(const std::string& children) {
    // Doubled braces are fmt's escape for one literal brace; the single {} takes the children as
    // comma-separated objects, so an empty string gives an empty array.
    return fmt::format(R"({{"class":"DataModel","children":[{{"class":"Workspace","children":[{}]}}]}})", children);
}

// The properties text must not be empty, since it follows a comma. Name comes first because
// properties are applied in written order, so later warnings already say "Block".
std::string partWithProperties(const std::string& properties) {
    return fmt::format(R"({{"class":"Part","properties":{{"Name":"Block",{}}}}})", properties);
}

TEST(SceneValues, WritesEachKindInItsJsonForm) {
    struct Case {
        Value value;
        std::string json;
    };
    const Case cases[] = {
        {Value{}, "null"},
        {Value{true}, "true"},
        {Value{64.0}, "64.0"},
        {Value{-0.1}, "-0.1"},
        {Value{std::string("h\xC3\xA9llo \"x\"")}, "\"h\xC3\xA9llo \\\"x\\\"\""},
        {Value{Vec3{0.1f, 64, -2.5f}}, "[0.1,64.0,-2.5]"},
        {Value{Color{0.36f, 0.4f, 1, 0.5f}}, "[0.36,0.4,1.0]"},  // alpha is not stored
        {Value{InstancePtr()}, "null"},
        {Value{TablePtr()}, "null"},
        {Value{Vec2{0.5f, 1e-7f}}, "[0.5,1e-07]"},
        {Value{UDim2{0.25f, 10, 1, -3.75f}}, "[0.25,10.0,1.0,-3.75]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueToJson(c.value).dump(-1, ' ', false), c.json) << c.json;
    }
}

TEST(SceneValues, FloatsAreWrittenAsTheirShortestDecimal) {
    // A plain widening of 0.1f gives 0.10000000149011612; the function must return the double
    // nearest to the short decimal instead.
    EXPECT_EQ(floatToJsonNumber(0.1f), 0.1);
    EXPECT_EQ(floatToJsonNumber(0.36f), 0.36);
    EXPECT_EQ(floatToJsonNumber(64.0f), 64.0);
    EXPECT_EQ(floatToJsonNumber(-0.0f), 0.0);
    // The comparison above cannot tell -0.0 from 0.0, as they are equal, so the sign is checked by
    // itself.
    EXPECT_TRUE(std::signbit(floatToJsonNumber(-0.0f)));
    // Values where a short decimal could go wrong: a fraction without a finite decimal, 16777217,
    // which a float rounds to 16777216, and both ends of the positive float range.
    const float awkward[] = {1.0f / 3.0f, 16777217.0f, std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(), 70.0f / 255.0f};
    // The shortest decimal is only acceptable if narrowing it gives back the very same float.
    for (float f : awkward) EXPECT_EQ(static_cast<float>(floatToJsonNumber(f)), f) << f;
}

// Forms are strict: no conversion between strings, numbers and booleans, and arrays need the exact
// length. Null is refused even for Nil, Instance and Table, although the writer produces null for
// them, so a null never reads back as a value.
TEST(SceneValues, ReadsOnlyTheAcceptedForms) {
    struct Case {
        std::string json;
        ValueKind kind;
        std::optional<Value> expected;  // nothing: refused
    };
    // 18446744073709551615 is the largest unsigned 64-bit integer; as a double it becomes 2^64,
    // and the expected literal rounds the same way. A three-number colour gets alpha 1, while a
    // fourth number makes it invalid.
    const Case cases[] = {
        {"true", ValueKind::Bool, Value{true}},
        {"1", ValueKind::Bool, std::nullopt},
        {"\"true\"", ValueKind::Bool, std::nullopt},
        {"5", ValueKind::Number, Value{5.0}},
        {"18446744073709551615", ValueKind::Number, Value{18446744073709551615.0}},
        {"-2.5e3", ValueKind::Number, Value{-2500.0}},
        {"\"5\"", ValueKind::Number, std::nullopt},
        {"\"text\"", ValueKind::String, Value{std::string("text")}},
        {"1", ValueKind::String, std::nullopt},
        {"null", ValueKind::String, std::nullopt},
        {"[1,2,3]", ValueKind::Vec3, Value{Vec3{1, 2, 3}}},
        {"[0.1,-2,1e-3]", ValueKind::Vec3, Value{Vec3{0.1f, -2, 0.001f}}},
        {"[1,2]", ValueKind::Vec3, std::nullopt},
        {"[1,2,3,4]", ValueKind::Vec3, std::nullopt},
        {"[1,\"2\",3]", ValueKind::Vec3, std::nullopt},
        {"[1,true,3]", ValueKind::Vec3, std::nullopt},
        {"[1,null,3]", ValueKind::Vec3, std::nullopt},
        {"[1,[2],3]", ValueKind::Vec3, std::nullopt},
        {"[1,1e39,3]", ValueKind::Vec3, std::nullopt},  // beyond the float range
        {R"({"x":1,"y":2,"z":3})", ValueKind::Vec3, std::nullopt},
        {"[0.5,0.25,1]", ValueKind::Color, Value{Color{0.5f, 0.25f, 1, 1}}},
        {"[0.5,0.25,1,0.5]", ValueKind::Color, std::nullopt},
        {"[3,4]", ValueKind::Vec2, Value{Vec2{3, 4}}},
        {"[3,4,5]", ValueKind::Vec2, std::nullopt},
        {"[0,10,1,-5]", ValueKind::UDim2, Value{UDim2{0, 10, 1, -5}}},
        {"[0,10,1]", ValueKind::UDim2, std::nullopt},
        {"null", ValueKind::Nil, std::nullopt},
        {"null", ValueKind::Instance, std::nullopt},
        {"null", ValueKind::Table, std::nullopt},
    };
    for (const Case& c : cases) {
        // Starts with a recognisable value, so that a refused read which still wrote to its output
        // would be noticed.
        Value value{std::string("untouched")};
        const bool read = valueFromJson(SceneJson::parse(c.json), c.kind, value);
        EXPECT_EQ(read, c.expected.has_value()) << c.json;
        EXPECT_EQ(value, c.expected.value_or(Value{std::string("untouched")})) << c.json;
    }
}

// The check works on path components: "a..b" is an ordinary name, but a ".." component is refused
// even in "scripts/..", which would not leave the folder. Backslashes count as separators and
// drive letters are refused whatever the platform, since a project may be moved between systems.
TEST(SceneValues, SafeRelativePaths) {
    struct Case {
        const char* path;
        bool safe;
    };
    const Case cases[] = {
        {"scripts/Main.server.luau", true},
        {"game.json", true},
        {"./scripts/a..b.luau", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\scripts\\Main.server.luau", false},
        {"\\\\server\\share\\x.luau", false},
        {"C:/x.luau", false},
        {"c:x.luau", false},
        {"..", false},
        {"../x.luau", false},
        {"scripts/../../x.luau", false},
        {"scripts\\..\\x.luau", false},
        {"scripts/..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeRelativePath(pathFromUtf8(c.path)), c.safe) << c.path;
    // Backslashes turn into forward slashes and the UTF-8 bytes of the name survive, so the same
    // path has one spelling everywhere.
    EXPECT_EQ(genericUtf8(pathFromUtf8("scripts\\A/b\xC3\xA9.luau")), "scripts/A/b\xC3\xA9.luau");
}

// The list begins with Name from the base class and goes on with the properties of the derived
// one. Script yields Name alone, because its text travels through the separate "source" member.
TEST(SceneProperties, StoredPropertiesFollowTheClassChain) {
    // Keeps the order of the rows, so the comparisons below fail on a reordering as well as on a
    // missing name.
    const auto names = [](const ClassDescriptor& descriptor) {
        std::vector<std::string_view> out;
        for (const PropertyDescriptor* row : savedProperties(descriptor)) out.push_back(row->name);
        return out;
    };
    EXPECT_EQ(names(Part::staticDescriptor()),
              (std::vector<std::string_view>{"Name", "Position", "Orientation", "Size", "Color", "Anchored",
                                             "CanCollide", "Transparency", "CastShadow", "Shape", "Material"}));
    EXPECT_EQ(names(Script::staticDescriptor()), (std::vector<std::string_view>{"Name"}));
    EXPECT_EQ(names(Player::staticDescriptor()).front(), "Name");
    // Guards classes added later: a stored property needs a setter for the reader to apply it, and
    // it cannot be an instance reference, because valueFromJson refuses that kind.
    for (const ClassDescriptor* descriptor : classRegistry()) {
        for (const PropertyDescriptor* row : savedProperties(*descriptor)) {
            EXPECT_TRUE(row->set) << descriptor->name << "." << row->name;
            EXPECT_NE(row->kind, ValueKind::Instance) << descriptor->name << "." << row->name;
        }
    }
}

// ---- reading ----

struct WarningCase {
    // The whole "game" object as JSON text, in the form readGame takes.
    std::string game;
    // The exact messages in the order the reader meets the problems; empty when the input must
    // pass without complaint.
    std::vector<std::string> warnings;
};

// Covers three outcomes: a bad property is dropped alone, an unusable child goes with its whole
// subtree under a single warning, and a member of the wrong JSON type is ignored without one.
TEST(SceneReader, EachProblemGivesOneWarningAndTheRestLoads) {
    const std::string dataModelChild = R"({"class":"ServerStorage","properties":{"Name":"Kept"}})";
    // A missing or non-string class is reported as an empty name, and so is a child that is no
    // object at all. Lighting is a real service but is still refused below the Workspace, as are
    // the base classes Instance and GuiObject and a nested DataModel.
    const WarningCase cases[] = {
        // Values of the wrong form; the part keeps its default and the next property still applies.
        {gameWithWorkspaceChildren(partWithProperties(R"("Position":[1,2],"Transparency":0.5)")),
         {"Block.Position has an invalid value; ignored"}},
        {gameWithWorkspaceChildren(partWithProperties(R"("Position":[1,2,3,4])")),
         {"Block.Position has an invalid value; ignored"}},
        {gameWithWorkspaceChildren(partWithProperties(R"("Position":[1,"2",3])")),
         {"Block.Position has an invalid value; ignored"}},
        {gameWithWorkspaceChildren(partWithProperties(R"("Position":{"x":1})")),
         {"Block.Position has an invalid value; ignored"}},
        {gameWithWorkspaceChildren(partWithProperties(R"("Anchored":1,"Transparency":"0.5")")),
         {"Block.Anchored has an invalid value; ignored", "Block.Transparency has an invalid value; ignored"}},
        // Properties that cannot be stored or do not exist.
        {gameWithWorkspaceChildren(partWithProperties(R"("Parent":null,"ClassName":"Model","Colour":[1,1,1])")),
         {"Part has no property Parent; ignored", "Part has no property ClassName; ignored",
          "Part has no property Colour; ignored"}},
        // A setter's own refusal passes through unchanged.
        {gameWithWorkspaceChildren(partWithProperties(R"("Shape":"Sphere")")), {[] {
             // The expected text comes from the setter itself, so rewording its message does not
             // break this case.
             Part part;
             return part.setShapeByName("Sphere");
         }()}},
        // Children that cannot be made.
        {gameWithWorkspaceChildren(R"({"class":"Gizmo","children":[{"class":"Part"}]})"),
         {"Unknown class \"Gizmo\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"({"properties":{"Name":"Nameless"}})"), {"Unknown class \"\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"({"class":7})"), {"Unknown class \"\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"(42, "Part", null)"),
         {"Unknown class \"\" skipped with its children", "Unknown class \"\" skipped with its children",
          "Unknown class \"\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"({"class":"Lighting"})"), {"Unknown class \"Lighting\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"({"class":"Instance"})"), {"Unknown class \"Instance\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"({"class":"GuiObject"})"), {"Unknown class \"GuiObject\" skipped with its children"}},
        {gameWithWorkspaceChildren(R"({"class":"DataModel"})"), {"Unknown class \"DataModel\" skipped with its children"}},
        // Members of the wrong type are passed over silently.
        {gameWithWorkspaceChildren(R"({"class":"Part","id":5,"properties":[1],"children":{"class":"Part"}})"), {}},
        {R"({"class":"DataModel","children":[)" + dataModelChild + R"(],"properties":{"Name":"Game"}})", {}},
    };
    for (const WarningCase& c : cases) {
        const Project project = readGame(c.game);
        // Compares whole lists, so an extra, missing or reordered warning fails too.
        EXPECT_EQ(project.warnings, c.warnings) << c.game;
    }
}

// Separates two outcomes for bad input: a value of the wrong form never reaches the setter, while
// one of the right form does and is subject to its limits, as with Transparency 5 ending at 1.
TEST(SceneReader, RefusedValuesLeaveTheDefault) {
    const Project project = readGame(gameWithWorkspaceChildren(
        partWithProperties(R"("Position":[1,2],"Transparency":5,"Size":[1,2,3],"Anchored":1)")));
    auto block = std::dynamic_pointer_cast<Part>(project.dataModel->workspace()->findFirstChild("Block"));
    ASSERT_TRUE(block);
    // An untouched part supplies the defaults, so they are not repeated here as numbers.
    const Part fresh;
    EXPECT_EQ(block->position(), fresh.position());
    EXPECT_EQ(block->anchored(), fresh.anchored());
    EXPECT_EQ(block->size(), (Vec3{1, 2, 3}));
    EXPECT_EQ(block->transparency(), 1.0);  // clamped by its setter, not refused
}

// Repeated entries for one service are merged in document order: what a later entry states
// replaces the earlier value, what it leaves out stays, and its children are appended.
TEST(SceneReader, ServicesAreReusedAndNeverMadeTwice) {
    const Project project = readGame(R"({"class":"DataModel","id":"game-id","children":[
        {"class":"Workspace","id":"ws-1","properties":{"Gravity":10},"children":[{"class":"Part","properties":{"Name":"A"}}]},
        {"class":"Workspace","id":"ws-2","properties":{"Name":"World"},"children":[{"class":"Part","properties":{"Name":"B"}}]},
        {"class":"Workspace","properties":{"Gravity":5}}]})");
    EXPECT_TRUE(project.warnings.empty());
    const auto& game = *project.dataModel;
    EXPECT_EQ(game.id(), "game-id");
    // The document names only the Workspace, three times, and that must not add to the count.
    // Adjust the number when the set of services in a new game changes.
    EXPECT_EQ(game.children().size(), 10u);
    const auto& workspace = *game.workspace();
    // The third entry has no id, so the one from the second remains.
    EXPECT_EQ(workspace.id(), "ws-2");
    EXPECT_EQ(workspace.name(), "World");
    // Gravity was first set to 10 and then to 5 by the third entry; the second does not mention
    // it.
    EXPECT_EQ(workspace.gravity(), 5);
    ASSERT_EQ(workspace.children().size(), 2u);
    EXPECT_EQ(workspace.children()[0]->name(), "A");
    EXPECT_EQ(workspace.children()[1]->name(), "B");
}

TEST(SceneReader, ChildrenAreReadWholeBeforeTheyAreAttached) {
    // The warning names the new part by its own name only: it has no parent yet.
    const Project project = readGame(gameWithWorkspaceChildren(
        R"({"class":"Model","properties":{"Name":"Car"},"children":[
            {"class":"Part","properties":{"Name":"Wheel","Size":"big"}},
            {"class":"Part","properties":{"Size":"big","Name":"Door"}}]})"));
    // Shows the written order at work: Wheel is named before its Size fails, whereas Door's Size
    // fails first, while the part still has its default name.
    EXPECT_EQ(project.warnings,
              (std::vector<std::string>{"Wheel.Size has an invalid value; ignored", "Part.Size has an invalid value; ignored"}));
    auto car = project.dataModel->workspace()->findFirstChild("Car");
    ASSERT_TRUE(car);
    // A refused Size costs the parts only that property; both are kept, in document order.
    ASSERT_EQ(car->children().size(), 2u);
    EXPECT_EQ(car->children()[0]->name(), "Wheel");
    EXPECT_EQ(car->children()[1]->name(), "Door");
}

// Follows a script from its "source" member to the file on disk and on to the record kept in
// project.scriptFiles.
TEST(SceneReader, ScriptSources) {
    TempFolder folder;
    // The files must exist before readGame runs, since it loads their contents at once.
    folder.write("scripts/Workspace/Run.server.luau", "print('run')\n");
    folder.write("scripts/Workspace/sub dir/Ui.client.luau", "-- ui\r\n\xC3\xA9");
    const std::string game = gameWithWorkspaceChildren(R"(
        {"class":"Script","id":"s1","properties":{"Name":"Run"},"source":"scripts/Workspace/Run.server.luau"},
        {"class":"LocalScript","id":"s2","properties":{"Name":"Ui"},"source":"scripts/Workspace/sub dir/Ui.client.luau"},
        {"class":"Script","id":"s3","properties":{"Name":"NoSource"}},
        {"class":"Script","id":"s4","properties":{"Name":"Up"},"source":"scripts/../../secret.luau"},
        {"class":"Script","id":"s5","properties":{"Name":"Drive"},"source":"C:/Windows/x.luau"},
        {"class":"Script","id":"s6","properties":{"Name":"Rooted"},"source":"/etc/passwd"},
        {"class":"Script","id":"s7","properties":{"Name":"NotText"},"source":12},
        {"class":"Script","id":"s8","properties":{"Name":"Gone"},"source":"scripts\\Workspace\\Gone.server.luau"},
        {"class":"Part","id":"p1","properties":{"Name":"NotAScript"},"source":"scripts/Workspace/Run.server.luau"})");
    const Project project = readGame(game, folder.path());
    // Two kinds of failure: a path that is absent, not text or leads out of the folder is refused,
    // while an acceptable path without a file is reported as missing. Gone's backslashes appear as
    // forward slashes here. The Part's source is ignored without a warning.
    EXPECT_EQ(project.warnings, (std::vector<std::string>{
                                    "Script NoSource has an invalid source path",
                                    "Script Up has an invalid source path",
                                    "Script Drive has an invalid source path",
                                    "Script Rooted has an invalid source path",
                                    "Script NotText has an invalid source path",
                                    "Script file scripts/Workspace/Gone.server.luau is missing",
                                }));
    const auto& workspace = *project.dataModel->workspace();
    // Does not check the cast, so it may be called only with names of scripts directly below the
    // Workspace.
    const auto source = [&](const char* name) {
        return std::dynamic_pointer_cast<BaseScript>(workspace.findFirstChild(name))->source();
    };
    EXPECT_EQ(source("Run"), "print('run')\n");
    EXPECT_EQ(source("Ui"), "-- ui\r\n\xC3\xA9");  // bytes unchanged
    // Scripts whose file could not be loaded are still in the tree, with empty text.
    EXPECT_EQ(source("NoSource"), "");
    EXPECT_EQ(source("Gone"), "");

    // Of the eight scripts, only the two whose files were read get a record, so nothing refers to
    // a file that was refused or missing.
    ASSERT_EQ(project.scriptFiles.size(), 2u);
    // Records are keyed by the script's instance id, not by its name or path.
    const ScriptFileRecord& run = project.scriptFiles.at("s1");
    EXPECT_EQ(run.relativePath, "scripts/Workspace/Run.server.luau");
    EXPECT_EQ(run.script.lock(), workspace.findFirstChild("Run"));
    // The record carries the file's time as found on disk; nothing writes to the file between the
    // read and this check.
    EXPECT_EQ(run.lastWriteTime, std::filesystem::last_write_time(folder.path() / run.relativePath));
    EXPECT_EQ(project.scriptFiles.at("s2").relativePath, "scripts/Workspace/sub dir/Ui.client.luau");
}

// The first holder keeps the id and the later one is renamed, even though they are of different
// classes: ids are unique across the whole tree. The instance itself is kept.
TEST(SceneReader, DuplicateIdsGetFreshIds) {
    const Project project = readGame(gameWithWorkspaceChildren(
        R"({"class":"Part","id":"same","properties":{"Name":"A"}},
           {"class":"Folder","id":"same","properties":{"Name":"B"}},
           {"class":"Part","id":"other","properties":{"Name":"C"}})"));
    EXPECT_EQ(project.warnings, (std::vector<std::string>{"Duplicate id \"same\" on a Folder replaced with a new id"}));
    const auto& children = project.dataModel->workspace()->children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->id(), "same");
    EXPECT_NE(children[1]->id(), "same");
    // A generated id is 32 characters long.
    EXPECT_EQ(children[1]->id().size(), 32u);
    EXPECT_EQ(children[2]->id(), "other");
}

TEST(SceneReader, DeepNestingIsCutWithAWarning) {
    // One chain of folders far deeper than any game, read without exhausting the stack.
    constexpr std::size_t kLevels = 50000;
    std::string nested;
    // Each level takes 32 characters, 30 to open and 2 to close, so 40 per level avoids regrowing
    // the string.
    nested.reserve(kLevels * 40);
    for (std::size_t i = 0; i < kLevels; ++i) nested += R"({"class":"Folder","children":[)";
    for (std::size_t i = 0; i < kLevels; ++i) nested += "]}";
    const Project project = readGame(gameWithWorkspaceChildren(nested));
    // The folder that crosses the limit takes the remaining levels with it, so there is one
    // warning and not one for each of them.
    ASSERT_EQ(project.warnings.size(), 1u);
    EXPECT_EQ(project.warnings[0],
              fmt::format("A Folder nested more than {} levels deep skipped with its children", kMaxSceneDepth));
    // The Workspace counts as level 1 and the game above it is not counted. With a limit of 4, the
    // Workspace and three folders would remain.
    std::size_t depth = 1;  // the Workspace
    // Following the first child is enough, as the chain has at most one child at each level.
    for (InstancePtr at = project.dataModel->workspace(); !at->children().empty(); at = at->children().front()) ++depth;
    EXPECT_EQ(depth, kMaxSceneDepth);
}

// ---- writing ----

TEST(SceneWriter, WritesTheInstanceObjectInItsOrder) {
    auto model = std::make_shared<Model>();
    model->setName("Car");
    auto part = std::make_shared<Part>();
    part->setName("Wheel");
    (void)part->setParent(model);
    ScriptFileList scripts;
    std::string error;
    const SceneJson json = writeSceneInstance(*model, scripts, error);
    EXPECT_EQ(error, "");
    std::vector<std::string> members;
    for (const auto& [key, value] : json.items()) members.push_back(key);
    // Also shows that SceneJson keeps insertion order; sorted keys would give children, class, id,
    // properties.
    EXPECT_EQ(members, (std::vector<std::string>{"id", "class", "properties", "children"}));
    EXPECT_EQ(json["id"], model->id());
    EXPECT_EQ(json["properties"].dump(), R"({"Name":"Car"})");
    const SceneJson& wheel = json["children"][0];
    // An instance without children leaves the member out instead of writing an empty array.
    EXPECT_FALSE(wheel.contains("children"));
    // Properties still at their default are written as well, so a later change of a default does
    // not alter saved games.
    EXPECT_EQ(wheel["properties"].size(), savedProperties(Part::staticDescriptor()).size());
    EXPECT_TRUE(scripts.scripts.empty());
}

// A class whose number can be made to hold what no setter would store: the writer must refuse it
// instead of writing null, which no reader takes back.
class Gauge final : public Instance {
public:
    Gauge() : Instance("Gauge") {}
    static const ClassDescriptor& staticDescriptor() {
        // Built once, on first use. The base link makes the inherited Name part of the stored
        // properties, which is how a bad name on a Gauge gets caught below.
        static const ClassDescriptor descriptor{
            .name = "Gauge",
            .base = &Instance::staticDescriptor(),
            .properties = {makeProperty<&Gauge::level, &Gauge::setLevel>("Level"),
                           makeProperty<&Gauge::tint, &Gauge::setTint>("Tint")},
        };
        return descriptor;
    }
    const ClassDescriptor& classDescriptor() const override { return staticDescriptor(); }
    double level() const { return level_; }
    void setLevel(double level) { level_ = level; }
    Color tint() const { return tint_; }
    void setTint(Color tint) { tint_ = tint; }

private:
    double level_ = 0;
    Color tint_;
};

// Each case spoils one thing in an otherwise valid tree. A single infinite component is enough to
// refuse a colour, and ids are checked like names although they are no property.
TEST(SceneWriter, RefusesWhatNoReaderCouldTakeBack) {
    struct Case {
        // Runs after the gauge has its name and parent, so it can override the name, and the
        // messages can give the full path.
        std::function<void(Gauge&)> spoil;
        std::string error;
    };
    // The byte FF never occurs in UTF-8, and C0 AF is an overlong form of "/", which the encoding
    // forbids.
    const Case cases[] = {
        {[](Gauge& g) { g.setLevel(std::nan("")); }, "Folder.Dial.Level is not a finite number, so the game cannot be saved"},
        {[](Gauge& g) { g.setLevel(-INFINITY); }, "Folder.Dial.Level is not a finite number, so the game cannot be saved"},
        {[](Gauge& g) { g.setTint({1, INFINITY, 0, 1}); }, "Folder.Dial.Tint is not a finite number, so the game cannot be saved"},
        {[](Gauge& g) { g.setName("Dial\xFF"); }, "Folder.Dial\xFF.Name is not UTF-8 text, so the game cannot be saved"},
        {[](Gauge& g) { g.setId("\xC0\xAF"); }, "The id of Folder.Dial is not UTF-8 text, so the game cannot be saved"},
    };
    for (const Case& c : cases) {
        auto folder = std::make_shared<Folder>();
        auto gauge = std::make_shared<Gauge>();
        gauge->setName("Dial");
        (void)gauge->setParent(folder);
        c.spoil(*gauge);
        ScriptFileList scripts;
        // The error string is the only sign of failure looked at: the JSON returned along with it
        // is discarded and must not be used.
        std::string error;
        (void)writeSceneInstance(*folder, scripts, error);
        EXPECT_EQ(error, c.error);
    }
}

// Keeps writer and reader at the same limit; otherwise a game could be saved whose deepest
// instances are skipped on loading.
TEST(SceneWriter, RefusesATreeTooDeepToReadBack) {
    auto root = std::make_shared<Folder>();
    InstancePtr at = root;
    // The root is level 0, as the game is for the reader, so kMaxSceneDepth folders below it are
    // still accepted. With a limit of 3, that is the root and three more.
    for (std::size_t i = 0; i < kMaxSceneDepth; ++i) {
        auto child = std::make_shared<Folder>();
        (void)child->setParent(at);
        at = child;
    }
    ScriptFileList scripts;
    std::string error;
    (void)writeSceneInstance(*root, scripts, error);
    EXPECT_EQ(error, "");
    // One level more, attached to the deepest folder, crosses the limit. Its name makes the end of
    // the reported path recognisable.
    auto tooDeep = std::make_shared<Folder>();
    tooDeep->setName("Bottom");
    (void)tooDeep->setParent(at);
    (void)writeSceneInstance(*root, scripts, error);
    EXPECT_EQ(error, fmt::format("{} is nested more than {} levels deep, so the game cannot be saved",
                                 tooDeep->fullName(), kMaxSceneDepth));
}

TEST(SceneWriter, NumbersTakeTheirShortestForm) {
    // Pairs that sit on either side of the switch in notation: 0.0001 is written out but 1e-05 is
    // not, and 1e14 is written out but 1e+15 is not. The two extremes are the smallest and largest
    // positive doubles.
    const std::pair<double, const char*> doubles[] = {
        {64.0, "64.0"},        {0.1, "0.1"},          {-0.0, "-0.0"},     {0.0001, "0.0001"},
        {1e-5, "1e-05"},       {1e14, "100000000000000.0"}, {1e15, "1e+15"}, {1e21, "1e+21"},
        {5e-324, "5e-324"},    {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456789012.5, "123456789012.5"}, {-1.1872045e+20, "-1.1872045e+20"},
    };
    // Floats follow the same notation but need only the digits that identify a float. 16777217 has
    // already become 16777216 before it is written.
    const std::pair<float, const char*> floats[] = {
        {0.36f, "0.36"}, {240823472.0f, "240823472.0"}, {1e-7f, "1e-07"}, {-1.1872045e+20f, "-1.1872045e+20"},
        {16777217.0f, "16777216.0"}, {3.4028235e38f, "3.4028235e+38"}, {-0.0f, "-0.0"},
    };
    const auto fileText = [](DataModel& game) {
        ScriptFileList scripts;
        std::string error;
        return writeSceneDocument(game, scripts, error);
    };
    std::shared_ptr<DataModel> game = DataModel::create();
    for (const auto& [value, text] : doubles) {
        game->workspace()->setGravity(value);
        // The line break right after the number proves that it ends there. It also relies on
        // Gravity being the last stored property of the Workspace, as a following one would put a
        // comma in between.
        EXPECT_NE(fileText(*game).find(fmt::format("\"Gravity\": {}\n", text)), std::string::npos) << text;
    }
    auto part = std::make_shared<Part>();
    (void)part->setParent(game->workspace());
    for (const auto& [value, text] : floats) {
        part->setPosition({value, 0, 0});
        // The sixteen spaces are eight levels of two-space indentation, which holds only for a
        // part directly below the Workspace.
        EXPECT_NE(fileText(*game).find(fmt::format("\"Position\": [\n                {},", text)), std::string::npos)
            << text;
        // Ties the text to the value: parsed as a double, it must equal what floatToJsonNumber
        // returns for the same float.
        EXPECT_EQ(floatToJsonNumber(value), SceneJson::parse(text).get<double>()) << text;
    }
}

// Fills a game with values likely to be damaged on the way, writes it, reads it back and compares
// both trees.
TEST(SceneWriter, ReadingWhatWasWrittenGivesTheSameTree) {
    std::shared_ptr<DataModel> game = DataModel::create();
    auto sound = std::make_shared<Sound>();
    sound->setVolume(0.25);
    (void)sound->setParent(game->workspace());
    auto model = std::make_shared<Model>();
    model->setName("Tower \xE2\x9C\x93");
    (void)model->setParent(game->workspace());
    for (int i = 0; i < 3; ++i) {
        auto part = std::make_shared<Part>();
        part->setName(fmt::format("Floor{}", i));
        // Products such as 0.1f * 2 and the third have no short exact decimal, so a lossy float
        // conversion would show up in the comparison.
        part->setPosition({0.1f * i, 1.0f / 3.0f, -1e-7f});
        part->setOrientation({0, 45.5f * i, 0});
        part->setSize({16777217.0f, 0.3f, 2});
        part->setColor({0.1f, 0.2f, 0.3f, 0.5f});
        part->setTransparency(0.123456789);
        (void)part->setShapeByName("wedge");
        (void)part->setMaterialByName("corrodedmetal");
        (void)part->setParent(model);
    }
    // Far below the float range: if this double passed through a float on its way, it would come
    // back as zero.
    game->workspace()->setGravity(-1e-300);
    // Mixes control characters, a backslash and a four-byte UTF-8 character, to test escaping and
    // unescaping together.
    sound->setSoundId("tab\tnew line\n\x01\x1f\x7f back\\slash \xF0\x9F\x8E\xB5");
    auto gui = std::make_shared<ScreenGui>();
    (void)gui->setParent(game->getService("StarterGui"));
    auto label = std::make_shared<TextLabel>();
    label->setText("Score: 0\n\"quoted\"");
    label->setPosition({0.5f, -10, 0, 20});
    label->setAnchorPoint({0.5f, 0});
    (void)label->setParent(gui);
    auto humanoid = std::make_shared<Humanoid>();
    humanoid->setWalkSpeed(32);
    (void)humanoid->setParent(model);
    auto sky = std::make_shared<Sky>();
    (void)sky->setParent(game->getService("Lighting"));

    ScriptFileList scripts;
    std::string error;
    const SceneJson written = writeSceneInstance(*game, scripts, error);
    ASSERT_EQ(error, "");
    // The file text is written without building the document, and must be the same text.
    SceneJson document = SceneJson::object();
    // The format goes in before the game, because members keep their insertion order and the texts
    // are compared as a whole.
    document["format"] = kSceneFormat;
    document["game"] = written;
    ScriptFileList again;
    // Besides the two-space indentation, the file text ends in a line break, which dump does not
    // add.
    EXPECT_EQ(writeSceneDocument(*game, again, error), document.dump(2) + "\n");
    // Goes through text on purpose, so that number formatting and escaping are part of the round
    // trip.
    const Project project = readGame(SceneJson::parse(written.dump()).dump());
    EXPECT_TRUE(project.warnings.empty());

    // Same ids, classes and stored values, child by child in order; colours come back with alpha 1.
    std::vector<std::pair<const Instance*, const Instance*>> pending{{game.get(), project.dataModel.get()}};
    std::size_t compared = 0;
    // Walks both trees with an explicit stack of matching pairs. The raw pointers stay valid
    // because game and project own the trees until the test ends.
    while (!pending.empty()) {
        // Copies the pair; a reference would dangle after the pop_back that follows.
        auto [original, copy] = pending.back();
        pending.pop_back();
        ++compared;
        ASSERT_EQ(copy->id(), original->id());
        ASSERT_EQ(copy->className(), original->className());
        for (const PropertyDescriptor* row : savedProperties(original->classDescriptor())) {
            Value expected = row->get(*original);
            // Alpha is not stored, so the part's 0.5 cannot return. Only the local copy of the
            // value is changed, not the original part.
            if (auto* color = std::get_if<Color>(&expected)) color->a = 1;
            EXPECT_EQ(row->get(*copy), expected) << original->fullName() << "." << row->name;
        }
        // Stops the test on a mismatch, since the loop below indexes both child lists with the
        // original's count.
        ASSERT_EQ(copy->children().size(), original->children().size()) << original->fullName();
        for (std::size_t i = 0; i < original->children().size(); ++i) {
            pending.emplace_back(original->children()[i].get(), copy->children()[i].get());
        }
    }
    // Makes sure that the walk reached the whole tree; descendants() leaves out the game itself,
    // hence the one added.
    EXPECT_EQ(compared, game->descendants().size() + 1);
}

}  // namespace
}  // namespace orvane
