/*
 * Splits Luau source into tokens on demand and enforces the memory and work limits of a compile.
 * Lexer::next and lookahead both go through scan, which skips blanks and comments and passes
 * numbers, strings and interpolated strings to their own scanners. Number tokens are only
 * delimited there; parseNumber and parseIntegerLiteral check and convert the text. Names and
 * decoded strings are copied into the AstAllocator, while number tokens point into the source. The
 * limits live in thread-local state that guard objects save and restore, so guards must be
 * destroyed in reverse order of creation, on the thread that made them.
 */
#include "engine/script/luau/frontend/lexer.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include <fmt/format.h>
#include <locale.h>

#include "engine/core/text.h"

namespace orvane::luau {

namespace {
// Each thread has its own budget. treeBytesLeft has a meaning only while treeLimitActive is true.
thread_local bool treeLimitActive = false;
thread_local size_t treeBytesLeft = 0;
}  // namespace

// A nested limit can tighten the budget but not widen it: with 100 bytes left outside, asking for
// 500 gives 100 and asking for 40 gives 40.
TreeMemoryLimit::TreeMemoryLimit(size_t bytes) : previousLeft_(treeBytesLeft), previousActive_(treeLimitActive) {
    treeBytesLeft = treeLimitActive && previousLeft_ < bytes ? previousLeft_ : bytes;
    treeLimitActive = true;
}

// The outer budget returns to what it was at construction, so blocks taken under the inner limit
// are not charged to it.
TreeMemoryLimit::~TreeMemoryLimit() {
    treeBytesLeft = previousLeft_;
    treeLimitActive = previousActive_;
}

namespace {
// The innermost watch on this thread, or null when the work is unwatched. watchWork counts the
// units charged since that watch's last periodic check.
thread_local CompileWatch* currentWatch = nullptr;
thread_local size_t watchWork = 0;
}  // namespace

// Shadows any outer watch and starts counting from zero. The object's own address is registered,
// so it must stay in place until its destructor puts the outer watch and its count back.
CompileWatch::CompileWatch(Check check, void* context)
    : check_(check), context_(context), previous_(currentWatch), previousWork_(watchWork) {
    currentWatch = this;
    watchWork = 0;
}

CompileWatch::~CompileWatch() {
    currentWatch = previous_;
    watchWork = previousWork_;
}

// The answer latches: once the check has returned true it is not called again, and this watch
// keeps answering true.
bool compileShouldStop() {
    CompileWatch* watch = currentWatch;
    if (watch == nullptr) return false;
    if (!watch->stopped_ && watch->check_(watch->context_)) watch->stopped_ = true;
    return watch->stopped_;
}

// Sums small charges and runs the check only when the sum reaches kCompileWorkPerCheck; whatever
// exceeds that is dropped by the reset. Callers must be ready for CompileStopped to unwind through
// them.
void chargeCompileWork(size_t units) {
    if (currentWatch == nullptr) return;
    watchWork += units;
    if (watchWork < kCompileWorkPerCheck) return;
    watchWork = 0;
    if (compileShouldStop()) throw CompileStopped{};
}

// Carves pieces off the end of the current block. Nothing is freed singly; memory goes back when
// the blocks do.
void* AstAllocator::allocate(size_t size, size_t align) {
    // Bytes to the next multiple of align: an address ending 5 past a multiple of 8 gives (8 - 5)
    // % 8 = 3, and the outer % turns 8 into 0 for an aligned one.
    size_t pad = (align - reinterpret_cast<uintptr_t>(cursor_) % align) % align;
    if (cursor_ == nullptr || pad + size > left_) {
        // Adding align leaves room for the worst padding, so the request is sure to fit in the new
        // block. The unused tail of the old block is abandoned.
        size_t blockSize = size + align > kBlockSize ? size + align : kBlockSize;
        if (treeLimitActive) {
            // The budget is charged by whole blocks, not by request, and tested before the
            // subtraction because an unsigned count would wrap around.
            if (blockSize > treeBytesLeft) throw std::bad_alloc();
            treeBytesLeft -= blockSize;
        }
        blocks_.push_back(std::make_unique<char[]>(blockSize));
        cursor_ = blocks_.back().get();
        left_ = blockSize;
        // The cursor now points into a different block, so the earlier padding no longer applies.
        pad = (align - reinterpret_cast<uintptr_t>(cursor_) % align) % align;
    }
    char* result = cursor_ + pad;
    cursor_ = result + size;
    left_ -= pad + size;
    return result;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that isHexDigit accepts; 'b' gives 98 - 97 + 10 = 11.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

struct Spelling {
    std::string_view text;
    Tok type;
};
constexpr Spelling kKeywords[] = {
    {"and", Tok::And},     {"break", Tok::Break},   {"do", Tok::Do},         {"else", Tok::Else},
    {"elseif", Tok::Elseif}, {"end", Tok::End},     {"false", Tok::False},   {"for", Tok::For},
    {"function", Tok::Function}, {"if", Tok::If},   {"in", Tok::In},         {"local", Tok::Local},
    {"nil", Tok::Nil},     {"not", Tok::Not},       {"or", Tok::Or},         {"repeat", Tok::Repeat},
    {"return", Tok::Return}, {"then", Tok::Then},   {"true", Tok::True},     {"until", Tok::Until},
    {"while", Tok::While},
};

// In this file only tokenText reads this table. The scanner matches symbols in its own switch, so
// a new symbol belongs in both.
constexpr Spelling kSymbols[] = {
    {"+", Tok::Plus},          {"-", Tok::Minus},          {"*", Tok::Star},          {"/", Tok::Slash},
    {"//", Tok::DoubleSlash},  {"%", Tok::Percent},        {"^", Tok::Caret},         {"#", Tok::Hash},
    {"==", Tok::Equal},        {"~=", Tok::NotEqual},      {"<=", Tok::LessEqual},    {">=", Tok::GreaterEqual},
    {"<", Tok::Less},          {">", Tok::Greater},        {"=", Tok::Assign},        {"(", Tok::LeftParen},
    {")", Tok::RightParen},    {"{", Tok::LeftBrace},      {"}", Tok::RightBrace},    {"[", Tok::LeftBracket},
    {"]", Tok::RightBracket},  {";", Tok::Semicolon},      {":", Tok::Colon},         {"::", Tok::DoubleColon},
    {",", Tok::Comma},         {".", Tok::Dot},            {"..", Tok::Dot2},         {"...", Tok::Dot3},
    {"->", Tok::Arrow},        {"?", Tok::Question},       {"|", Tok::Pipe},          {"&", Tok::Ampersand},
    {"+=", Tok::PlusAssign},   {"-=", Tok::MinusAssign},   {"*=", Tok::StarAssign},   {"/=", Tok::SlashAssign},
    {"//=", Tok::DoubleSlashAssign}, {"%=", Tok::PercentAssign}, {"^=", Tok::CaretAssign},
    {"..=", Tok::ConcatAssign},
};

Tok keywordType(std::string_view name) {
    // Cheap rejection before the table search. The bounds follow from kKeywords: lengths run from
    // "do" (2) to "function" (8), and first letters from 'a' to 'w'. A keyword outside them would
    // never be found unless they are widened.
    if (name.size() < 2 || name.size() > 8 || name[0] < 'a' || name[0] > 'w') return Tok::Name;
    for (const Spelling& k : kKeywords)
        if (k.text.size() == name.size() && k.text[0] == name[0] && k.text == name) return k.type;
    return Tok::Name;
}

// Digits in base 2, 10 or 16, with '_' already removed, as an unsigned value of at most limit.
NumberParse readDigits(std::string_view digits, unsigned base, uint64_t limit, uint64_t& result) {
    // A bare prefix such as "0x" arrives here as an empty view and is rejected.
    if (digits.empty()) return NumberParse::Malformed;
    result = 0;
    bool overflow = false;
    for (char c : digits) {
        bool valid = base == 16 ? isHexDigit(c) : c >= '0' && c <= (base == 2 ? '1' : '9');
        if (!valid) return NumberParse::Malformed;
        unsigned d = unsigned(hexValue(c));
        // Tests result * base + d > limit without computing it. With limit 255 and base 10, 25
        // followed by 5 passes since 250 / 10 = 25, and 25 followed by 6 overflows since 249 / 10
        // = 24. The loop goes on after an overflow so that a bad digit further along still makes
        // the whole text Malformed.
        if (result > (limit - d) / base) overflow = true;
        result = result * base + d;
    }
    return overflow ? NumberParse::OutOfRange : NumberParse::Ok;
}

// Digits of an integer in the given base, with '_' already removed; false on any other character.
NumberParse parseInteger(std::string_view digits, unsigned base, double& value) {
    uint64_t result = 0;
    NumberParse parse = readDigits(digits, base, UINT64_MAX, result);
    // value is written only on success. Integers above 2^53 may be rounded to the nearest double.
    if (parse == NumberParse::Ok) value = double(result);
    return parse;
}

// Needs at least one digit before or after the point, and one in the exponent if there is an 'e':
// "5.", ".5" and "1e+3" pass, while ".", "1e" and "1.2.3" do not.
bool isDecimalNumber(std::string_view s) {
    size_t i = 0, mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// b must lie between 1 and 63, because a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The key is drawn at random on construction, so hashes differ from run to run and must not be
// stored or relied on for ordering. Each half joins two 32-bit draws.
struct SipKey {
    uint64_t k0, k1;
    SipKey() {
        std::random_device device;
        k0 = (uint64_t(device()) << 32) ^ device();
        k1 = (uint64_t(device()) << 32) ^ device();
    }
};

// SipHash-1-3.
uint64_t sipHash(const SipKey& key, std::string_view text) {
    uint64_t v0 = key.k0 ^ 0x736f6d6570736575ULL, v1 = key.k1 ^ 0x646f72616e646f6dULL;
    uint64_t v2 = key.k0 ^ 0x6c7967656e657261ULL, v3 = key.k1 ^ 0x7465646279746573ULL;
    auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t m;
        // memcpy reads eight bytes at any alignment. The word is in the machine's byte order,
        // which is fine for a hash used only within the process.
        std::memcpy(&m, text.data() + i, 8);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The last word holds the low byte of the length on top and the remaining 0 to 7 bytes
    // beneath. Eleven bytes make one full word, then a word with 3 bytes and the number 11, so
    // texts that differ only in trailing zero bytes still get different words.
    uint64_t last = uint64_t(text.size()) << 56;
    for (size_t j = 0; i + j < text.size(); ++j) last |= uint64_t(static_cast<unsigned char>(text[i + j])) << (8 * j);
    v3 ^= last;
    round();
    v0 ^= last;
    // Marks the end of the message before the three closing rounds; each word above got one.
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

size_t NameHash::operator()(std::string_view text) const noexcept {
    // Created on the first call and shared by every NameHash in the process, as tables need equal
    // names to hash equally.
    static const SipKey key;
    return size_t(sipHash(key, text));
}

// Underscores are dropped before the prefix is looked at, so "1_000" reads as 1000 and "0x_ff" as
// 255. value is left alone unless the result is Ok.
NumberParse parseNumber(std::string_view text, double& value) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != '_') digits += c;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return parseInteger(std::string_view(digits).substr(2), 16, value);
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B'))
        return parseInteger(std::string_view(digits).substr(2), 2, value);
    // strtod quietly stops at the first character it cannot use and also takes words such as
    // "inf", so the shape is checked beforehand.
    if (!isDecimalNumber(digits)) return NumberParse::Malformed;
    // Numbers read the same whatever locale the program runs under.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // A decimal too large for a double becomes infinity and still counts as Ok; OutOfRange comes
    // only from the hex and binary forms.
    value = strtod_l(digits.c_str(), nullptr, cLocale);
    return NumberParse::Ok;
}

// Reads a literal with the suffix 'i', such as "1_000i". Without the suffix the text is Malformed,
// and value changes only on Ok.
NumberParse parseIntegerLiteral(std::string_view text, int64_t& value) {
    if (text.empty() || text.back() != 'i') return NumberParse::Malformed;
    text.remove_suffix(1);
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != '_') digits += c;
    unsigned base = 10;
    std::string_view rest = digits;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'b' || rest[1] == 'B')) {
        base = 2;
        rest.remove_prefix(2);
    }
    uint64_t result = 0;
    // Decimal stops at INT64_MAX, while hex and binary may fill all 64 bits: 0xffffffffffffffffi
    // reads as -1, but 9223372036854775808i is OutOfRange.
    NumberParse parse = readDigits(rest, base, base == 10 ? uint64_t(INT64_MAX) : UINT64_MAX, result);
    if (parse != NumberParse::Ok) return parse;
    value = int64_t(result);
    return NumberParse::Ok;
}

