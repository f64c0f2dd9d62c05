// The lowering: the syntax tree of a Luau script written out as Lua 5.1 source for the VM, on the
// lines of the script (so that errors and debug information name the script's own lines), with
// calls to the helper table (helpers.cpp) where Lua lacks a Luau construct.
//
// Sections, in order:
//   reserved names and limits                    the names the lowered code keeps for itself
//   operators, priorities and spacing
//   what an expression is                        truthiness, constants, names it may read
//   literals                                     numbers and strings as Lua source
//   the lowerer: the chunk and its nesting levels
//     output                                     text, line sync and names
//     statements
//     functions                                  declarations, names and bodies
//     compound assignment                        the target's value read before the right-hand side
//     expressions
//   entry point                                  lower()
#include "engine/script/luau/frontend/lowering.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/text.h"

namespace orvane::luau {
namespace {

using BinOp = AstExprBinary::Op;

// ---- reserved names and limits ------------------------------------------------------------------

// The VM's parser refuses code nested 200 levels deep (counting as below); stay a little under.
constexpr int kVmLevelLimit = 197;

// Names the lowered code uses for itself. Script locals that could collide are renamed, script
// globals that could collide are read through the helper that returns the globals.
constexpr std::string_view kReservedPrefix = "__L";
constexpr std::string_view kRenamePrefix = "__Lu_";
constexpr std::string_view kHelpersName = "__Lh";
// Generalized iteration: `for k, v in next(...)`. The VM runs a loop whose iterator is loaded from
// a variable called next (or pairs) on its fast path whenever the iterator turns out to be the
// standard next, so the helper takes that name. The script's global `next` is read from the
// calling function's globals instead, so that a rebinding (getfenv(1).next = f) is seen; where a
// script local called next is visible, loops use the alias.
constexpr std::string_view kIterName = "next";
constexpr std::string_view kIterAlias = "__Liter";
constexpr std::string_view kFloorDivName = "__Lidiv";
constexpr std::string_view kToStringName = "__Ltostring";
constexpr std::string_view kBoxName = "__Lbox";
constexpr std::string_view kUnboxName = "__Lunbox";
constexpr std::string_view kEnvName = "__Lgenv";
constexpr std::string_view kMethodName = "__Lmcall";
constexpr std::string_view kPassName = "__Lpass";
constexpr std::string_view kStepName = "__Lstep";
constexpr std::string_view kBoxTableName = "__Lb";
constexpr std::string_view kLongAssignmentName = "__Lt";
constexpr size_t kLongAssignment = 100;  // targets beyond which an assignment goes through a table
constexpr std::string_view kBoxTemporaryName = "__Lv";
// The chunk's integer constants, made once when its factory runs: literal n is __Lint[n].
constexpr std::string_view kIntegersName = "__Lint";

struct LowerError {
    Location location;
    bool block;  // the level that overflowed is a block
};

// ---- operators, priorities and spacing ----------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether two tokens written side by side would read as something else.
bool needsSpace(char a, char b) {
    if (isIdentifierChar(a)) return isIdentifierChar(b) || b == '.';
    switch (a) {
        case '-': return b == '-';
        case '[': return b == '[' || b == '=';
        case '.': return b == '.' || isDigit(b);
        case '=':
        case '<':
        case '>':
        case '~': return b == '=';
        case ':': return b == ':';
        default: return false;
    }
}

// Words that Lua reserves but Luau does not.
bool isLuaOnlyKeyword(std::string_view name) { return name == "goto"; }

std::string_view binaryOpText(BinOp op) {
    switch (op) {
        case BinOp::Add: return "+";
        case BinOp::Sub: return "-";
        case BinOp::Mul: return "*";
        case BinOp::Div: return "/";
        case BinOp::FloorDiv: return "//";
        case BinOp::Mod: return "%";
        case BinOp::Pow: return "^";
        case BinOp::Concat: return "..";
        case BinOp::CompareNe: return "~=";
        case BinOp::CompareEq: return "==";
        case BinOp::CompareLt: return "<";
        case BinOp::CompareLe: return "<=";
        case BinOp::CompareGt: return ">";
        case BinOp::CompareGe: return ">=";
        case BinOp::And: return "and";
        case BinOp::Or: return "or";
    }
    return "";
}

// Left and right binding priorities, as in the parser.
std::pair<int, int> priority(BinOp op) {
    switch (op) {
        case BinOp::Add:
        case BinOp::Sub: return {6, 6};
        case BinOp::Mul:
        case BinOp::Div:
        case BinOp::FloorDiv:
        case BinOp::Mod: return {7, 7};
        case BinOp::Pow: return {10, 9};
        case BinOp::Concat: return {5, 4};
        case BinOp::And: return {2, 2};
        case BinOp::Or: return {1, 1};
        default: return {3, 3};
    }
}
constexpr int kUnaryPriority = 8;

// Operators that the lowering writes as Lua operators (floor division becomes a call).
const AstExprBinary* luaBinary(const AstExpr* e) {
    const auto* b = e->as<AstExprBinary>();
    return b != nullptr && b->op != BinOp::FloorDiv ? b : nullptr;
}

// Needs parentheses as the left operand of an operator with left priority `left`.
bool parensAsLeft(const AstExpr* e, int left) {
    if (const auto* b = luaBinary(e)) return left > priority(b->op).second;
    if (e->is<AstExprUnary>()) return left > kUnaryPriority;
    return false;
}

// Needs parentheses as the right operand of an operator with right priority `right`.
bool parensAsRight(const AstExpr* e, int right) {
    if (const auto* b = luaBinary(e)) return priority(b->op).first <= right;
    return false;
}

// ---- what an expression is ----------------------------------------------------------------------

// Values that can never be nil or false.
bool knownTruthy(const AstExpr* e) {
    switch (e->kind) {
        case AstKind::ExprNumber:
        case AstKind::ExprInteger:
        case AstKind::ExprString:
        case AstKind::ExprTable:
        case AstKind::ExprFunction:
        case AstKind::ExprInterpString: return true;
        case AstKind::ExprBool: return e->as<AstExprConstantBool>()->value;
        case AstKind::ExprGroup: return knownTruthy(e->as<AstExprGroup>()->expr);
        case AstKind::ExprTypeAssertion: return knownTruthy(e->as<AstExprTypeAssertion>()->expr);
        case AstKind::ExprIfElse: {
            const auto* ie = e->as<AstExprIfElse>();
            for (const auto& b : ie->branches)
                if (!knownTruthy(b.value)) return false;
            return knownTruthy(ie->elseExpr);
        }
        default: return false;
    }
}

// Whether evaluating e may read a variable called `name`; any function counts as a yes.
bool mentions(const AstExpr* e, std::string_view name) {
    switch (e->kind) {
        case AstKind::ExprGroup: return mentions(e->as<AstExprGroup>()->expr, name);
        case AstKind::ExprLocal: return e->as<AstExprLocal>()->local->name == name;
        case AstKind::ExprGlobal: return e->as<AstExprGlobal>()->name == name;
        case AstKind::ExprCall: {
            const auto* c = e->as<AstExprCall>();
            if (mentions(c->func, name)) return true;
            for (const AstExpr* a : c->args)
                if (mentions(a, name)) return true;
            return false;
        }
        case AstKind::ExprIndexName: return mentions(e->as<AstExprIndexName>()->expr, name);
        case AstKind::ExprIndexExpr: {
            const auto* i = e->as<AstExprIndexExpr>();
            return mentions(i->expr, name) || mentions(i->index, name);
        }
        case AstKind::ExprFunction: return true;
        case AstKind::ExprTable:
            for (const auto& item : e->as<AstExprTable>()->items)
                if ((item.key && mentions(item.key, name)) || mentions(item.value, name)) return true;
            return false;
        case AstKind::ExprUnary: return mentions(e->as<AstExprUnary>()->expr, name);
        case AstKind::ExprBinary: {
            const auto* b = e->as<AstExprBinary>();
            return mentions(b->left, name) || mentions(b->right, name);
        }
        case AstKind::ExprTypeAssertion: return mentions(e->as<AstExprTypeAssertion>()->expr, name);
        case AstKind::ExprIfElse: {
            const auto* ie = e->as<AstExprIfElse>();
            for (const auto& b : ie->branches)
                if (mentions(b.condition, name) || mentions(b.value, name)) return true;
            return mentions(ie->elseExpr, name);
        }
        case AstKind::ExprInterpString:
            for (const AstExpr* x : e->as<AstExprInterpString>()->expressions)
                if (mentions(x, name)) return true;
            return false;
        default: return false;
    }
}

bool isConstant(const AstExpr* e) {
    return e->is<AstExprConstantNumber>() || e->is<AstExprConstantInteger>() || e->is<AstExprConstantString>() ||
           e->is<AstExprConstantBool>();
}

// ---- literals -----------------------------------------------------------------------------------

std::string formatNumber(double value) {
    if (std::isinf(value)) return "1e999";
    return fmt::format("{}", value);  // shortest text that reads back as the same double
}

std::string quoteString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            out += fmt::format("\\{:03d}", unsigned(u));
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// ---- the lowerer: the chunk and its nesting levels ----------------------------------------------

class Lowerer {
public:
    explicit Lowerer(const ParseResult& parsed) : mainHasBoxes_(parsed.mainHasBoxes) {
        for (std::string_view name : parsed.assignedGlobals) {
            if (name == "pairs" || name == "ipairs") standardIteratorsAssigned_ = true;
            assignedGlobals_.insert(name);
        }
    }

