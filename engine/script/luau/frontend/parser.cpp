// The Luau parser: source text to the syntax tree of ast.h, by recursive descent, with Luau's
// error messages and limits on nesting.
//
// Sections, in order:
//   operators and token helpers        binary and compound-assignment operators, their priorities
//   the parser: its state and nesting guard
//     tokens and errors
//     scopes                           locals, upvalue limits, name resolution
//     blocks and statements            attributes, const and export included
//     functions
//     expressions
//     types                            annotations, aliases, generics and packs
//     definition files                 declare, extern types and their recovery from errors
//   entry points                       parse(), parseDefinitions()
#include "engine/script/luau/frontend/parser.h"

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/script/luau/frontend/lexer.h"

namespace orvane::luau {
namespace {

// ---- operators and token helpers ----------------------------------------------------------------

struct SyntaxError {
    Location location;
    std::string message;
};

using BinOp = AstExprBinary::Op;

struct BinaryInfo {
    BinOp op;
    unsigned left;
    unsigned right;
};

constexpr unsigned kUnaryPriority = 8;

std::optional<BinaryInfo> binaryOp(Tok t) {
    switch (t) {
        case Tok::Plus: return BinaryInfo{BinOp::Add, 6, 6};
        case Tok::Minus: return BinaryInfo{BinOp::Sub, 6, 6};
        case Tok::Star: return BinaryInfo{BinOp::Mul, 7, 7};
        case Tok::Slash: return BinaryInfo{BinOp::Div, 7, 7};
        case Tok::DoubleSlash: return BinaryInfo{BinOp::FloorDiv, 7, 7};
        case Tok::Percent: return BinaryInfo{BinOp::Mod, 7, 7};
        case Tok::Caret: return BinaryInfo{BinOp::Pow, 10, 9};
        case Tok::Dot2: return BinaryInfo{BinOp::Concat, 5, 4};
        case Tok::NotEqual: return BinaryInfo{BinOp::CompareNe, 3, 3};
        case Tok::Equal: return BinaryInfo{BinOp::CompareEq, 3, 3};
        case Tok::Less: return BinaryInfo{BinOp::CompareLt, 3, 3};
        case Tok::LessEqual: return BinaryInfo{BinOp::CompareLe, 3, 3};
        case Tok::Greater: return BinaryInfo{BinOp::CompareGt, 3, 3};
        case Tok::GreaterEqual: return BinaryInfo{BinOp::CompareGe, 3, 3};
        case Tok::And: return BinaryInfo{BinOp::And, 2, 2};
        case Tok::Or: return BinaryInfo{BinOp::Or, 1, 1};
        default: return std::nullopt;
    }
}

std::optional<BinOp> compoundOp(Tok t) {
    switch (t) {
        case Tok::PlusAssign: return BinOp::Add;
        case Tok::MinusAssign: return BinOp::Sub;
        case Tok::StarAssign: return BinOp::Mul;
        case Tok::SlashAssign: return BinOp::Div;
        case Tok::DoubleSlashAssign: return BinOp::FloorDiv;
        case Tok::PercentAssign: return BinOp::Mod;
        case Tok::CaretAssign: return BinOp::Pow;
        case Tok::ConcatAssign: return BinOp::Concat;
        default: return std::nullopt;
    }
}

bool blockFollow(Tok t) { return t == Tok::Eof || t == Tok::Else || t == Tok::Elseif || t == Tok::End || t == Tok::Until; }

std::string quoted(Tok t) { return "'" + std::string(tokenText(t)) + "'"; }

// ---- the parser: its state and nesting guard ----------------------------------------------------

class Parser {
public:
    Parser(std::string_view source, AstAllocator& alloc, std::vector<std::string_view>& assignedGlobals)
        : lex_(source, alloc), alloc_(alloc), assignedGlobals_(assignedGlobals) {
        checkError();
    }

    bool mainHasBoxes() const { return mainHasBoxes_; }

    AstStatBlock* parseChunk() {
        functions_.push_back(FunctionState{true, {}, nullptr, nextFunctionId_++, {}});
        AstStatBlock* block = parseBlock();
        if (cur().type != Tok::Eof) fail(cur().location, "Expected <eof>, got " + describeToken(cur()));
        functions_.pop_back();
        block->location = {{0, 0}, cur().location.end};  // the chunk spans the whole source
        return block;
    }

    // A definition file: declarations only. A declaration that cannot be read becomes an error
    // node and reading goes on with the next one.
    std::vector<AstStat*> parseDefinitionFile() {
        functions_.push_back(FunctionState{true, {}, nullptr, nextFunctionId_++, {}});
        blocks_ = 1;
        std::vector<AstStat*> out;
        while (cur().type != Tok::Eof) {
            Position begin = cur().location.begin;
            try {
                parseDeclaration(out);
            } catch (const SyntaxError& e) {
                out.push_back(alloc_.make<AstStatError>(e.location, alloc_.copyString(e.message)));
                recover(begin, true);
            }
        }
        return out;
    }

private:
    struct LoopState {
        bool hasContinue = false;
        Location firstContinue;
    };
    struct FunctionState {
        bool vararg;
        std::vector<LoopState> loops;
        AstExprFunction* func = nullptr;  // null for the chunk
        uint32_t id = 0;
        std::unordered_set<AstLocal*> captured;  // locals of enclosing functions it uses
    };

    // Upvalues a function may take from the script; the VM allows 120 and the lowered code's own
    // helpers take up to 12 of them.
    static constexpr size_t kScriptUpvalues = 48;

    class DepthGuard {
    public:
        explicit DepthGuard(Parser& p, bool block = false) : p_(p) {
            if (++p_.depth_ > kMaxNesting || p_.depth_ + p_.chain_ > kMaxTreeDepth)
                p_.fail(p_.cur().location, std::string(block ? kBlockNestingMessage : kNestingMessage));
        }
        ~DepthGuard() { --p_.depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        Parser& p_;
    };

    // ---- tokens and errors ----------------------------------------------------------------------

    const Token& cur() const { return lex_.current(); }

    void checkError() {
        if (cur().type == Tok::Error) fail(cur().location, std::string(cur().data));
    }
    void next() {
        lex_.next();
        checkError();
    }

    [[noreturn]] void fail(Location location, std::string message) { throw SyntaxError{location, std::move(message)}; }

    // One more link of a chain that nests in the tree; callers restore chain_ when the chain ends.
    void chainStep() {
        if (depth_ + ++chain_ > kMaxTreeDepth) fail(cur().location, std::string(kNestingMessage));
    }

    void expect(Tok type, const char* context) {
        if (cur().type != type)
            fail(cur().location, fmt::format("Expected {} when parsing {}, got {}", quoted(type), context,
                                             describeToken(cur())));
        next();
    }

    // Expects the token that closes `open` and names the opening in the message.
    void expectMatch(Tok closing, const Token& open) {
        if (cur().type != closing) {
            std::string where = open.location.begin.line == cur().location.begin.line
                                    ? fmt::format("column {}", open.location.begin.column + 1)
                                    : fmt::format("line {}", open.location.begin.line + 1);
            fail(cur().location, fmt::format("Expected {} (to close {} at {}), got {}", quoted(closing),
                                             describeToken(open), where, describeToken(cur())));
        }
        next();
    }

    AstName parseName(const char* context) {
        if (cur().type != Tok::Name)
            fail(cur().location, fmt::format("Expected identifier when parsing {}, got {}", context, describeToken(cur())));
        AstName name{cur().data, cur().location};
        next();
        return name;
    }

    Location span(Position begin) const { return {begin, lex_.previousEnd()}; }

    // ---- scopes ---------------------------------------------------------------------------------

    // A function that captures more locals than the VM can hold as upvalues reads those that
    // allow it through their declaring function's box instead.
    void boxBeyondLimit(const FunctionState& f) {
        if (f.captured.size() <= kScriptUpvalues) return;
        for (AstLocal* local : f.captured) {
            if (!local->boxable || local->boxed) continue;
            local->boxed = true;
            FunctionState& owner = functions_[local->functionDepth];
            if (owner.func != nullptr) owner.func->hasBoxes = true;
            else mainHasBoxes_ = true;
        }
    }

