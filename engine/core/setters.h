#pragma once
// The rules that property setters apply before storing: clamping, wrapping, rounding, and the
// names of enumeration-like properties (case-insensitive matching and lookup by index). Numbers are
// never refused; a value that is still not finite after its rule is dropped by Instance::setField.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvane {

// Above hi becomes hi, else below lo becomes lo, else unchanged (a NaN included).
double clampNumber(double value, double lo, double hi);
// Below lo becomes lo, else unchanged (a NaN included).
double atLeast(double value, double lo);
// Hours wrapped into a day, [0, 24); a value that is not finite becomes 0.
double wrapClockTime(double hours);
// The nearest whole number, halves away from zero.
double roundHalfAwayFromZero(double value);

// The position of the first name of the table with the same length and the same bytes after
// ASCII lower-casing; nothing is trimmed.
std::optional<std::size_t> matchName(std::span<const std::string_view> names, std::string_view text);
// The name at the index; the first name of the table for an index outside it.
std::string_view nameAt(std::span<const std::string_view> names, std::int64_t index);

}  // namespace orvane
