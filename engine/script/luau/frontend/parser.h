#pragma once
// Parser for the whole Luau syntax: statements, expressions and type annotations.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/luau/frontend/ast.h"

namespace orvane::luau {

// Nesting that the parser accepts: every expression, block and type annotation that opens inside
// another counts one level, and so does each operand on the right of a binary operator.
inline constexpr unsigned kMaxNesting = 200;
// Depth of the tree: nesting plus the steps of chains that the parser reads in a loop but that
// nest in the tree (a + b + c, a.b.c(d)[e]). A walk over the tree recurses at most this deep.
inline constexpr unsigned kMaxTreeDepth = 1000;
inline constexpr std::string_view kNestingMessage =
    "Exceeded allowed recursion depth; simplify your expression to make the code compile";
// The same where the nesting that overflows is a block.
inline constexpr std::string_view kBlockNestingMessage =
    "Exceeded allowed recursion depth; simplify your block to make the code compile";

struct ParseError {
    Location location;
    std::string message;  // what was expected, e.g. "Expected 'end' (to close 'if' at line 3), got <eof>"
};

struct ParseResult {
    std::unique_ptr<AstAllocator> allocator;  // owns the tree
    AstStatBlock* root = nullptr;             // null when parsing failed
    std::optional<ParseError> error;          // the first syntax error, if any
    // Global names the chunk assigns (assignment targets and global function declarations).
    std::vector<std::string_view> assignedGlobals;
    bool mainHasBoxes = false;  // some locals of the chunk itself are boxed (box 0)
    bool ok() const { return root != nullptr; }
};

// Parses one chunk. Runs in time linear in the source and stops at the first syntax error.
ParseResult parse(std::string_view source);

// A definition file: declarations that tell script analysis about globals and types.
struct DefinitionsParseResult {
    std::unique_ptr<AstAllocator> allocator;  // owns the declarations
    // AstStatDeclareGlobal, AstStatDeclareExternType, AstStatTypeAlias and, for what could not be
    // read, AstStatError, in source order; a type that could not be read is an AstTypeError.
    std::vector<AstStat*> declarations;
};

// Parses a definition file: `declare name: T`, `declare extern type Name [extends Base] with ... end`
// (or `declare class Name [extends Base] ... end`), whose entries are `Name: T`,
// `function Name(self, a: T): R` and `[K]: V`, and `[export] type Name = T`. It reads on past
// errors: a declaration or entry that cannot be read is skipped to the next line that can start one.
DefinitionsParseResult parseDefinitions(std::string_view source);

}  // namespace orvane::luau