    AstLocal* makeLocal(AstName name, AstType* annotation) {
        AstLocal* local = alloc_.make<AstLocal>();
        local->name = name.name;
        local->location = name.location;
        local->functionDepth = uint32_t(functions_.size() - 1);
        local->loopDepth = uint32_t(functions_.back().loops.size());
        local->annotation = annotation;
        local->boxId = functions_.back().id;
        local->index = ++localCount_;
        return local;
    }

    // Names are interned, so scopes look them up by their data pointer.
    void pushLocal(AstLocal* local) {
        AstLocal*& slot = visible_[local->name.data()];
        local->shadow = slot;
        slot = local;
        scope_.push_back(local);
    }

    void popScope(size_t mark) {
        while (scope_.size() > mark) {
            AstLocal* local = scope_.back();
            visible_[local->name.data()] = local->shadow;
            scope_.pop_back();
        }
    }

    AstExpr* resolveName(AstName name) {
        auto it = visible_.find(name.name.data());
        if (it != visible_.end() && it->second != nullptr) {
            AstLocal* local = it->second;
            for (size_t d = local->functionDepth + 1; d < functions_.size(); ++d) functions_[d].captured.insert(local);
            auto* ref = alloc_.make<AstExprLocal>(name.location, local, local->functionDepth != functions_.size() - 1);
            if (conditionRefs_ != nullptr) conditionRefs_->push_back(ref);
            return ref;
        }
        return alloc_.make<AstExprGlobal>(name.location, name.name);
    }

    // ---- blocks and statements ------------------------------------------------------------------

    AstStatBlock* parseBlock() {
        size_t mark = scope_.size();
        AstStatBlock* block = parseBlockNoScope();
        popScope(mark);
        return block;
    }

    AstStatBlock* parseBlockNoScope() {
        DepthGuard guard(*this, true);
        ++blocks_;
        Position begin = cur().location.begin;
        std::vector<AstStat*> body;
        while (!blockFollow(cur().type)) {
            AstStat* stat = parseStat();
            if (cur().type == Tok::Semicolon) {
                next();
                stat->hasSemicolon = true;
            }
            body.push_back(stat);
            if (stat->is<AstStatReturn>() || stat->is<AstStatBreak>() || stat->is<AstStatContinue>()) break;
        }
        --blocks_;
        Location loc{begin, body.empty() ? begin : lex_.previousEnd()};
        return alloc_.make<AstStatBlock>(loc, alloc_.copy(body));
    }

    AstStat* parseStat() {
        switch (cur().type) {
            case Tok::If: return parseIf();
            case Tok::While: return parseWhile();
            case Tok::Do: return parseDo();
            case Tok::For: return parseFor();
            case Tok::Repeat: return parseRepeat();
            case Tok::Function: return parseFunctionStat({});
            case Tok::Local: return parseLocal({});
            case Tok::Return: return parseReturn();
            case Tok::Break: return parseBreak();
            case Tok::Attribute:
            case Tok::AttributeOpen: return parseAttributedStat();
            case Tok::Name:
                if (atConst()) return parseConst({});
                if (atExport()) return parseExport({});
                break;
            default: break;
        }

        Position begin = cur().location.begin;
        AstExpr* expr = parsePrimaryExpr();
        if (expr->is<AstExprCall>()) return alloc_.make<AstStatExpr>(expr->location, expr);
        if (cur().type == Tok::Comma || cur().type == Tok::Assign) return parseAssignment(begin, expr);
        if (auto op = compoundOp(cur().type)) return parseCompoundAssignment(begin, expr, *op);

        std::string_view ident;
        if (auto* g = expr->as<AstExprGlobal>()) ident = g->name;
        else if (auto* l = expr->as<AstExprLocal>()) ident = l->local->name;

        if (ident == "type") return parseTypeAlias(begin, false);
        if (ident == "export" && cur().type == Tok::Name && cur().data == "type") {
            next();
            return parseTypeAlias(begin, true);
        }
        if (ident == "continue") return parseContinue(expr->location);
        fail(expr->location, "Incomplete statement: expected assignment or a function call");
    }

    AstStat* parseIf() {
        Token open = cur();
        Position begin = open.location.begin;
        std::vector<AstStatIf::Clause> clauses;
        do {
            Position clauseBegin = cur().location.begin;
            next();  // if / elseif
            AstExpr* condition = parseExpr();
            expect(Tok::Then, "if statement");
            AstStatBlock* body = parseBlock();
            clauses.push_back({condition, body, span(clauseBegin)});
        } while (cur().type == Tok::Elseif);

        AstStatBlock* elseBody = nullptr;
        Location elseLocation;
        if (cur().type == Tok::Else) {
            Position elseBegin = cur().location.begin;
            next();
            elseBody = parseBlock();
            elseLocation = span(elseBegin);
        }
        expectMatch(Tok::End, open);
        return alloc_.make<AstStatIf>(span(begin), alloc_.copy(clauses), elseBody, elseLocation);
    }

    AstStat* parseWhile() {
        Token open = cur();
        next();
        AstExpr* condition = parseExpr();
        expect(Tok::Do, "while loop");
        functions_.back().loops.push_back({});
        AstStatBlock* body = parseBlock();
        LoopState loop = functions_.back().loops.back();
        functions_.back().loops.pop_back();
        expectMatch(Tok::End, open);
        auto* stat = alloc_.make<AstStatWhile>(span(open.location.begin), condition, body);
        stat->hasContinue = loop.hasContinue;
        return stat;
    }

    AstStat* parseDo() {
        Token open = cur();
        next();
        AstStatBlock* body = parseBlock();
        expectMatch(Tok::End, open);
        body->location = span(open.location.begin);
        return body;
    }

    AstStat* parseRepeat() {
        Token open = cur();
        next();
        size_t mark = scope_.size();
        functions_.back().loops.push_back({});
        AstStatBlock* body = parseBlockNoScope();
        LoopState loop = functions_.back().loops.back();
        functions_.back().loops.pop_back();
        expectMatch(Tok::Until, open);

        // The condition sees the body's locals, but not those that a continue skips.
        Position conditionBegin = cur().location.begin;
        std::vector<AstExprLocal*> refs;
        std::vector<AstExprLocal*>* outer = conditionRefs_;
        conditionRefs_ = &refs;
        AstExpr* condition = parseExpr();
        conditionRefs_ = outer;
        if (outer != nullptr) outer->insert(outer->end(), refs.begin(), refs.end());
        if (loop.hasContinue) {
            for (AstExprLocal* ref : refs) {
                const AstLocal* local = ref->local;
                if (local->location.begin > loop.firstContinue.begin && local->location.begin < conditionBegin)
                    fail(ref->location,
                         fmt::format("Local {} used in the repeat..until condition is undefined because continue "
                                     "statement on line {} jumps over it",
                                     local->name, loop.firstContinue.begin.line + 1));
            }
        }
        popScope(mark);
        auto* stat = alloc_.make<AstStatRepeat>(span(open.location.begin), body, condition);
        stat->hasContinue = loop.hasContinue;
        stat->firstContinue = loop.firstContinue;
        return stat;
    }

    AstLocal* parseBinding() {
        AstName name = parseName("variable name");
        AstType* annotation = nullptr;
        if (cur().type == Tok::Colon) {
            next();
            annotation = parseType();
        }
        return makeLocal(name, annotation);
    }

