/*
 * Stateless helpers that bring a number into its allowed range or turn a name into a table
 * position and back, called by property setters and getters.
 */
#include "engine/core/setters.h"

#include <cmath>

namespace orvane {

double clampNumber(double value, double lo, double hi) {
    if (value > hi) return hi;
    if (value < lo) return lo;
    return value;
}

double atLeast(double value, double lo) { return value < lo ? lo : value; }

double wrapClockTime(double hours) {
    // fmod keeps the sign of its first argument: 25.5 gives 1.5, but -1 gives -1 and needs the 24
    // added to become 23.
    double r = std::fmod(hours, 24.0);
    if (r < 0) r += 24.0;
    // An infinite or NaN input leaves NaN here, which the range test below would let through.
    if (!std::isfinite(r)) return 0;
    // A tiny negative remainder plus 24 rounds to 24 itself, which is the start of the next day.
    if (r >= 24.0) return 0;
    return r + 0.0;  // -0 becomes +0
}

// 2.5 becomes 3 and -2.5 becomes -3.
double roundHalfAwayFromZero(double value) { return std::round(value); }

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::size_t> matchName(std::span<const std::string_view> names, std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        if (name.size() != text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) same = lowerAscii(name[k]) == lowerAscii(text[k]);
        if (same) return i;
    }
    return std::nullopt;
}

std::string_view nameAt(std::span<const std::string_view> names, std::int64_t index) {
    // The table must not be empty, because its first entry is read for an index outside it.
    if (index < 0 || static_cast<std::uint64_t>(index) >= names.size()) return names[0];
    return names[static_cast<std::size_t>(index)];
}

}  // namespace orvane
