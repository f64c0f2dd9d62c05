// Script suggestions: our own analysis of the script being typed, on the Luau front end.
//
// Sections, in order:
//   the placeholder and the entries            what stands in for the word being typed
//   where the caret stands                     code, a comment or a string
//   what is left open before the caret         blocks and brackets, and the words that close them
//   the caret's place in the tree              the site, the scope and the declarations before it
//   the analysis front end                     the global environment, built once
//   the types of expressions                   typing the script's expressions as a request needs
//   the entries at the caret                   parsing around the caret, the expected type, the
//                                              entries for each kind of site
//   ScriptCompletion                           ranking against the typed prefix, the public calls
#include "editor/components/scripting/script_completion.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>

#include "editor/components/scripting/script_types.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/script/definitions/definitions.h"
#include "engine/script/luau/frontend/lexer.h"
#include "engine/script/luau/frontend/parser.h"

namespace orvane::editor {

using namespace luau;

namespace {

// ---- the placeholder and the entries ------------------------------------------------------------

// The word that stands in for the one being typed while the script is parsed, and the string that
// stands in for a string literal being typed.
constexpr std::string_view kCaretName = "__orvane_caret__";
// Spelled like kCaretName without a clash: SiteFinder compares this one with string constants and
// the other with names.
constexpr std::string_view kCaretString = "__orvane_caret__";

// Lets scripts see Vector3 as a class with members instead of the native vector.
constexpr std::string_view kVectorAlias = "type Vector3 = vector\n";
constexpr std::string_view kExport = "export ";
constexpr std::string_view kVector3Class =
    "declare extern type Vector3 with\n    X: number\n    Y: number\n    Z: number\n    Magnitude: number\n"
    "    Unit: Vector3\n    function __add(self, other: Vector3): Vector3\n"
    "    function __sub(self, other: Vector3): Vector3\n    function __mul(self, other: Vector3 | number): Vector3\n"
    "    function __div(self, other: Vector3 | number): Vector3\n    function __unm(self): Vector3\nend\n";

// Kinds of suggestion entries.
enum class EntryKind : uint8_t { Property = 0, Binding = 1, Keyword = 2, String = 3, Type = 4 };

// One suggestion on its way from the tree to ScriptCompletion::analyze, which drops some entries
// by their flags and turns the rest into ranked candidates.
struct Entry {
    std::string name;
    EntryKind kind = EntryKind::Binding;
    // Set when the entry, or what a call of it returns, fits the type expected at the caret. It
    // lifts the entry to rank 0.
    bool typeCorrect = false;
    bool deprecated = false;
    // A method after '.' or a plain field after ':'. Such entries are still collected, and analyze
    // skips them.
    bool wrongIndexType = false;
};


// ---- where the caret stands: code, a comment or a string ---------------------------------------

enum class CaretPlace { Code, Comment, String, OtherText };

struct CaretState {
    CaretPlace place = CaretPlace::Code;
    size_t stringStart = 0;  // CaretPlace::String: the opening quote
};

// Reads the text from its very start, because whether a quote or bracket opens something depends
// on all that stands before it. Reaching the caret outside comments and strings means Code. For
// print("ab with the caret at 9, the quote at 6 opens a string that runs to the end, so the result
// is String with stringStart 6.
CaretState scanCaret(std::string_view text, size_t caret) {
    // Brace depth inside each open interpolated expression.
    std::vector<int> interp;
    size_t i = 0;
    // Scans the text part of an interpolated string from k; returns where code resumes, or npos
    // when the caret lies in the text.
    auto interpText = [&](size_t k) -> size_t {
        while (k < text.size()) {
            // Tested before the character is looked at, so a caret right before the closing
            // backquote still counts as inside the text.
            if (k >= caret) return std::string_view::npos;
            const char c = text[k];
            if (c == '\\') {
                // Skips the escaped character too, so an escaped backquote or brace does not end
                // the text. This may carry k past the end, which the loop condition and the last
                // return allow for.
                k += 2;
                continue;
            }
            if (c == '`') return k + 1;
            if (c == '{') {
                // Code begins inside the braces. The 0 counts the braces that this code opens
                // itself, so that the one ending the expression can be told from a table's.
                interp.push_back(0);
                return k + 1;
            }
            // An interpolated string left open ends at the line break. Code resumes there, so one
            // missing backquote does not swallow the rest of the script.
            if (c == '\n') return k;
            ++k;
        }
        return k >= caret ? std::string_view::npos : k;
    };
    while (i < caret && i < text.size()) {
        const char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            size_t level = 0;
            if (const size_t open = longBracketOpen(text, i + 2, level)) {
                const size_t end = longBracketClose(text, i + 2 + open, level);
                // A closed comment resumes at end, so a caret exactly there is already in code. A
                // block comment that is never closed holds every caret after its start.
                if (end == std::string_view::npos || end > caret) return {CaretPlace::Comment};
                i = end;
                continue;
            }
            const size_t newline = text.find('\n', i);
            // The caret at the line break itself is still in the comment. In "-- a" plus a
            // newline, the break is at 4: caret 4 is in the comment, caret 5 is code.
            if (newline == std::string_view::npos || newline >= caret) return {CaretPlace::Comment};
            i = newline + 1;
            continue;
        }
        if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            // k is the closing quote, a line break or the text's end. In "ab" with its quotes at 0
            // and 3, carets 1 to 3 are inside, while at 4 the scan goes on as code. An escape at
            // the end can push k beyond the text, which also counts as inside.
            if (k >= caret) return {CaretPlace::String, i};
            i = k + 1;
            continue;
        }
        if (c == '[') {
            size_t level = 0;
            // An ordinary index such as t[1] gives 0 here and falls through to the single step at
            // the end of the loop.
            if (const size_t open = longBracketOpen(text, i, level)) {
                const size_t end = longBracketClose(text, i + open, level);
                if (end == std::string_view::npos || end > caret) return {CaretPlace::OtherText};
                i = end;
                continue;
            }
        }
        if (c == '`') {
            const size_t resume = interpText(i + 1);
            if (resume == std::string_view::npos) return {CaretPlace::OtherText};
            i = resume;
            continue;
        }
        if (!interp.empty() && c == '{') ++interp.back();
        if (!interp.empty() && c == '}') {
            // At depth 0 the brace ends the interpolated expression and the string's text goes on.
            // In {{1}} inside backquotes, the inner pair takes the count from 0 to 1 and back, and
            // the last brace then finds 0.
            if (interp.back() == 0) {
                interp.pop_back();
                const size_t resume = interpText(i + 1);
                if (resume == std::string_view::npos) return {CaretPlace::OtherText};
                i = resume;
                continue;
            }
            --interp.back();
        }
        ++i;
    }
    return {CaretPlace::Code};
}

// ---- what is left open before the caret ------------------------------------------------------

enum class Opener : uint8_t { Block, IfCondition, LoopHead, Repeat, Paren, Bracket, Brace, Interp, IfExprCondition, IfExprThen };

// Text that completes one open construct with as little as the grammar accepts. The word closers
// begin with a space, since they are appended directly to the placeholder and would otherwise
// merge with it into one identifier.
std::string_view closerOf(Opener opener) {
    switch (opener) {
    case Opener::Block: return " end";
    case Opener::IfCondition: return " then end";
    case Opener::LoopHead: return " do end";
    case Opener::Repeat: return " until true";
    case Opener::Paren: return ")";
    case Opener::Bracket: return "]";
    case Opener::Brace: return "}";
    // Closes two things at once: the expression in braces and the string around it.
    case Opener::Interp: return "}`";
    case Opener::IfExprCondition: return " then nil else nil";
    case Opener::IfExprThen: return " else nil";
    }
    return "";
}

// What openState found: the constructs still open, outermost first, and the token the caret's word
// follows.
struct OpenState {
    std::vector<Opener> stack;
    Tok last = Tok::Eof;  // the last token before the caret's word
    std::string closers() const {
        std::string out;
        // Goes from the innermost outwards. After "function f() print(" the stack is Block, Paren,
        // which gives ") end".
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) out += closerOf(*it);
        return out;
    }
};