    std::string run(const AstStatBlock* root) {
        out_ = fmt::format("local {0}=...;local {2},{3},{4},{5},{6},{7},{8},{16},{18}={0}.{9},{0}.{10},{0}.{11},"
                           "{0}.{12},{0}.{13},{0}.{14},{0}.{15},{0}.{17},{0}.{19};",
                           kHelpersName, kIterName, kIterAlias, kFloorDivName, kToStringName, kBoxName, kUnboxName,
                           kEnvName, kMethodName, helper::kIter, helper::kFloorDiv, helper::kToString, helper::kBox,
                           helper::kUnbox, helper::kEnv, helper::kMethod, kPassName, helper::kPass, kStepName,
                           helper::kStep);
        size_t prefixEnd = out_.size();
        out_ += "return function(...)";
        if (mainHasBoxes_) out_ += "local " + boxName(0) + "={};";
        // Levels as the VM counts them: the factory chunk, its return expression, the main body.
        level_ = 2;
        block(root);
        sync({root->location.end, root->location.end});
        out_ += "\nend";
        if (!integers_.empty()) {
            std::string values;
            for (int64_t v : integers_) values += fmt::format("{}{}", values.empty() ? "" : " ", v);
            out_.insert(prefixEnd, fmt::format("local {}={}.{}\"{}\";", kIntegersName, kHelpersName,
                                               helper::kIntegers, values));
        }
        return std::move(out_);
    }

private:
    class Level {
    public:
        Level(Lowerer& l, const Location& loc, bool block = false) : l_(l) {
            if (++l_.level_ > kVmLevelLimit) throw LowerError{loc, block};
        }
        ~Level() { --l_.level_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        Lowerer& l_;
    };

    // ---- output ---------------------------------------------------------------------------------

    void sync(const Location& loc) {
        uint32_t target = loc.begin.line + 1;
        while (line_ < target) {
            out_ += '\n';
            ++line_;
        }
    }

    void word(std::string_view text) {
        chargeCompileWork(kCompileWorkPerToken + text.size());
        if (!out_.empty() && !text.empty() && needsSpace(out_.back(), text.front())) out_ += ' ';
        out_ += text;
    }

