/*
 * Checks how a project travels between its game tree in memory and its folder on disk. A save
 * writes the scene to game.json, a file for each script, the editor settings and the type
 * definitions; a load rebuilds the tree from the scene and the scripts. Between the two,
 * Project::scriptFiles holds a record per script id with its path and write time: saves use it to
 * delete files no script needs any more, and reloadChangedScripts uses it to notice edits made
 * elsewhere. Records exist only after a save or load, and save needs a folder, so tests call
 * saveTo or load first. Helpers take a snapshot of a folder's bytes or inodes to compare before
 * and after.
 */
#include "engine/files/project.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/core/part.h"
#include "engine/files/package.h"
#include "engine/files/scene_file.h"
#include "engine/files/tests/temp_folder.h"
#include "engine/script/definitions/definitions.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

// Every regular file below the folder by its '/'-separated relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    // The map sorts by path, so two snapshots compare equal whatever order the directory walk
    // takes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = readFile(entry.path());
    }
    return files;
}

// The inode and change time of every file: a rewrite through rename changes both.
std::map<std::string, std::pair<ino_t, std::int64_t>> fileIdentities(const fs::path& folder) {
    std::map<std::string, std::pair<ino_t, std::int64_t>> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat describes a link itself and not what it points to.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Subfolders are
        // recorded as well, and a folder's time moves when an entry in it is added, renamed or
        // removed, so even a temporary file that came and went inside one would show.
        out[entry.path().lexically_relative(folder).generic_string()] = {
            st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return out;
}

std::shared_ptr<BaseScript> addScript(const InstancePtr& parent, const std::string& name, bool local = false,
                                      const std::string& source = "") {
    // The class decides the ending of the saved file: a Script becomes .server.luau and a
    // LocalScript .client.luau.
    std::shared_ptr<BaseScript> script;
    if (local) script = std::make_shared<LocalScript>();
    else script = std::make_shared<Script>();
    script->setName(name);
    script->setSource(source);
    (void)script->setParent(parent);
    return script;
}

InstancePtr addFolder(const InstancePtr& parent, const std::string& name) {
    auto folder = std::make_shared<Folder>();
    folder->setName(name);
    (void)folder->setParent(parent);
    // Returned so that calls can nest, one folder inside another.
    return folder;
}

// The template's game.json with each id shown as <full name of its instance>.
const char* const kTemplateSceneText = R"({
  "format": 2,
  "game": {
    "id": "<game>",
    "class": "DataModel",
    "properties": {
      "Name": "Game"
    },
    "children": [
      {
        "id": "<Workspace>",
        "class": "Workspace",
        "properties": {
          "Name": "Workspace",
          "Gravity": 196.2
        },
        "children": [
          {
            "id": "<Workspace.Baseplate>",
            "class": "Part",
            "properties": {
              "Name": "Baseplate",
              "Position": [
                0.0,
                -0.5,
                0.0
              ],
              "Orientation": [
                0.0,
                0.0,
                0.0
              ],
              "Size": [
                64.0,
                1.0,
                64.0
              ],
              "Color": [
                0.36,
                0.4,
                0.46
              ],
              "Anchored": true,
              "CanCollide": true,
              "Transparency": 0.0,
              "CastShadow": true,
              "Shape": "Block",
              "Material": "Plastic"
            }
          },
          {
            "id": "<Workspace.Block>",
            "class": "Part",
            "properties": {
              "Name": "Block",
              "Position": [
                0.0,
                2.0,
                0.0
              ],
              "Orientation": [
                0.0,
                0.0,
                0.0
              ],
              "Size": [
                4.0,
                4.0,
                4.0
              ],
              "Color": [
                0.95,
                0.55,
                0.2
              ],
              "Anchored": true,
              "CanCollide": true,
              "Transparency": 0.0,
              "CastShadow": true,
              "Shape": "Block",
              "Material": "Plastic"
            }
          },
          {
            "id": "<Workspace.SpawnLocation>",
            "class": "Part",
            "properties": {
              "Name": "SpawnLocation",
              "Position": [
                0.0,
                0.5,
                14.0
              ],
              "Orientation": [
                0.0,
                0.0,
                0.0
              ],
              "Size": [
                6.0,
                1.0,
                6.0
              ],
              "Color": [
                0.3,
                0.34,
                0.4
              ],
              "Anchored": true,
              "CanCollide": true,
              "Transparency": 0.0,
              "CastShadow": true,
              "Shape": "Block",
              "Material": "Plastic"
            }
          }
        ]
      },
      {
        "id": "<Players>",
        "class": "Players",
        "properties": {
          "Name": "Players"
        }
      },
      {
        "id": "<Lighting>",
        "class": "Lighting",
        "properties": {
          "Name": "Lighting",
          "ClockTime": 14.0,
          "GeographicLatitude": 41.7,
          "Brightness": 2.0,
          "Ambient": [
            0.27450982,
            0.27450982,
            0.27450982
          ],
          "OutdoorAmbient": [
            0.5019608,
            0.5019608,
            0.5019608
          ],
          "ColorShift_Top": [
            0.0,
            0.0,
            0.0
          ],
          "ColorShift_Bottom": [
            0.0,
            0.0,
            0.0
          ],
          "FogColor": [
            0.7529412,
            0.7529412,
            0.7529412
          ],
          "FogStart": 0.0,
          "FogEnd": 100000.0,
          "GlobalShadows": true,
          "ShadowSoftness": 0.2,
          "ExposureCompensation": 0.0
        }
      },
      {
        "id": "<ReplicatedStorage>",
        "class": "ReplicatedStorage",
        "properties": {
          "Name": "ReplicatedStorage"
        }
      },
      {
        "id": "<ServerScriptService>",
        "class": "ServerScriptService",
        "properties": {
          "Name": "ServerScriptService"
        },
        "children": [
          {
            "id": "<ServerScriptService.Main>",
            "class": "Script",
            "properties": {
              "Name": "Main"
            },
            "source": "scripts/ServerScriptService/Main.server.luau"
          }
        ]
      },
      {
        "id": "<ServerStorage>",
        "class": "ServerStorage",
        "properties": {
          "Name": "ServerStorage"
        }
      },
      {
        "id": "<StarterPlayer>",
        "class": "StarterPlayer",
        "properties": {
          "Name": "StarterPlayer"
        },
        "children": [
          {
            "id": "<StarterPlayer.Greeting>",
            "class": "LocalScript",
            "properties": {
              "Name": "Greeting"
            },
            "source": "scripts/StarterPlayer/Greeting.client.luau"
          }
        ]
      },
      {
        "id": "<StarterGui>",
        "class": "StarterGui",
        "properties": {
          "Name": "StarterGui"
        }
      },
      {
        "id": "<RunService>",
        "class": "RunService",
        "properties": {
          "Name": "RunService"
        }
      },
      {
        "id": "<UserInputService>",
        "class": "UserInputService",
        "properties": {
          "Name": "UserInputService"
        }
      }
    ]
  }
}
)";