// Whether an `if` after this token starts an expression rather than a statement.
bool expressionFollows(Tok t) {
    // These tokens leave a value still to be written, so an if after them can only be an if
    // expression. Then is not listed, because a statement may follow it as well; openState decides
    // that case from its stack.
    switch (t) {
    case Tok::Assign: case Tok::LeftParen: case Tok::LeftBracket: case Tok::LeftBrace: case Tok::Comma:
    case Tok::Return: case Tok::Plus: case Tok::Minus: case Tok::Star: case Tok::Slash: case Tok::DoubleSlash:
    case Tok::Percent: case Tok::Caret: case Tok::Hash: case Tok::Equal: case Tok::NotEqual: case Tok::LessEqual:
    case Tok::GreaterEqual: case Tok::Less: case Tok::Greater: case Tok::Dot2: case Tok::And: case Tok::Or:
    case Tok::Not: case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign: case Tok::SlashAssign:
    case Tok::DoubleSlashAssign: case Tok::PercentAssign: case Tok::CaretAssign: case Tok::ConcatAssign:
    case Tok::InterpBegin: case Tok::InterpMid:
        return true;
    default: return false;
    }
}

// Whether a value can be complete with this token. End is among them because a function value
// finishes with it. addContinuingWords uses this to offer words such as "then" only once there is
// something to continue.
bool endsExpression(Tok t) {
    switch (t) {
    case Tok::Name: case Tok::Number: case Tok::String: case Tok::InterpSimple: case Tok::InterpEnd:
    case Tok::RightParen: case Tok::RightBracket: case Tok::RightBrace: case Tok::True: case Tok::False:
    case Tok::Nil: case Tok::Dot3: case Tok::End:
        return true;
    default: return false;
    }
}

// Runs the lexer over the text before the caret's word and keeps a stack of what is open. An entry
// changes its kind as its construct advances, so its closer fits what is still to be written: "if
// a" needs " then end", while "if a then" needs just " end".
OpenState openState(std::string_view text) {
    OpenState state;
    AstAllocator alloc;
    Lexer lexer(text, alloc);
    auto& stack = state.stack;
    auto popTo = [&](std::initializer_list<Opener> kinds) {
        // Drops the nearest entry of a wanted kind together with all that is above it, so an end
        // also discards a parenthesis left open inside the block. Without a match the stack stays
        // as it is, and a stray closer costs nothing.
        for (size_t i = stack.size(); i-- > 0;) {
            if (std::find(kinds.begin(), kinds.end(), stack[i]) != kinds.end()) {
                stack.resize(i);
                return;
            }
        }
    };
    Tok previous = Tok::Eof;
    for (const Token* token = &lexer.current(); token->type != Tok::Eof; token = &lexer.next()) {
        const Tok t = token->type;
        const bool top = !stack.empty();
        switch (t) {
        case Tok::Function: stack.push_back(Opener::Block); break;
        case Tok::If:
            // After "then" the stack decides: inside an if expression a further if is a value,
            // inside a statement's block it begins a new statement.
            stack.push_back(expressionFollows(previous) || (previous == Tok::Then && top && stack.back() == Opener::IfExprThen)
                                ? Opener::IfExprCondition
                                : Opener::IfCondition);
            break;
        case Tok::Then:
            // The condition is complete, so a statement now lacks its end and an expression its
            // else branch.
            if (top && stack.back() == Opener::IfCondition) stack.back() = Opener::Block;
            else if (top && stack.back() == Opener::IfExprCondition) stack.back() = Opener::IfExprThen;
            break;
        case Tok::Elseif:
            // Back to waiting for "then". The entry is replaced and not added to, because the
            // whole chain shares a single end.
            if (top && stack.back() == Opener::Block) stack.back() = Opener::IfCondition;
            else if (top && stack.back() == Opener::IfExprThen) stack.back() = Opener::IfExprCondition;
            break;
        case Tok::Else:
            // After its else an if expression needs no closing word. A statement's Block stays,
            // since the same end closes the else part.
            if (top && stack.back() == Opener::IfExprThen) stack.pop_back();
            break;
        case Tok::While:
        case Tok::For: stack.push_back(Opener::LoopHead); break;
        case Tok::Do:
            // The do of a while or for belongs to the loop head already on the stack. Pushing
            // another entry would ask for two ends; a standalone do gets its own.
            if (top && stack.back() == Opener::LoopHead) stack.back() = Opener::Block;
            else stack.push_back(Opener::Block);
            break;
        case Tok::Repeat: stack.push_back(Opener::Repeat); break;
        // Functions, if statements, loops and do blocks have all become Block by the time their
        // end arrives, so one kind is enough.
        case Tok::End: popTo({Opener::Block}); break;
        case Tok::Until: popTo({Opener::Repeat}); break;
        case Tok::LeftParen: stack.push_back(Opener::Paren); break;
        case Tok::LeftBracket: stack.push_back(Opener::Bracket); break;
        case Tok::LeftBrace: stack.push_back(Opener::Brace); break;
        case Tok::RightParen: popTo({Opener::Paren}); break;
        case Tok::RightBracket: popTo({Opener::Bracket}); break;
        case Tok::RightBrace: popTo({Opener::Brace}); break;
        // One entry covers the string up to InterpEnd. The middle pieces between two expressions
        // leave it open.
        case Tok::InterpBegin: stack.push_back(Opener::Interp); break;
        case Tok::InterpEnd: popTo({Opener::Interp}); break;
        default: break;
        }
        previous = t;
    }
    // Stays Eof when the text holds no token.
    state.last = previous;
    return state;
}

// ---- the caret's place in the tree -------------------------------------------------------------

enum class SiteKind { None, Binding, Member, Method, TypeName, String };

// What SiteFinder reports about the placeholder. For a type name just scope and path are filled
// in, and node and object stay null, so code that reads node checks it first.
struct Site {
    SiteKind kind = SiteKind::None;
    const AstExpr* node = nullptr;    // the placeholder expression
    const AstExpr* object = nullptr;  // Member and Method: the value before '.' or ':'
    std::vector<const AstLocal*> scope;
    std::vector<const AstNode*> path;  // the placeholder's ancestors, the root first
};

// How a local came to be, kept so that Typer can work out its type when asked. Value uses local
// and index, ForIn uses forIn and index, while ForNumber and Param need nothing but their kind.
struct Decl {
    enum class Kind : uint8_t { Value, ForNumber, ForIn, Param, Self, Function } kind = Decl::Kind::Param;
    const AstStatLocal* local = nullptr;
    // Position among the names declared together: in "local a, b = f()" b has 1, which asks for
    // the second result of the call.
    size_t index = 0;
    const AstStatForIn* forIn = nullptr;
    const AstExpr* owner = nullptr;          // Self: the table the method is declared on
    const AstExprFunction* func = nullptr;   // Function
};

// A field given to a local table after its constructor, as in M.speed = 5 or function M.f().
struct ExtraMember {
    std::string_view name;
    const AstExpr* value;
};

// Walks the tree in source order with the locals in scope until it meets the placeholder.
class SiteFinder {
public:
    Site site;
    // Once this is set the walkers return early and leave path_ and scope_ as they are. Code added
    // to the walk has to check it after each visit that may have reached the placeholder.
    bool found = false;
    // Entries stay after their scope closes, because the type of a visible value may depend on a
    // local that no longer is. Since the walk stops at the placeholder, declarations after it are
    // absent.
    std::unordered_map<const AstLocal*, Decl> decls;
    std::unordered_map<const AstLocal*, std::vector<ExtraMember>> extras;
    // In source order and with repeats. Typer searches from the back, so the latest assignment
    // before the caret decides the type.
    std::vector<std::pair<std::string_view, const AstExpr*>> globals;  // assigned by the script
    // A later alias of the same name replaces the earlier one. The comparator allows lookups by
    // string_view.
    std::map<std::string_view, const AstType*, std::less<>> aliases;

    void run(const AstStatBlock* root) { block(root); }

private:
    std::vector<const AstNode*> path_;
    std::vector<const AstLocal*> scope_;

    // Copies the scope and the path as they stand at this moment. Callers take the placeholder
    // itself off path_ first, so that the last element is its parent; expectedTypeAt and
    // addBindingEntries count on that.
    void hit(SiteKind kind, const AstExpr* node, const AstExpr* object) {
        found = true;
        site.kind = kind;
        site.node = node;
        site.object = object;
        site.scope = scope_;
        site.path = path_;
    }

    // Makes the local visible from here on. When this is called relative to walking the values
    // decides whether an initialiser can see its own name.
    void declare(const AstLocal* local, Decl decl) {
        decls[local] = decl;
        scope_.push_back(local);
    }

    void block(const AstStatBlock* b) {
        path_.push_back(b);
        // Remembering the size is enough to leave a scope: locals are appended in order, so
        // cutting back to it removes exactly those declared inside.
        const size_t size = scope_.size();
        for (const AstStat* s : b->body) {
            stat(s);
            if (found) return;
        }
        scope_.resize(size);
        path_.pop_back();
    }

    void stat(const AstStat* s) {
        path_.push_back(s);
        statInner(s);
        // A hit leaves the path untouched. Otherwise each push is matched by one pop, which keeps
        // the ancestors right for the next statement.
        if (!found) path_.pop_back();
    }

