#pragma once
// Tokens of Luau source. The lexer reads one token at a time on demand, with one token of
// lookahead, and never fails: a malformed piece of input becomes an Error token carrying the
// message, which the parser reports when it reaches that token.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/script/luau/frontend/ast.h"

namespace orvane::luau {

enum class Tok : uint8_t {
    Eof,
    Error,    // data: the message
    Unknown,  // a character that starts no token; data: the character
    Name,     // data: the name, interned in the allocator
    Number,   // data: the source text of the number
    String,   // data: the bytes, escapes resolved; raw: whether written as a long string
    InterpSimple,  // `text` without braces; data: the text
    InterpBegin,   // `text{
    InterpMid,     // }text{
    InterpEnd,     // }text`
    Attribute,     // @name; data: the name without '@'
    AttributeOpen,  // @[ (a bracketed attribute list)
    // reserved words
    And,
    Break,
    Do,
    Else,
    Elseif,
    End,
    False,
    For,
    Function,
    If,
    In,
    Local,
    Nil,
    Not,
    Or,
    Repeat,
    Return,
    Then,
    True,
    Until,
    While,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    DoubleSlash,
    Percent,
    Caret,
    Hash,
    Equal,      // ==
    NotEqual,   // ~=
    LessEqual,
    GreaterEqual,
    Less,
    Greater,
    Assign,     // =
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    LeftBracket,
    RightBracket,
    Semicolon,
    Colon,
    DoubleColon,
    Comma,
    Dot,
    Dot2,
    Dot3,
    Arrow,  // ->
    Question,
    Pipe,
    Ampersand,
    PlusAssign,
    MinusAssign,
    StarAssign,
    SlashAssign,
    DoubleSlashAssign,
    PercentAssign,
    CaretAssign,
    ConcatAssign,
};

struct Token {
    Tok type = Tok::Eof;
    Location location;
    std::string_view data;
    bool longString = false;

    Token() = default;
    Token(Tok t, Location loc, std::string_view d = {}, bool isLong = false)
        : type(t), location(loc), data(d), longString(isLong) {}
};

// How a token reads in an error message: 'end', '(', 'name', "text", <eof>, ...
std::string describeToken(const Token& token);
// The spelling of a reserved word or symbol ("end", "+=", ...); empty for other kinds.
std::string_view tokenText(Tok type);

// Converts the text of a Number token: decimal with optional fraction and exponent, hexadecimal
// 0x and binary 0b integers; '_' separators are ignored anywhere.
enum class NumberParse : uint8_t { Ok, Malformed, OutOfRange };
NumberParse parseNumber(std::string_view text, double& value);
// Converts the text of a Number token that ends in 'i', a 64-bit integer: decimal up to
// 9223372036854775807, or hexadecimal 0x and binary 0b up to 64 bits (which read as two's
// complement); '_' separators are ignored anywhere. Malformed: anything else before the 'i'
// (a fraction, an exponent, no digits); OutOfRange: too large.
NumberParse parseIntegerLiteral(std::string_view text, int64_t& value);

// Hash for names read from scripts: keyed with a random key per process, so that no script can
// be written whose names all land in one bucket.
struct NameHash {
    size_t operator()(std::string_view text) const noexcept;
};

class Lexer {
public:
    // The source must outlive the lexer; names and string contents are copied into `alloc`.
    Lexer(std::string_view source, AstAllocator& alloc);

    const Token& current() const { return current_; }
    const Token& lookahead();
    // Moves to the next token and returns it.
    const Token& next();
    // End of the token before the current one (for "on the same line" checks).
    Position previousEnd() const { return previousEnd_; }
    // The one stored copy of a name: equal names share their data pointer.
    std::string_view intern(std::string_view name);

private:
    Token scan();
    Token scanString(char quote, Position start);
    Token scanLongString(Position start, size_t level, bool comment);
    Token scanInterpSection(Position start, bool first);
    Token scanNumber(Position start);
    bool skipLongBracket(size_t& level);  // at '[': true when "[=*[" follows; level = number of '='
    // Reads one escape after the backslash into out; returns false when malformed.
    bool readEscape(std::string& out);
    Token error(Position start, std::string message);
    Position here() const { return {line_, uint32_t(offset_ - lineStart_)}; }
    char peek(size_t ahead = 0) const { return offset_ + ahead < source_.size() ? source_[offset_ + ahead] : '\0'; }
    bool atEnd() const { return offset_ >= source_.size(); }
    void newline() {
        ++line_;
        lineStart_ = offset_;
    }

    std::string_view source_;
    AstAllocator& alloc_;
    size_t offset_ = 0;
    size_t lineStart_ = 0;
    uint32_t line_ = 0;
    Token current_;
    Token ahead_;
    bool hasAhead_ = false;
    Position previousEnd_;
    // Open braces: true for the brace that opened an interpolated expression.
    std::vector<bool> braces_;
    std::unordered_map<std::string_view, std::string_view, NameHash> names_;
    std::string scratch_;
};

}  // namespace orvane::luau