    static bool reservedName(std::string_view name) {
        return isLuaOnlyKeyword(name) || name.substr(0, kReservedPrefix.size()) == kReservedPrefix;
    }

    std::string localName(const AstLocal* local) const {
        if (local->boxed) return boxSlot(local);
        if (reservedName(local->name)) return std::string(kRenamePrefix) + std::string(local->name);
        return std::string(local->name);
    }

    // Boxed locals (see AstLocal) live in a table of their function's activation.
    static std::string boxName(uint32_t boxId) { return fmt::format("{}{}", kBoxTableName, boxId); }
    static std::string boxSlot(const AstLocal* local) { return fmt::format("{}[{}]", boxName(local->boxId), local->index); }
    // The plain local that stands for a boxed one where a name is required (a parameter, the
    // target list of a local statement).
    static std::string boxTemporary(const AstLocal* local) { return fmt::format("{}{}", kBoxTemporaryName, local->index); }

    // Scopes in which a script local called next is visible.
    void declare(const AstLocal* local) {
        if (local->name == kIterName) ++scriptNext_;
    }
    class Scope {
    public:
        explicit Scope(Lowerer& l) : l_(l), saved_(l.scriptNext_) {}
        ~Scope() { l_.scriptNext_ = saved_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Lowerer& l_;
        int saved_;
    };

    void field(std::string_view name) { out_ += fieldText(name); }

    // `.name`, or `["name"]` for a Lua reserved word.
    static std::string fieldText(std::string_view name) {
        if (isLuaOnlyKeyword(name)) return "[" + quoteString(name) + "]";
        return "." + std::string(name);
    }

    std::string globalText(std::string_view name) const {
        if ((name == kIterName && iterShadow_ > 0) || reservedName(name))
            return std::string(kEnvName) + "()" + fieldText(name);
        return std::string(name);
    }

    void global(std::string_view name) { word(globalText(name)); }

    // ---- statements -----------------------------------------------------------------------------

    void block(const AstStatBlock* b) {
        Level level(*this, b->location, true);
        Scope scope(*this);
        statements(b->body.begin(), b->body.end());
    }

    void statements(AstStat* const* begin, AstStat* const* end) {
        for (auto it = begin; it != end; ++it) stat(*it);
    }

    void stat(const AstStat* s) {
        if (s->is<AstStatTypeAlias>() || s->is<AstStatTypeFunction>()) return;
        sync(s->location);
        switch (s->kind) {
            case AstKind::StatBlock:
                word("do");
                block(s->as<AstStatBlock>());
                word("end");
                break;
            case AstKind::StatIf: ifStat(s->as<AstStatIf>()); break;
            case AstKind::StatWhile: whileStat(s->as<AstStatWhile>()); break;
            case AstKind::StatRepeat: repeatStat(s->as<AstStatRepeat>()); break;
            case AstKind::StatFor: forStat(s->as<AstStatFor>()); break;
            case AstKind::StatForIn: forInStat(s->as<AstStatForIn>()); break;
            case AstKind::StatBreak: word("break"); break;
            case AstKind::StatContinue: word("goto " + loopLabels_.back()); break;
            case AstKind::StatReturn: returnStat(s->as<AstStatReturn>()); break;
            case AstKind::StatExpr: operand(s->as<AstStatExpr>()->expr); break;
            case AstKind::StatLocal: localStat(s->as<AstStatLocal>()); break;
            case AstKind::StatAssign: assignStat(s->as<AstStatAssign>()); break;
            case AstKind::StatCompoundAssign: compound(s->as<AstStatCompoundAssign>()); break;
            case AstKind::StatFunction: functionStat(s->as<AstStatFunction>()); break;
            case AstKind::StatLocalFunction:
                localFunctionStat(s->as<AstStatLocalFunction>());
                break;
            default: break;
        }
        word(";");
    }

    void whileStat(const AstStatWhile* w) {
        word("while");
        expr(w->condition);
        word("do");
        Scope scope(*this);
        loopBody(w->body, w->hasContinue, nullptr);
        word("end");
    }

    void repeatStat(const AstStatRepeat* r) {
        Scope scope(*this);  // the condition sees the body's locals
        word("repeat");
        loopBody(r->body, r->hasContinue, r);
        word("until");
        expr(r->condition);
    }

    void forStat(const AstStatFor* f) {
        word("for");
        word(localName(f->var));
        word("=");
        expr(f->from);
        word(",");
        expr(f->to);
        if (f->step) {
            word(",");
            forStep(f->step);
        }
        word("do");
        Scope scope(*this);
        declare(f->var);
        loopBody(f->body, f->hasContinue, nullptr);
        word("end");
    }

    void forInStat(const AstStatForIn* f) {
        // The helper is bound to a local called next just around the loop, so that the
        // script's global next stays a plain global read everywhere else.
        bool helper = !callsStandardIterator(f->values);
        bool shadow = helper && scriptNext_ == 0;
        std::optional<Level> around;
        if (shadow) {
            word("do local");
            word(kIterName);
            word("=");
            word(kIterAlias);
            word(";");
            around.emplace(*this, f->location);
            ++iterShadow_;
        }
        word("for");
        for (size_t i = 0; i < f->vars.size; ++i) {
            if (i) word(",");
            word(localName(f->vars[i]));
        }
        word("in");
        if (!helper) {
            exprList(f->values);
        } else {
            Level head(*this, f->location);
            word(scriptNext_ > 0 ? kIterAlias : kIterName);
            word("(");
            exprList(f->values);
            word(")");
        }
        word("do");
        Scope scope(*this);
        for (const AstLocal* v : f->vars) declare(v);
        loopBody(f->body, f->hasContinue, nullptr);
        word("end");
        if (shadow) {
            word("end");
            --iterShadow_;
        }
    }