    void statInner(const AstStat* s) {
        switch (s->kind) {
        case AstKind::StatBlock: block(s->as<AstStatBlock>()); return;
        case AstKind::StatIf: {
            const auto* x = s->as<AstStatIf>();
            for (const auto& clause : x->clauses) {
                expr(clause.condition);
                if (found) return;
                block(clause.body);
                if (found) return;
            }
            if (x->elseBody) block(x->elseBody);
            return;
        }
        case AstKind::StatWhile: {
            const auto* x = s->as<AstStatWhile>();
            expr(x->condition);
            if (!found) block(x->body);
            return;
        }
        case AstKind::StatRepeat: {
            // The body's locals are seen by the condition.
            const auto* x = s->as<AstStatRepeat>();
            // The body is walked by hand, since block() would drop its locals before the condition
            // is reached. The body leaves the path before the condition, whose parent is the
            // repeat itself.
            path_.push_back(x->body);
            const size_t size = scope_.size();
            for (const AstStat* inner : x->body->body) {
                stat(inner);
                if (found) return;
            }
            path_.pop_back();
            expr(x->condition);
            if (found) return;
            scope_.resize(size);
            return;
        }
        case AstKind::StatReturn:
            for (const AstExpr* e : s->as<AstStatReturn>()->list) {
                expr(e);
                if (found) return;
            }
            return;
        case AstKind::StatExpr: expr(s->as<AstStatExpr>()->expr); return;
        case AstKind::StatLocal: {
            const auto* x = s->as<AstStatLocal>();
            // Values come before the names, so in "local a = " the new a is not offered for its
            // own value, while an outer a still is.
            for (const AstExpr* e : x->values) {
                expr(e);
                if (found) return;
            }
            for (size_t i = 0; i < x->vars.size; ++i) {
                const AstLocal* var = x->vars[i];
                if (var->name == kCaretName) return;  // naming a new local: nothing to offer
                if (var->annotation) {
                    type(var->annotation);
                    if (found) return;
                }
                declare(var, {Decl::Kind::Value, x, i});
            }
            return;
        }
        case AstKind::StatFor: {
            const auto* x = s->as<AstStatFor>();
            // The bounds are walked before the loop variable is declared, as they are evaluated
            // outside the loop. The step may be null.
            for (const AstExpr* e : {x->from, x->to, x->step}) {
                if (e) expr(e);
                if (found) return;
            }
            const size_t size = scope_.size();
            declare(x->var, {Decl::Kind::ForNumber});
            block(x->body);
            if (!found) scope_.resize(size);
            return;
        }
        case AstKind::StatForIn: {
            const auto* x = s->as<AstStatForIn>();
            // The iterated values are walked first, for the loop's names exist in its body and not
            // in these expressions.
            for (const AstExpr* e : x->values) {
                expr(e);
                if (found) return;
            }
            const size_t size = scope_.size();
            for (size_t i = 0; i < x->vars.size; ++i) {
                Decl decl{Decl::Kind::ForIn};
                decl.forIn = x;
                decl.index = i;
                declare(x->vars[i], decl);
            }
            block(x->body);
            if (!found) scope_.resize(size);
            return;
        }
        case AstKind::StatAssign: {
            const auto* x = s->as<AstStatAssign>();
            for (const AstExpr* e : x->vars) {
                expr(e);
                if (found) return;
            }
            for (const AstExpr* e : x->values) {
                expr(e);
                if (found) return;
            }
            // Pairs targets and values by position, and a target without a value of its own is not
            // recorded: "a, b = 1" tells about a alone. It comes after the walk, so an assignment
            // being typed does not influence itself.
            for (size_t i = 0; i < x->vars.size && i < x->values.size; ++i) remember(x->vars[i], x->values[i]);
            return;
        }
        case AstKind::StatCompoundAssign: {
            const auto* x = s->as<AstStatCompoundAssign>();
            expr(x->var);
            if (!found) expr(x->value);
            return;
        }
        case AstKind::StatFunction: {
            const auto* x = s->as<AstStatFunction>();
            // Recorded before the body is walked, so that the function is known inside itself and
            // can be offered for a recursive call.
            remember(x->name, x->func);
            const AstExpr* owner = nullptr;
            // For function M:go() the owner is M, and Typer later gives self the type of M. The
            // function's own self field decides whether it is used.
            if (const auto* index = x->name->as<AstExprIndexName>()) owner = index->expr;
            function(x->func, owner);
            return;
        }
        case AstKind::StatLocalFunction: {
            const auto* x = s->as<AstStatLocalFunction>();
            Decl decl{Decl::Kind::Function};
            decl.func = x->func;
            // Declared before the body, unlike the names of a local statement, because a local
            // function may call itself.
            declare(x->name, decl);
            function(x->func, nullptr);
            return;
        }
        case AstKind::StatTypeAlias: {
            const auto* x = s->as<AstStatTypeAlias>();
            // Entered before the type is walked, so a recursive alias such as type Node = { next:
            // Node } can be suggested within its own definition.
            aliases[x->name.name] = x->type;
            type(x->type);
            return;
        }
        default: return;
        }
    }

    // Records what an assignment tells about globals and about a local table's fields.
    void remember(const AstExpr* target, const AstExpr* value) {
        if (const auto* global = target->as<AstExprGlobal>()) {
            if (global->name != kCaretName) globals.emplace_back(global->name, value);
        } else if (const auto* index = target->as<AstExprIndexName>()) {
            // Takes fields set directly on a local. In a.b.c = 1 the object of c is an index and
            // not a local, so nothing is recorded.
            if (const auto* local = index->expr->as<AstExprLocal>()) {
                if (index->index != kCaretName) extras[local->local].push_back({index->index, value});
            }
        }
    }

    void function(const AstExprFunction* f, const AstExpr* owner) {
        path_.push_back(f);
        const size_t size = scope_.size();
        // Self, the parameters and the body share the range from here, so a single cut at the end
        // removes them together.
        if (f->self) {
            Decl decl{Decl::Kind::Self};
            decl.owner = owner;
            declare(f->self, decl);
        }
        for (const AstLocal* arg : f->args) {
            if (arg->annotation) {
                type(arg->annotation);
                if (found) return;
            }
            declare(arg, {Decl::Kind::Param});
        }
        // Return types are walked after the parameters and before the body, which follows the
        // order in the source.
        if (f->returnAnnotation) {
            for (const AstType* t : f->returnAnnotation->types) {
                type(t);
                if (found) return;
            }
        }
        if (f->body) block(f->body);
        if (found) return;
        scope_.resize(size);
        path_.pop_back();
    }

    void expr(const AstExpr* e) {
        if (e == nullptr) return;
        path_.push_back(e);
        exprInner(e);
        if (!found) path_.pop_back();
    }

    void exprInner(const AstExpr* e) {
        switch (e->kind) {
        case AstKind::ExprGroup: expr(e->as<AstExprGroup>()->expr); return;
        case AstKind::ExprString:
            if (e->as<AstExprConstantString>()->value == kCaretString) {
                // expr() has pushed this node, but the path must hold ancestors alone. After a hit
                // expr() does not pop, so the push and pop still balance.
                path_.pop_back();
                hit(SiteKind::String, e, nullptr);
            }
            return;
        case AstKind::ExprGlobal:
            // The placeholder is declared nowhere, so the parser reads it as a global wherever a
            // plain name stands.
            if (e->as<AstExprGlobal>()->name == kCaretName) {
                path_.pop_back();
                hit(SiteKind::Binding, e, nullptr);
            }
            return;
        case AstKind::ExprCall: {
            const auto* x = e->as<AstExprCall>();
            expr(x->func);
            for (const AstExpr* arg : x->args) {
                // Checked at the head of the loop, so it also covers a hit in the called
                // expression.
                if (found) return;
                expr(arg);
            }
            return;
        }
        case AstKind::ExprIndexName: {
            const auto* x = e->as<AstExprIndexName>();
            // The object is not searched, as the placeholder occurs once. It is passed on, and its
            // type decides which members are offered.
            if (x->index == kCaretName) {
                path_.pop_back();
                hit(x->op == ':' ? SiteKind::Method : SiteKind::Member, e, x->expr);
                return;
            }
            expr(x->expr);
            return;
        }
        case AstKind::ExprIndexExpr: {
            const auto* x = e->as<AstExprIndexExpr>();
            expr(x->expr);
            if (!found) expr(x->index);
            return;
        }
        case AstKind::ExprFunction: function(e->as<AstExprFunction>(), nullptr); return;
        case AstKind::ExprTable:
            for (const auto& item : e->as<AstExprTable>()->items) {
                // Just the bracketed form has a key that is an expression to search. A record's
                // key is a plain name, and a list item has none.
                if (item.kind == AstExprTable::Item::Kind::General) expr(item.key);
                if (found) return;
                expr(item.value);
                if (found) return;
            }
            return;
        case AstKind::ExprUnary: expr(e->as<AstExprUnary>()->expr); return;
        case AstKind::ExprBinary: {
            const auto* x = e->as<AstExprBinary>();
            expr(x->left);
            if (!found) expr(x->right);
            return;
        }
        case AstKind::ExprTypeAssertion: {
            const auto* x = e->as<AstExprTypeAssertion>();
            expr(x->expr);
            if (!found) type(x->annotation);
            return;
        }
        case AstKind::ExprIfElse: {
            const auto* x = e->as<AstExprIfElse>();
            for (const auto& branch : x->branches) {
                expr(branch.condition);
                if (found) return;
                expr(branch.value);
                if (found) return;
            }
            expr(x->elseExpr);
            return;
        }
        case AstKind::ExprInterpString:
            for (const AstExpr* inner : e->as<AstExprInterpString>()->expressions) {
                expr(inner);
                if (found) return;
            }
            return;
        default: return;
        }
    }

