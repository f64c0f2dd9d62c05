#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/components/scripting/instance_paths.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/script.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane::editor {
namespace {

using Names = std::vector<std::string>;

// A game with workspace.Model.Part.{Inner}, workspace.{Part2, _tmp, "has space", Model} and a
// folder in ServerScriptService holding the script and a sibling.
struct Game {
    std::shared_ptr<DataModel> game = DataModel::create();
    InstancePtr workspace = game->getService("Workspace");
    std::shared_ptr<Model> model = add<Model>(workspace, "Model");
    std::shared_ptr<Part> part = add<Part>(model, "Part");
    std::shared_ptr<Part> inner = add<Part>(part, "Inner");
    std::shared_ptr<Part> second = add<Part>(workspace, "Part2");
    std::shared_ptr<Folder> tmp = add<Folder>(workspace, "_tmp");
    std::shared_ptr<Folder> spaced = add<Folder>(workspace, "has space");
    std::shared_ptr<Model> model2 = add<Model>(workspace, "Model");
    std::shared_ptr<Folder> folder = add<Folder>(game->getService("ServerScriptService"), "Code");
    std::shared_ptr<Script> script = add<Script>(folder, "Main");
    std::shared_ptr<Folder> sibling = add<Folder>(folder, "Shared");
};

// The suggestions with the caret at the end of the line.
Names at(Game& g, std::string_view line) { return instancePathSuggestions(line, line.size(), *g.script); }

TEST(InstancePathSuggestions, PathsFromTheThreeRoots) {
    Game g;
    Names services;
    for (const InstancePtr& child : g.game->children()) services.push_back(child->name());
    EXPECT_EQ(at(g, "game."), services);
    ASSERT_FALSE(services.empty());
    EXPECT_EQ(services[0], "Workspace");

    const Names workspaceChildren = {"Model", "Part2", "_tmp", "Model"};  // equal names are kept
    EXPECT_EQ(at(g, "workspace."), workspaceChildren);
    EXPECT_EQ(at(g, "game.Workspace."), workspaceChildren);
    EXPECT_EQ(at(g, "local p = workspace."), workspaceChildren);
    EXPECT_EQ(at(g, "print(workspace."), workspaceChildren);
    EXPECT_EQ(at(g, "workspace.Model.Part."), Names{"Inner"});  // the first child named Model
    EXPECT_EQ(at(g, "script.Parent."), (Names{"Main", "Shared"}));
    EXPECT_EQ(at(g, "script.Parent.Parent."), Names{"Code"});
}

TEST(InstancePathSuggestions, PathsThatCannotBeFollowedGiveNothing) {
    Game g;
    for (std::string_view line : {"x.game.", "a..b.", "foo():bar.", "t[1].", "Workspace.", "workspace.Missing.",
                                  "workspace.Model.Part.Inner.", /* found, without children */ "game:GetService(\"Workspace\").", "workspace", "1abc.",
                                  "workspace:Model.", "workspace.Model..", "."}) {
        EXPECT_TRUE(at(g, line).empty()) << line;
    }
    // The word being completed must follow the dot directly; start 0 or past the end gives nothing.
    const std::string line = "workspace.Model.Part";
    EXPECT_FALSE(instancePathSuggestions(line, 16, *g.script).empty());  // after "workspace.Model."
    EXPECT_TRUE(instancePathSuggestions(line, 14, *g.script).empty());           // inside a word
    EXPECT_TRUE(instancePathSuggestions(line, 0, *g.script).empty());
    EXPECT_TRUE(instancePathSuggestions(line, line.size() + 1, *g.script).empty());
    // A script outside any game has no paths.
    auto loose = std::make_shared<Script>();
    EXPECT_TRUE(instancePathSuggestions("script.", 7, *loose).empty());
}

}  // namespace
}  // namespace orvane::editor
