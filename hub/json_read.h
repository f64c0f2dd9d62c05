#pragma once
// Lenient reads of the hub's JSON answers: a member that is missing or of another type reads as
// its default, and ids are checked before they go into a path.

#include <cmath>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

// The member as a double when value is an object holding a number there; else 0.
inline double jsonNumber(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return 0;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return 0;
    return it->get<double>();
}

// The member when value is an object holding a string there; else empty.
inline std::string jsonText(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return {};
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// A hub id that can be written into a path: a whole number from 1 to 2^53.
inline bool isHubId(double id) {
    return std::isfinite(id) && id >= 1 && id <= 9007199254740992.0 && std::floor(id) == id;
}

}  // namespace orvane