// Compared with the saved file byte for byte, so each space and newline counts. A change to the
// template's scripts has to be made here too.
const char* const kTemplateServerScript =
    "-- Runs on the server when the game starts. print() output appears in the Output panel.\n"
    "local block = workspace.Block\n"
    "\n"
    "game:GetService(\"RunService\").Heartbeat:Connect(function(dt)\n"
    "    block.Orientation += Vector3.new(0, 45 * dt, 0)\n"
    "end)\n"
    "\n"
    "print(\"Hello from the server!\")\n";

const char* const kTemplateClientScript =
    "-- Runs on each player's machine when they join.\n"
    "local player = game:GetService(\"Players\").LocalPlayer\n"
    "\n"
    "print(`Hello, {player.Name}!`)\n";

// The settings name orvane.d.luau, the definitions file the same save writes at the top of the
// project; the two names have to agree.
const char* const kEditorSettings =
    "{\n"
    "    \"luau-lsp.platform.type\": \"standard\",\n"
    "    \"luau-lsp.types.definitionFiles\": {\n"
    "        \"@orvane\": \"orvane.d.luau\"\n"
    "    }\n"
    "}\n";

// Puts labels in place of ids, so that scenes whose ids differ can be compared with one fixed
// text. An id that belongs to no instance of the given game stays as it is and makes the
// comparison fail.
std::string withIdsNamed(std::string text, const DataModel& game) {
    const auto replace = [&text](const std::string& id, const std::string& label) {
        // The quotes are part of the search, so an id that happens to occur inside a longer string
        // is left alone.
        const std::string quoted = "\"" + id + "\"";
        // The search goes on from the spot just replaced, which now holds the label, so the loop
        // moves forward.
        for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at)) {
            text.replace(at, quoted.size(), "\"<" + label + ">\"");
        }
    };
    // The root is labelled separately from the loop, which covers only what lies below it.
    replace(game.id(), "game");
    for (const InstancePtr& instance : game.descendants()) replace(instance->id(), instance->fullName());
    return text;
}

