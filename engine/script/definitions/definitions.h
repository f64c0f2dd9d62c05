#pragma once
// The Luau type-definition text of the scripting API, for the script editor and outside language
// servers. A project save writes it to orvane.d.luau.

#include <string>
#include <string_view>

#include "engine/core/value.h"

namespace orvane {

// typedInstanceNew asks for typed Instance.new signatures of the first creatable classes (as many
// as the reference analyzer accepts) before the untyped catch-all.
std::string generateDefinitions(bool typedInstanceNew);

// The pieces generateDefinitions is built from.
// The Luau type of a property of this kind ("nil" for kinds that have no script type).
std::string_view definitionTypeName(ValueKind kind);
// The DataModel's GetService lines: one typed overload per service of a new game, then the
// catch-all.
std::string getServiceLines();
// The "declare Instance" table with its constructor signature.
std::string instanceTableText(bool typedInstanceNew);

}  // namespace orvane