// Gives an empty view for types with no fixed spelling, such as Name or Number.
std::string_view tokenText(Tok type) {
    for (const Spelling& k : kKeywords)
        if (k.type == type) return k.text;
    for (const Spelling& s : kSymbols)
        if (s.type == type) return s.text;
    return {};
}

std::string describeToken(const Token& token) {
    // Keeps messages on one line and short: the text is cut to 32 bytes, and control characters
    // are spelled out, a newline as \x0a.
    auto shortened = [](std::string_view text) {
        std::string out;
        for (char c : text.substr(0, 32)) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) out += fmt::format("\\x{:02x}", u);
            else out += c;
        }
        if (text.size() > 32) out += "...";
        return out;
    };
    switch (token.type) {
        case Tok::Eof: return "<eof>";
        // An error token already carries its finished message, so it is not quoted.
        case Tok::Error: return std::string(token.data);
        case Tok::Name:
        case Tok::Number:
        case Tok::Unknown: return "'" + shortened(token.data) + "'";
        case Tok::String: return "\"" + shortened(token.data) + "\"";
        case Tok::InterpSimple:
        case Tok::InterpBegin:
        case Tok::InterpMid:
        case Tok::InterpEnd: return "interpolated string";
        case Tok::Attribute: return "'@" + std::string(token.data) + "'";
        case Tok::AttributeOpen: return "'@['";
        default: return "'" + std::string(tokenText(token.type)) + "'";
    }
}