TEST(ProjectTemplate, SavesItsExactFilesAndLoadsBackTheSame) {
    TempFolder folder;
    Project project = Project::createNew();
    EXPECT_EQ(projectDisplayName(project), "Untitled");
    // Without a folder save has nowhere to write; saveTo is what sets one.
    EXPECT_EQ(project.save(), "The project has no folder yet");
    ASSERT_EQ(project.saveTo(folder.path()), "");
    EXPECT_EQ(project.folder, folder.path());

    std::map<std::string, std::string> files = filesBelow(folder.path());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    // Five files and no others, so a temporary file left behind would show here. The order is the
    // map's, where the dot of .vscode sorts first.
    EXPECT_EQ(names, (std::vector<std::string>{".vscode/settings.json", "game.json", "orvane.d.luau",
                                               "scripts/ServerScriptService/Main.server.luau",
                                               "scripts/StarterPlayer/Greeting.client.luau"}));
    EXPECT_EQ(withIdsNamed(files["game.json"], *project.dataModel), kTemplateSceneText);
    EXPECT_EQ(files["scripts/ServerScriptService/Main.server.luau"], kTemplateServerScript);
    EXPECT_EQ(files["scripts/StarterPlayer/Greeting.client.luau"], kTemplateClientScript);
    EXPECT_EQ(files[".vscode/settings.json"], kEditorSettings);
    // The definitions are generated, so they are compared with a new run of the generator and not
    // with a fixed text.
    EXPECT_EQ(files["orvane.d.luau"], generateDefinitions(true));
    EXPECT_EQ(project.scriptFiles.size(), 2u);

    std::string error;
    std::optional<Project> loaded = Project::load(folder.path(), error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_TRUE(loaded->warnings.empty());
    EXPECT_EQ(projectDisplayName(*loaded), folder.path().filename().string());
    // The text is the one the first project saved, but the ids come from the loaded game. The
    // labels fit only if loading kept each id, which the records need, since they are keyed by id.
    EXPECT_EQ(withIdsNamed(files["game.json"], *loaded->dataModel), kTemplateSceneText);
    auto main = std::dynamic_pointer_cast<Script>(loaded->dataModel->getService("ServerScriptService")->findFirstChild("Main"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->source(), kTemplateServerScript);
    // at() throws if the load made no record under this script's id, so the line also checks that
    // the record exists.
    EXPECT_EQ(loaded->scriptFiles.at(main->id()).relativePath, "scripts/ServerScriptService/Main.server.luau");

    // Saving again, from the loaded copy and from the original, touches no file.
    const auto before = fileIdentities(folder.path());
    ASSERT_EQ(loaded->save(), "");
    ASSERT_EQ(project.save(), "");
    // Equal bytes would not be enough here: a file rewritten with the same content gets a new
    // inode. Equality shows that unchanged files are skipped.
    EXPECT_EQ(fileIdentities(folder.path()), before);
    EXPECT_TRUE(loaded->reloadChangedScripts().empty());
}

TEST(ProjectFiles, ScriptFileNames) {
    std::shared_ptr<DataModel> game = DataModel::create();
    const InstancePtr service = game->getService("ServerScriptService");
    // The folders' names hold characters that are not allowed in file names, so they are cleaned
    // too: Tools? becomes Tools_ and a:b becomes a_b.
    const InstancePtr tools = addFolder(addFolder(game->workspace(), "Tools?"), "a:b");
    struct Case {
        InstancePtr parent;
        std::string name;
        bool local;
        std::string id;
        std::string path;
    };
    // The order of the cases matters, since each path is taken for the ones after it. The second
    // Main finds its name in use and adds the first 8 bytes of its id; main collides as well
    // because case is ignored. When that longer name is also in use, -2 and then -3 follow. A
    // client script has another ending and so does not collide. The hostile-looking id is cut to 8
    // bytes, and each byte that is not plain becomes an underscore: / . . / x C3 A9 y gives
    // ____x__y.
    const Case cases[] = {
        {service, "Main", false, "1a2b3c4d5e6f", "scripts/ServerScriptService/Main.server.luau"},
        {service, "Main", false, "9f8e7d6c5b4a", "scripts/ServerScriptService/Main.9f8e7d6c.server.luau"},
        {service, "main", false, "0badc0de0000", "scripts/ServerScriptService/main.0badc0de.server.luau"},
        // Hand-written ids sharing their first 8 characters still get a file each.
        {service, "Main", false, "9f8e7d6cffff", "scripts/ServerScriptService/Main.9f8e7d6c-2.server.luau"},
        {service, "MAIN", false, "9f8e7d6c0000", "scripts/ServerScriptService/MAIN.9f8e7d6c-3.server.luau"},
        {service, "Main", true, "77777777aaaa", "scripts/ServerScriptService/Main.client.luau"},
        {service, "CON", false, "c1", "scripts/ServerScriptService/_CON.server.luau"},
        {service, "lpt9", false, "c2", "scripts/ServerScriptService/_lpt9.server.luau"},
        {service, "COM0", false, "c3", "scripts/ServerScriptService/COM0.server.luau"},
        {service, "con.txt", false, "c4", "scripts/ServerScriptService/_con.txt.server.luau"},
        {service, ". . ..", false, "c5", "scripts/ServerScriptService/_.server.luau"},
        {service, "a/b\\c:d*e\tf", false, "c6", "scripts/ServerScriptService/a_b_c_d_e_f.server.luau"},
        // The id is only read from files; what would leave the folder is made plain.
        {service, "_", false, "/../x\xC3\xA9yz", "scripts/ServerScriptService/_.____x__y.server.luau"},
        {tools, "Build", false, "c7", "scripts/Workspace/Tools_/a_b/Build.server.luau"},
        {game, "Loose", false, "c8", "scripts/Loose.server.luau"},
    };
    ScriptFileList list;
    for (const Case& c : cases) {
        auto script = addScript(c.parent, c.name, c.local);
        script->setId(c.id);
        // scriptFilePath works out a path and also reserves it in the list, so it must be called
        // once per script.
        EXPECT_EQ(genericUtf8(scriptFilePath(list, script)), c.path) << c.name;
        EXPECT_EQ(list.scripts.back().script, script);
    }
    EXPECT_EQ(list.scripts.size(), std::size(cases));
    // Keys are whole paths in small letters. On a file system that ignores case, Main and main
    // would otherwise share one file and one script would overwrite the other.
    EXPECT_TRUE(list.usedKeys.contains("scripts/serverscriptservice/main.server.luau"));
}

TEST(ProjectFiles, SanitizedNames) {
    // Each refused character becomes one underscore, and dots and spaces are trimmed from the end
    // but not from the start. A device name gets an underscore in front even when an extension
    // follows, as in aux.x. Only digits 1 to 9 make a device, so LPT0 stays. A name with nothing
    // left becomes a single underscore, so that the file still has one.
    const std::pair<const char*, const char*> cases[] = {
        {"Main", "Main"},         {"", "_"},           {"...", "_"},          {"a. .", "a"},
        {"nul", "_nul"},          {"Com1", "_Com1"},   {"LPT0", "LPT0"},      {"aux.x", "_aux.x"},
        {"x<y>z|w?\"", "x_y_z_w__"}, {"caf\xC3\xA9", "caf\xC3\xA9"}, {" lead", " lead"}, {"\x7f", "\x7f"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(sanitizeFileName(name), safe) << name;
}

// Publishing gathers the files the package rule allows and passes over the rest without a word, so
// every script file a save writes must pass that rule.
TEST(ProjectFiles, EveryScriptFileOfASaveIsPublished) {
    TempFolder folder;
    Project project(DataModel::create());
    const InstancePtr service = project.dataModel->getService("ServerScriptService");
    // Names that are devices on Windows, alone or before a dot, and one ordinary name. com9. is a
    // device only once its trailing dot is trimmed.
    for (const char* name : {"con.txt", "Aux.Helper", "LPT1.x", "nul", "com9.", "Main"}) {
        addScript(service, name, false, name);
        // The same name is used for a folder, since one refused folder name would keep the files
        // below it from being published.
        addScript(addFolder(service, name), "Inner", true, name);
    }
    ASSERT_EQ(project.saveTo(folder.path()), "");

    std::string error;
    const auto entries = collectGameFiles(folder.path(), error, PackageLimits{});
    ASSERT_TRUE(entries) << error;
    std::set<std::string> published;
    for (const PackageEntry& entry : *entries) published.insert(entry.name);
    // Six names, each giving one script directly in the service and one inside a folder.
    ASSERT_EQ(project.scriptFiles.size(), 12u);
    for (const auto& [id, record] : project.scriptFiles) {
        // A path missing from the set would mean that the cleaning of names and the package's name
        // rule have drifted apart; a change to either must keep them in step.
        EXPECT_TRUE(published.contains(genericUtf8(record.relativePath))) << genericUtf8(record.relativePath);
    }
}

TEST(ProjectSave, RenamedAndRemovedScriptsLoseTheirOldFiles) {
    TempFolder folder;
    Project project = Project::createNew();
    const InstancePtr service = project.dataModel->getService("ServerScriptService");
    const InstancePtr tools = addFolder(service, "Tools");
    addScript(tools, "Old", false, "return 1\n");
    ASSERT_EQ(project.saveTo(folder.path()), "");
    // Neither of these files was written by a save, so no record names them. Unlisted.client.luau
    // looks just like a saved script, which shows that names alone do not lead to deletion.
    folder.write("scripts/ServerScriptService/notes.txt", "mine");
    folder.write("scripts/StarterPlayer/Unlisted.client.luau", "kept");

    // Only the folder is renamed. The script inside is untouched, but its path is built from its
    // parents' names, so its file has to move.
    tools->setName("Kit");
    (void)project.dataModel->getService("StarterPlayer")->findFirstChild("Greeting")->destroy();
    ASSERT_EQ(project.save(), "");
    const auto files = filesBelow(folder.path());
    EXPECT_EQ(files.at("scripts/ServerScriptService/Kit/Old.server.luau"), "return 1\n");
    EXPECT_FALSE(files.contains("scripts/ServerScriptService/Tools/Old.server.luau"));
    // Once its last file has moved, the empty folder is removed too.
    EXPECT_FALSE(fs::exists(folder.path() / "scripts/ServerScriptService/Tools"));
    EXPECT_FALSE(files.contains("scripts/StarterPlayer/Greeting.client.luau"));
    EXPECT_EQ(files.at("scripts/StarterPlayer/Unlisted.client.luau"), "kept");
    EXPECT_EQ(files.at("scripts/ServerScriptService/notes.txt"), "mine");

    // A folder left empty goes, up to scripts itself, which stays.
    fs::remove(folder.path() / "scripts/StarterPlayer/Unlisted.client.luau");
    fs::remove(folder.path() / "scripts/ServerScriptService/notes.txt");
    // toVector makes a copy to walk through, because destroying a child changes the list it comes
    // from.
    for (const InstancePtr& child : service->children().toVector()) (void)child->destroy();
    ASSERT_EQ(project.save(), "");
    EXPECT_TRUE(fs::is_directory(folder.path() / "scripts"));
    EXPECT_TRUE(fs::is_empty(folder.path() / "scripts/StarterPlayer"));  // no record led there
    EXPECT_FALSE(fs::exists(folder.path() / "scripts/ServerScriptService"));
    // Records of destroyed scripts are dropped by the save, after their files are gone.
    EXPECT_TRUE(project.scriptFiles.empty());
}

TEST(ProjectSave, SaveAsLeavesTheOldFolderAlone) {
    TempFolder first, second;
    Project project = Project::createNew();
    ASSERT_EQ(project.saveTo(first.path()), "");
    const auto before = fileIdentities(first.path());
    // In the same folder this rename would delete Main.server.luau. The records still describe the
    // first folder, so a save to a second one must not apply them to either.
    project.dataModel->getService("ServerScriptService")->findFirstChild("Main")->setName("Renamed");
    ASSERT_EQ(project.saveTo(second.path()), "");
    EXPECT_EQ(fileIdentities(first.path()), before);
    EXPECT_EQ(project.folder, second.path());
    EXPECT_TRUE(fs::exists(second.path() / "scripts/ServerScriptService/Renamed.server.luau"));
    // The scene, the settings, the definitions and two scripts; the old name does not appear in
    // the new folder.
    EXPECT_EQ(filesBelow(second.path()).size(), 5u);
}

TEST(ProjectSave, NeverDeletesOutsideTheScriptsFolder) {
    TempFolder root;
    // The project lies one level down, so that there is something outside it for a wrong deletion
    // to hit.
    const fs::path folder = root.path() / "game";
    root.write("outside.luau", "outside");
    root.write("game/assets/tune.luau", "asset");
    root.write("game/scripts.luau", "beside");
    // The three scripts name sources outside the scripts folder: the scene itself, an asset, and a
    // path that starts in scripts but resolves to a file beside it.
    root.write("game/game.json", R"({"format":2,"game":{"class":"DataModel","children":[
        {"class":"ServerScriptService","children":[
            {"class":"Script","id":"a","properties":{"Name":"A"},"source":"game.json"},
            {"class":"Script","id":"b","properties":{"Name":"B"},"source":"assets/tune.luau"},
            {"class":"Script","id":"c","properties":{"Name":"C"},"source":"./scripts/../scripts.luau"}]}]}})");
    std::string error;
    std::optional<Project> project = Project::load(folder, error);
    ASSERT_TRUE(project) << error;
    // Three scripts are listed but only two get a record from the load.
    ASSERT_EQ(project->scriptFiles.size(), 2u);
    // Records that a load could never make, as a hand-edited or damaged table might hold them.
    project->scriptFiles["d"] = {root.path() / "outside.luau", {}, {}};
    // This record climbs out with .. and the one before it is absolute; joining an absolute path
    // to the folder gives that path itself, so it too leads outside.
    project->scriptFiles["e"] = {"../outside.luau", {}, {}};
    // Begins with scripts/ but resolves to scripts.luau beside the folder, so paths have to be
    // resolved before they are compared. A test of the first letters would let this one through.
    project->scriptFiles["f"] = {"scripts/../scripts.luau", {}, {}};
    // The scripts folder itself: a record must name something below it.
    project->scriptFiles["g"] = {"scripts", {}, {}};

    // None of the added records belongs to a script in the tree, so this save takes them for files
    // no longer needed and has to pass over each one.
    ASSERT_EQ(project->save(), "");
    EXPECT_EQ(readFile(root.path() / "outside.luau"), "outside");
    EXPECT_EQ(readFile(folder / "assets/tune.luau"), "asset");
    EXPECT_EQ(readFile(folder / "scripts.luau"), "beside");
    ASSERT_TRUE(Project::load(folder, error)) << error;
    // The next save gives each script its regular path under scripts, whatever source it was
    // loaded from.
    EXPECT_TRUE(fs::exists(folder / "scripts/ServerScriptService/A.server.luau"));

    // A record spelled differently from the path now written still names the same file.
    project->scriptFiles["x"] = {"scripts/./ServerScriptService//A.server.luau", {}, {}};
    // No script has the id x, so its file is up for deletion. Compared as plain text its path
    // looks unused, and the file just written would be deleted; once normalised, the two are
    // equal.
    ASSERT_EQ(project->save(), "");
    EXPECT_TRUE(fs::exists(folder / "scripts/ServerScriptService/A.server.luau"));
}

TEST(ProjectSave, FailuresReportTheirFileAndChangeNothingElse) {
    struct Case {
        std::string name;
        // Prepares the target after a first good save; returns the expected message.
        std::function<std::string(const fs::path&)> spoil;
    };
    // Each case blocks a different step of the save: making a folder, writing the temporary file,
    // or renaming it into place. The expected messages are built from the system's own error
    // texts, so they hold whatever wording the platform uses.
    const Case cases[] = {
        {"folder cannot be made",
         [](const fs::path& target) {
             fs::remove_all(target / "scripts/StarterPlayer");
             // A file where a folder is needed makes folder creation fail with ENOTDIR.
             std::ofstream(target / "scripts/StarterPlayer") << "a file in the way";
             return fmt::format("Could not create folder {}: {}", genericUtf8(target / "scripts/StarterPlayer"),
                                std::generic_category().message(ENOTDIR));
         }},
        {"temporary file cannot be written",
         [](const fs::path& target) {
             // A folder with something in it cannot be opened for writing and cannot be removed by
             // a simple delete.
             fs::create_directories(target / "game.json.tmp/busy");
             return fmt::format("Could not write {}", genericUtf8(target / "game.json.tmp"));
         }},
        {"link at the temporary name",
         [](const fs::path& target) {
             // The link's target does not exist, so writing through it would create elsewhere.txt.
             // The loop below checks that it did not appear.
             fs::create_symlink(target / "elsewhere.txt", target / "game.json.tmp");
             return fmt::format("Could not write {}", genericUtf8(target / "game.json.tmp"));
         }},
        {"file cannot be replaced",
         [](const fs::path& target) {
             const fs::path main = target / "scripts/ServerScriptService/Main.server.luau";
             fs::remove(main);
             // A file cannot be renamed over a folder, which the system reports as EISDIR.
             fs::create_directories(main / "busy");
             return fmt::format("Could not replace {}: {}", genericUtf8(main), std::generic_category().message(EISDIR));
         }},
    };
    for (const Case& c : cases) {
        TempFolder first, target;
        Project project = Project::createNew();
        // The target gets a good save first and the project then moves on to first, so the failing
        // call is a save into a folder that is not the current one.
        ASSERT_EQ(project.saveTo(target.path()), "");
        const std::string oldScene = readFile(target.path() / "game.json");
        ASSERT_EQ(project.saveTo(first.path()), "");
        const auto records = project.scriptFiles.size();
        // Runs after both good saves, because it damages the target that the next save has to deal
        // with.
        const std::string expected = c.spoil(target.path());

        // Changes the scene, so that game.json really has to be written and the old and new
        // versions can be told apart.
        project.dataModel->workspace()->findFirstChild("Block")->setName("Moved");
        EXPECT_EQ(project.saveTo(target.path()), expected) << c.name;
        // The folder and the records change only when a save succeeds. After a failure the next
        // plain save still goes to the folder that holds a complete project.
        EXPECT_EQ(project.folder, first.path()) << c.name;
        EXPECT_EQ(project.scriptFiles.size(), records) << c.name;
        EXPECT_FALSE(fs::exists(target.path() / "elsewhere.txt")) << c.name;
        // game.json is whole: the old one, or the new one when a later file failed.
        std::string error;
        std::optional<Project> loaded = Project::load(target.path(), error);
        ASSERT_TRUE(loaded) << c.name << ": " << error;
        const std::string scene = readFile(target.path() / "game.json");
        // Which version is found depends on whether the failing step came before or after the
        // scene was put in place.
        EXPECT_TRUE(scene == oldScene || scene.find("\"Moved\"") != std::string::npos) << c.name;
    }
}

TEST(ProjectSave, RefusesAGameItCouldNotLoadAgain) {
    TempFolder folder;
    Project project = Project::createNew();
    ASSERT_EQ(project.saveTo(folder.path()), "");
    const auto before = fileIdentities(folder.path());
    // C3 opens a two-byte UTF-8 character whose second byte is missing, so the name is not valid
    // text.
    project.dataModel->workspace()->findFirstChild("Block")->setName("Bad\xC3");
    EXPECT_EQ(project.save(), "Workspace.Bad\xC3.Name is not UTF-8 text, so the game cannot be saved");
    // The text is checked before the first write, so no file is replaced, not even one that would
    // have been fine.
    EXPECT_EQ(fileIdentities(folder.path()), before);
}

TEST(ProjectSave, UserSettingsSurviveAndDefinitionsFollowEachSave) {
    TempFolder folder;
    Project project = Project::createNew();
    // Both files are there before the first save. Existing settings belong to the user and are
    // kept, while the definitions follow the engine and are written again.
    folder.write(".vscode/settings.json", "{\"mine\": true}");
    folder.write("orvane.d.luau", "-- stale");
    ASSERT_EQ(project.saveTo(folder.path()), "");
    EXPECT_EQ(readFile(folder.path() / ".vscode/settings.json"), "{\"mine\": true}");
    EXPECT_EQ(readFile(folder.path() / "orvane.d.luau"), generateDefinitions(true));
}

TEST(ProjectSave, KilledAtAnyPointLeavesEveryFileWhole) {
    // Two versions of one game that differ in every file; a child process saves them in turn until it
    // is killed. Whenever that happens, every file must be one version or the other, whole.
    std::shared_ptr<DataModel> game = newGameTemplate();
    // The extra parts make game.json long, so a kill has a fair chance of landing while it is
    // being written.
    for (int i = 0; i < 400; ++i) {
        auto part = std::make_shared<Part>();
        part->setName(fmt::format("P{}", i));
        (void)part->setParent(game->workspace());
    }
    const auto applyVersion = [](DataModel& model, int version) {
        for (const InstancePtr& child : model.workspace()->children()) {
            // The cast is unchecked. It holds because everything directly in this Workspace is a
            // Part: the template's three and the ones added above.
            static_cast<Part&>(*child).setPosition({float(version), 1, 2});
        }
        for (const InstancePtr& instance : model.descendants()) {
            if (instance->isA("BaseScript")) {
                // Long sources give the script files, too, a write that takes time to finish.
                static_cast<BaseScript&>(*instance).setSource(fmt::format("-- version {}\n{}", version, std::string(20000, 'x')));
            }
        }
    };
    TempFolder versionA, versionB, folder;
    // One game is saved twice, so the ids are the same and only positions and sources differ.
    // Version 1 goes to B and version 0 to A.
    applyVersion(*game, 1);
    ASSERT_EQ(Project(game).saveTo(versionB.path()), "");
    applyVersion(*game, 0);
    ASSERT_EQ(Project(game).saveTo(versionA.path()), "");
    const auto filesA = filesBelow(versionA.path());
    const auto filesB = filesBelow(versionB.path());

    Project project(game);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        // The versions alternate 1, 0, 1, 0, so each save has real work. Saving the same content
        // again would skip files and make the average below too short.
        applyVersion(*game, 1 - i % 2);
        ASSERT_EQ(project.saveTo(folder.path()), "");
    }
    const auto perSave = (std::chrono::steady_clock::now() - started) / 4;

    // Kill number k comes after 2 × k / 40 of an average save: at once for 0, after one save for
    // 20 and after 1.95 saves for 39.
    constexpr int kKills = 40;
    for (int kill = 0; kill < kKills; ++kill) {
        // The child sends one byte through this pipe once it has loaded, so the wait is counted
        // from its first save and not from its start.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            std::string error;
            // Starts from whatever the kill before left behind, since the folder is not cleaned
            // between rounds.
            std::optional<Project> saving = Project::load(folder.path(), error);
            // _exit skips destructors and exit handlers. A normal exit in the child could run
            // cleanup that belongs to the parent, such as exit handlers of the test program.
            if (!saving) ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            // Far more rounds than the parent waits for, so the child is still saving when the
            // signal arrives.
            for (int round = 0; round < 100000; ++round) {
                applyVersion(*saving->dataModel, round % 2);
                if (!saving->save().empty()) ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child is ready. The parent has closed its own write end, so if the
        // child dies first the read returns 0 and the test fails without hanging.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // Spread the kills over about two saves, so they land in every step of one.
        std::this_thread::sleep_for(perSave * 2 * kill / kKills);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that could not load or save exits with 2 or 3; that is not a kill and would make
        // the round meaningless.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own: " << status;

        std::map<std::string, std::string> files = filesBelow(folder.path());
        // A kill between writing a temporary file and renaming it leaves the .tmp behind. That is
        // allowed, as long as the real file beside it is whole.
        std::erase_if(files, [](const auto& file) { return file.first.ends_with(".tmp"); });
        // Same number of files and, below, only known names: together they show that none is
        // missing.
        ASSERT_EQ(files.size(), filesA.size()) << "kill " << kill;
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(filesA.contains(name)) << name;
            // Files are judged one by one. A save replaces them in turn, so a kill may leave some
            // at version 0 and others at version 1.
            EXPECT_TRUE(bytes == filesA.at(name) || bytes == filesB.at(name)) << "kill " << kill << ": " << name;
        }
        std::string error;
        std::optional<Project> loaded = Project::load(folder.path(), error);
        ASSERT_TRUE(loaded) << error;
        EXPECT_TRUE(loaded->warnings.empty());
    }
}

