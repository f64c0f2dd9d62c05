#pragma once
// Avatar records: body colours as hex colour text, and the body parts.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/value.h"
#include "engine/files/body_part.h"

namespace orvane {

// Exactly "#RRGGBB" with hex digits of either case; alpha 1.
std::optional<Color> colorFromHex(std::string_view text);

// "#RRGGBB" in upper case from the clamped channels; alpha is dropped. Always 7 characters (a NaN
// channel counts as 0).
std::string colorToHex(const Color& color);

}  // namespace orvane