    AstStat* parseFor() {
        Token open = cur();
        next();
        // Loop variables belong to the loop body: one loop deeper than the `for` itself.
        AstLocal* first = parseBinding();
        first->loopDepth += 1;

        if (cur().type == Tok::Assign) {
            next();
            AstExpr* from = parseExpr();
            expect(Tok::Comma, "index range");
            AstExpr* to = parseExpr();
            AstExpr* step = nullptr;
            if (cur().type == Tok::Comma) {
                next();
                step = parseExpr();
            }
            expect(Tok::Do, "for loop");
            size_t mark = scope_.size();
            pushLocal(first);
            functions_.back().loops.push_back({});
            AstStatBlock* body = parseBlock();
            LoopState loop = functions_.back().loops.back();
            functions_.back().loops.pop_back();
            popScope(mark);
            expectMatch(Tok::End, open);
            auto* stat = alloc_.make<AstStatFor>(span(open.location.begin), first, from, to, step, body);
            stat->hasContinue = loop.hasContinue;
            return stat;
        }

        std::vector<AstLocal*> vars{first};
        while (cur().type == Tok::Comma) {
            next();
            vars.push_back(parseBinding());
            vars.back()->loopDepth += 1;
        }
        expect(Tok::In, "for loop");
        std::vector<AstExpr*> values = parseExprList();
        expect(Tok::Do, "for loop");
        size_t mark = scope_.size();
        for (AstLocal* v : vars) pushLocal(v);
        functions_.back().loops.push_back({});
        AstStatBlock* body = parseBlock();
        LoopState loop = functions_.back().loops.back();
        functions_.back().loops.pop_back();
        popScope(mark);
        expectMatch(Tok::End, open);
        auto* stat =
            alloc_.make<AstStatForIn>(span(open.location.begin), alloc_.copy(vars), alloc_.copy(values), body);
        stat->hasContinue = loop.hasContinue;
        return stat;
    }

    // `const name` and `const function` declare constants; `const` alone is an ordinary name.
    bool atConst() {
        if (cur().type != Tok::Name || cur().data != "const") return false;
        Tok after = lex_.lookahead().type;
        return after == Tok::Name || after == Tok::Function;
    }

    // `export local`, `export function` and `export const` declare locals of the script.
    bool atExport() {
        if (cur().type != Tok::Name || cur().data != "export") return false;
        const Token& after = lex_.lookahead();
        return after.type == Tok::Local || after.type == Tok::Function ||
               (after.type == Tok::Name && after.data == "const");
    }

    void addAttribute(std::vector<AstAttr>& attrs, std::string_view name, Location location) {
        AstAttr::Type type;
        if (name == "checked") type = AstAttr::Type::Checked;
        else if (name == "native") type = AstAttr::Type::Native;
        else if (name == "deprecated") type = AstAttr::Type::Deprecated;
        else fail(location, fmt::format("Invalid attribute '@{}'", name));
        for (const AstAttr& a : attrs)
            if (a.type == type) fail(location, fmt::format("Cannot duplicate attribute '@{}'", name));
        attrs.push_back({type, location});
    }

    static bool literal(const AstExpr* e) {
        if (e->is<AstExprConstantNil>() || e->is<AstExprConstantBool>() || e->is<AstExprConstantNumber>() ||
            e->is<AstExprConstantInteger>() || e->is<AstExprConstantString>())
            return true;
        if (const auto* s = e->as<AstExprInterpString>()) return s->expressions.empty();
        if (const auto* t = e->as<AstExprTable>()) {
            for (const auto& item : t->items)
                if (item.kind == AstExprTable::Item::Kind::General || !literal(item.value)) return false;
            return true;
        }
        return false;
    }

    // The argument of a bracketed attribute: a table or string literal. Only @deprecated reads
    // one, and only its `use` and `reason` strings.
    void parseAttributeArgument(std::string_view name, Location location) {
        const AstExpr* arg = nullptr;
        bool call = false;
        if (cur().type == Tok::LeftBrace) {
            arg = parseTable();
        } else if (cur().type == Tok::String) {
            arg = parseString();
        } else if (cur().type == Tok::LeftParen) {
            Token open = cur();
            next();
            if (cur().type != Tok::RightParen) parseExprList();
            expectMatch(Tok::RightParen, open);
            call = true;
        } else {
            return;
        }
        if (arg != nullptr && !literal(arg)) fail(location, "Only literals can be passed as arguments for attributes");
        if (name != "deprecated") return;
        const auto* table = arg != nullptr ? arg->as<AstExprTable>() : nullptr;
        if (call || table == nullptr) fail(location, "Unknown argument type for @deprecated");
        for (const auto& item : table->items) {
            if (item.kind != AstExprTable::Item::Kind::Record)
                fail(location, "Only constants keys 'use' and 'reason' are allowed for @deprecated attribute");
            std::string_view key = item.key->as<AstExprConstantString>()->value;
            if (key != "use" && key != "reason")
                fail(location, fmt::format("Unknown argument '{}' for @deprecated. Only string constants for 'use' and "
                                           "'reason' are allowed",
                                           key));
            if (!item.value->is<AstExprConstantString>() && !item.value->is<AstExprInterpString>())
                fail(location, fmt::format("Only constant string allowed as value for '{}'", key));
        }
    }

    std::vector<AstAttr> parseAttributes() {
        std::vector<AstAttr> attrs;
        for (;;) {
            if (cur().type == Tok::Attribute) {
                addAttribute(attrs, cur().data, cur().location);
                next();
            } else if (cur().type == Tok::AttributeOpen) {
                Token open = cur();
                next();
                if (cur().type == Tok::RightBracket) fail(cur().location, "Attribute list cannot be empty");
                for (;;) {
                    Location location = cur().location;
                    AstName name = parseName("attribute name");
                    addAttribute(attrs, name.name, location);
                    parseAttributeArgument(name.name, location);
                    if (cur().type != Tok::Comma) break;
                    next();
                }
                expectMatch(Tok::RightBracket, open);
            } else {
                return attrs;
            }
        }
    }

    [[noreturn]] void failAfterAttributes() {
        fail(cur().location, fmt::format("Expected 'function', 'local function', 'const function', 'declare function' "
                                         "or a function type declaration after attribute, but got {} instead",
                                         describeToken(cur())));
    }

    AstStat* parseAttributedStat() {
        std::vector<AstAttr> attrs = parseAttributes();
        if (cur().type == Tok::Function) return parseFunctionStat(attrs);
        if (cur().type == Tok::Local) return parseLocal(attrs);
        if (atConst()) return parseConst(attrs);
        if (atExport()) return parseExport(attrs);
        failAfterAttributes();
    }

    [[noreturn]] void failConstant(const AstLocal* local, Location location) {
        fail(location, fmt::format("Variable '{}' is constant and may not be reassigned", local->name));
    }

    // const name[: type], ... = values   |   const function name(...) ... end
    AstStat* parseConst(const std::vector<AstAttr>& attrs) {
        Position begin = attrs.empty() ? cur().location.begin : attrs.front().location.begin;
        next();  // const
        return parseLocalRest(begin, attrs, true);
    }

    // export local ... | export function name ... | export const ...: locals of the script.
    AstStat* parseExport(const std::vector<AstAttr>& attrs) {
        Position begin = attrs.empty() ? cur().location.begin : attrs.front().location.begin;
        if (blocks_ != 1) fail(cur().location, "'export' may only be applied to top-level statements");
        next();  // export
        if (cur().type == Tok::Function) return parseLocalFunction(begin, attrs, true);
        bool isConst = cur().type == Tok::Name;  // const
        next();
        if (cur().type == Tok::Function)
            fail(cur().location, isConst ? "'export' must be followed by an identifier or 'function'"
                                         : "'export' must be followed by an identifier or 'function'; try removing "
                                           "'local'");
        return parseLocalRest(begin, attrs, isConst);
    }

    AstStat* parseFunctionStat(const std::vector<AstAttr>& attrs) {
        Position begin = attrs.empty() ? cur().location.begin : attrs.front().location.begin;
        Token open = cur();
        next();
        AstName name = parseName("function name");
        AstExpr* target = resolveName(name);
        if (auto* l = target->as<AstExprLocal>(); l != nullptr && l->local->isConst && cur().type != Tok::Dot &&
                                                  cur().type != Tok::Colon)
            failConstant(l->local, name.location);
        if (auto* g = target->as<AstExprGlobal>()) assignedGlobals_.push_back(g->name);
        AstName debugName = name;
        unsigned chainMark = chain_;
        while (cur().type == Tok::Dot) {
            chainStep();
            next();
            AstName field = parseName("field name");
            target = alloc_.make<AstExprIndexName>(Location{name.location.begin, field.location.end}, target, field.name,
                                                   field.location, '.');
            debugName = field;
        }
        bool method = false;
        if (cur().type == Tok::Colon) {
            next();
            AstName field = parseName("method name");
            target = alloc_.make<AstExprIndexName>(Location{name.location.begin, field.location.end}, target, field.name,
                                                   field.location, ':');
            debugName = field;
            method = true;
        }
        chain_ = chainMark;
        AstExprFunction* func = parseFunctionBody(begin, open, method, debugName, attrs);
        return alloc_.make<AstStatFunction>(span(begin), target, func);
    }

