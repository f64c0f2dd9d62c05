#pragma once
// The scene document, game.json: {"format": 2, "game": <instance object>}. An instance object holds
// "id", "class", "properties" (every stored property by name, in class-chain order), "source" for
// scripts (the script file, relative to the project folder) and "children" when there are any.
// Objects keep their members in insertion order, and properties are applied in file order.
//
// Reading is forgiving: anything that cannot be applied becomes a warning of the project and the
// rest still loads.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/reflection.h"
#include "engine/core/value.h"
#include "engine/files/project.h"

namespace orvane {

using SceneJson = nlohmann::ordered_json;

// The newest format written; older ones load with every Part anchored.
inline constexpr int kSceneFormat = 2;
// Instances below this many levels under the instance read are skipped, and a tree deeper than that
// is not saved.
inline constexpr std::size_t kMaxSceneDepth = 1000;

// The instance object of the instance and its subtree. Every script met is added to the list with
// its file path, in depth-first pre-order. A value that no reader could take back (a number that is
// not finite, text that is not UTF-8) or a tree too deep stops the walk with a message in error, and
// the result is then null.
SceneJson writeSceneInstance(const Instance& instance, ScriptFileList& scripts, std::string& error);

// The whole text of game.json for the game: the document of format kSceneFormat and
// writeSceneInstance as SceneJson::dump(2) writes it, with a final newline, written without building
// the document. Numbers are always in their shortest form (the JSON library's own printing is longer
// for a few very large or small doubles). Empty when error is set.
std::string writeSceneDocument(const DataModel& game, ScriptFileList& scripts, std::string& error);
// The same text handed to write in pieces as it is made; after an error the pieces given so far are
// not the whole text.
void writeSceneDocument(const DataModel& game, ScriptFileList& scripts, std::string& error,
                        const std::function<void(std::string_view)>& write);

// Applies the object's id, properties, script source and children to the target; problems go to the
// project's warnings, script files read go to its scriptFiles.
void readSceneInstance(Project& project, const SceneJson& object, const InstancePtr& target);

// The properties stored for a class: from Instance down to the class, each class's rows in order,
// those with a setter that are not instance-valued, without BaseScript's Source.
std::vector<const PropertyDescriptor*> savedProperties(const ClassDescriptor& descriptor);

SceneJson valueToJson(const Value& value);
// True with value set when the JSON has the form of that kind; else value is untouched.
bool valueFromJson(const SceneJson& json, ValueKind kind, Value& value);
// True with out filled when the JSON is an array of exactly count numbers, each a finite float.
bool readNumberArray(const SceneJson& json, float* out, std::size_t count);
// The shortest decimal that reads back as the float, as a double (0.36f gives 0.36).
double floatToJsonNumber(float value);

// True for a non-empty relative path without a drive, a leading separator or a ".." element (either
// separator counts), which may be joined to the project folder.
bool isSafeRelativePath(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view text);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. JSON text holds only that.
bool isValidUtf8(std::string_view text);
// The path's text with every backslash turned into a slash.
std::string genericUtf8(const std::filesystem::path& path);

}  // namespace orvane