    void type(const AstType* t) {
        // The test of found here lets the loops below call type() again without checks of their
        // own.
        if (t == nullptr || found) return;
        switch (t->kind) {
        case AstKind::TypeReference: {
            const auto* x = t->as<AstTypeReference>();
            // Matches unprefixed names alone. Types are not pushed on path_, so the copied path
            // ends at the statement or expression that carries the annotation.
            if (x->prefix.empty() && x->name.name == kCaretName) {
                found = true;
                site.kind = SiteKind::TypeName;
                site.scope = scope_;
                site.path = path_;
                return;
            }
            for (const auto& param : x->parameters) type(param.type);
            return;
        }
        case AstKind::TypeTable: {
            const auto* x = t->as<AstTypeTable>();
            for (const auto& prop : x->props) type(prop.type);
            if (x->indexer) {
                type(x->indexer->indexType);
                type(x->indexer->resultType);
            }
            return;
        }
        case AstKind::TypeFunction: {
            const auto* x = t->as<AstTypeFunction>();
            for (const AstType* arg : x->argTypes.types) type(arg);
            for (const AstType* ret : x->returnTypes.types) type(ret);
            return;
        }
        case AstKind::TypeUnion:
            for (const AstType* part : t->as<AstTypeUnion>()->types) type(part);
            return;
        case AstKind::TypeIntersection:
            for (const AstType* part : t->as<AstTypeIntersection>()->types) type(part);
            return;
        case AstKind::TypeOptional: type(t->as<AstTypeOptional>()->type); return;
        case AstKind::TypeGroup: type(t->as<AstTypeGroup>()->type); return;
        default: return;
        }
    }
};

}  // namespace

// ---- the analysis front end ----------------------------------------------------------------------

// Holds the global environment (standard libraries and the engine's definitions), built once, and
// the script text of the current request.
class OneScript {
public:
    OneScript();
    std::vector<Entry> entries(size_t caret);

    // Has to be set before entries() is called, which reads the script from here.
    std::string source;

private:
    TypeEnvironment env_;
};

// Reads both sets of definitions into env_. Problems are logged and construction goes on, so a bad
// definition does not stop suggestions altogether.
OneScript::OneScript() {
    for (const DefinitionProblem& problem : readDefinitions(standardLibraryDefinitions(), env_)) {
        log::error("Script suggestions: standard library:{}: {}", problem.line, problem.message);
    }
    std::string definitions = generateDefinitions(true);
    if (definitions.size() >= kVectorAlias.size()) {
        if (size_t at = definitions.find(kVectorAlias); at != std::string::npos) {
            // An exported alias is replaced whole: "export declare ..." would be no declaration.
            size_t length = kVectorAlias.size();
            // The size test keeps the subtraction from wrapping below zero when the alias stands
            // near the start of the text.
            if (at >= kExport.size() && std::string_view(definitions).substr(at - kExport.size(), kExport.size()) == kExport) {
                at -= kExport.size();
                // Both numbers move together. With "export " at 0 the alias is found at 7 with
                // length 22; at becomes 0 and length 29, so the prefix goes with it.
                length += kExport.size();
            }
            definitions.replace(at, length, kVector3Class);
        }
    }
    for (const DefinitionProblem& problem : readDefinitions(definitions, env_)) {
        log::error("Script suggestions: orvane.d.luau:{}: {}", problem.line, problem.message);
    }
}

namespace {

// ---- the types of expressions -------------------------------------------------------------------

// Types the expressions of one parsed script, lazily and only as far as a request needs.
class Typer {
public:
    // Keeps references, so the environment and the finder have to outlive the Typer.
    Typer(const TypeEnvironment& env, const SiteFinder& finder) : env_(env), finder_(finder) {}

    // Holds the types made during this request, such as tables and functions from the script.
    // Pointers handed out may lead into it, so they must not be used once the Typer is gone.
    TypeArena arena;

    // Gives any, not null, for what it cannot tell, so callers can read the kind at once. The
    // depth limit also ends globals that refer to themselves: for x = x the lookup meets the same
    // value again and again, with no cache to stop it, until depth passes 64.
    const Type* typeOf(const AstExpr* e, int depth = 0) {
        if (e == nullptr || depth > 64) return env_.anyType;
        ++depth;
        switch (e->kind) {
        case AstKind::ExprGroup: return typeOf(e->as<AstExprGroup>()->expr, depth);
        case AstKind::ExprNil: return env_.nilType;
        case AstKind::ExprBool: return env_.booleanType;
        case AstKind::ExprNumber: return env_.numberType;
        case AstKind::ExprString:
        case AstKind::ExprInterpString: return env_.stringType;
        case AstKind::ExprLocal: return typeOfLocal(e->as<AstExprLocal>()->local, depth);
        case AstKind::ExprGlobal: {
            const std::string_view name = e->as<AstExprGlobal>()->name;
            // Newest first, and before the environment: after x = 1 and then x = "a", x is a
            // string, even if the definitions also have an x.
            for (auto it = finder_.globals.rbegin(); it != finder_.globals.rend(); ++it) {
                if (it->first == name) return typeOf(it->second, depth);
            }
            const Type* global = env_.findGlobal(name);
            return global ? global : env_.anyType;
        }
        case AstKind::ExprCall: return callResult(e->as<AstExprCall>(), 0, depth);
        case AstKind::ExprIndexName: {
            const auto* x = e->as<AstExprIndexName>();
            const Type* member = memberType(typeOf(x->expr, depth), x->index, x->op == ':');
            return member ? member : env_.anyType;
        }
        case AstKind::ExprIndexExpr: {
            const auto* x = e->as<AstExprIndexExpr>();
            const Type* object = withoutNil(typeOf(x->expr, depth), arena);
            // A constant string key reads like a named member, so t["size"] has the type of
            // t.size. Other keys, and names that are not found, fall back to the table's indexer.
            if (const auto* key = x->index->as<AstExprConstantString>()) {
                if (const Type* member = findMember(object, key->value)) return member;
            }
            if (object->kind == TypeKind::Table && object->indexValue) return object->indexValue;
            return env_.anyType;
        }
        case AstKind::ExprFunction: return functionType(e->as<AstExprFunction>());
        case AstKind::ExprTable: {
            Type* table = arena.make(TypeKind::Table);
            // Named fields become members, and the first list item stands for all list items: {1,
            // 2, name = "a"} has number keys, number values and a member name. Items with
            // bracketed keys add nothing.
            for (const auto& item : e->as<AstExprTable>()->items) {
                if (item.kind == AstExprTable::Item::Kind::Record) {
                    const auto* key = item.key->as<AstExprConstantString>();
                    if (key) table->members.push_back({std::string(key->value), typeOf(item.value, depth)});
                } else if (item.kind == AstExprTable::Item::Kind::List && table->indexValue == nullptr) {
                    table->indexKey = env_.numberType;
                    table->indexValue = typeOf(item.value, depth);
                }
            }
            return table;
        }
        case AstKind::ExprUnary: {
            const auto* x = e->as<AstExprUnary>();
            if (x->op == AstExprUnary::Op::Not) return env_.booleanType;
            if (x->op == AstExprUnary::Op::Len) return env_.numberType;
            const Type* operand = typeOf(x->expr, depth);
            // Negation keeps a class such as Vector3 as it is and otherwise gives a number.
            return operand->kind == TypeKind::Class ? operand : env_.numberType;
        }
        case AstKind::ExprBinary: return binaryType(e->as<AstExprBinary>(), depth);
        case AstKind::ExprTypeAssertion: return resolve(e->as<AstExprTypeAssertion>()->annotation);
        case AstKind::ExprIfElse: {
            const auto* x = e->as<AstExprIfElse>();
            // The first branch stands for the whole: "if c then 1 else nil" reads as a number.
            return x->branches.empty() ? env_.anyType : typeOf(x->branches[0].value, depth);
        }
        default: return env_.anyType;
        }
    }