    AstStat* parseLocal(const std::vector<AstAttr>& attrs) {
        Position begin = attrs.empty() ? cur().location.begin : attrs.front().location.begin;
        next();  // local
        return parseLocalRest(begin, attrs, false);
    }

    // At `function name` of a local function declaration.
    AstStat* parseLocalFunction(Position begin, const std::vector<AstAttr>& attrs, bool isConst) {
        Token open = cur();
        next();
        AstName name = parseName("variable name");
        AstLocal* local = makeLocal(name, nullptr);
        local->isConst = isConst;
        local->boxable = local->loopDepth == 0;
        pushLocal(local);  // visible in its own body
        AstExprFunction* func = parseFunctionBody(begin, open, false, name, attrs);
        return alloc_.make<AstStatLocalFunction>(span(begin), local, func);
    }

    // The declaration after `local` or `const`.
    AstStat* parseLocalRest(Position begin, const std::vector<AstAttr>& attrs, bool isConst) {
        if (cur().type == Tok::Function) return parseLocalFunction(begin, attrs, isConst);
        if (!attrs.empty())
            fail(cur().location, fmt::format("Expected 'function' after local declaration with attribute, but got {} instead",
                                             describeToken(cur())));
        std::vector<AstLocal*> vars;
        do {
            if (!vars.empty()) next();
            vars.push_back(parseBinding());
            vars.back()->isConst = isConst;
            vars.back()->boxable = vars.back()->loopDepth == 0;
        } while (cur().type == Tok::Comma);
        std::vector<AstExpr*> values;
        if (cur().type == Tok::Assign) {
            next();
            values = parseExprList();
        }
        if (isConst) {
            bool multiple = !values.empty() && (values.back()->is<AstExprCall>() || values.back()->is<AstExprVarargs>());
            if (values.size() < vars.size() && !multiple) fail(span(begin), "Missing initializer in const declaration");
        }
        for (AstLocal* v : vars) pushLocal(v);
        return alloc_.make<AstStatLocal>(span(begin), alloc_.copy(vars), alloc_.copy(values));
    }

    AstStat* parseReturn() {
        Position begin = cur().location.begin;
        next();
        std::vector<AstExpr*> list;
        if (!blockFollow(cur().type) && cur().type != Tok::Semicolon) list = parseExprList();
        return alloc_.make<AstStatReturn>(span(begin), alloc_.copy(list));
    }

    AstStat* parseBreak() {
        Location loc = cur().location;
        if (functions_.back().loops.empty()) fail(loc, "break statement must be inside a loop");
        next();
        return alloc_.make<AstStatBreak>(loc);
    }

    AstStat* parseContinue(Location loc) {
        std::vector<LoopState>& loops = functions_.back().loops;
        if (loops.empty()) fail(loc, "continue statement must be inside a loop");
        if (!loops.back().hasContinue) {
            loops.back().hasContinue = true;
            loops.back().firstContinue = loc;
        }
        return alloc_.make<AstStatContinue>(loc);
    }

    static bool assignable(const AstExpr* e) {
        if (e->is<AstExprLocal>() || e->is<AstExprGlobal>() || e->is<AstExprIndexExpr>()) return true;
        const auto* index = e->as<AstExprIndexName>();
        return index != nullptr && index->op == '.';
    }

    void noteTarget(AstExpr* target) {
        if (!assignable(target)) fail(target->location, "Assigned expression must be a variable or a field");
        if (auto* l = target->as<AstExprLocal>(); l != nullptr && l->local->isConst) failConstant(l->local, target->location);
        if (auto* g = target->as<AstExprGlobal>()) assignedGlobals_.push_back(g->name);
    }

    AstStat* parseAssignment(Position begin, AstExpr* first) {
        std::vector<AstExpr*> vars{first};
        noteTarget(first);
        while (cur().type == Tok::Comma) {
            next();
            AstExpr* target = parsePrimaryExpr();
            noteTarget(target);
            vars.push_back(target);
        }
        expect(Tok::Assign, "assignment");
        std::vector<AstExpr*> values = parseExprList();
        return alloc_.make<AstStatAssign>(span(begin), alloc_.copy(vars), alloc_.copy(values));
    }

    AstStat* parseCompoundAssignment(Position begin, AstExpr* target, BinOp op) {
        noteTarget(target);
        next();
        AstExpr* value = parseExpr();
        return alloc_.make<AstStatCompoundAssign>(span(begin), op, target, value);
    }

    AstStat* parseTypeAlias(Position begin, bool exported) {
        if (cur().type == Tok::Function) {
            Token open = cur();
            next();
            AstName name = parseName("type function name");
            AstExprFunction* body = parseFunctionBody(open.location.begin, open, false, name, {});
            return alloc_.make<AstStatTypeFunction>(span(begin), name, body, exported);
        }
        AstName name = parseName("type name");
        std::vector<AstGenericType> generics;
        std::vector<AstGenericTypePack> packs;
        if (cur().type == Tok::Less) parseGenericTypeList(true, generics, packs);
        expect(Tok::Assign, "type alias");
        AstType* type = parseType();
        return alloc_.make<AstStatTypeAlias>(span(begin), name, alloc_.copy(generics), alloc_.copy(packs), type, exported);
    }

    // ---- functions ------------------------------------------------------------------------------

    // Parses from the generic list or '(' to the closing `end`; `open` is the `function` keyword.
    AstExprFunction* parseFunctionBody(Position begin, const Token& open, bool method, AstName debugName,
                                       const std::vector<AstAttr>& attrs) {
        auto* func = alloc_.make<AstExprFunction>(Location{begin, begin});
        func->attributes = alloc_.copy(attrs);
        func->debugName = debugName;
        func->functionDepth = uint32_t(functions_.size());

        std::vector<AstGenericType> generics;
        std::vector<AstGenericTypePack> packs;
        if (cur().type == Tok::Less) parseGenericTypeList(false, generics, packs);
        func->generics = alloc_.copy(generics);
        func->genericPacks = alloc_.copy(packs);

        Token paren = cur();
        expect(Tok::LeftParen, "function");
        // Types in the signature (typeof(...)) still read the enclosing function's varargs.
        functions_.push_back(FunctionState{functions_.back().vararg, {}, func, nextFunctionId_++, {}});
        func->boxId = functions_.back().id;
        std::vector<AstLocal*> args;
        while (cur().type != Tok::RightParen) {
            if (cur().type == Tok::Dot3) {
                func->vararg = true;
                func->varargLocation = cur().location;
                next();
                if (cur().type == Tok::Colon) {
                    next();
                    func->varargAnnotation = parseVariadicAnnotation();
                }
                break;
            }
            args.push_back(parseBinding());
            args.back()->boxable = true;
            if (cur().type != Tok::Comma) break;
            next();
        }
        expectMatch(Tok::RightParen, paren);
        func->argLocation = span(paren.location.begin);
        func->args = alloc_.copy(args);

        if (cur().type == Tok::Colon) {
            next();
            func->returnAnnotation = alloc_.make<AstTypeList>(parseReturnTypes());
        }
        functions_.back().vararg = func->vararg;

        size_t mark = scope_.size();
        if (method) {
            func->self = makeLocal(AstName{lex_.intern("self"), func->argLocation}, nullptr);
            func->self->boxable = true;
            pushLocal(func->self);
        }
        for (AstLocal* a : args) pushLocal(a);
        func->body = parseBlockNoScope();
        popScope(mark);
        boxBeyondLimit(functions_.back());
        functions_.pop_back();
        expectMatch(Tok::End, open);
        func->location = span(begin);
        return func;
    }

    // ---- expressions ----------------------------------------------------------------------------

    std::vector<AstExpr*> parseExprList() {
        std::vector<AstExpr*> list{parseExpr()};
        while (cur().type == Tok::Comma) {
            next();
            list.push_back(parseExpr());
        }
        return list;
    }