Lexer::Lexer(std::string_view source, AstAllocator& alloc) : source_(source), alloc_(alloc) {
    // A UTF-8 byte-order mark, which some editors write, is no part of the script. Columns still
    // count bytes of the line, the mark's included.
    if (source_.starts_with("\xEF\xBB\xBF")) offset_ = 3;
    // The first token is in current_ as soon as the lexer exists; next is for moving past it.
    current_ = scan();
}

// Looks one token beyond the current one and keeps it, so repeated calls scan nothing new. From
// then on offset_ lies past the kept token, not the current one.
const Token& Lexer::lookahead() {
    if (!hasAhead_) {
        size_t from = offset_;
        ahead_ = scan();
        hasAhead_ = true;
        // Each token costs a fixed amount plus the bytes consumed, so a long comment or string is
        // charged by its length.
        chargeCompileWork(kCompileWorkPerToken + (offset_ - from));
    }
    return ahead_;
}

const Token& Lexer::next() {
    // Must be saved before current_ is replaced.
    previousEnd_ = current_.location.end;
    if (hasAhead_) {
        // This token was charged when lookahead scanned it, so it is not charged again.
        current_ = ahead_;
        hasAhead_ = false;
    } else {
        size_t from = offset_;
        current_ = scan();
        chargeCompileWork(kCompileWorkPerToken + (offset_ - from));
    }
    return current_;
}