    const Type* resolve(const AstType* t) {
        if (t == nullptr) return env_.anyType;
        // The callback gives the script's own aliases by name. They are resolved on demand, so one
        // alias may refer to another written further down, as long as that one was reached in the
        // walk.
        return convertType(t, env_, arena, [this](std::string_view name) { return aliasType(name); });
    }

    // The function a call calls; overloads are left for the caller to pick.
    const Type* calleeType(const AstExprCall* call, int depth) {
        // For a call with ':' the member is looked up as a method, which lets s:upper() reach the
        // string library. An optional callee is read without its nil.
        if (call->self) {
            const auto* index = call->func->as<AstExprIndexName>();
            if (index == nullptr) return env_.anyType;
            const Type* member = memberType(typeOf(index->expr, depth), index->index, true);
            return member ? member : env_.anyType;
        }
        return withoutNil(typeOf(call->func, depth), arena);
    }

    // The member of a value; `method` asks for a method of a string value.
    const Type* memberType(const Type* object, std::string_view name, bool method) {
        object = withoutNil(object, arena);
        // A string has members just through ':'. After '.' the result is null, which typeOf turns
        // into any.
        if (object->kind == TypeKind::String || object->kind == TypeKind::Singleton) {
            return method ? findMember(env_.findGlobal("string"), name) : nullptr;
        }
        return findMember(object, name);
    }

    // The entry point for callers outside the type walk, which starts the depth count at 0.
    const Type* localType(const AstLocal* local) { return typeOfLocal(local, 0); }

private:
    // The type of one result of a call, counted from 0. In "local a, b = f()" a asks for 0 and b
    // for 1.
    const Type* callResult(const AstExprCall* call, size_t which, int depth) {
        if (const auto* global = call->func->as<AstExprGlobal>()) {
            // setmetatable hands back its first argument, so an object made with it keeps the
            // members of the table passed in.
            if (global->name == "setmetatable" && !call->args.empty()) return typeOf(call->args[0], depth);
        }
        const Type* callee = calleeType(call, depth);
        const Type* fn = pickOverload(callee, call);
        // Instance.new("ClassName"): the class of that name, also where the definitions give only
        // the catch-all overload for it.
        if (isInstanceNew(call) && fn->kind == TypeKind::Function && !fn->returns.empty()) {
            const auto* literal = call->args[0]->as<AstExprConstantString>();
            const Type* named = literal ? env_.findType(literal->value) : nullptr;
            // The class has to fit the declared return type, which keeps out names of classes that
            // the function does not return. Further results are left to the signature.
            if (named && named->kind == TypeKind::Class && fitsType(named, fn->returns[0]) && which == 0) return named;
        }
        if (fn->kind != TypeKind::Function || which >= fn->returns.size()) return env_.anyType;
        return fn->returns[which];
    }

    // Recognises the call by how it is written. A local called Instance is a different kind of
    // node and does not match. A true result also guarantees a first argument, which callResult
    // reads without another check.
    static bool isInstanceNew(const AstExprCall* call) {
        const auto* index = call->func->as<AstExprIndexName>();
        if (call->self || index == nullptr || index->index != "new" || call->args.empty()) return false;
        const auto* global = index->expr->as<AstExprGlobal>();
        return global && global->name == "Instance";
    }

    // Picks the overload whose first parameter is the string literal the call passes:
    // Instance.new("Part") is a Part, game:GetService("Players") the Players service.
    const Type* pickOverload(const Type* fn, const AstExprCall* call) {
        if (fn->kind != TypeKind::Intersection || fn->options.empty()) return fn;
        const AstExprConstantString* literal = call->args.empty() ? nullptr : call->args[0]->as<AstExprConstantString>();
        const Type* general = nullptr;
        for (const Type* option : fn->options) {
            if (option->kind != TypeKind::Function) continue;
            const Type* first = option->params.empty() ? nullptr : option->params[0];
            // An option with a string singleton is taken only on an exact match. The first
            // function option without one is kept as the general case, for calls that pass a
            // variable or a name no overload lists.
            if (first && first->kind == TypeKind::Singleton) {
                if (literal && literal->value == first->name) return option;
            } else if (general == nullptr) {
                general = option;
            }
        }
        // With no general option either, the last one is used, so that the call still has some
        // type.
        return general ? general : fn->options.back();
    }

    const Type* binaryType(const AstExprBinary* x, int depth) {
        using Op = AstExprBinary::Op;
        switch (x->op) {
        case Op::Concat: return env_.stringType;
        case Op::CompareEq: case Op::CompareNe: case Op::CompareLt: case Op::CompareLe: case Op::CompareGt:
        case Op::CompareGe: return env_.booleanType;
        // The value is the right side whenever the left one holds, so "part and part.Name" has the
        // type of Name.
        case Op::And: return typeOf(x->right, depth);
        case Op::Or: {
            const Type* left = withoutNil(typeOf(x->left, depth), arena);
            // A left side of known type wins without its nil, since the right side replaces just
            // that: a number? in "n or 5" is a number. An unknown left side leaves the right one
            // to decide.
            return left->kind == TypeKind::Any ? typeOf(x->right, depth) : left;
        }
        default: {
            const Type* left = typeOf(x->left, depth);
            if (left->kind == TypeKind::Number) {
                const Type* right = typeOf(x->right, depth);
                // A number times a class, as in 2 * Vector3, gives the class.
                return right->kind == TypeKind::Class ? right : env_.numberType;
            }
            if (left->kind == TypeKind::Class) {
                // Indexed by the numeric value of the operator, so the order here has to follow
                // the first enumerators of Op. Changing either means changing both.
                static constexpr std::string_view kMeta[] = {"__add", "__sub", "__mul", "__div", "__idiv", "__mod", "__pow"};
                const size_t index = size_t(x->op);
                if (index < std::size(kMeta)) {
                    const Type* meta = findMember(left, kMeta[index]);
                    if (meta && meta->kind == TypeKind::Function && !meta->returns.empty()) return meta->returns[0];
                }
                // Without a matching metamethod that declares a result, the left class is assumed
                // to be kept.
                return left;
            }
            return env_.anyType;
        }
        }
    }

    // Builds the signature from annotations alone, without looking at the body. Parameters without
    // one are any, and with no return annotation the list stays empty, so calls give any. self is
    // marked by hasSelf and is not among params, which expectedTypeAt allows for when it counts
    // arguments.
    const Type* functionType(const AstExprFunction* f) {
        auto it = functions_.find(f);
        if (it != functions_.end()) return it->second;
        Type* fn = arena.make(TypeKind::Function);
        functions_[f] = fn;
        fn->hasSelf = f->self != nullptr;
        for (const AstLocal* arg : f->args) fn->params.push_back(resolve(arg->annotation));
        if (f->returnAnnotation) {
            for (const AstType* ret : f->returnAnnotation->types) fn->returns.push_back(resolve(ret));
        }
        return fn;
    }

    // Null means that the script has no such alias, which differs from any, the answer for an
    // alias still being resolved.
    const Type* aliasType(std::string_view name) {
        auto known = aliasTypes_.find(name);
        if (known != aliasTypes_.end()) return known->second ? known->second : env_.anyType;
        auto written = finder_.aliases.find(name);
        if (written == finder_.aliases.end()) return nullptr;
        aliasTypes_[std::string(name)] = nullptr;  // a recursive alias reads as any
        const Type* type = resolve(written->second);
        aliasTypes_[std::string(name)] = type;
        return type;
    }