    AstExpr* parseExpr(unsigned limit = 0) {
        DepthGuard guard(*this);
        Position begin = cur().location.begin;
        AstExpr* left;
        std::optional<AstExprUnary::Op> unary;
        switch (cur().type) {
            case Tok::Not: unary = AstExprUnary::Op::Not; break;
            case Tok::Minus: unary = AstExprUnary::Op::Minus; break;
            case Tok::Hash: unary = AstExprUnary::Op::Len; break;
            default: break;
        }
        if (unary) {
            next();
            AstExpr* operand = parseExpr(kUnaryPriority);
            auto* integer = operand->kind == AstKind::ExprInteger ? static_cast<AstExprConstantInteger*>(operand) : nullptr;
            if (*unary == AstExprUnary::Op::Minus && integer && !integer->negated) {
                // A minus straight before an integer literal belongs to the literal (wrapping, so
                // -0x8000000000000000i is the least integer).
                integer->value = int64_t(uint64_t(0) - uint64_t(integer->value));
                integer->negated = true;
                integer->location = span(begin);
                left = integer;
            } else {
                left = alloc_.make<AstExprUnary>(span(begin), *unary, operand);
            }
        } else {
            left = parseAssertionExpr();
        }
        unsigned chainMark = chain_;
        for (auto info = binaryOp(cur().type); info && info->left > limit; info = binaryOp(cur().type)) {
            next();
            AstExpr* right = parseExpr(info->right);
            left = alloc_.make<AstExprBinary>(span(begin), info->op, left, right);
            chainStep();
        }
        chain_ = chainMark;
        return left;
    }

    AstExpr* parseAssertionExpr() {
        Position begin = cur().location.begin;
        AstExpr* expr = parseSimpleExpr();
        if (cur().type == Tok::DoubleColon) {
            next();
            AstType* type = parseType();
            expr = alloc_.make<AstExprTypeAssertion>(span(begin), expr, type);
        }
        return expr;
    }

    AstExpr* parseSimpleExpr() {
        Location loc = cur().location;
        switch (cur().type) {
            case Tok::Nil: next(); return alloc_.make<AstExprConstantNil>(loc);
            case Tok::True: next(); return alloc_.make<AstExprConstantBool>(loc, true);
            case Tok::False: next(); return alloc_.make<AstExprConstantBool>(loc, false);
            case Tok::Number: {
                double value = 0;
                switch (parseNumber(cur().data, value)) {
                    case NumberParse::Malformed: {
                        std::string_view text = cur().data;
                        if (text.back() != 'i') fail(loc, "Malformed number");
                        int64_t integer = 0;
                        switch (parseIntegerLiteral(text, integer)) {
                            case NumberParse::Malformed: fail(loc, "Malformed integer");
                            case NumberParse::OutOfRange: fail(loc, "Integer overflow");
                            case NumberParse::Ok: break;
                        }
                        next();
                        return alloc_.make<AstExprConstantInteger>(loc, integer);
                    }
                    case NumberParse::OutOfRange: fail(loc, "Integer number value is out of range");
                    case NumberParse::Ok: break;
                }
                next();
                return alloc_.make<AstExprConstantNumber>(loc, value);
            }
            case Tok::String: return parseString();
            case Tok::InterpSimple:
            case Tok::InterpBegin: return parseInterpString();
            case Tok::Dot3:
                if (!functions_.back().vararg) fail(loc, "Cannot use '...' outside of a vararg function");
                next();
                return alloc_.make<AstExprVarargs>(loc);
            case Tok::LeftBrace: return parseTable();
            case Tok::Function: {
                Token open = cur();
                next();
                return parseFunctionBody(loc.begin, open, false, {}, {});
            }
            case Tok::Attribute:
            case Tok::AttributeOpen: {
                std::vector<AstAttr> attrs = parseAttributes();
                if (cur().type != Tok::Function)
                    fail(cur().location, fmt::format("Expected 'function' declaration after attribute, but got {} instead",
                                                     describeToken(cur())));
                Token open = cur();
                next();
                return parseFunctionBody(loc.begin, open, false, {}, attrs);
            }
            case Tok::If: return parseIfElseExpr();
            default: return parsePrimaryExpr();
        }
    }

    AstExpr* parseString() {
        auto quote = cur().longString ? AstExprConstantString::Quote::Long : AstExprConstantString::Quote::Quoted;
        auto* s = alloc_.make<AstExprConstantString>(cur().location, cur().data, quote);
        next();
        return s;
    }

    AstExpr* parsePrefixExpr() {
        if (cur().type == Tok::LeftParen) {
            Token open = cur();
            next();
            AstExpr* inner = parseExpr();
            expectMatch(Tok::RightParen, open);
            return alloc_.make<AstExprGroup>(span(open.location.begin), inner);
        }
        if (cur().type == Tok::Name) {
            AstName name{cur().data, cur().location};
            next();
            return resolveName(name);
        }
        fail(cur().location, "Expected identifier when parsing expression, got " + describeToken(cur()));
    }

    AstExpr* parsePrimaryExpr() {
        Position begin = cur().location.begin;
        AstExpr* expr = parsePrefixExpr();
        unsigned chainMark = chain_;
        for (;; chainStep()) {
            switch (cur().type) {
                case Tok::Dot: {
                    next();
                    AstName field = parseName("field name");
                    expr = alloc_.make<AstExprIndexName>(span(begin), expr, field.name, field.location, '.');
                    break;
                }
                case Tok::LeftBracket: {
                    Token open = cur();
                    next();
                    AstExpr* index = parseExpr();
                    expectMatch(Tok::RightBracket, open);
                    expr = alloc_.make<AstExprIndexExpr>(span(begin), expr, index);
                    break;
                }
                case Tok::Less:
                    if (!atInstantiation()) {
                        chain_ = chainMark;
                        return expr;
                    }
                    parseInstantiation();
                    break;
                case Tok::Colon: {
                    next();
                    AstName method = parseName("method name");
                    auto* fn = alloc_.make<AstExprIndexName>(span(begin), expr, method.name, method.location, ':');
                    if (atInstantiation()) parseInstantiation();
                    if (cur().type != Tok::LeftParen && cur().type != Tok::LeftBrace && cur().type != Tok::String)
                        fail(cur().location, "Expected '(', '{' or <string> when parsing function call, got " +
                                                 describeToken(cur()));
                    expr = parseCallArgs(begin, fn, true);
                    break;
                }
                case Tok::LeftParen:
                    if (cur().location.begin.line != lex_.previousEnd().line)
                        fail(cur().location,
                             "Ambiguous syntax: this looks like an argument list for a function call, but could also "
                             "be a start of new statement; use ';' to separate statements");
                    expr = parseCallArgs(begin, expr, false);
                    break;
                case Tok::LeftBrace:
                case Tok::String: expr = parseCallArgs(begin, expr, false); break;
                case Tok::InterpSimple:
                case Tok::InterpBegin:
                    fail(cur().location,
                         "Interpolated strings cannot be used alone to call a function; wrap it in parentheses");
                default: chain_ = chainMark; return expr;
            }
        }
    }

    // f<<T, U>>: explicit type arguments, which only the type checker reads.
    bool atInstantiation() { return cur().type == Tok::Less && lex_.lookahead().type == Tok::Less; }
    void parseInstantiation() {
        next();  // the outer <
        parseTypeParams();
        expect(Tok::Greater, "explicit type instantiation");
    }

    AstExpr* parseCallArgs(Position begin, AstExpr* func, bool self) {
        Position argBegin = cur().location.begin;
        std::vector<AstExpr*> args;
        if (cur().type == Tok::LeftParen) {
            Token open = cur();
            next();
            if (cur().type != Tok::RightParen) args = parseExprList();
            expectMatch(Tok::RightParen, open);
        } else if (cur().type == Tok::LeftBrace) {
            args.push_back(parseTable());
        } else {
            args.push_back(parseString());
        }
        return alloc_.make<AstExprCall>(span(begin), func, alloc_.copy(args), self, span(argBegin));
    }

