#pragma once
// Lenient reads of the hub's store answers: a member that is missing, of the wrong type or not a
// finite number reads as the fallback.

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::store {

inline double numberOr(const nlohmann::json& object, const char* key, double fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    const double value = it->get<double>();
    return std::isfinite(value) ? value : fallback;
}

inline std::string stringOr(const nlohmann::json& object, const char* key, std::string fallback = {}) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

inline bool boolOr(const nlohmann::json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace orvane::store