    const Type* typeOfLocal(const AstLocal* local, int depth) {
        auto known = locals_.find(local);
        // A null entry marks a local whose type is being worked out further up the call chain.
        // Answering any there ends the cycle.
        if (known != locals_.end()) return known->second ? known->second : env_.anyType;
        locals_[local] = nullptr;  // a local whose type depends on itself reads as any
        const Type* type = declaredType(local, depth);
        auto extra = finder_.extras.find(local);
        // Fields are added to a table or an unknown value. A local already known as something
        // else, such as a class, keeps its type.
        if (extra != finder_.extras.end() && (type->kind == TypeKind::Table || type->kind == TypeKind::Any)) {
            // Fields and functions added after the table was made: local M = {} function M.f() end
            Type* table = arena.make(TypeKind::Table);
            // Works on a copy, because the original may be shared with other expressions or belong
            // to the environment.
            if (type->kind == TypeKind::Table) *table = *type;
            for (const ExtraMember& member : extra->second) {
                const bool present = std::any_of(table->members.begin(), table->members.end(),
                                                 [&](const TypeMember& m) { return m.name == member.name; });
                // The first source of a name wins: a field of the constructor stays ahead of a
                // later assignment, and an earlier assignment ahead of a later one.
                if (!present) table->members.push_back({std::string(member.name), typeOf(member.value, depth)});
            }
            type = table;
        }
        locals_[local] = type;
        return type;
    }

    const Type* declaredType(const AstLocal* local, int depth) {
        // A written annotation comes before anything the value would suggest.
        if (local->annotation) return resolve(local->annotation);
        auto it = finder_.decls.find(local);
        if (it == finder_.decls.end()) return env_.anyType;
        const Decl& decl = it->second;
        switch (decl.kind) {
        case Decl::Kind::Value: {
            const auto& values = decl.local->values;
            // Matches names with values by position, with a call in last place filling the names
            // that remain. For "local a, b, c = 1, f()" a is 1's number, while b and c are results
            // 0 and 1 of f. A call that is not last gives one value and is typed like any other
            // expression.
            if (decl.index + 1 < values.size || (decl.index < values.size && !values[decl.index]->is<AstExprCall>())) {
                return typeOf(values[decl.index], depth);
            }
            if (values.empty()) return env_.anyType;
            const size_t last = values.size - 1;
            if (decl.index < last) return env_.anyType;
            if (const auto* call = values[last]->as<AstExprCall>()) return callResult(call, decl.index - last, depth);
            return env_.anyType;
        }
        case Decl::Kind::ForNumber: return env_.numberType;
        case Decl::Kind::ForIn: return iterationType(decl.forIn, decl.index, depth);
        // Inside function M:go() self has the type of M, including the functions added to M before
        // the caret.
        case Decl::Kind::Self: return decl.owner ? typeOf(decl.owner, depth) : env_.anyType;
        case Decl::Kind::Function: return functionType(decl.func);
        case Decl::Kind::Param: return env_.anyType;
        }
        return env_.anyType;
    }

    // for k, v in pairs(t) / ipairs(t) / t: the key and value types of t's indexer.
    const Type* iterationType(const AstStatForIn* loop, size_t index, int depth) {
        // Two loop names at most have a known type.
        if (loop->values.empty() || index > 1) return env_.anyType;
        const AstExpr* source = loop->values[0];
        bool array = false;
        if (const auto* call = source->as<AstExprCall>()) {
            const auto* global = call->func->as<AstExprGlobal>();
            if (global && (global->name == "pairs" || global->name == "ipairs") && !call->args.empty()) {
                array = global->name == "ipairs";
                source = call->args[0];
            } else {
                // Other iterator calls are not followed, so their names are any.
                return env_.anyType;
            }
        }
        const Type* table = withoutNil(typeOf(source, depth), arena);
        if (table->kind != TypeKind::Table || table->indexValue == nullptr) return env_.anyType;
        if (index == 1) return table->indexValue;
        // ipairs counts with numbers whatever the key type is. In "for i, v in ipairs({"a"})" i is
        // a number and v a string, the latter taken from the first list item.
        return array ? env_.numberType : (table->indexKey ? table->indexKey : env_.anyType);
    }

    const TypeEnvironment& env_;
    const SiteFinder& finder_;
    std::unordered_map<const AstLocal*, const Type*> locals_;
    std::unordered_map<const AstExprFunction*, const Type*> functions_;
    std::map<std::string, const Type*, std::less<>> aliasTypes_;
};

// ---- the entries at the caret -------------------------------------------------------------------

bool isMethod(const Type* type) {
    if (type == nullptr) return false;
    if (type->kind == TypeKind::Function) return type->hasSelf;
    // Overloads are judged by the first one.
    if (type->kind == TypeKind::Intersection && !type->options.empty()) return isMethod(type->options[0]);
    return false;
}

// An intersection counts too, since that is how overloaded functions are represented here.
bool isFunction(const Type* type) {
    return type && (type->kind == TypeKind::Function || type->kind == TypeKind::Intersection);
}

// Whether a value of this type fits: directly or as the result of calling it.
bool typeCorrect(const Type* value, const Type* expected) {
    // With nothing expected no entry is marked, so all keep their ordinary rank.
    if (expected == nullptr) return false;
    if (fitsType(value, expected)) return true;
    // With a number expected, a function that returns a number first is marked as well, because
    // calling it gives a fitting value.
    if (value && value->kind == TypeKind::Function && !value->returns.empty()) return fitsType(value->returns[0], expected);
    return false;
}

// Parse result and finder stay together, as the finder's site and tables point into the parsed
// tree.
struct ParsedScript {
    ParseResult parse;
    SiteFinder finder;
    bool ok = false;
};

// Blanks a line of the text (its bytes become spaces), keeping every other position.
void blankLine(std::string& text, uint32_t line) {
    size_t start = 0;
    // Lines count from 0. A line beyond the end of the text leaves it unchanged.
    for (uint32_t i = 0; i < line; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) return;
        ++start;
    }
    // The line break stays, so the lines of later errors can still be compared with the caret's.
    for (size_t i = start; i < text.size() && text[i] != '\n'; ++i) text[i] = ' ';
}

// Parses the script as it stands at the caret. The caret's word is replaced by a placeholder; the
// text after it is left out and every block still open before the caret is closed, so that a
// script being typed still parses. `open` is left with the blocks open before the caret.
void parseAtCaret(std::string_view text, size_t caret, const CaretState& state, ParsedScript& parsed, OpenState& open) {
    size_t wordStart = caret;
    std::string placeholder;
    if (state.place == CaretPlace::String) {
        // A string is replaced from its opening quote, whatever has been typed in it, so a
        // half-written literal becomes a complete one.
        wordStart = state.stringStart;
        placeholder = fmt::format("\"{}\"", kCaretString);
    } else {
        while (wordStart > 0 && isIdentifierChar(text[wordStart - 1])) --wordStart;
        placeholder = std::string(kCaretName);
    }
    uint32_t caretLine = 0;
    for (size_t i = 0; i < wordStart; ++i) caretLine += text[i] == '\n';

    std::string before(text.substr(0, wordStart));
    open = openState(before);
    // Tried in this order. The bare placeholder serves where a value is wanted. "()" makes it a
    // call, which may stand as a statement where a lone name may not. ", nil" supplies the second
    // bound that a numeric for needs after "for i = ".
    const std::string_view suffixes[] = {"", "()", ", nil"};
    int blanked = 0;
    for (size_t variant = 0; variant < std::size(suffixes) && !parsed.ok;) {
        // For "if par" with the caret at the end, this gives "if ", the placeholder and " then
        // end".
        const std::string patched = before + placeholder + std::string(suffixes[variant]) + open.closers();
        parsed.parse = parse(patched);
        if (parsed.parse.ok()) {
            parsed.ok = true;
            break;
        }
        // A mistake on an earlier line: blank that line and try again.
        const uint32_t errorLine = parsed.parse.error ? parsed.parse.error->location.begin.line : caretLine;
        // Eight blanked lines and three suffixes bound the work to eleven parses. An error on the
        // caret's own line is not blanked, as that would remove the code being completed; the next
        // suffix is tried.
        if (errorLine < caretLine && blanked < 8) {
            ++blanked;
            blankLine(before, errorLine);
            // The blanked line may have opened or closed a block, so the closers are worked out
            // anew. The same suffix is then tried again.
            open = openState(before);
            continue;
        }
        ++variant;
    }
}

// The entries of one request, each name once, in the order they were added.
class EntryList {
public:
    void add(Entry entry) {
        // The first entry of a name wins and later ones are dropped. Adding inner locals before
        // outer ones and globals is therefore what makes shadowing come out right.
        if (names_.insert(entry.name).second) out_.push_back(std::move(entry));
    }
    void keyword(std::string_view word, bool fits = false) { add({std::string(word), EntryKind::Keyword, fits}); }
    bool has(std::string_view name) const { return names_.count(name) != 0; }
    // Moves the entries out, so it is the last call on a list.
    std::vector<Entry> take() { return std::move(out_); }

private:
    std::vector<Entry> out_;
    std::set<std::string, std::less<>> names_;
};

