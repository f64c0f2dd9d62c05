#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The SHA-256 of raw bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace orvane