    AstExpr* parseTable() {
        Token open = cur();
        next();
        std::vector<AstExprTable::Item> items;
        while (cur().type != Tok::RightBrace) {
            if (cur().type == Tok::LeftBracket) {
                Token bracket = cur();
                next();
                AstExpr* key = parseExpr();
                expectMatch(Tok::RightBracket, bracket);
                expect(Tok::Assign, "table field");
                AstExpr* value = parseExpr();
                items.push_back({AstExprTable::Item::Kind::General, key, value});
            } else if (cur().type == Tok::Name && lex_.lookahead().type == Tok::Assign) {
                AstExpr* key =
                    alloc_.make<AstExprConstantString>(cur().location, cur().data, AstExprConstantString::Quote::Quoted);
                next();
                next();
                AstExpr* value = parseExpr();
                items.push_back({AstExprTable::Item::Kind::Record, key, value});
            } else {
                items.push_back({AstExprTable::Item::Kind::List, nullptr, parseExpr()});
            }
            if (cur().type != Tok::Comma && cur().type != Tok::Semicolon) break;
            next();
        }
        expectMatch(Tok::RightBrace, open);
        return alloc_.make<AstExprTable>(span(open.location.begin), alloc_.copy(items));
    }

    AstExpr* parseIfElseExpr() {
        Position begin = cur().location.begin;
        std::vector<AstExprIfElse::Branch> branches;
        do {
            Position branchBegin = cur().location.begin;
            next();  // if / elseif
            AstExpr* condition = parseExpr();
            expect(Tok::Then, "if then else expression");
            AstExpr* value = parseExpr();
            branches.push_back({condition, value, span(branchBegin)});
        } while (cur().type == Tok::Elseif);
        expect(Tok::Else, "if then else expression");
        AstExpr* elseExpr = parseExpr();
        return alloc_.make<AstExprIfElse>(span(begin), alloc_.copy(branches), elseExpr);
    }

    AstExpr* parseInterpString() {
        Position begin = cur().location.begin;
        std::vector<std::string_view> strings;
        std::vector<AstExpr*> exprs;
        for (;;) {
            Tok type = cur().type;
            strings.push_back(cur().data);
            if (type == Tok::InterpSimple || type == Tok::InterpEnd) {
                next();
                break;
            }
            next();
            if (cur().type == Tok::InterpMid || cur().type == Tok::InterpEnd)
                fail(cur().location, "Malformed interpolated string, expected expression inside '{}'");
            exprs.push_back(parseExpr());
            if (cur().type != Tok::InterpMid && cur().type != Tok::InterpEnd)
                fail(cur().location, "Malformed interpolated string; did you forget to add a '}'?");
        }
        return alloc_.make<AstExprInterpString>(span(begin), alloc_.copy(strings), alloc_.copy(exprs));
    }

    // ---- types ----------------------------------------------------------------------------------

    AstType* parseType() {
        DepthGuard guard(*this);
        Position begin = cur().location.begin;
        bool leadingUnion = cur().type == Tok::Pipe;
        bool leadingIntersection = cur().type == Tok::Ampersand;
        if (leadingUnion || leadingIntersection) next();
        AstType* head = parseSimpleType();
        return parseTypeSuffix(begin, head, leadingUnion, leadingIntersection);
    }

    AstType* parseTypeSuffix(Position begin, AstType* head, bool isUnion = false, bool isIntersection = false) {
        std::vector<AstType*> parts{head};
        for (;;) {
            if (cur().type == Tok::Pipe) {
                next();
                parts.push_back(parseSimpleType());
                isUnion = true;
            } else if (cur().type == Tok::Question) {
                Position partBegin = parts.back()->location.begin;
                next();
                parts.back() = alloc_.make<AstTypeOptional>(span(partBegin), parts.back());
            } else if (cur().type == Tok::Ampersand) {
                next();
                parts.push_back(parseSimpleType());
                isIntersection = true;
            } else {
                break;
            }
        }
        if (isUnion && isIntersection)
            fail(span(begin), "Mixing union and intersection types is not allowed; consider wrapping in parentheses");
        if (parts.size() == 1) return parts[0];
        if (isUnion) return alloc_.make<AstTypeUnion>(span(begin), alloc_.copy(parts));
        return alloc_.make<AstTypeIntersection>(span(begin), alloc_.copy(parts));
    }

    AstType* parseSimpleType() { return parseSimpleTypeOrPack(false).type; }

    bool atGenericPack() { return cur().type == Tok::Name && lex_.lookahead().type == Tok::Dot3; }

    AstTypePack* parseGenericPack() {
        Position begin = cur().location.begin;
        std::string_view name = cur().data;
        next();
        next();
        return alloc_.make<AstTypePackGeneric>(span(begin), name);
    }

    AstTypePack* parseVariadicPack() {
        Position begin = cur().location.begin;
        next();  // ...
        AstType* type = parseType();
        return alloc_.make<AstTypePackVariadic>(span(begin), type);
    }

    // After `...:` in a parameter list: a generic pack T... or a type.
    AstTypePack* parseVariadicAnnotation() {
        if (atGenericPack()) return parseGenericPack();
        Position begin = cur().location.begin;
        AstType* type = parseType();
        return alloc_.make<AstTypePackVariadic>(span(begin), type);
    }

    AstTypeOrPack parseSimpleTypeOrPack(bool allowPack) {
        Location loc = cur().location;
        switch (cur().type) {
            case Tok::Nil:
                next();
                return {alloc_.make<AstTypeReference>(loc, std::string_view{}, Location{}, AstName{"nil", loc}, false,
                                                      AstArray<AstTypeOrPack>{}),
                        nullptr};
            case Tok::True:
            case Tok::False: {
                bool value = cur().type == Tok::True;
                next();
                return {alloc_.make<AstTypeSingletonBool>(loc, value), nullptr};
            }
            case Tok::String: {
                std::string_view value = cur().data;
                next();
                return {alloc_.make<AstTypeSingletonString>(loc, value), nullptr};
            }
            case Tok::InterpSimple:
            case Tok::InterpBegin: fail(loc, "Interpolated string literals cannot be used as types");
            case Tok::Name: {
                AstName name{cur().data, loc};
                next();
                if (name.name == "typeof") {
                    Token open = cur();
                    expect(Tok::LeftParen, "typeof type");
                    AstExpr* expr = parseExpr();
                    expectMatch(Tok::RightParen, open);
                    return {alloc_.make<AstTypeTypeof>(span(loc.begin), expr), nullptr};
                }
                std::string_view prefix;
                Location prefixLocation;
                if (cur().type == Tok::Dot) {
                    next();
                    prefix = name.name;
                    prefixLocation = name.location;
                    name = parseName("field name");
                }
                bool hasParameters = false;
                std::vector<AstTypeOrPack> params;
                if (cur().type == Tok::Less) {
                    hasParameters = true;
                    params = parseTypeParams();
                }
                return {alloc_.make<AstTypeReference>(span(loc.begin), prefix, prefixLocation, name, hasParameters,
                                                      alloc_.copy(params)),
                        nullptr};
            }
            case Tok::LeftBrace: return {parseTableType(), nullptr};
            case Tok::LeftParen:
            case Tok::Less: return parseFunctionTypeOrPack(allowPack);
            case Tok::Function:
                fail(loc, "Using 'function' as a type annotation is not supported, consider replacing with a function "
                          "type annotation e.g. '(...any) -> ...any'");
            default: fail(loc, "Expected type, got " + describeToken(cur()));
        }
    }

    std::vector<AstTypeOrPack> parseTypeParams() {
        Token open = cur();
        next();  // <
        std::vector<AstTypeOrPack> params;
        while (cur().type != Tok::Greater) {
            if (cur().type == Tok::LeftParen) {
                Position begin = cur().location.begin;
                AstTypeOrPack item = parseSimpleTypeOrPack(true);
                if (item.type) item.type = parseTypeSuffix(begin, item.type);
                params.push_back(item);
            } else if (cur().type == Tok::Dot3) {
                params.push_back({nullptr, parseVariadicPack()});
            } else if (atGenericPack()) {
                params.push_back({nullptr, parseGenericPack()});
            } else {
                params.push_back({parseType(), nullptr});
            }
            if (cur().type != Tok::Comma) break;
            next();
        }
        expectMatch(Tok::Greater, open);
        return params;
    }