std::string_view Lexer::intern(std::string_view name) {
    // Keys may point into the source, which outlives the lexer; the names handed out live in the
    // allocator with the tree.
    auto [it, added] = names_.try_emplace(name);
    // Only the first sighting of a name makes a copy; later ones get the same view back.
    if (added) it->second = alloc_.copyString(name);
    return it->second;
}

// The location ends at the present offset, so callers move past the bad text first if it should be
// covered. The message is copied because the token keeps only a view.
Token Lexer::error(Position start, std::string message) {
    Token t;
    t.type = Tok::Error;
    t.location = {start, here()};
    t.data = alloc_.copyString(message);
    return t;
}

// Expects offset_ on a '['. For "[==[" it moves past the opener and sets level to 2. Otherwise
// offset_ stays put, yet level still counts the '=' signs, which lets scan tell a broken delimiter
// from a plain '['.
bool Lexer::skipLongBracket(size_t& level) {
    size_t i = offset_ + 1;
    while (i < source_.size() && source_[i] == '=') ++i;
    if (i < source_.size() && source_[i] == '[') {
        level = i - offset_ - 1;
        offset_ = i + 1;
        return true;
    }
    level = i - offset_ - 1;
    return false;
}

Token Lexer::scan() {
    for (;;) {
        // Nothing is consumed here, so scanning again at the end gives Eof again.
        if (atEnd()) return Token{Tok::Eof, {here(), here()}, {}, false};
        char c = peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++offset_;
        } else if (c == '\n') {
            ++offset_;
            newline();
        } else if (c == '-' && peek(1) == '-') {
            Position start = here();
            offset_ += 2;
            size_t level = 0;
            // A '[' that opens no long bracket leaves offset_ unmoved, and the text is then an
            // ordinary line comment. That comment stops before the '\n' so that the loop counts
            // the line.
            if (peek() == '[' && skipLongBracket(level)) {
                Token t = scanLongString(start, level, true);
                // A finished long comment comes back as a placeholder Eof token, which is dropped;
                // only an error is passed on.
                if (t.type == Tok::Error) return t;
            } else {
                while (!atEnd() && peek() != '\n') ++offset_;
            }
        } else {
            break;
        }
    }

    Position start = here();
    char c = peek();
    auto symbol = [&](Tok type, size_t length) {
        // The offset has to move before here() is called, or the token would end where it starts.
        offset_ += length;
        return Token{type, {start, here()}, {}, false};
    };

    if (isIdentifierStart(c)) {
        size_t begin = offset_;
        while (!atEnd() && isIdentifierChar(peek())) ++offset_;
        std::string_view text = source_.substr(begin, offset_ - begin);
        Tok type = keywordType(text);
        Token t{type, {start, here()}, {}, false};
        // Keywords carry no data, since their type says it all.
        if (type == Tok::Name) t.data = intern(text);
        return t;
    }
    // A point starts a number only when a digit follows, so ".5" is a number and ".." stays an
    // operator.
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return scanNumber(start);

    switch (c) {
        case '"':
        case '\'': return scanString(c, start);
        case '`':
            ++offset_;
            return scanInterpSection(start, true);
        case '[': {
            size_t level = 0;
            if (skipLongBracket(level)) return scanLongString(start, level, false);
            // A '[' followed by '=' but no second '[' is reported as one error over the whole run,
            // as in "[==x".
            if (level > 0) {
                offset_ += 1 + level;
                return error(start, "Invalid long string delimiter");
            }
            return symbol(Tok::LeftBracket, 1);
        }
        case '{':
            // braces_ records what each open '{' was: false for a plain brace, true for one opened
            // inside an interpolated string. In `a{ {1} }b` the first '}' pops false and is a
            // plain token, and the second pops true and resumes the string text.
            braces_.push_back(false);
            return symbol(Tok::LeftBrace, 1);
        case '}':
            if (!braces_.empty()) {
                bool interpolation = braces_.back();
                braces_.pop_back();
                if (interpolation) {
                    ++offset_;
                    return scanInterpSection(start, false);
                }
            }
            return symbol(Tok::RightBrace, 1);
        case '@': {
            if (peek(1) == '[') return symbol(Tok::AttributeOpen, 2);
            // An '@' with neither a name nor '[' after it falls through to the Unknown token at
            // the end.
            if (!isIdentifierStart(peek(1))) break;
            ++offset_;
            size_t begin = offset_;
            while (!atEnd() && isIdentifierChar(peek())) ++offset_;
            return Token{Tok::Attribute, {start, here()}, intern(source_.substr(begin, offset_ - begin)), false};
        }
        case '+': return peek(1) == '=' ? symbol(Tok::PlusAssign, 2) : symbol(Tok::Plus, 1);
        case '-':
            if (peek(1) == '>') return symbol(Tok::Arrow, 2);
            return peek(1) == '=' ? symbol(Tok::MinusAssign, 2) : symbol(Tok::Minus, 1);
        case '*': return peek(1) == '=' ? symbol(Tok::StarAssign, 2) : symbol(Tok::Star, 1);
        case '/':
            // The longest symbol is tried first, so "//=" is not split into "//" and "=".
            if (peek(1) == '/') return peek(2) == '=' ? symbol(Tok::DoubleSlashAssign, 3) : symbol(Tok::DoubleSlash, 2);
            return peek(1) == '=' ? symbol(Tok::SlashAssign, 2) : symbol(Tok::Slash, 1);
        case '%': return peek(1) == '=' ? symbol(Tok::PercentAssign, 2) : symbol(Tok::Percent, 1);
        case '^': return peek(1) == '=' ? symbol(Tok::CaretAssign, 2) : symbol(Tok::Caret, 1);
        case '#': return symbol(Tok::Hash, 1);
        case '=': return peek(1) == '=' ? symbol(Tok::Equal, 2) : symbol(Tok::Assign, 1);
        case '~':
            if (peek(1) == '=') return symbol(Tok::NotEqual, 2);
            break;
        case '<': return peek(1) == '=' ? symbol(Tok::LessEqual, 2) : symbol(Tok::Less, 1);
        case '>': return peek(1) == '=' ? symbol(Tok::GreaterEqual, 2) : symbol(Tok::Greater, 1);
        case '(': return symbol(Tok::LeftParen, 1);
        case ')': return symbol(Tok::RightParen, 1);
        case ']': return symbol(Tok::RightBracket, 1);
        case ';': return symbol(Tok::Semicolon, 1);
        case ',': return symbol(Tok::Comma, 1);
        case ':': return peek(1) == ':' ? symbol(Tok::DoubleColon, 2) : symbol(Tok::Colon, 1);
        case '.':
            if (peek(1) == '.') {
                if (peek(2) == '.') return symbol(Tok::Dot3, 3);
                if (peek(2) == '=') return symbol(Tok::ConcatAssign, 3);
                return symbol(Tok::Dot2, 2);
            }
            return symbol(Tok::Dot, 1);
        case '?': return symbol(Tok::Question, 1);
        case '|': return symbol(Tok::Pipe, 1);
        case '&': return symbol(Tok::Ampersand, 1);
        default: break;
    }

    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
        // Decode one UTF-8 sequence for the message; a stray byte counts alone.
        size_t length = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
        // The lead byte gives the length and its low bits begin the code point. For E2 82 AC these
        // are 2, then 0x82, then 0x20AC.
        uint32_t cp = length == 1 ? u : length == 2 ? (u & 0x1F) : length == 3 ? (u & 0x0F) : (u & 0x07);
        size_t used = 1;
        while (used < length && (static_cast<unsigned char>(peek(used)) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(peek(used)) & 0x3F);
            ++used;
        }
        offset_ += used;
        // A broken sequence consumes only the bytes that fitted and names just its lead byte.
        if (used != length || length == 1) return error(start, fmt::format("Unexpected byte 0x{:02x}", unsigned(u)));
        return error(start, fmt::format("Unexpected Unicode character: U+{:x}", cp));
    }
    ++offset_;
    // The character is left for the parser to report; data is that one byte in the source.
    return Token{Tok::Unknown, {start, here()}, source_.substr(offset_ - 1, 1), false};
}