TEST(ProjectLoad, RefusedDocumentsGiveTheirMessage) {
    const std::string game = R"({"class":"DataModel"})";
    const std::string newer = "game.json was saved by a newer version of Orvane";
    const std::string noGame = "game.json has no game";
    const std::string notJson = "game.json is not valid JSON";
    // The checks run in order: JSON with an object at the top, then the format, then the game.
    // Comments and text after the object make it invalid JSON. A missing format, a fraction such
    // as 2.0 or a string counts as newer, since only an integer up to 2 is understood.
    // 18446744073709551615 is the largest unsigned 64-bit value; wrapped to a signed number it
    // would be -1 and pass for an old format.
    const std::pair<std::string, std::string> cases[] = {
        {"", notJson},
        {"{", notJson},
        {"[]", notJson},
        {"\"game\"", notJson},
        {R"({"format":2,"game":)" + game + "} // saved", notJson},
        {R"(/* c */ {"format":2,"game":)" + game + "}", notJson},
        {R"({"game":)" + game + "}", newer},
        {R"({"format":2.0,"game":)" + game + "}", newer},
        {R"({"format":3,"game":)" + game + "}", newer},
        {R"({"format":"2","game":)" + game + "}", newer},
        {R"({"format":18446744073709551615,"game":)" + game + "}", newer},
        {R"({"format":2})", noGame},
        {R"({"format":2,"game":[]})", noGame},
        {R"({"format":2,"game":{"class":"Workspace"}})", noGame},
        {R"({"format":2,"game":{"class":7}})", noGame},
        {R"({"format":2,"game":{}})", noGame},
    };
    for (const auto& [text, message] : cases) {
        TempFolder folder;
        folder.write("game.json", text);
        std::string error;
        EXPECT_FALSE(Project::load(folder.path(), error)) << text;
        EXPECT_EQ(error, message) << text;
    }
    TempFolder empty;
    std::string error;
    EXPECT_FALSE(Project::load(empty.path() / "missing", error));
    // A folder without the file gets a message that names the folder, unlike the messages about
    // the file's content.
    EXPECT_EQ(error, genericUtf8(empty.path() / "missing") + " has no game.json");
    // Preset to show that a successful load does not touch the caller's error text.
    error = "kept";
    empty.write("game.json", R"({"format":2,"game":)" + game + "}");
    EXPECT_TRUE(Project::load(empty.path(), error));
    EXPECT_EQ(error, "kept");
}