    void parseGenericTypeList(bool withDefaults, std::vector<AstGenericType>& generics,
                              std::vector<AstGenericTypePack>& packs) {
        Token open = cur();
        next();  // <
        while (cur().type != Tok::Greater) {
            AstName name = parseName("generic type name");
            if (cur().type == Tok::Dot3) {
                name.location.end = cur().location.end;
                next();
                AstTypePack* defaultValue = nullptr;
                if (withDefaults && cur().type == Tok::Assign) {
                    next();
                    defaultValue = parseTypePackDefault();
                }
                packs.push_back({name, defaultValue});
            } else {
                AstType* defaultValue = nullptr;
                if (withDefaults && cur().type == Tok::Assign) {
                    next();
                    defaultValue = parseType();
                }
                generics.push_back({name, defaultValue});
            }
            if (cur().type != Tok::Comma) break;
            next();
        }
        expectMatch(Tok::Greater, open);
    }

    AstTypePack* parseTypePackDefault() {
        if (cur().type == Tok::Dot3) return parseVariadicPack();
        if (atGenericPack()) return parseGenericPack();
        if (cur().type == Tok::LeftParen) {
            Position begin = cur().location.begin;
            AstTypeOrPack item = parseSimpleTypeOrPack(true);
            if (item.typePack) return item.typePack;
            AstType* type = parseTypeSuffix(begin, item.type);
            return alloc_.make<AstTypePackExplicit>(span(begin), AstTypeList{alloc_.copy(&type, 1), nullptr});
        }
        fail(cur().location, "Expected type pack after '=', got " + describeToken(cur()));
    }

    // '(' types ')' followed by '->' is a function type; without the arrow it is a parenthesized
    // type, or a type pack where one is allowed.
    AstTypeOrPack parseFunctionTypeOrPack(bool allowPack) {
        Position begin = cur().location.begin;
        std::vector<AstGenericType> generics;
        std::vector<AstGenericTypePack> packs;
        bool hasGenerics = cur().type == Tok::Less;
        if (hasGenerics) parseGenericTypeList(false, generics, packs);

        Token open = cur();
        expect(Tok::LeftParen, "function parameters");
        std::vector<AstType*> types;
        std::vector<AstName> names;
        bool anyName = false;
        AstTypePack* tail = nullptr;
        while (cur().type != Tok::RightParen) {
            if (cur().type == Tok::Dot3) {
                tail = parseVariadicPack();
                break;
            }
            if (atGenericPack()) {
                tail = parseGenericPack();
                break;
            }
            AstName argName;
            if (cur().type == Tok::Name && lex_.lookahead().type == Tok::Colon) {
                argName = AstName{cur().data, cur().location};
                anyName = true;
                next();
                next();
            }
            types.push_back(parseType());
            names.push_back(argName);
            if (cur().type != Tok::Comma) break;
            next();
        }
        expectMatch(Tok::RightParen, open);
        AstTypeList params{alloc_.copy(types), tail};

        if (cur().type == Tok::Arrow) {
            next();
            AstTypeList returns = parseReturnTypes();
            return {alloc_.make<AstTypeFunction>(span(begin), alloc_.copy(generics), alloc_.copy(packs), params,
                                                 alloc_.copy(names), returns),
                    nullptr};
        }
        bool single = types.size() == 1 && tail == nullptr && !anyName;
        if (!hasGenerics && single) return {alloc_.make<AstTypeGroup>(span(begin), types[0]), nullptr};
        if (!hasGenerics && allowPack && !anyName) return {nullptr, alloc_.make<AstTypePackExplicit>(span(begin), params)};
        fail(cur().location, "Expected '->' when parsing function type, got " + describeToken(cur()));
    }

    // The result types of a function: after ':' in a declaration or after '->' in a function type.
    AstTypeList parseReturnTypes() {
        DepthGuard guard(*this);
        if (cur().type == Tok::Dot3) return {{}, parseVariadicPack()};
        if (atGenericPack()) return {{}, parseGenericPack()};
        if (cur().type == Tok::LeftParen) {
            Position begin = cur().location.begin;
            AstTypeOrPack item = parseSimpleTypeOrPack(true);
            if (item.typePack) {
                if (auto* explicitPack = item.typePack->as<AstTypePackExplicit>()) return explicitPack->typeList;
                return {{}, item.typePack};
            }
            AstType* type = parseTypeSuffix(begin, item.type);
            return {alloc_.copy(&type, 1), nullptr};
        }
        AstType* type = parseType();
        return {alloc_.copy(&type, 1), nullptr};
    }

    AstType* parseTableType() {
        Token open = cur();
        next();  // {
        std::vector<AstTableProp> props;
        AstTableIndexer* indexer = nullptr;

        // read and write before an entry are access modifiers, unless they name a field (read: T).
        auto accessModifier = [&]() -> std::optional<AstTableAccess> {
            if (cur().type != Tok::Name || (cur().data != "read" && cur().data != "write")) return std::nullopt;
            if (lex_.lookahead().type == Tok::Colon) return std::nullopt;
            return cur().data == "read" ? AstTableAccess::Read : AstTableAccess::Write;
        };
        auto atField = [&] {
            return cur().type == Tok::RightBrace || cur().type == Tok::LeftBracket ||
                   (cur().type == Tok::Name && lex_.lookahead().type == Tok::Colon);
        };

        Position arrayBegin = cur().location.begin;
        std::optional<AstTableAccess> firstAccess = accessModifier();  // {read T}, or the first field's
        if (firstAccess) next();
        if (!atField() || (firstAccess && cur().type == Tok::RightBrace)) {
            AstTableAccess arrayAccess = firstAccess.value_or(AstTableAccess::ReadWrite);
            AstType* element = parseType();
            indexer = alloc_.make<AstTableIndexer>(AstTableIndexer{nullptr, element, span(arrayBegin), arrayAccess});
            expectMatch(Tok::RightBrace, open);
            return alloc_.make<AstTypeTable>(span(open.location.begin), AstArray<AstTableProp>{}, indexer);
        }

        for (bool first = true; cur().type != Tok::RightBrace; first = false) {
            Position begin = first ? arrayBegin : cur().location.begin;
            AstTableAccess access = AstTableAccess::ReadWrite;
            if (first && firstAccess) {
                access = *firstAccess;
            } else if (auto modifier = accessModifier()) {
                access = *modifier;
                next();
            }
            if (cur().type == Tok::LeftBracket) {
                Token bracket = cur();
                next();
                if (cur().type == Tok::String && lex_.lookahead().type == Tok::RightBracket) {
                    Location nameLoc = cur().location;
                    std::string_view name = cur().data;
                    next();
                    next();
                    expect(Tok::Colon, "table field");
                    props.push_back({name, nameLoc, parseType(), access});
                } else {
                    AstType* key = parseType();
                    expectMatch(Tok::RightBracket, bracket);
                    expect(Tok::Colon, "table field");
                    AstType* value = parseType();
                    if (indexer != nullptr) fail(span(begin), "Cannot have more than one table indexer");
                    indexer = alloc_.make<AstTableIndexer>(AstTableIndexer{key, value, span(begin), access});
                }
            } else {
                AstName name = parseName("table field");
                expect(Tok::Colon, "table field");
                props.push_back({name.name, name.location, parseType(), access});
            }
            if (cur().type != Tok::Comma && cur().type != Tok::Semicolon) break;
            next();
        }
        expectMatch(Tok::RightBrace, open);
        return alloc_.make<AstTypeTable>(span(open.location.begin), alloc_.copy(props), indexer);
    }

    // ---- definition files -----------------------------------------------------------------------

    bool atName(std::string_view name) const { return cur().type == Tok::Name && cur().data == name; }

    // declare <name>, type <name>, export type: what begins a declaration of a definition file.
    bool atDeclaration() {
        if (cur().type != Tok::Name) return false;
        const Token& after = lex_.lookahead();
        if (cur().data == "declare" || cur().data == "type") return after.type == Tok::Name;
        return cur().data == "export" && after.type == Tok::Name && after.data == "type";
    }

    bool atLineStart() const { return cur().location.begin.line > lex_.previousEnd().line; }

    // After a syntax error: the parser's state as it was outside any declaration, then on to the
    // first token after `from` that starts a line (and a declaration, for `declarations`).
    void recover(Position from, bool declarations) {
        depth_ = 0;
        chain_ = 0;
        blocks_ = 1;
        functions_.resize(1);
        popScope(0);
        conditionRefs_ = nullptr;
        while (cur().type != Tok::Eof &&
               !(cur().location.begin > from && atLineStart() && (!declarations || atDeclaration())))
            lex_.next();
    }