    void returnStat(const AstStatReturn* r) {
        if (r->list.size == 1 && r->list[0]->is<AstExprIfElse>()) {
            returnValue(r->list[0]);
        } else if (r->list.size == 1 && r->list[0]->is<AstExprCall>() &&
                   !recursiveCall(r->list[0]->as<AstExprCall>())) {
            // A call in tail position would replace its caller's frame, and levels
            // (error(message, 2), debug.info, tracebacks) would skip the caller: Luau
            // keeps every caller's frame. Passing the results through select(1, ...)
            // keeps the call below its caller. A function calling itself by its own name
            // stays a tail call, so deep tail recursion runs in constant stack.
            word("return");
            word(kPassName);
            word("(1,");
            Level level(*this, r->list[0]->location);
            expr(r->list[0]);
            word(")");
        } else {
            word("return");
            exprList(r->list);
        }
    }

    void localStat(const AstStatLocal* l) {
        if (l->vars.size == 1 && l->values.size == 1 && l->values[0]->is<AstExprIfElse>() &&
            !mentions(l->values[0], l->vars[0]->name)) {
            std::string name = localName(l->vars[0]);
            if (!l->vars[0]->boxed) {
                word("local");
                word(name);
                word(";");
            }
            declare(l->vars[0]);
            assignValue(name, l->values[0]);
            return;
        }
        for (size_t i = 0; i < l->vars.size && i < l->values.size; ++i)
            if (libraryValue(l->values[i])) libraryLocals_.insert(l->vars[i]);
        word("local");
        for (size_t i = 0; i < l->vars.size; ++i) {
            if (i) word(",");
            word(l->vars[i]->boxed ? boxTemporary(l->vars[i]) : localName(l->vars[i]));
        }
        if (!l->values.empty()) {
            word("=");
            exprList(l->values);
        }
        for (const AstLocal* v : l->vars) {
            if (v->boxed) word(";" + boxSlot(v) + "=" + boxTemporary(v));
            declare(v);
        }
    }

    void assignStat(const AstStatAssign* a) {
        if (a->vars.size == 1 && a->values.size == 1 && a->values[0]->is<AstExprIfElse>()) {
            if (const auto* l = a->vars[0]->as<AstExprLocal>()) {
                assignValue(localName(l->local), a->values[0]);
                return;
            }
            if (const auto* g = a->vars[0]->as<AstExprGlobal>()) {
                assignValue(globalText(g->name), a->values[0]);
                return;
            }
        }
        if (a->vars.size > kLongAssignment && distinctNames(a->vars)) {
            longAssignment(a);
            return;
        }
        for (size_t i = 0; i < a->vars.size; ++i) {
            if (i) word(",");
            operand(a->vars[i]);
        }
        word("=");
        // f = function(...) ... end names the function f, as function f() does.
        if (a->vars.size == 1 && a->values.size == 1 && a->values[0]->is<AstExprFunction>())
            nextSelf_ = selfName(a->vars[0]);
        exprList(a->values);
    }

    void localFunctionStat(const AstStatLocalFunction* f) {
        if (f->name->boxed) {
            word(boxSlot(f->name));
            word("=");
            word("function");
        } else {
            word("local function");
            word(localName(f->name));
        }
        declare(f->name);
        nextSelf_ = {f->name, {}, {}};
        functionBody(f->func, false);
    }

    // The VM's parser takes time quadratic in the length of an elseif chain, so a long chain is
    // written as separate if statements behind a flag that records whether a clause ran:
    // do local __Lm = false if a then __Lm = true ... end if not __Lm then if b then ... end end end
    static constexpr size_t kLongElseifChain = 64;

    void longIfStat(const AstStatIf* s) {
        word("do local __Lm = false");
        for (size_t i = 0; i < s->clauses.size; ++i) {
            const auto& clause = s->clauses[i];
            if (i) {
                sync(clause.location);
                word("if not __Lm then");
            }
            word("if");
            expr(clause.condition);
            word("then __Lm = true");
            block(clause.body);
            word(i ? "end end" : "end");
        }
        if (s->elseBody) {
            sync(s->elseLocation);
            word("if not __Lm then");
            block(s->elseBody);
            word("end");
        }
        word("end");
    }