// Deliberately takes in more than a valid number, so that "1..2" is a single token for parseNumber
// to reject rather than several confusing ones.
Token Lexer::scanNumber(Position start) {
    size_t begin = offset_;
    do {
        ++offset_;
    } while (isDigit(peek()) || peek() == '.' || peek() == '_');
    // The sign of an exponent must be taken here, as the loop below would stop at it. In "0xE+1"
    // the digit loop has already stopped at 'x', so this test fails and '+' remains an operator.
    if (peek() == 'e' || peek() == 'E') {
        ++offset_;
        if (peek() == '+' || peek() == '-') ++offset_;
    }
    while (isIdentifierChar(peek())) ++offset_;
    return Token{Tok::Number, {start, here()}, source_.substr(begin, offset_ - begin), false};
}

// Starts just after the backslash and appends the decoded bytes to out. On false, offset_ stays
// where reading gave up and out may hold earlier text, so the caller should discard the string.
bool Lexer::readEscape(std::string& out) {
    if (atEnd()) return false;
    char c = peek();
    ++offset_;
    switch (c) {
        case '\n':
            newline();
            out += '\n';
            return true;
        case '\r':
            // "\r\n" yields one '\n' and counts one line; a lone '\r' yields '\n' but counts none,
            // as lines are counted by '\n'.
            if (peek() == '\n') {
                ++offset_;
                newline();
            }
            out += '\n';
            return true;
        case 'a': out += '\a'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'v': out += '\v'; return true;
        // Adds nothing to the string, but the newlines it skips still have to be counted.
        case 'z':
            while (!atEnd()) {
                char w = peek();
                if (w == '\n') {
                    ++offset_;
                    newline();
                } else if (w == ' ' || w == '\t' || w == '\r' || w == '\v' || w == '\f') {
                    ++offset_;
                } else {
                    break;
                }
            }
            return true;
        case 'x': {
            // Exactly two digits are required: \x41 gives 4 * 16 + 1 = 65, the letter A.
            if (!isHexDigit(peek()) || !isHexDigit(peek(1))) return false;
            out += char(hexValue(peek()) * 16 + hexValue(peek(1)));
            offset_ += 2;
            return true;
        }
        case 'u': {
            if (peek() != '{') return false;
            ++offset_;
            uint32_t cp = 0;
            size_t digits = 0;
            while (isHexDigit(peek())) {
                cp = cp * 16 + uint32_t(hexValue(peek()));
                ++offset_;
                // Checking after each digit keeps cp small enough that the next multiplication by
                // 16 cannot overflow 32 bits. The digit count also bounds runs of leading zeros.
                if (++digits > 8 || cp > 0x10FFFF) return false;
            }
            if (digits == 0 || peek() != '}') return false;
            ++offset_;
            appendUtf8(out, cp, Surrogates::Encode);
            return true;
        }
        default:
            if (isDigit(c)) {
                unsigned value = unsigned(c - '0');
                // Takes at most two more digits, so \0655 is the byte 65 followed by a literal
                // '5'. \300 is rejected because it exceeds a byte.
                for (int i = 0; i < 2 && isDigit(peek()); ++i) {
                    value = value * 10 + unsigned(peek() - '0');
                    ++offset_;
                }
                if (value > 255) return false;
                out += char(value);
                return true;
            }
            out += c;  // any other escaped character stands for itself
            return true;
    }
}

