/*
 * Turns the dotted path that ends just before the caret's word into the names of the children of
 * the instance it reaches. The path is collected from right to left as plain identifiers, then
 * followed from its first name, which has to be game, workspace or script. A path that cannot be
 * read or followed gives an empty list.
 */
#include "editor/components/scripting/instance_paths.h"

#include "engine/core/datamodel.h"
#include "engine/core/text.h"

namespace orvane::editor {

std::vector<std::string> instancePathSuggestions(std::string_view line, size_t start, Instance& script) {
    if (start == 0 || start > line.size() || line[start - 1] != '.') return {};
    // Reads the path backwards from the dot before the word.
    std::vector<std::string_view> names;
    size_t end = start - 1;
    while (true) {
        size_t s = end;
        while (s > 0 && isIdentifierChar(line[s - 1])) --s;
        const std::string_view segment = line.substr(s, end - s);
        if (!isIdentifier(segment)) return {};
        // Inserted at the front, so "game.Workspace.Door." ends up as game, Workspace, Door.
        names.insert(names.begin(), segment);
        if (s == 0) break;
        const char c = line[s - 1];
        if (c == '.') {
            if (s >= 2 && line[s - 2] == '.') return {};  // the ".." operator
            end = s - 1;
            continue;
        }
        if (c == ':' || c == ')' || c == ']') return {};  // a method call, a call's result, an index
        break;
    }

    DataModel* game = findDataModel(script);
    if (game == nullptr) return {};
    InstancePtr current;
    if (names[0] == "game") {
        current = std::static_pointer_cast<Instance>(game->shared_from_this());
    } else if (names[0] == "workspace") {
        current = game->getService("Workspace");
    } else if (names[0] == "script") {
        current = script.shared_from_this();
    }
    if (!current) return {};
    // "Parent" is tested before the children, so it climbs even where a child has that name.
    for (size_t i = 1; i < names.size() && current; ++i) {
        current = names[i] == "Parent" ? current->parent() : current->findFirstChild(names[i]);
    }
    if (!current) return {};
    std::vector<std::string> out;
    for (const InstancePtr& child : current->children()) {
        // Other names could not be written after a dot.
        if (isIdentifier(child->name())) out.push_back(child->name());
    }
    return out;
}

}  // namespace orvane::editor
