#pragma once
// Small rules for UTF-8 text and numbers written for people, shared by every part of the system.

#include <cmath>
#include <cstddef>
#include <cstdio>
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

// The first character of a name as a whole UTF-8 sequence, or "?" for an empty name or one that
// does not start with a valid sequence.
inline std::string firstCharacter(std::string_view name) {
    if (name.empty()) return "?";
    const auto lead = static_cast<unsigned char>(name[0]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0x80) return "?";
    if (length > name.size()) return "?";
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) return "?";
    }
    return std::string(name.substr(0, length));
}

// A whole number with "," between groups of three digits: 1234567 -> "1,234,567", -1500 ->
// "-1,500"; a value that is not finite reads "0".
inline std::string formatCount(double value) {
    if (!std::isfinite(value)) return "0";
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
    const std::string digits = buffer;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    // "-0" is not a count; a negative value that rounds to 0 shows as 0.
    return value < 0 && out != "0" ? "-" + out : out;
}

// Whether text holds needle, ASCII letters matched without regard to case and other bytes as they
// are; an empty needle is everywhere.
inline bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < needle.size() && lower(text[start + i]) == lower(needle[i])) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

// Identifier characters of scripts, ASCII only: a letter or "_" starts a name, digits may follow.
constexpr bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// True when the text is a non-empty identifier: a start character, then identifier characters.
inline bool isIdentifier(std::string_view text) {
    if (text.empty() || !isIdentifierStart(text[0])) return false;
    for (const char c : text.substr(1)) {
        if (!isIdentifierChar(c)) return false;
    }
    return true;
}

}  // namespace orvane