// Where the caret's statement cannot be completed to a valid one: the words that continue an open
// condition or loop head after an expression. False when nothing may be offered at all.
bool addContinuingWords(const CaretState& state, const OpenState& open, EntryList& list) {
    // Runs after every parse attempt has failed. For "if x " the last token is a name and the top
    // of the stack IfCondition, so "then", "and" and "or" are offered. With no finished expression
    // or nothing open, the list stays empty.
    if (state.place != CaretPlace::Code || !endsExpression(open.last) || open.stack.empty()) return true;
    switch (open.stack.back()) {
    case Opener::IfCondition: list.keyword("then"); break;
    case Opener::LoopHead: list.keyword("do"); break;
    case Opener::IfExprCondition: list.keyword("then"); break;
    case Opener::IfExprThen: list.keyword("else"); list.keyword("elseif"); break;
    default: return false;
    }
    list.keyword("and");
    list.keyword("or");
    return true;
}

// The type expected where the caret's expression stands: a declared local's, an assignment's
// target, the other side of == or ~=, or a call's parameters. Null when nothing is known.
const Type* expectedTypeAt(const Site& site, Typer& typer) {
    if (site.node == nullptr || site.path.empty()) return nullptr;
    const Type* expected = nullptr;
    const AstNode* parent = site.path.back();
    // Compared by address below, to find which slot of its parent the placeholder fills.
    const AstExpr* child = site.node;
    if (const auto* local = parent->as<AstStatLocal>()) {
        for (size_t i = 0; i < local->values.size && i < local->vars.size; ++i) {
            // A name without an annotation sets no expectation, as its type would come from the
            // very value being typed.
            if (local->values[i] == child && local->vars[i]->annotation) expected = typer.resolve(local->vars[i]->annotation);
        }
    } else if (const auto* assign = parent->as<AstStatAssign>()) {
        for (size_t i = 0; i < assign->values.size && i < assign->vars.size; ++i) {
            if (assign->values[i] == child) expected = typer.typeOf(assign->vars[i]);
        }
    } else if (const auto* compound = parent->as<AstStatCompoundAssign>()) {
        if (compound->value == child) expected = typer.typeOf(compound->var);
    } else if (const auto* binary = parent->as<AstExprBinary>()) {
        // Only the right side is served: in "a.Kind == " the left side is already written and its
        // type is what the new value should match.
        if (binary->right == child &&
            (binary->op == AstExprBinary::Op::CompareEq || binary->op == AstExprBinary::Op::CompareNe)) {
            expected = typer.typeOf(binary->left);
        }
    } else if (const auto* call = parent->as<AstExprCall>()) {
        for (size_t i = 0; i < call->args.size; ++i) {
            if (call->args[i] != child) continue;
            const Type* fn = typer.calleeType(call, 0);
            std::vector<const Type*> overloads;
            if (fn->kind == TypeKind::Function) overloads.push_back(fn);
            if (fn->kind == TypeKind::Intersection) overloads = fn->options;
            Type* params = typer.arena.make(TypeKind::Union);
            // Collects this parameter from each overload, so that inside GetService("") the
            // service names of all overloads can be offered together.
            for (const Type* overload : overloads) {
                if (overload->kind != TypeKind::Function) continue;
                // A method called with '.' takes its object as the first argument, but params
                // leaves self out: in obj.move(obj, 5) the 5 is argument 1 and parameter 0. For
                // argument 0 the subtraction wraps, and the i > 0 test below keeps that index from
                // being read.
                const size_t index = (!call->self && overload->hasSelf) ? i - 1 : i;
                if ((call->self || !overload->hasSelf || i > 0) && index < overload->params.size()) {
                    params->options.push_back(overload->params[index]);
                }
            }
            if (params->options.size() == 1) expected = params->options[0];
            else if (!params->options.empty()) expected = params;
        }
    }
    // Any says nothing about which entries fit, so it counts as no expectation.
    if (expected && expected->kind == TypeKind::Any) expected = nullptr;
    return expected;
}

// In a string: the string singletons the expected type allows.
void addStringEntries(const Type* expected, EntryList& list) {
    if (!expected) return;
    auto addSingletons = [&](const Type* type) {
        // The name carries quotes here, and analyze takes them off again: Plastic goes in as
        // "Plastic" and comes out bare. Types other than singletons add nothing.
        if (type->kind == TypeKind::Singleton) list.add({fmt::format("\"{}\"", type->name), EntryKind::String, true});
    };
    if (expected->kind == TypeKind::Union) {
        for (const Type* option : expected->options) addSingletons(option);
    } else {
        addSingletons(expected);
    }
}

// After '.' or ':': the members of the value, a string's being the string library's methods.
void addMemberEntries(const Site& site, const Type* expected, const TypeEnvironment& env, Typer& typer, EntryList& list) {
    const bool colon = site.kind == SiteKind::Method;
    const Type* object = withoutNil(typer.typeOf(site.object), typer.arena);
    const bool stringValue = object->kind == TypeKind::String || object->kind == TypeKind::Singleton;
    // A string value has no fields to offer after a dot.
    if (stringValue && !colon) return;
    const Type* source = stringValue ? env.findGlobal("string") : object;
    for (const TypeMember& member : membersOf(source)) {
        Entry entry{member.name, EntryKind::Property};
        entry.deprecated = member.deprecated;
        // The string library's functions are all callable on a string with ':', whether or not
        // their definition marks a self, so being a function is enough.
        const bool method = stringValue ? isFunction(member.type) : isMethod(member.type);
        entry.wrongIndexType = colon ? !method : method;
        entry.typeCorrect = typeCorrect(member.type, expected);
        list.add(std::move(entry));
    }
}

// Where a statement begins: the statement keywords and the words that continue or end the blocks
// around the caret.
void addStatementKeywords(const Site& site, EntryList& list) {
    for (std::string_view word : {"do", "for", "function", "if", "local", "repeat", "return", "while"}) list.keyword(word);
    bool loop = false;
    // Searches outwards and stops at the nearest function, because break and continue cannot reach
    // a loop outside it.
    for (size_t i = site.path.size(); i-- > 0;) {
        const AstNode* node = site.path[i];
        if (node->is<AstExprFunction>()) break;
        if (node->is<AstStatWhile>() || node->is<AstStatFor>() || node->is<AstStatForIn>() || node->is<AstStatRepeat>()) loop = true;
    }
    if (loop) {
        list.keyword("break");
        list.keyword("continue");
    }
    // From the end the path holds the call, its statement, the block and the block's owner. At the
    // top level of the script there are three elements, so no word that ends a block is offered.
    if (site.path.size() >= 4) {
        const AstNode* owner = site.path[site.path.size() - 4];
        if (owner->is<AstStatIf>()) {
            list.keyword("else");
            list.keyword("elseif");
        }
        // A repeat closes with until, the other owners with end.
        list.keyword(owner->is<AstStatRepeat>() ? "until" : "end");
    }
}

// A name: locals in scope (innermost first), the script's globals, the environment's globals, and
// the keywords that may stand there.
void addBindingEntries(const Site& site, const SiteFinder& finder, const Type* expected, const TypeEnvironment& env,
                       Typer& typer, EntryList& list) {
    // A placeholder standing alone as a call statement stands where a statement begins.
    bool statement = false;
    if (site.path.size() >= 2) {
        const auto* call = site.path.back()->as<AstExprCall>();
        // This shape comes from the "()" suffix: the placeholder is called without arguments and
        // the call is a whole statement. Where a value is wanted, the bare placeholder has already
        // parsed.
        statement = call && call->func == site.node && call->args.empty() && site.path[site.path.size() - 2]->is<AstStatExpr>();
    }
    for (auto it = site.scope.rbegin(); it != site.scope.rend(); ++it) {
        const AstLocal* local = *it;
        // A shadowed name is skipped before its type is worked out. EntryList would drop it
        // anyway.
        if (local->name == kCaretName || list.has(local->name)) continue;
        list.add({std::string(local->name), EntryKind::Binding, typeCorrect(typer.localType(local), expected)});
    }
    // The script's own globals come before the environment's, so their entry is the one kept when
    // both have the name.
    for (const auto& [name, value] : finder.globals) {
        if (!list.has(name)) list.add({std::string(name), EntryKind::Binding, typeCorrect(typer.typeOf(value), expected)});
    }
    for (const TypeMember& global : env.globals) {
        Entry entry{global.name, EntryKind::Binding, typeCorrect(global.type, expected)};
        entry.deprecated = global.deprecated;
        list.add(std::move(entry));
    }
    // The words below begin or form a value, so they are not added at the start of a statement.
    if (statement) {
        addStatementKeywords(site, list);
        return;
    }
    list.keyword("true", expected && fitsType(env.booleanType, expected));
    list.keyword("false", expected && fitsType(env.booleanType, expected));
    list.keyword("nil", expected && acceptsNil(expected));
    list.keyword("not");
    // The nil is removed first, so an optional callback also puts "function" among the fitting
    // entries.
    list.keyword("function", expected && withoutNil(expected, typer.arena)->kind == TypeKind::Function);
    list.keyword("if");
}

}  // namespace