// Starts on the opening quote. Text is decoded into scratch_, which the next string scan reuses,
// so the token gets its own copy.
Token Lexer::scanString(char quote, Position start) {
    ++offset_;
    scratch_.clear();
    for (;;) {
        if (atEnd()) return error(start, "Malformed string; did you forget to finish it?");
        char c = peek();
        if (c == quote) {
            ++offset_;
            break;
        }
        // A raw line break ends the string with an error; an escaped one is consumed by readEscape
        // and never gets here.
        if (c == '\n' || c == '\r') return error(start, "Malformed string; did you forget to finish it?");
        if (c == '\\') {
            ++offset_;
            if (!readEscape(scratch_)) return error(start, "String literal contains malformed escape sequence");
            continue;
        }
        size_t run = offset_;
        // Copies plain text in one piece. The cases above have ruled out every stopping character
        // at offset_, so the run is at least one byte long and the loop advances.
        while (run < source_.size() && source_[run] != quote && source_[run] != '\\' && source_[run] != '\n' &&
               source_[run] != '\r')
            ++run;
        scratch_.append(source_.substr(offset_, run - offset_));
        offset_ = run;
    }
    return Token{Tok::String, {start, here()}, alloc_.copyString(scratch_), false};
}

// Starts just after the opening bracket. Backslashes have no special meaning here.
Token Lexer::scanLongString(Position start, size_t level, bool comment) {
    // The first newline right after the opening bracket is not part of the text; every other
    // newline sequence (\n, \r, \r\n, \n\r) reads as one \n.
    scratch_.clear();
    bool first = true;
    for (;;) {
        if (atEnd())
            return error(start, comment ? "Unfinished long comment" : "Unfinished long string");
        char c = peek();
        if (c == ']') {
            size_t i = offset_ + 1;
            while (i < source_.size() && source_[i] == '=') ++i;
            // The closer must have the same number of '=' as the opener, so "]]" does not end a
            // string opened with "[=[".
            if (i - offset_ - 1 == level && i < source_.size() && source_[i] == ']') {
                offset_ = i + 1;
                break;
            }
            // Stops before the next ']' because that one may begin the real closer: at level 0,
            // "]=]]" keeps "]=" and then closes on "]]".
            scratch_.append(source_.substr(offset_, i - offset_));
            offset_ = i;
            first = false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            char other = c == '\n' ? '\r' : '\n';
            ++offset_;
            bool pair = peek() == other;
            if (pair) ++offset_;
            if (c == '\n' || pair) newline();  // lines are counted by \n alone
            if (!first && !comment) scratch_ += '\n';
            first = false;
            continue;
        }
        size_t run = offset_;
        while (run < source_.size() && source_[run] != ']' && source_[run] != '\n' && source_[run] != '\r') ++run;
        if (!comment) scratch_.append(source_.substr(offset_, run - offset_));
        offset_ = run;
        first = false;
    }
    if (comment) return Token{Tok::Eof, {start, here()}, {}, false};
    // The final field is true only for long-bracket strings.
    Token t{Tok::String, {start, here()}, alloc_.copyString(scratch_), true};
    return t;
}

