#pragma once
// Reading and writing JSON text that comes from or goes to the outside.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

// Values nested deeper than this are refused: copying or writing them recurses once per level.
inline constexpr int kMaxJsonDepth = 256;

// The parsed value, or nothing when the text is not valid JSON (invalid UTF-8 included) or nests
// deeper than kMaxJsonDepth. Never throws.
std::optional<nlohmann::json> parseJsonText(std::string_view text);

// Compact text: no indentation, no blanks, non-ASCII characters written as UTF-8. Nothing when a
// string in the value is not valid UTF-8. Never throws.
std::optional<std::string> compactJsonText(const nlohmann::json& value);

}  // namespace orvane