TEST(ProjectLoad, OlderFormatsAnchorEveryPart) {
    // Deep sits two levels below Workspace and says nothing about Anchored; Stored lies outside
    // Workspace and says false. Older formats must override both.
    const std::string game = R"({"class":"DataModel","children":[
        {"class":"Workspace","children":[{"class":"Model","children":[{"class":"Part","properties":{"Name":"Deep"}}]}]},
        {"class":"ReplicatedStorage","children":[{"class":"Part","properties":{"Name":"Stored","Anchored":false}}]}]})";
    // 0 and -3 count as older as well: anything below 2 is treated like format 1.
    for (const char* format : {"1", "0", "-3", "2"}) {
        TempFolder folder;
        // Doubled braces are literal ones to fmt; the two single pairs take the format number and
        // the game.
        folder.write("game.json", fmt::format(R"({{"format":{},"game":{}}})", format, game));
        std::string error;
        std::optional<Project> project = Project::load(folder.path(), error);
        ASSERT_TRUE(project) << error;
        // In format 2 the file is taken at its word, so Stored keeps its false and Deep gets the
        // default, which is also false.
        const bool anchored = std::string(format) != "2";
        for (const char* name : {"Deep", "Stored"}) {
            auto part = std::dynamic_pointer_cast<Part>(project->dataModel->findFirstChild(name, true));
            ASSERT_TRUE(part);
            EXPECT_EQ(part->anchored(), anchored) << "format " << format << ", " << name;
        }
    }
}