    void parseDeclaration(std::vector<AstStat*>& out) {
        Position begin = cur().location.begin;
        if (atName("declare")) {
            next();
            if (atName("extern")) {
                next();
                if (!atName("type"))
                    fail(cur().location, "Expected 'type' when parsing extern type declaration, got " +
                                             describeToken(cur()));
                next();
                parseExternType(begin, true, out);
                return;
            }
            if (atName("class") && lex_.lookahead().type == Tok::Name) {
                next();
                parseExternType(begin, false, out);
                return;
            }
            AstName name = parseName("global name");
            expect(Tok::Colon, "global declaration");
            AstType* type = parseTypeOrError(begin, true);
            out.push_back(alloc_.make<AstStatDeclareGlobal>(span(begin), name, type));
            return;
        }
        if (atName("type")) {
            next();
            out.push_back(parseTypeAlias(begin, false));
            return;
        }
        if (atName("export") && lex_.lookahead().type == Tok::Name && lex_.lookahead().data == "type") {
            next();
            next();
            out.push_back(parseTypeAlias(begin, true));
            return;
        }
        fail(cur().location, "Expected a declaration ('declare' or 'type'), got " + describeToken(cur()));
    }

    // A type that, when it cannot be read, becomes an AstTypeError in its place; reading goes on
    // at the next line (`declarations`: the next declaration).
    AstType* parseTypeOrError(Position from, bool declarations) {
        try {
            return parseType();
        } catch (const SyntaxError& e) {
            AstType* error = alloc_.make<AstTypeError>(e.location, alloc_.copyString(e.message));
            recover(from, declarations);
            return error;
        }
    }

    // After `declare extern type` (`with` ... `end`) or `declare class` (... `end`).
    void parseExternType(Position begin, bool withKeyword, std::vector<AstStat*>& out) {
        AstName name = parseName("type name");
        AstName superName;
        if (atName("extends")) {
            next();
            superName = parseName("base type name");
        }
        if (withKeyword) {
            if (!atName("with"))
                fail(cur().location, "Expected 'with' when parsing extern type declaration, got " + describeToken(cur()));
            next();
        }
        std::vector<AstDeclaredProp> props;
        AstTableIndexer* indexer = nullptr;
        std::optional<SyntaxError> unclosed;
        while (cur().type != Tok::End) {
            if (cur().type == Tok::Eof || (atLineStart() && atDeclaration())) {
                unclosed = SyntaxError{cur().location, fmt::format("Expected 'end' (to close 'declare' at line {}), got {}",
                                                                   begin.line + 1, describeToken(cur()))};
                break;
            }
            parseDeclaredProp(props, indexer);
        }
        if (!unclosed) next();  // end
        out.push_back(alloc_.make<AstStatDeclareExternType>(span(begin), name, superName, alloc_.copy(props), indexer));
        if (unclosed) out.push_back(alloc_.make<AstStatError>(unclosed->location, alloc_.copyString(unclosed->message)));
    }

    // One entry of an extern type: Name: T, function Name(self, ...): R, or [K]: V. An entry that
    // cannot be read becomes a nameless prop of an AstTypeError; reading goes on at the next line.
    void parseDeclaredProp(std::vector<AstDeclaredProp>& props, AstTableIndexer*& indexer) {
        Position begin = cur().location.begin;
        AstName name;
        try {
            if (cur().type == Tok::Function) {
                next();
                name = parseName("method name");
                AstType* type = parseDeclaredMethod(begin);
                props.push_back({name, type, true, span(begin)});
            } else if (cur().type == Tok::LeftBracket) {
                Token bracket = cur();
                next();
                if (cur().type == Tok::String && lex_.lookahead().type == Tok::RightBracket) {
                    name = AstName{cur().data, cur().location};
                    next();
                    next();
                    expect(Tok::Colon, "property");
                    AstType* type = parseTypeOrError(begin, false);
                    props.push_back({name, type, false, span(begin)});
                } else {
                    AstType* key = parseType();
                    expectMatch(Tok::RightBracket, bracket);
                    expect(Tok::Colon, "indexer");
                    AstType* value = parseType();
                    if (indexer != nullptr) fail(span(begin), "Cannot have more than one indexer on an extern type");
                    indexer = alloc_.make<AstTableIndexer>(AstTableIndexer{key, value, span(begin), AstTableAccess::ReadWrite});
                }
            } else {
                name = parseName("property name");
                expect(Tok::Colon, "property");
                AstType* type = parseTypeOrError(begin, false);
                props.push_back({name, type, false, span(begin)});
            }
        } catch (const SyntaxError& e) {
            AstType* error = alloc_.make<AstTypeError>(e.location, alloc_.copyString(e.message));
            props.push_back({name, error, false, e.location});
            recover(begin, false);
        }
    }

    // The parameters after `self` and the results of a declared method, as a function type.
    AstType* parseDeclaredMethod(Position begin) {
        std::vector<AstGenericType> generics;
        std::vector<AstGenericTypePack> packs;
        if (cur().type == Tok::Less) parseGenericTypeList(false, generics, packs);
        Token open = cur();
        expect(Tok::LeftParen, "method parameters");
        std::vector<AstType*> types;
        std::vector<AstName> names;
        AstTypePack* tail = nullptr;
        for (bool first = true; cur().type != Tok::RightParen; first = false) {
            if (cur().type == Tok::Dot3) {
                next();
                expect(Tok::Colon, "variadic parameter");
                tail = parseVariadicAnnotation();
                break;
            }
            AstName param = parseName("parameter name");
            if (first && param.name == "self") {
                if (cur().type == Tok::Colon) {
                    next();
                    parseType();
                }
            } else {
                if (cur().type != Tok::Colon)
                    fail(cur().location, "All declaration parameters aside from 'self' must be annotated");
                next();
                types.push_back(parseType());
                names.push_back(param);
            }
            if (cur().type != Tok::Comma) break;
            next();
        }
        expectMatch(Tok::RightParen, open);
        AstTypeList returns;
        if (cur().type == Tok::Colon) {
            next();
            returns = parseReturnTypes();
        }
        return alloc_.make<AstTypeFunction>(span(begin), alloc_.copy(generics), alloc_.copy(packs),
                                            AstTypeList{alloc_.copy(types), tail}, alloc_.copy(names), returns);
    }

    Lexer lex_;
    AstAllocator& alloc_;
    std::vector<std::string_view>& assignedGlobals_;
    unsigned depth_ = 0;  // nesting
    unsigned chain_ = 0;  // chain links in the expressions being read
    unsigned blocks_ = 0;
    uint32_t nextFunctionId_ = 0;
    uint32_t localCount_ = 0;
    bool mainHasBoxes_ = false;  // blocks open around the statement being read (1 at the chunk's top level)
    std::vector<FunctionState> functions_;
    std::unordered_map<const char*, AstLocal*> visible_;
    std::vector<AstLocal*> scope_;
    std::vector<AstExprLocal*>* conditionRefs_ = nullptr;
};

}  // namespace

// ---- entry points -------------------------------------------------------------------------------

ParseResult parse(std::string_view source) {
    ParseResult result;
    result.allocator = std::make_unique<AstAllocator>();
    try {
        Parser parser(source, *result.allocator, result.assignedGlobals);
        result.root = parser.parseChunk();
        result.mainHasBoxes = parser.mainHasBoxes();
    } catch (const SyntaxError& e) {
        result.root = nullptr;
        result.assignedGlobals.clear();
        result.error = ParseError{e.location, e.message};
    }
    return result;
}

DefinitionsParseResult parseDefinitions(std::string_view source) {
    DefinitionsParseResult result;
    result.allocator = std::make_unique<AstAllocator>();
    std::vector<std::string_view> assignedGlobals;
    try {
        Parser parser(source, *result.allocator, assignedGlobals);
        result.declarations = parser.parseDefinitionFile();
    } catch (const SyntaxError& e) {  // a malformed first token
        result.declarations.push_back(
            result.allocator->make<AstStatError>(e.location, result.allocator->copyString(e.message)));
    }
    return result;
}

}  // namespace orvane::luau
