#pragma once
// The Explorer's pure rules: the filter and the rows it shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/reflection.h"
#include "engine/core/text.h"

namespace orvane::editor {

// True when the name or class name contains the filter (ASCII letters compared without case), or
// any descendant matches; an empty filter matches everything.
bool matchesFilter(const Instance& instance, std::string_view filter);

// Whether a row shows its class name after the instance's name: not when it only repeats the name
// (the services), and only whole, when `width` pixels of text fit in the `room` left on the row.
bool showsClassName(std::string_view name, std::string_view className, float room, float width);

// One row of the Explorer's tree, valid for the frame it was listed in.
struct ExplorerRow {
    Instance* instance = nullptr;
    std::int32_t depth = 0;
};

// The rows of the tree under the game's children, top to bottom: with an empty filter the children
// of open rows (isOpen says which), with a filter the matching rows and their ancestors, all open.
// isOpen is asked only about rows with children.
template <typename IsOpen>
void listExplorerRows(const Instance& game, std::string_view lowerFilter, IsOpen&& isOpen,
                      std::vector<ExplorerRow>& rows);

// The ids from the anchor's row to the clicked row, top to bottom; empty when the anchor is not
// among the rows.
std::vector<std::string> rangeIds(const std::vector<ExplorerRow>& rows, std::string_view anchorId,
                                  std::size_t clicked);

// Properties with a row in the Properties panel: the class chain from Instance down, each class's
// own in declaration order, those scripts may read.
std::vector<const PropertyDescriptor*> propertyRows(const Instance& instance);

// The printf format a Number property shows its value in: as few decimals as the value needs, at
// most six (14 shows "14", 0.25 "0.25"); values are kept to six decimals as they are shown.
std::string numberFormat(double value);
// A number as a drag or typed entry leaves it, kept to six decimals (huge and odd values as they are).
double keptNumber(double value);

// ---- template body ----

namespace detail {
template <typename IsOpen>
bool addExplorerRows(Instance& node, std::int32_t depth, std::string_view filter, IsOpen& isOpen,
                     std::vector<ExplorerRow>& rows) {
    const std::size_t mark = rows.size();
    rows.push_back({&node, depth});
    if (filter.empty()) {
        if (!node.children().empty() && isOpen(node)) {
            for (const InstancePtr& child : node.children()) addExplorerRows(*child, depth + 1, filter, isOpen, rows);
        }
        return true;
    }
    bool match = containsIgnoringCase(node.name(), filter) || containsIgnoringCase(node.className(), filter);
    for (const InstancePtr& child : node.children()) {
        match = addExplorerRows(*child, depth + 1, filter, isOpen, rows) || match;
    }
    if (!match) rows.resize(mark);
    return match;
}
}  // namespace detail

template <typename IsOpen>
void listExplorerRows(const Instance& game, std::string_view lowerFilter, IsOpen&& isOpen,
                      std::vector<ExplorerRow>& rows) {
    rows.clear();
    for (const InstancePtr& child : game.children()) detail::addExplorerRows(*child, 0, lowerFilter, isOpen, rows);
}

}  // namespace orvane::editor