TEST(ProjectScripts, ReloadsFilesChangedOnDiskOnce) {
    TempFolder folder;
    Project project = Project::createNew();
    ASSERT_EQ(project.saveTo(folder.path()), "");
    const InstancePtr main = project.dataModel->getService("ServerScriptService")->findFirstChild("Main");
    const fs::path mainFile = folder.path() / "scripts/ServerScriptService/Main.server.luau";
    const fs::path greetingFile = folder.path() / "scripts/StarterPlayer/Greeting.client.luau";
    EXPECT_TRUE(project.reloadChangedScripts().empty());

    int changes = 0;
    // Counts signals, so that a reload that sets the source twice, or sets it without need, would
    // be noticed.
    main->Changed.connect([&changes](const ValueList&) { ++changes; });
    folder.write("scripts/ServerScriptService/Main.server.luau", "print('edited')\n");
    // Changes are noticed by write time. A write straight after the save could get the same time
    // stamp on a coarse clock, so the time is moved on by a second.
    fs::last_write_time(mainFile, fs::last_write_time(mainFile) + std::chrono::seconds(1));
    const auto reloaded = project.reloadChangedScripts();
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded[0], main);
    EXPECT_EQ(reloaded[0]->source(), "print('edited')\n");
    EXPECT_EQ(changes, 1);
    // The reload stored the new time and text, so a second look finds nothing to do.
    EXPECT_TRUE(project.reloadChangedScripts().empty());

    // Touched without a change: the time is taken, nothing is reported.
    const auto touched = fs::last_write_time(greetingFile) + std::chrono::seconds(5);
    fs::last_write_time(greetingFile, touched);
    EXPECT_TRUE(project.reloadChangedScripts().empty());
    InstancePtr greeting = project.dataModel->getService("StarterPlayer")->findFirstChild("Greeting");
    // If the new time were not stored, the file would be read again on each later check.
    EXPECT_EQ(project.scriptFiles.at(greeting->id()).lastWriteTime, touched);

    // A destroyed script's record is passed over until the next save drops it.
    (void)greeting->destroy();
    // Drops the test's own reference, so that the record is left without a script it can lead to.
    greeting.reset();
    folder.write("scripts/StarterPlayer/Greeting.client.luau", "changed");
    fs::last_write_time(greetingFile, touched + std::chrono::seconds(5));
    // The file has new text and a later time, but there is no script to give it to, so it is not
    // reported.
    EXPECT_TRUE(project.reloadChangedScripts().empty());
}

