/*
 * Turns floating-point numbers into the text scripts see, and text into 64-bit integers. For
 * output, NaN, infinities and zeros are written directly; other values go through to_chars for
 * their shortest digits, which are then laid out again in plain or exponent notation. For input, a
 * scanner collects sign, digits and overflow, and its caller decides how these map to a signed
 * result and whether the whole text was used. Nothing is kept between calls.
 */
#include "engine/script/luau/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvane::luau {
namespace {

// Lays out shortest scientific text ("d.ddde+x" as to_chars writes it) in the notation scripts
// expect.
std::size_t layOut(const char* sci, std::size_t sciLen, bool negative, char* out) {
    char digits[24];
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i < sciLen && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') digits[count++] = sci[i];
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over first.
    std::from_chars(sci + i + 1 + (sci[i + 1] == '+'), sci + sciLen, exponent);
    // For 1234.5 the text is "1.2345e+03": five digits, exponent 3, point 4, which gives "1234.5"
    // below.
    int point = exponent + 1;  // digits before the decimal point
    char* p = out;
    if (negative) *p++ = '-';
    int n = int(count);
    // 1e21 has point 22 and 1e-7 has point -6, so both take exponent notation; 1e-6, with point
    // -5, stays plain.
    if (point > 21 || point <= -6) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, n - 1);
            p += n - 1;
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        // At least two digits, as printf writes exponents: 1e-07.
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) *p++ = '0';
        p = std::to_chars(p, p + 8, magnitude).ptr;
    } else if (point >= n) {
        std::memcpy(p, digits, n);
        p += n;
        // Fills up to the units place: 1500 has digits "15" and point 4, so two zeros follow.
        for (int z = n; z < point; ++z) *p++ = '0';
    } else if (point > 0) {
        std::memcpy(p, digits, point);
        p += point;
        *p++ = '.';
        std::memcpy(p, digits + point, n - point);
        p += n - point;
    } else {
        *p++ = '0';
        *p++ = '.';
        // 0.05 has point -1, so one zero goes between "0." and the 5.
        for (int z = point; z < 0; ++z) *p++ = '0';
        std::memcpy(p, digits, n);
        p += n;
    }
    return std::size_t(p - out);
}

// T picks the precision of the shortest digits: 0.1f gives "0.1" as a float but would show many
// more digits if widened to double first.
template <typename T>
std::size_t format(T value, char* out) {
    // Comes before the sign is read, so a NaN with its sign bit set is still "nan".
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    bool negative = std::signbit(value);
    if (std::isinf(value)) {
        std::memcpy(out, negative ? "-inf" : "inf", negative ? 4 : 3);
        return negative ? 4 : 3;
    }
    if (value == 0) {
        std::memcpy(out, negative ? "-0" : "0", negative ? 2 : 1);
        return negative ? 2 : 1;
    }
    char sci[32];
    // The sign is removed here because layOut would copy a minus into its digits; it gets the sign
    // separately.
    auto result = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    return layOut(sci, std::size_t(result.ptr - sci), negative, out);
}

}  // namespace

std::size_t formatNumber(double d, char* out) { return format(d, out); }

std::string formatNumber(double d) {
    char buf[kNumberTextSize];
    // The inner call fills buf and returns the length before the string constructor copies from
    // it.
    return std::string(buf, formatNumber(d, buf));
}

std::size_t formatFloat(float f, char* out) { return format(f, out); }

std::string formatFloat(float f) {
    char buf[kNumberTextSize];
    return std::string(buf, formatFloat(f, buf));
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Larger than any base up to 36, so one comparison with the base rejects non-digits as well.
    return 99;
}

// What strtoull sees: blanks, a sign, in base 16 a 0x that a digit follows, then digits.
struct Scan {
    bool digits = false;
    bool negative = false;
    bool overflow = false;
    uint64_t value = 0;
    std::size_t end = 0;  // where reading stopped; 0 without digits
};

Scan scan(std::string_view text, int base) {
    Scan s;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) s.negative = text[i++] == '-';
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) < 16)
        i += 2;
    for (; i < text.size() && digitValue(text[i]) < base; ++i) {
        unsigned d = unsigned(digitValue(text[i]));
        // Tests before multiplying, as the unsigned product would wrap unnoticed. Scanning goes on
        // after an overflow so that end still lies past the last digit; value is then meaningless.
        if (s.value > (UINT64_MAX - d) / unsigned(base)) s.overflow = true;
        s.value = s.value * unsigned(base) + d;
        s.digits = true;
    }
    s.end = s.digits ? i : 0;
    return s;
}

}  // namespace

std::optional<int64_t> parseIntegerText(std::string_view text, int base) {
    text = text.substr(0, text.find('\0'));
    Scan s = scan(text, base);
    bool signedRange = base == 10;
    // "0x10" first scans as the digit 0 and stops at the x, so it is read again in base 16 and
    // gives 16. "12x" is also read again, but its x remains and the text is refused.
    if (base == 10 && s.end < text.size() && (text[s.end] == 'x' || text[s.end] == 'X')) {
        s = scan(text, 16);
        signedRange = false;
    }
    if (!s.digits) return std::nullopt;
    std::size_t end = s.end;
    while (end < text.size() && isBlank(text[end])) ++end;
    if (end != text.size()) return std::nullopt;
    if (signedRange) {
        // The negative side reaches one further than the positive, hence the + 1. Negating in
        // unsigned arithmetic avoids signed overflow for 2^63.
        if (s.negative) return s.overflow || s.value > uint64_t(INT64_MAX) + 1 ? INT64_MIN : int64_t(uint64_t(0) - s.value);
        return s.overflow || s.value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(s.value);
    }
    if (s.overflow) return int64_t(-1);
    return int64_t(s.negative ? uint64_t(0) - s.value : s.value);
}

}  // namespace orvane::luau