// Runs one request: place of the caret, parse with the placeholder, walk to the site, expected
// type, then the entries for that kind of site. An empty result is normal, for instance in a
// comment or while naming a new local. Entries own their strings, so they outlive the tree and the
// types, which end with this call.
std::vector<Entry> OneScript::entries(size_t caret) {
    const std::string_view text = source;
    const CaretState state = scanCaret(text, caret);
    if (state.place == CaretPlace::Comment || state.place == CaretPlace::OtherText) return {};

    ParsedScript parsed;
    OpenState open;
    parseAtCaret(text, caret, state, parsed, open);
    EntryList list;
    // There is no tree to search, so words that continue an open condition or loop head are all
    // that can be offered.
    if (!parsed.ok) {
        if (!addContinuingWords(state, open, list)) return {};
        return list.take();
    }

    parsed.finder.run(parsed.parse.root);
    if (!parsed.finder.found) return {};
    const Site& site = parsed.finder.site;
    Typer typer(env_, parsed.finder);
    const Type* expected = expectedTypeAt(site, typer);
    switch (site.kind) {
    case SiteKind::String: addStringEntries(expected, list); break;
    case SiteKind::Member:
    case SiteKind::Method: addMemberEntries(site, expected, env_, typer, list); break;
    case SiteKind::TypeName:
        // Aliases of the script come first and so take the place of environment types with the
        // same name.
        for (const auto& [name, alias] : parsed.finder.aliases) list.add({std::string(name), EntryKind::Type});
        for (const auto& [name, type] : env_.types) list.add({name, EntryKind::Type});
        break;
    case SiteKind::Binding: addBindingEntries(site, parsed.finder, expected, env_, typer, list); break;
    case SiteKind::None: break;
    }
    return list.take();
}

// ---- ScriptCompletion ----------------------------------------------------------------------------

ScriptCompletion::ScriptCompletion() = default;
// Defined here, where OneScript is a complete type, because destroying the analyzer needs its full
// definition.
ScriptCompletion::~ScriptCompletion() = default;

std::optional<size_t> caretOffset(std::string_view text, int line, int column) {
    if (line < 0 || column < 0) return std::nullopt;
    size_t offset = 0;
    for (int i = 0; i < line; ++i) {
        const size_t newline = text.find('\n', offset);
        if (newline == std::string_view::npos) return std::nullopt;
        offset = newline + 1;
    }
    offset += size_t(column);
    if (offset > text.size()) return std::nullopt;
    return offset;
}

// Grades how a word matches, lower being better: 0 for the same letters and case at the start, 1
// for the same start in another case, 2 for the typed letters in order with gaps, and -1 for no
// match. An empty prefix matches everything with 0.
int prefixMatch(std::string_view word, std::string_view prefix) {
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    if (prefix.empty() || word.starts_with(prefix)) return 0;
    if (word.size() >= prefix.size()) {
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i) same = lower(word[i]) == lower(prefix[i]);
        if (same) return 1;
    }
    // A match with gaps still has to begin with the word's first letter, which keeps unrelated
    // names out of the list.
    if (word.empty() || lower(word[0]) != lower(prefix[0])) return -1;
    size_t at = 0;
    for (char c : prefix) {
        while (at < word.size() && lower(word[at]) != lower(c)) ++at;
        if (at == word.size()) return -1;
        // Each letter of the word is used once. For ffc, FindFirstChild matches at 0, 4 and 9,
        // while a word with a single f would fail.
        ++at;
    }
    return 2;
}

// Decides at the first byte that differs, by letter first and then by case: apple comes before
// Bar, and Part before part, since capitals have the lower codes. Equal words give false both
// ways, as std::sort requires.
bool suggestionLess(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // tolower needs a non-negative value, hence the inner cast. The outer one makes bytes
        // above 127 negative, so they sort before ASCII.
        const auto la = static_cast<signed char>(std::tolower(static_cast<unsigned char>(a[i])));
        const auto lb = static_cast<signed char>(std::tolower(static_cast<unsigned char>(b[i])));
        if (la != lb) return la < lb;
        return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
    }
    // When one word begins the other, the shorter comes first.
    return a.size() < b.size();
}

std::vector<ScriptCompletion::Candidate> ScriptCompletion::analyze(const std::string& text, int line, int column) {
    // Created at the first request, since reading all definitions is costly, and kept for the
    // later ones.
    if (!analyzer) analyzer = std::make_unique<OneScript>();
    ++analyses_;
    analyzer->source = text;
    const std::optional<size_t> caret = caretOffset(text, line, column);
    if (!caret) return {};
    std::vector<Candidate> out;
    for (Entry& entry : analyzer->entries(*caret)) {
        if (entry.deprecated || entry.wrongIndexType) continue;
        // Hides metamethods such as __add, and with them any name that begins like the
        // placeholder.
        if (entry.name.size() >= 2 && entry.name.starts_with("__")) continue;
        if (entry.kind == EntryKind::String) {
            std::string& name = entry.name;
            // Removes the quotes that addStringEntries put on, because the caret already stands
            // inside the literal. An empty string would leave nothing to insert and is skipped.
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front()) {
                name = name.substr(1, name.size() - 2);
            }
            if (name.empty()) continue;
        }
        // Fitting entries get 0, other names 1 and keywords 2. A keyword that fits, such as true
        // where a boolean is expected, also gets 0.
        const int32_t rank = entry.typeCorrect ? 0 : entry.kind == EntryKind::Keyword ? 2 : 1;
        out.push_back({std::move(entry.name), rank});
    }
    return out;
}

// Analyses the script once per word and filters and sorts anew for each letter. The candidates do
// not depend on the prefix, because the word being typed is replaced by a placeholder; that is why
// the stored list can serve while the word grows.
std::vector<std::string> ScriptCompletion::complete(const std::string& text, int line, int column, const std::string& prefix,
                                                    const std::vector<std::string>& extraWords) {
    const std::optional<size_t> caret = caretOffset(text, line, column);
    if (!caret) return {};
    // The prefix has to be the text right before the caret. Its length is tested first so that the
    // subtraction cannot wrap.
    if (prefix.size() > *caret || std::string_view(text).substr(*caret - prefix.size(), prefix.size()) != prefix) return {};

    const size_t wordStart = *caret - prefix.size();
    // The key leaves out the typed prefix. "lo" at column 2 and "loc" at column 3 both give column
    // 0 and the same surrounding text, so the second request reuses the first one's candidates. A
    // change anywhere else in the script gives another key.
    std::string key = fmt::format("{}:{}\n", line, size_t(column) - prefix.size());
    key.append(text, 0, wordStart);
    // Marks where the word stands between the text before it and the text after it.
    key += '\x01';
    key.append(text, *caret, std::string::npos);
    if (key != lastKey) {
        lastCandidates = analyze(text, line, column);
        lastKey = std::move(key);
    }

    // A copy, so the extra words of this call do not end up in the stored candidates.
    std::vector<Candidate> list = lastCandidates;
    for (const std::string& word : extraWords) {
        const bool present = std::any_of(list.begin(), list.end(), [&](const Candidate& c) { return c.text == word; });
        // Extra words rank like ordinary names. One that the analysis has found already keeps the
        // rank it got there.
        if (!present) list.push_back({word, 1});
    }
    struct Ranked {
        bool exact;  // the word typed is this name already
        int match;
        // Points into list, which must not change from here until the names are copied out.
        const Candidate* candidate;
    };
    std::vector<Ranked> ranked;
    for (const Candidate& candidate : list) {
        const int match = prefixMatch(candidate.text, prefix);
        if (match >= 0) ranked.push_back({!prefix.empty() && candidate.text == prefix, match, &candidate});
    }
    // A name typed in full comes first, then the quality of the match, then the rank, then the
    // alphabet. Match comes before rank, so a fitting name that matches with gaps stays below one
    // that begins with the prefix.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.exact != b.exact) return a.exact;
        if (a.match != b.match) return a.match < b.match;
        if (a.candidate->rank != b.candidate->rank) return a.candidate->rank < b.candidate->rank;
        return suggestionLess(a.candidate->text, b.candidate->text);
    });
    std::vector<std::string> out;
    out.reserve(ranked.size());
    for (const Ranked& r : ranked) out.push_back(r.candidate->text);
    return out;
}

}  // namespace orvane::editor