TEST(ProjectScripts, EditsTheFileDoesNotHaveAreNeverReplaced) {
    TempFolder folder;
    ASSERT_EQ(Project::createNew().saveTo(folder.path()), "");
    std::string error;
    std::optional<Project> project = Project::load(folder.path(), error);
    ASSERT_TRUE(project) << error;
    const auto main = std::dynamic_pointer_cast<BaseScript>(
        project->dataModel->getService("ServerScriptService")->findFirstChild("Main"));
    ASSERT_TRUE(main);
    const fs::path mainFile = folder.path() / "scripts/ServerScriptService/Main.server.luau";
    // Writing sets the file's time to the present; the three added seconds make it differ from the
    // recorded time for certain.
    auto changeFile = [&](const std::string& text) {
        folder.write("scripts/ServerScriptService/Main.server.luau", text);
        fs::last_write_time(mainFile, fs::last_write_time(mainFile) + std::chrono::seconds(3));
    };

    // Now the script and its file have both moved away from the last saved text, which is the case
    // where a reload would lose work.
    main->setSource("print('typed in the editor')\n");
    changeFile("print('from outside')\n");
    std::vector<ScriptChangedOnDisk> kept;
    // The script is not in the returned list because its source was left alone. The conflict is
    // reported through kept, with the file's text, so that the caller can offer a choice.
    EXPECT_TRUE(project->reloadChangedScripts(&kept).empty());
    EXPECT_EQ(main->source(), "print('typed in the editor')\n");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].script, main);
    EXPECT_EQ(kept[0].text, "print('from outside')\n");

    // Touching the file again changes nothing of its text: nothing to tell.
    kept.clear();
    // Only the time changes. The text is compared with the one last seen on disk, not with the
    // last save, so the same conflict is not reported twice.
    fs::last_write_time(mainFile, fs::last_write_time(mainFile) + std::chrono::seconds(3));
    EXPECT_TRUE(project->reloadChangedScripts(&kept).empty());
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(main->source(), "print('typed in the editor')\n");

    // Without a list the edits are kept all the same.
    changeFile("print('again')\n");
    // The list is optional; without it the conflict is not reported but the source still stays.
    EXPECT_TRUE(project->reloadChangedScripts().empty());
    EXPECT_EQ(main->source(), "print('typed in the editor')\n");

    // Taking the file's text back, or saving, leaves nothing unsaved: the next change reloads.
    main->setSource("print('again')\n");
    changeFile("print('third')\n");
    // The source was set to the text the file last held, so there was nothing unsaved and the
    // third text could be taken.
    EXPECT_EQ(project->reloadChangedScripts(&kept).size(), 1u);
    EXPECT_EQ(main->source(), "print('third')\n");
    main->setSource("print('mine')\n");
    // A save makes the file and the script equal again, and with that the next outside change
    // reloads.
    ASSERT_EQ(project->save(), "");
    changeFile("print('fourth')\n");
    EXPECT_EQ(project->reloadChangedScripts(&kept).size(), 1u);
    EXPECT_EQ(main->source(), "print('fourth')\n");
    EXPECT_TRUE(kept.empty());
}

