#pragma once
// Small rules for UTF-8 text shared by every part of the system.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// The longest prefix of text of at most maxBytes bytes that does not cut a UTF-8 character.
inline std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = maxBytes;
    // Back up over continuation bytes (10xxxxxx) to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace orvane
