#pragma once
// Numbers as text, the way scripts see them: the shortest digits that read back as the same
// number, in plain notation from 1e-6 up to below 1e21 and in exponent notation ("1e+21",
// "1.5e-7") outside that range; "inf", "-inf" and "nan"; negative zero is "-0".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::luau {

// Room enough for any result of formatNumber and formatFloat.
constexpr std::size_t kNumberTextSize = 40;

// Writes the text of d to out (at least kNumberTextSize bytes, not terminated); returns its length.
std::size_t formatNumber(double d, char* out);
std::string formatNumber(double d);

// The same for a single-precision value: the shortest digits that read back as the same float
// (0.1f is "0.1"). Used for vector components and the engine's float-valued types.
std::size_t formatFloat(float f, char* out);
std::string formatFloat(float f);

// Reads text as integer.fromstring does, as C's strtoll (base 10) and strtoull (other bases) read
// a whole string: blanks around the digits, an optional sign, and in base 16 an optional 0x; in
// base 10 a 0x after the leading digits switches to base 16. Base 10 saturates at the ends of the
// signed range; other bases read an unsigned value (negated for a minus, all ones when it does
// not fit) whose bits are the result. The text ends at its first zero byte. Empty when anything
// else is there (no digits, other characters). base is 2..36.
std::optional<int64_t> parseIntegerText(std::string_view text, int base);

}  // namespace orvane::luau