TEST(ProjectFiles, LongDigitsOfOlderFilesReadTheSameAndSaveShort) {
    // A float written as the double it widens to, as some files hold it: the same colour is read,
    // and the next save writes the float's own shortest text.
    TempFolder folder;
    ASSERT_EQ(Project::createNew().saveTo(folder.path()), "");
    const fs::path scene = folder.path() / "game.json";
    std::string text = readFile(scene);
    // The first match is the red value of Baseplate, the first part in the scene.
    const std::size_t at = text.find("0.36,");
    ASSERT_NE(at, std::string::npos);
    // Replaces the four characters of the number and leaves the comma, so the file stays valid
    // JSON.
    text.replace(at, 4, "0.36000001430511475");
    folder.write("game.json", text);
    std::string error;
    std::optional<Project> project = Project::load(folder.path(), error);
    ASSERT_TRUE(project) << error;
    auto baseplate = std::dynamic_pointer_cast<Part>(project->dataModel->workspace()->findFirstChild("Baseplate"));
    ASSERT_TRUE(baseplate);
    // An exact comparison is right here: the long text is the value of 0.36f written as a double,
    // so reading it back must give the very same float.
    EXPECT_EQ(baseplate->color().r, 0.36f);
    ASSERT_EQ(project->save(), "");
    text = readFile(scene);
    // Both checks are needed: the long form is gone, and the short one stands in its place.
    EXPECT_EQ(text.find("0.36000001430511475"), std::string::npos);
    EXPECT_NE(text.find("0.36,"), std::string::npos);
}

TEST(ProjectFiles, SmallHelpers) {
    TempFolder folder;
    EXPECT_FALSE(isProjectFolder(folder.path()));
    fs::create_directory(folder.path() / "game.json");
    // A folder named game.json is not enough; it has to be a regular file.
    EXPECT_FALSE(isProjectFolder(folder.path()));
    fs::remove(folder.path() / "game.json");
    folder.write("game.json", "{}");
    EXPECT_TRUE(isProjectFolder(folder.path()));

    Project project = Project::createNew();
    project.folder = "/home/me/My Game";
    EXPECT_EQ(projectDisplayName(project), "My Game");
    // With a slash at the end the path's last component is empty, so the name has to come from the
    // one before it.
    project.folder = "/home/me/My Game/";
    EXPECT_EQ(projectDisplayName(project), "My Game");

    // Only regular files are read: a pipe at the name must not hold the load up.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    // Opening a pipe for reading waits until someone writes, so the type has to be checked before
    // the open. If that check were lost, this line would hang and not fail.
    EXPECT_FALSE(readTextFile(folder.path() / "pipe"));
    EXPECT_FALSE(readTextFile(folder.path()));
    EXPECT_EQ(readTextFile(folder.path() / "game.json"), "{}");
    // The missing folders new/deeper are made on the way. The length of 3 keeps the NUL and the b
    // after it in the text.
    EXPECT_EQ(writeFileAtomically(folder.path() / "new/deeper/file.txt", std::string("a\0b", 3)), "");
    EXPECT_EQ(readFile(folder.path() / "new/deeper/file.txt"), std::string("a\0b", 3));
}

TEST(ProjectFiles, RemovingEmptyFoldersStaysBelowTheStopFolder) {
    TempFolder root;
    fs::create_directories(root.path() / "outer/stop/a/b");
    fs::create_directories(root.path() / "outer/elsewhere/c");
    // c is empty, but it does not lie below the stop folder, so nothing may be removed. Without
    // that check the climb would not meet the stop folder on its way up.
    removeEmptyFolders(root.path() / "outer/elsewhere/c", root.path() / "outer/stop");
    EXPECT_TRUE(fs::exists(root.path() / "outer/elsewhere/c"));
    // b goes first, which leaves a empty, so a goes as well. stop is then empty too but is the
    // limit and stays.
    removeEmptyFolders(root.path() / "outer/stop/a/b", root.path() / "outer/stop");
    EXPECT_FALSE(fs::exists(root.path() / "outer/stop/a"));
    EXPECT_TRUE(fs::exists(root.path() / "outer/stop"));
}

}  // namespace
}  // namespace orvane