// Reads one stretch of text, starting after the opening backtick or after the '}' that closed an
// expression. `a{x}b{y}c` gives InterpBegin "a", InterpMid "b" and InterpEnd "c", with the
// expression tokens between them; a string with no braces is one InterpSimple.
Token Lexer::scanInterpSection(Position start, bool first) {
    scratch_.clear();
    for (;;) {
        if (atEnd() || peek() == '\n' || peek() == '\r')
            return error(start, "Malformed interpolated string; did you forget to add a '`'?");
        char c = peek();
        if (c == '`') {
            ++offset_;
            return Token{first ? Tok::InterpSimple : Tok::InterpEnd, {start, here()}, alloc_.copyString(scratch_), false};
        }
        if (c == '{') {
            ++offset_;
            if (peek() == '{')
                return error(start,
                             "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
            // Makes the matching '}' in scan come back here instead of becoming a RightBrace.
            braces_.push_back(true);
            return Token{first ? Tok::InterpBegin : Tok::InterpMid, {start, here()}, alloc_.copyString(scratch_), false};
        }
        if (c == '\\') {
            ++offset_;
            // Also handles \{ and \`, which stand for the characters themselves and so neither
            // open an expression nor end the string.
            if (!readEscape(scratch_)) return error(start, "String literal contains malformed escape sequence");
            continue;
        }
        scratch_ += c;
        ++offset_;
    }
}

}  // namespace orvane::luau
