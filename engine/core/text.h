#pragma once
// Small rules for UTF-8 text and numbers written for people, shared by every part of the system.

#include <cmath>
#include <cstddef>
#include <cstdint>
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

// What appendUtf8 does with U+D800..U+DFFF: typed text refuses a lone surrogate, a script's
// "\u{...}" escape writes its three bytes as Luau does.
enum class Surrogates { Refuse, Encode };

// Appends the UTF-8 sequence of the code point; false, with nothing appended, for one above
// U+10FFFF or a surrogate that is refused.
inline bool appendUtf8(std::string& out, std::uint32_t cp, Surrogates surrogates) {
    if (cp > 0x10FFFF || (surrogates == Surrogates::Refuse && cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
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

// Long brackets of script text: "[[", "[=[", "[==[" ... open a long string (after "--", a long
// comment) that only the closing bracket of the same level ends.
// The length of the opening bracket at i (its number of '=' in level), or 0 when none starts there.
inline std::size_t longBracketOpen(std::string_view text, std::size_t i, std::size_t& level) {
    if (i >= text.size() || text[i] != '[') return 0;
    std::size_t j = i + 1;
    while (j < text.size() && text[j] == '=') ++j;
    if (j < text.size() && text[j] == '[') {
        level = j - i - 1;
        return j - i + 1;
    }
    return 0;
}

// Just past the first closing bracket of the level at or after i, or npos.
inline std::size_t longBracketClose(std::string_view text, std::size_t i, std::size_t level) {
    const std::string close = "]" + std::string(level, '=') + "]";
    const std::size_t at = text.find(close, i);
    return at == std::string_view::npos ? std::string_view::npos : at + close.size();
}

}  // namespace orvane