    // Whether the targets are all plain names (locals and globals), each named once: then the
    // order in which they are assigned cannot be observed.
    static bool distinctNames(const AstArray<AstExpr*>& vars) {
        std::unordered_set<const void*> locals;
        std::unordered_set<std::string_view> globals;
        for (const AstExpr* v : vars) {
            if (const auto* l = v->as<AstExprLocal>()) {
                if (!locals.insert(l->local).second) return false;
            } else if (const auto* g = v->as<AstExprGlobal>()) {
                if (!globals.insert(g->name).second) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // The VM's parser takes fewer targets in one assignment than Luau (about 200 against 254):
    // long ones go through a table of the values, `do local t = {values}; a = t[1]; ... end`.
    void longAssignment(const AstStatAssign* a) {
        Level block(*this, a->location, true);
        word("do local");
        word(kLongAssignmentName);
        word("=");
        {
            Level table(*this, a->location);
            word("{");
            exprList(a->values);
            word("}");
        }
        for (size_t i = 0; i < a->vars.size; ++i) {
            word(";");
            operand(a->vars[i]);
            word("=");
            word(fmt::format("{}[{}]", kLongAssignmentName, i + 1));
        }
        word("end");
    }

    void ifStat(const AstStatIf* s) {
        if (s->clauses.size > kLongElseifChain) {
            longIfStat(s);
            return;
        }
        for (size_t i = 0; i < s->clauses.size; ++i) {
            const auto& clause = s->clauses[i];
            if (i) sync(clause.location);
            word(i == 0 ? "if" : "elseif");
            expr(clause.condition);
            word("then");
            block(clause.body);
        }
        if (s->elseBody) {
            sync(s->elseLocation);
            word("else");
            block(s->elseBody);
        }
        word("end");
    }

    // An if-expression whose value is returned or assigned becomes an if statement, which costs
    // nothing at run time: `emit` writes the statement for one branch value.
    template <typename Emit>
    void ifStatement(const AstExprIfElse* e, const Emit& emit) {
        for (size_t i = 0; i < e->branches.size; ++i) {
            const auto& branch = e->branches[i];
            if (i) sync(branch.location);
            word(i == 0 ? "if" : "elseif");
            expr(branch.condition);
            word("then");
            Level body(*this, branch.value->location);
            emit(branch.value);
        }
        word("else");
        {
            Level body(*this, e->elseExpr->location);
            emit(e->elseExpr);
        }
        word("end");
    }

    // Whether a value comes from the libraries or the engine: it is read from a global that the
    // script never assigns (string.format, game:GetService("Players"), error), from a local that
    // was given such a value, or it is a string's method.
    bool libraryValue(const AstExpr* e) const {
        for (;;) {
            switch (e->kind) {
                case AstKind::ExprGroup: e = e->as<AstExprGroup>()->expr; break;
                case AstKind::ExprTypeAssertion: e = e->as<AstExprTypeAssertion>()->expr; break;
                case AstKind::ExprIndexName: e = e->as<AstExprIndexName>()->expr; break;
                case AstKind::ExprIndexExpr: e = e->as<AstExprIndexExpr>()->expr; break;
                case AstKind::ExprCall: e = e->as<AstExprCall>()->func; break;
                case AstKind::ExprGlobal: return !assignedGlobals_.contains(e->as<AstExprGlobal>()->name);
                case AstKind::ExprLocal: return libraryLocals_.contains(e->as<AstExprLocal>()->local);
                case AstKind::ExprString:
                case AstKind::ExprInterpString: return true;
                default: return false;
            }
        }
    }

    // The name a function declared or assigned to target knows itself by: a local, a global or
    // the last name of a field.
    struct SelfName {
        const AstLocal* local = nullptr;
        std::string_view global;
        std::string_view field;
    };
    static SelfName selfName(const AstExpr* target) {
        if (const auto* l = target->as<AstExprLocal>()) return {l->local, {}, {}};
        if (const auto* g = target->as<AstExprGlobal>()) return {nullptr, g->name, {}};
        if (const auto* i = target->as<AstExprIndexName>()) return {nullptr, {}, i->index};
        return {};
    }

    // Whether a call in a function's return goes back to that function by the name it was
    // declared with (local function f / function f / function a.b:f, or assigned: f = function):
    // tail recursion. Built-ins never are, nor is anything the chunk's own body returns.
    bool recursiveCall(const AstExprCall* c) const {
        if (functionDepth_ == 0 || libraryValue(c->func)) return false;
        if (const auto* l = c->func->as<AstExprLocal>()) return self_.local != nullptr && l->local == self_.local;
        if (const auto* g = c->func->as<AstExprGlobal>()) return !self_.global.empty() && g->name == self_.global;
        if (const auto* i = c->func->as<AstExprIndexName>()) return !self_.field.empty() && i->index == self_.field;
        return false;
    }

    // return <value>, where an if-expression returns from each branch; one value either way.
    void returnValue(const AstExpr* value) {
        if (const auto* e = value->as<AstExprIfElse>()) {
            ifStatement(e, [this](const AstExpr* v) { returnValue(v); });
            return;
        }
        word("return");
        if (value->is<AstExprCall>() || value->is<AstExprVarargs>()) {
            Level level(*this, value->location);
            parenthesized(value);
        } else {
            expr(value);
        }
    }

    // target = <value>, where an if-expression assigns in each branch.
    void assignValue(const std::string& target, const AstExpr* value) {
        if (const auto* e = value->as<AstExprIfElse>()) {
            ifStatement(e, [this, &target](const AstExpr* v) { assignValue(target, v); });
            return;
        }
        sync(value->location);
        word(target);
        word("=");
        expr(value);
    }

    // #e: the VM's operator, which calls __len (a read-only table answers through its own).
    void length(const AstExprUnary* u) {
        if (const auto* local = u->expr->as<AstExprLocal>()) {
            word("#" + localName(local->local));
            return;
        }
        Level level(*this, u->location);
        word("#(");
        expr(u->expr);
        word(")");
    }

    // `for ... in pairs(t)` and `ipairs(t)` with the standard functions yield a function, so the
    // loop is written as is: pairs(t) then runs on the VM's fast path exactly as in plain Lua.
    // Scripts that assign these globals get the general form.
    bool callsStandardIterator(const AstArray<AstExpr*>& values) const {
        if (values.size != 1 || standardIteratorsAssigned_) return false;
        const auto* call = values[0]->as<AstExprCall>();
        if (call == nullptr || call->self) return false;
        const auto* g = call->func->as<AstExprGlobal>();
        return g != nullptr && (g->name == "pairs" || g->name == "ipairs");
    }

    // A loop body; with a `continue` in it, the label the continue jumps to closes the body.
    void loopBody(const AstStatBlock* body, bool hasContinue, const AstStatRepeat* repeat) {
        Level level(*this, body->location, true);
        if (!hasContinue) {
            loopLabels_.emplace_back();
            statements(body->body.begin(), body->body.end());
            loopLabels_.pop_back();
            return;
        }
        std::string label = fmt::format("__Lc{}", ++labelCount_);
        loopLabels_.push_back(label);
        AstStat* const* begin = body->body.begin();
        AstStat* const* end = body->body.end();
        // A goto may not jump into the scope of a local: the body's locals go into a block of
        // their own that closes before the label. In a repeat loop the locals stay in scope up to
        // the condition, so there only those declared after the first continue go into that
        // block. (The parser made sure that the condition does not read them.)
        AstStat* const* wrapFrom = end;
        for (auto it = begin; it != end; ++it) {
            if (repeat != nullptr && (*it)->location.begin < repeat->firstContinue.begin) continue;
            if ((*it)->is<AstStatLocal>() || (*it)->is<AstStatLocalFunction>()) {
                wrapFrom = it;
                break;
            }
        }
        // Nothing may follow return or break in a block, not even a label.
        AstStat* const* last = end;
        if (begin != end && ((*(end - 1))->is<AstStatReturn>() || (*(end - 1))->is<AstStatBreak>())) last = end - 1;
        if (wrapFrom < last) {
            statements(begin, wrapFrom);
            sync((*wrapFrom)->location);
            word("do");
            {
                Level inner(*this, (*wrapFrom)->location);
                statements(wrapFrom, end);
            }
            word("end");
        } else {
            statements(begin, last);
            if (last != end) {
                sync((*last)->location);
                word("do");
                {
                    Level inner(*this, (*last)->location);
                    stat(*last);
                }
                word("end");
            }
        }
        word("::" + label + "::");
        loopLabels_.pop_back();
    }

    // Luau runs a loop whose step is 0 as one that counts down: while the limit is at most the
    // index. The VM takes the direction from the step's sign, so a step of 0 is passed as -0.
    // Constant steps other than 0 are written as they are.
    void forStep(const AstExpr* step) {
        const AstExpr* e = step;
        while (const auto* g = e->as<AstExprGroup>()) e = g->expr;
        std::optional<double> constant;
        if (const auto* n = e->as<AstExprConstantNumber>()) constant = n->value;
        if (const auto* u = e->as<AstExprUnary>(); u != nullptr && u->op == AstExprUnary::Op::Minus) {
            if (const auto* n = u->expr->as<AstExprConstantNumber>()) constant = -n->value;
        }
        if (constant && *constant != 0) {
            expr(step);
        } else if (constant) {
            word("(-0)");
        } else if (const auto* l = e->as<AstExprLocal>(); l != nullptr && !l->local->boxed) {
            // Read twice: nothing runs between the two reads.
            word("(");
            expr(e);
            word("==0 and -0 or");
            expr(e);
            word(")");
        } else {
            Level level(*this, step->location);
            word(kStepName);
            word("(");
            expr(step);
            word(")");
        }
    }

    // ---- functions ------------------------------------------------------------------------------

    void functionStat(const AstStatFunction* s) {
        nextSelf_ = selfName(s->name);
        // function a.b:c() is written as is unless a part of its name needs rewriting.
        bool plain = true;
        for (const AstExpr* e = s->name;;) {
            if (const auto* index = e->as<AstExprIndexName>()) {
                if (isLuaOnlyKeyword(index->index)) plain = false;
                e = index->expr;
            } else if (const auto* g = e->as<AstExprGlobal>()) {
                if (g->name == kIterName || reservedName(g->name)) plain = false;
                break;
            } else {
                if (const auto* l = e->as<AstExprLocal>(); l != nullptr && l->local->boxed) plain = false;
                break;
            }
        }
        if (plain) {
            word("function");
            functionName(s->name);
            functionBody(s->func, false);
            return;
        }
        const auto* index = s->name->as<AstExprIndexName>();
        if (index != nullptr) {
            operand(index->expr);
            field(index->index);
        } else {
            operand(s->name);
        }
        word("=");
        Level value(*this, s->location);
        word("function");
        functionBody(s->func, true);
    }

    void functionName(const AstExpr* e) {
        if (const auto* index = e->as<AstExprIndexName>()) {
            functionName(index->expr);
            out_ += index->op;
            out_ += index->index;
        } else if (const auto* l = e->as<AstExprLocal>()) {
            word(localName(l->local));
        } else {
            word(e->as<AstExprGlobal>()->name);
        }
    }

    // Parameters, body and `end`; `explicitSelf` writes a method's self as its first parameter.
    void functionBody(const AstExprFunction* f, bool explicitSelf) {
        Scope scope(*this);
        struct Count {
            int& n;
            ~Count() { --n; }
        } depth{functionDepth_};
        ++functionDepth_;
        struct Restore {
            SelfName& current;
            SelfName saved;
            ~Restore() { current = saved; }
        } restore{self_, self_};
        self_ = std::exchange(nextSelf_, SelfName{});
        for (const AstLocal* a : f->args) declare(a);
        word("(");
        bool first = true;
        auto param = [&](std::string name) {
            if (!first) word(",");
            first = false;
            word(name);
        };
        if (f->self && explicitSelf) param("self");
        for (const AstLocal* a : f->args) param(a->boxed ? boxTemporary(a) : localName(a));
        if (f->vararg) param("...");
        word(")");
        if (f->hasBoxes) {
            word("local");
            word(boxName(f->boxId));
            word("={};");
            if (f->self && f->self->boxed) word(boxSlot(f->self) + "=self;");
            for (const AstLocal* a : f->args)
                if (a->boxed) word(boxSlot(a) + "=" + boxTemporary(a) + ";");
        }
        std::vector<std::string> outerLabels;
        outerLabels.swap(loopLabels_);
        block(f->body);
        loopLabels_.swap(outerLabels);
        word("end");
    }

    // ---- compound assignment --------------------------------------------------------------------

    void compound(const AstStatCompoundAssign* s) {
        // The value of the target is read before the right-hand side runs, as in Luau.
        auto combine = [&](const std::string& target) {
            Level value(*this, s->value->location);
            if (s->op == BinOp::FloorDiv) {
                word(kFloorDivName);
                word("(");
                word(target);
                word(",");
                expr(s->value);
                word(")");
                return;
            }
            word(target);
            word(binaryOpText(s->op));
            Level right(*this, s->value->location);
            word("(");
            expr(s->value);
            word(")");
        };

        const AstExpr* var = s->var;
        if (const auto* l = var->as<AstExprLocal>()) {
            std::string name = localName(l->local);
            word(name);
            word("=");
            combine(name);
            return;
        }
        if (const auto* g = var->as<AstExprGlobal>()) {
            std::string target = globalText(g->name);
            word(target);
            word("=");
            combine(target);
            return;
        }

        const AstExpr* object;
        const AstExpr* key = nullptr;
        std::string_view name;
        if (const auto* named = var->as<AstExprIndexName>()) {
            object = named->expr;
            name = named->index;
        } else {
            const auto* indexed = var->as<AstExprIndexExpr>();
            object = indexed->expr;
            key = indexed->index;
        }
        bool objectDirect = object->is<AstExprLocal>();
        bool keyDirect = key == nullptr || isConstant(key) || key->is<AstExprLocal>();
        bool wrapped = !objectDirect || !keyDirect;

        std::string objectText = objectDirect ? localName(object->as<AstExprLocal>()->local) : "__Lo";
        std::string keyText;
        if (key == nullptr) {
            keyText = fieldText(name);
        } else if (const auto* l = key->as<AstExprLocal>()) {
            keyText = "[" + localName(l->local) + "]";
        } else if (keyDirect) {
            keyText = "[" + constantText(key) + "]";
        } else {
            keyText = "[__Lk]";
        }

        std::optional<Level> inner;
        if (wrapped) {
            word("do local");
            if (!objectDirect) word("__Lo");
            if (!keyDirect) word(objectDirect ? "__Lk" : ",__Lk");
            word("=");
            inner.emplace(*this, var->location);
            bool any = false;
            if (!objectDirect) {
                expr(object);
                any = true;
            }
            if (!keyDirect) {
                if (any) word(",");
                expr(key);
            }
            word(";");
        }
        std::string target = objectText + keyText;
        word(target);
        word("=");
        combine(target);
        if (wrapped) word("end");
    }

    std::string constantText(const AstExpr* e) {
        if (const auto* n = e->as<AstExprConstantNumber>()) return formatNumber(n->value);
        if (const auto* i = e->as<AstExprConstantInteger>()) return integerText(i->value);
        if (const auto* s = e->as<AstExprConstantString>()) return quoteString(s->value);
        return e->as<AstExprConstantBool>()->value ? "true" : "false";
    }

    // ---- expressions ----------------------------------------------------------------------------

    void exprList(const AstArray<AstExpr*>& list) {
        for (size_t i = 0; i < list.size; ++i) {
            if (i) word(",");
            expr(list[i]);
        }
    }

    // An expression where the VM's parser starts a new one (its own level).
    void expr(const AstExpr* e) {
        Level level(*this, e->location);
        operand(e);
    }

    void parenthesized(const AstExpr* e) {
        word("(");
        expr(e);
        word(")");
    }

    // An expression written in place, at the current level.
    void operand(const AstExpr* e) {
        sync(e->location);
        switch (e->kind) {
            case AstKind::ExprGroup: parenthesized(e->as<AstExprGroup>()->expr); break;
            case AstKind::ExprNil: word("nil"); break;
            case AstKind::ExprBool: word(e->as<AstExprConstantBool>()->value ? "true" : "false"); break;
            case AstKind::ExprNumber: word(formatNumber(e->as<AstExprConstantNumber>()->value)); break;
            case AstKind::ExprInteger: word(integerText(e->as<AstExprConstantInteger>()->value)); break;
            case AstKind::ExprString: word(quoteString(e->as<AstExprConstantString>()->value)); break;
            case AstKind::ExprLocal: word(localName(e->as<AstExprLocal>()->local)); break;
            case AstKind::ExprGlobal: global(e->as<AstExprGlobal>()->name); break;
            case AstKind::ExprVarargs: word("..."); break;
            case AstKind::ExprCall: call(e->as<AstExprCall>()); break;
            case AstKind::ExprIndexName: {
                const auto* index = e->as<AstExprIndexName>();
                operand(index->expr);
                field(index->index);
                break;
            }
            case AstKind::ExprIndexExpr: {
                const auto* index = e->as<AstExprIndexExpr>();
                operand(index->expr);
                word("[");
                expr(index->index);
                word("]");
                break;
            }
            case AstKind::ExprFunction:
                word("function");
                functionBody(e->as<AstExprFunction>(), true);
                break;
            case AstKind::ExprTable: table(e->as<AstExprTable>()); break;
            case AstKind::ExprUnary: {
                const auto* u = e->as<AstExprUnary>();
                if (u->op == AstExprUnary::Op::Len) {
                    length(u);
                    break;
                }
                word(u->op == AstExprUnary::Op::Not ? "not" : "-");
                Level level(*this, u->expr->location);
                if (parensAsRight(u->expr, kUnaryPriority)) parenthesized(u->expr);
                else operand(u->expr);
                break;
            }
            case AstKind::ExprBinary: binary(e->as<AstExprBinary>()); break;
            case AstKind::ExprTypeAssertion: parenthesized(e->as<AstExprTypeAssertion>()->expr); break;
            case AstKind::ExprIfElse: ifElse(e->as<AstExprIfElse>()); break;
            case AstKind::ExprInterpString: interpolation(e->as<AstExprInterpString>()); break;
            default: break;
        }
    }

    void binary(const AstExprBinary* b) {
        if (b->op == BinOp::FloorDiv) {
            // In parentheses, so that `return a // b` is no tail call: the helper's error names
            // the line.
            Level level(*this, b->location);
            word("(");
            word(kFloorDivName);
            word("(");
            expr(b->left);
            word(",");
            expr(b->right);
            word("))");
            return;
        }
        auto [left, right] = priority(b->op);
        leftOperand(b->left, left);
        word(binaryOpText(b->op));
        rightOperand(b->right, right);
    }

    void leftOperand(const AstExpr* e, int left) {
        if (parensAsLeft(e, left)) parenthesized(e);
        else operand(e);
    }

    void rightOperand(const AstExpr* e, int right) {
        Level level(*this, e->location);
        if (parensAsRight(e, right)) parenthesized(e);
        else operand(e);
    }

    void call(const AstExprCall* c) {
        if (c->self) {
            const auto* method = c->func->as<AstExprIndexName>();
            if (isLuaOnlyKeyword(method->index)) {
                word(kMethodName);
                word("(");
                expr(method->expr);
                word(",");
                word(quoteString(method->index));
                for (const AstExpr* a : c->args) {
                    word(",");
                    expr(a);
                }
                word(")");
                return;
            }
            operand(method->expr);
            out_ += ':';
            out_ += method->index;
        } else {
            operand(c->func);
        }
        out_ += '(';
        exprList(c->args);
        word(")");
    }

    void table(const AstExprTable* t) {
        word("{");
        for (size_t i = 0; i < t->items.size; ++i) {
            const auto& item = t->items[i];
            if (i) word(",");
            switch (item.kind) {
                case AstExprTable::Item::Kind::List: break;
                case AstExprTable::Item::Kind::Record: {
                    std::string_view name = item.key->as<AstExprConstantString>()->value;
                    sync(item.key->location);
                    if (isLuaOnlyKeyword(name)) word("[" + quoteString(name) + "]");
                    else word(name);
                    word("=");
                    break;
                }
                case AstExprTable::Item::Kind::General:
                    word("[");
                    expr(item.key);
                    word("]");
                    word("=");
                    break;
            }
            expr(item.value);
        }
        word("}");
    }

    // if a then b elseif c then d else e  ->  (a and b or c and d or e) when b and d can never be
    // nil or false; otherwise such values travel boxed: unbox(a and box(b) or c and box(d) or e).
    void ifElse(const AstExprIfElse* e) {
        bool boxed = false;
        for (const auto& branch : e->branches)
            if (!knownTruthy(branch.value)) boxed = true;
        word(boxed ? std::string(kUnboxName) + "(" : std::string("("));
        Level inner(*this, e->location);
        for (size_t i = 0; i < e->branches.size; ++i) {
            const auto& branch = e->branches[i];
            std::optional<Level> orOperand;
            if (i) {
                word("or");
                orOperand.emplace(*this, branch.location);
            }
            sync(branch.location);
            leftOperand(branch.condition, priority(BinOp::And).first);
            word("and");
            if (knownTruthy(branch.value)) {
                rightOperand(branch.value, priority(BinOp::And).second);
            } else {
                Level value(*this, branch.value->location);
                word(kBoxName);
                word("(");
                expr(branch.value);
                word(")");
            }
        }
        word("or");
        rightOperand(e->elseExpr, priority(BinOp::Or).second);
        word(")");
    }

    struct Piece {
        std::string_view text;
        const AstExpr* expr = nullptr;
    };

    // `a{x}b` -> ("a" .. tostring(x) .. "b"); long ones as a balanced tree of concatenations.
    void interpolation(const AstExprInterpString* s) {
        std::vector<Piece> pieces;
        for (size_t i = 0; i < s->strings.size; ++i) {
            if (!s->strings[i].empty()) pieces.push_back({s->strings[i], nullptr});
            if (i < s->expressions.size) pieces.push_back({{}, s->expressions[i]});
        }
        if (pieces.empty()) {
            word("\"\"");
        } else if (pieces.size() == 1) {
            piece(pieces[0]);
        } else {
            word("(");
            Level inner(*this, s->location);
            concatenation(pieces.data(), pieces.size(), s->location);
            word(")");
        }
    }

    void piece(const Piece& p) {
        if (p.expr == nullptr) {
            word(quoteString(p.text));
            return;
        }
        word(kToStringName);
        word("(");
        // Exactly one value, also from a call that returns none or many.
        if (p.expr->is<AstExprCall>() || p.expr->is<AstExprVarargs>()) parenthesized(p.expr);
        else expr(p.expr);
        word(")");
    }

    void concatenation(const Piece* pieces, size_t count, const Location& loc) {
        constexpr size_t kRun = 8;
        if (count <= kRun) {
            piece(pieces[0]);
            if (count > 1) {
                word("..");
                Level right(*this, loc);
                concatenation(pieces + 1, count - 1, loc);
            }
            return;
        }
        size_t half = count / 2;
        word("(");
        {
            Level left(*this, loc);
            concatenation(pieces, half, loc);
        }
        word(")");
        word("..");
        Level right(*this, loc);
        word("(");
        Level inner(*this, loc);
        concatenation(pieces + half, count - half, loc);
        word(")");
    }

    // The slot of an integer constant in the chunk's table of them.
    std::string integerText(int64_t value) {
        auto [it, added] = integerSlots_.try_emplace(value, integers_.size() + 1);
        if (added) integers_.push_back(value);
        return fmt::format("{}[{}]", kIntegersName, it->second);
    }

    std::string out_;
    std::vector<int64_t> integers_;                     // the chunk's integer constants, in slot order
    std::unordered_map<int64_t, size_t> integerSlots_;  // constant -> slot
    uint32_t line_ = 1;
    int level_ = 0;
    bool standardIteratorsAssigned_ = false;
    int scriptNext_ = 0;  // script locals called next that are in scope
    int iterShadow_ = 0;
    bool mainHasBoxes_;  // loops around the code being written whose helper local is called next
    int functionDepth_ = 0;  // functions around the code being lowered
    // How the function being lowered names itself (see recursiveCall); the next is set by a
    // declaration just before its body is written.
    SelfName self_;
    SelfName nextSelf_;
    std::unordered_set<std::string_view> assignedGlobals_;  // globals the script assigns anywhere
    std::unordered_set<const AstLocal*> libraryLocals_;     // locals given a library value (see libraryValue)
    int labelCount_ = 0;
    std::vector<std::string> loopLabels_;  // per enclosing loop of the current function; empty without continue
};

}  // namespace

// ---- entry point --------------------------------------------------------------------------------

LowerResult lower(const ParseResult& parsed) {
    LowerResult result;
    try {
        Lowerer lowerer(parsed);
        result.lua = lowerer.run(parsed.root);
    } catch (const LowerError& e) {
        result.lua.clear();
        result.error = ParseError{e.location, std::string(e.block ? kBlockNestingMessage : kNestingMessage)};
    }
    return result;
}

}  // namespace orvane::luau
