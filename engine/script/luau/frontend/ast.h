#pragma once
// Syntax tree of a Luau chunk as the parser builds it. Every node records where it stands in the
// source; tools such as script completion walk the tree, and the lowering turns it into Lua.
//
// Positions count from 0: `line` is the line index, `column` the byte offset within that line. A
// location's end is the position just after the node's last character.
//
// Nodes, arrays and strings live in the AstAllocator that the parse result owns; they are
// trivially destructible and die with it. Chains that can grow without bound in the source
// (elseif branches of statements and of if-expressions) are stored flat, so a walk over the tree
// recurses only as deep as the source nests, which the parser bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane::luau {

struct Position {
    uint32_t line = 0;
    uint32_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
};

struct Location {
    Position begin;
    Position end;
    friend bool operator==(const Location&, const Location&) = default;
};

// A view of nodes or values stored in the allocator.
template <typename T>
struct AstArray {
    T* data = nullptr;
    size_t size = 0;
    T* begin() const { return data; }
    T* end() const { return data + size; }
    T& operator[](size_t i) const { return data[i]; }
    bool empty() const { return size == 0; }
};

// While one lives, the tree arenas of this thread may take at most `bytes` in all; a block past
// that throws std::bad_alloc, which the front end's callers report as "not enough memory". Scripts'
// own compiles (loadstring) run under one, sized to the memory their limit has left.
class TreeMemoryLimit {
public:
    explicit TreeMemoryLimit(size_t bytes);
    ~TreeMemoryLimit();
    TreeMemoryLimit(const TreeMemoryLimit&) = delete;
    TreeMemoryLimit& operator=(const TreeMemoryLimit&) = delete;

private:
    size_t previousLeft_;
    bool previousActive_;
};

// Thrown by the front end when the watch of its thread asks it to stop (see CompileWatch).
struct CompileStopped {};

// While one lives, the front end on this thread (lexer, parser and lowering) and the VM's parse
// of the lowered text (luau_load) call `check` as they go: once per kCompileWorkPerCheck units of
// work (a token or an emitted word counts kCompileWorkPerToken, every byte of source or output
// one) and once per kVmParseChunk bytes the VM reads. check may raise a script error itself (it
// runs inside the compile, on the caller's thread), or return true to stop: the front end then
// throws CompileStopped, which luau_compile reports as a failed compile, and the VM's parse fails;
// stopped() tells the owner that this is why.
class CompileWatch {
public:
    using Check = bool (*)(void* context);
    CompileWatch(Check check, void* context);
    ~CompileWatch();
    CompileWatch(const CompileWatch&) = delete;
    CompileWatch& operator=(const CompileWatch&) = delete;

    bool stopped() const { return stopped_; }

private:
    friend bool compileShouldStop();
    Check check_;
    void* context_;
    bool stopped_ = false;
    CompileWatch* previous_;
    size_t previousWork_;
};

inline constexpr size_t kCompileWorkPerCheck = size_t{1} << 16;
inline constexpr size_t kCompileWorkPerToken = 32;
inline constexpr size_t kVmParseChunk = size_t{64} << 10;

// Charges units of work to the watch of this thread and asks it once enough have gathered;
// throws CompileStopped when it says stop. Does nothing without a watch.
void chargeCompileWork(size_t units);
// Asks the watch of this thread now: true when it says stop (or already did). False without one.
bool compileShouldStop();

// Arena for one tree: blocks of memory released all at once.
class AstAllocator {
public:
    AstAllocator() = default;
    AstAllocator(const AstAllocator&) = delete;
    AstAllocator& operator=(const AstAllocator&) = delete;

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>, "tree nodes are never destroyed");
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    template <typename T>
    AstArray<T> copy(const T* items, size_t count) {
        static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
        if (count == 0) return {};
        T* data = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
        std::memcpy(static_cast<void*>(data), items, sizeof(T) * count);
        return {data, count};
    }
    template <typename T>
    AstArray<T> copy(const std::vector<T>& items) {
        return copy(items.data(), items.size());
    }

    std::string_view copyString(std::string_view text) {
        if (text.empty()) return {};
        char* data = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(data, text.data(), text.size());
        return {data, text.size()};
    }

    void* allocate(size_t size, size_t align);

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* cursor_ = nullptr;
    size_t left_ = 0;
};

enum class AstKind : uint8_t {
    // expressions
    ExprGroup,
    ExprNil,
    ExprBool,
    ExprNumber,
    ExprInteger,
    ExprString,
    ExprLocal,
    ExprGlobal,
    ExprVarargs,
    ExprCall,
    ExprIndexName,
    ExprIndexExpr,
    ExprFunction,
    ExprTable,
    ExprUnary,
    ExprBinary,
    ExprTypeAssertion,
    ExprIfElse,
    ExprInterpString,
    // statements
    StatBlock,
    StatIf,
    StatWhile,
    StatRepeat,
    StatBreak,
    StatContinue,
    StatReturn,
    StatExpr,
    StatLocal,
    StatFor,
    StatForIn,
    StatAssign,
    StatCompoundAssign,
    StatFunction,
    StatLocalFunction,
    StatTypeAlias,
    StatTypeFunction,
    StatDeclareGlobal,      // definition files only
    StatDeclareExternType,  // definition files only
    StatError,              // definition files only
    // types
    TypeReference,
    TypeTable,
    TypeFunction,
    TypeTypeof,
    TypeUnion,
    TypeIntersection,
    TypeOptional,
    TypeSingletonBool,
    TypeSingletonString,
    TypeGroup,
    TypeError,  // definition files only
    // type packs
    TypePackExplicit,
    TypePackGeneric,
    TypePackVariadic,
};

struct AstNode {
    AstKind kind;
    Location location;

    AstNode(AstKind k, Location loc) : kind(k), location(loc) {}

    template <typename T>
    bool is() const {
        return kind == T::Kind;
    }
    template <typename T>
    T* as() {
        return kind == T::Kind ? static_cast<T*>(this) : nullptr;
    }
    template <typename T>
    const T* as() const {
        return kind == T::Kind ? static_cast<const T*>(this) : nullptr;
    }
};

struct AstExpr : AstNode {
    using AstNode::AstNode;
};
struct AstStat : AstNode {
    using AstNode::AstNode;
    bool hasSemicolon = false;
};
struct AstType : AstNode {
    using AstNode::AstNode;
};
struct AstTypePack : AstNode {
    using AstNode::AstNode;
};

struct AstStatBlock;
struct AstExprFunction;

// ---- names, locals, generics, attributes --------------------------------------------------------

// A name with where it was written.
struct AstName {
    std::string_view name;
    Location location;
};

// One local variable (also parameters, loop variables and `self`). References to it point here.
struct AstLocal {
    std::string_view name;
    Location location;
    AstLocal* shadow = nullptr;    // the local of the same name that this one hides, if any
    uint32_t functionDepth = 0;    // 0 for the chunk's own locals
    uint32_t loopDepth = 0;        // loops around the declaration within its function
    AstType* annotation = nullptr;  // the written type, if any
    bool isConst = false;          // declared with const (or exported): never assigned again
    // Locals that functions capture beyond the VM's upvalue limit live in a table of their
    // declaring function's activation (the box), at `index`. Only locals made once per
    // activation (not in a loop) can: `boxable`.
    bool boxable = false;
    bool boxed = false;
    uint32_t boxId = 0;  // the declaring function's box
    uint32_t index = 0;  // unique within the chunk
};

struct AstGenericType {
    AstName name;
    AstType* defaultValue = nullptr;  // only in type aliases
};

struct AstGenericTypePack {
    AstName name;
    AstTypePack* defaultValue = nullptr;  // only in type aliases
};

struct AstAttr {
    enum class Type : uint8_t { Checked, Native, Deprecated };
    Type type;
    Location location;
};

// A list of types with an optional pack at its end: (number, string, ...boolean).
struct AstTypeList {
    AstArray<AstType*> types;
    AstTypePack* tailType = nullptr;
};

// One argument of a generic type: either a type or a type pack.
struct AstTypeOrPack {
    AstType* type = nullptr;
    AstTypePack* typePack = nullptr;
};

// ---- expressions ----------------------------------------------------------------------------------

struct AstExprGroup : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprGroup;
    AstExpr* expr;
    AstExprGroup(Location loc, AstExpr* e) : AstExpr(Kind, loc), expr(e) {}
};

struct AstExprConstantNil : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprNil;
    explicit AstExprConstantNil(Location loc) : AstExpr(Kind, loc) {}
};

struct AstExprConstantBool : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprBool;
    bool value;
    AstExprConstantBool(Location loc, bool v) : AstExpr(Kind, loc), value(v) {}
};

struct AstExprConstantNumber : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprNumber;
    double value;
    AstExprConstantNumber(Location loc, double v) : AstExpr(Kind, loc), value(v) {}
};

// A 64-bit integer literal (123i, 0xffi). A minus written straight before the literal is part of it
// (`negated`): -5i is the integer -5, while -(5i) applies the operator to an integer.
struct AstExprConstantInteger : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprInteger;
    int64_t value;
    bool negated = false;
    AstExprConstantInteger(Location loc, int64_t v) : AstExpr(Kind, loc), value(v) {}
};

// A string literal; `value` holds its bytes with every escape resolved.
struct AstExprConstantString : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprString;
    enum class Quote : uint8_t { Quoted, Long };
    std::string_view value;
    Quote quote;
    AstExprConstantString(Location loc, std::string_view v, Quote q) : AstExpr(Kind, loc), value(v), quote(q) {}
};

struct AstExprLocal : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprLocal;
    AstLocal* local;
    bool upvalue;  // the local belongs to an enclosing function
    AstExprLocal(Location loc, AstLocal* l, bool up) : AstExpr(Kind, loc), local(l), upvalue(up) {}
};

struct AstExprGlobal : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprGlobal;
    std::string_view name;
    AstExprGlobal(Location loc, std::string_view n) : AstExpr(Kind, loc), name(n) {}
};

struct AstExprVarargs : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprVarargs;
    explicit AstExprVarargs(Location loc) : AstExpr(Kind, loc) {}
};

struct AstExprCall : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprCall;
    AstExpr* func;  // for a method call, the AstExprIndexName with op ':'
    AstArray<AstExpr*> args;
    bool self;  // method call a:b(...)
    Location argLocation;
    AstExprCall(Location loc, AstExpr* f, AstArray<AstExpr*> a, bool s, Location argLoc)
        : AstExpr(Kind, loc), func(f), args(a), self(s), argLocation(argLoc) {}
};

struct AstExprIndexName : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprIndexName;
    AstExpr* expr;
    std::string_view index;
    Location indexLocation;
    char op;  // '.' or ':'
    AstExprIndexName(Location loc, AstExpr* e, std::string_view i, Location iloc, char o)
        : AstExpr(Kind, loc), expr(e), index(i), indexLocation(iloc), op(o) {}
};

struct AstExprIndexExpr : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprIndexExpr;
    AstExpr* expr;
    AstExpr* index;
    AstExprIndexExpr(Location loc, AstExpr* e, AstExpr* i) : AstExpr(Kind, loc), expr(e), index(i) {}
};

struct AstExprFunction : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprFunction;
    AstArray<AstAttr> attributes;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstLocal* self = nullptr;  // methods declared with ':'
    AstArray<AstLocal*> args;
    bool vararg = false;
    Location varargLocation;
    AstTypePack* varargAnnotation = nullptr;
    AstTypeList* returnAnnotation = nullptr;  // null when no return type is written
    AstStatBlock* body = nullptr;
    uint32_t functionDepth = 0;  // 1 for functions written in the chunk itself
    AstName debugName;           // the declared name, empty for anonymous functions
    Location argLocation;        // the parameter list, parentheses included
    uint32_t boxId = 0;          // the box of this function's activations (see AstLocal)
    bool hasBoxes = false;       // some of its locals are boxed
    explicit AstExprFunction(Location loc) : AstExpr(Kind, loc) {}
};

struct AstExprTable : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprTable;
    struct Item {
        enum class Kind : uint8_t { List, Record, General };  // v, name = v, [k] = v
        Kind kind;
        AstExpr* key;  // null for List; an AstExprConstantString for Record
        AstExpr* value;
    };
    AstArray<Item> items;
    AstExprTable(Location loc, AstArray<Item> i) : AstExpr(Kind, loc), items(i) {}
};

struct AstExprUnary : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprUnary;
    enum class Op : uint8_t { Not, Minus, Len };
    Op op;
    AstExpr* expr;
    AstExprUnary(Location loc, Op o, AstExpr* e) : AstExpr(Kind, loc), op(o), expr(e) {}
};

struct AstExprBinary : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprBinary;
    enum class Op : uint8_t {
        Add,
        Sub,
        Mul,
        Div,
        FloorDiv,
        Mod,
        Pow,
        Concat,
        CompareNe,
        CompareEq,
        CompareLt,
        CompareLe,
        CompareGt,
        CompareGe,
        And,
        Or,
    };
    Op op;
    AstExpr* left;
    AstExpr* right;
    AstExprBinary(Location loc, Op o, AstExpr* l, AstExpr* r) : AstExpr(Kind, loc), op(o), left(l), right(r) {}
};

struct AstExprTypeAssertion : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprTypeAssertion;
    AstExpr* expr;
    AstType* annotation;
    AstExprTypeAssertion(Location loc, AstExpr* e, AstType* t) : AstExpr(Kind, loc), expr(e), annotation(t) {}
};

// if a then b elseif c then d else e: the `if` and each `elseif` is one branch.
struct AstExprIfElse : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprIfElse;
    struct Branch {
        AstExpr* condition;
        AstExpr* value;
        Location location;  // from the `if` or `elseif` keyword to the end of the value
    };
    AstArray<Branch> branches;
    AstExpr* elseExpr;
    AstExprIfElse(Location loc, AstArray<Branch> b, AstExpr* e) : AstExpr(Kind, loc), branches(b), elseExpr(e) {}
};

// `a{x}b{y}c`: strings holds a, b, c (escapes resolved), expressions holds x, y.
struct AstExprInterpString : AstExpr {
    static constexpr AstKind Kind = AstKind::ExprInterpString;
    AstArray<std::string_view> strings;
    AstArray<AstExpr*> expressions;
    AstExprInterpString(Location loc, AstArray<std::string_view> s, AstArray<AstExpr*> e)
        : AstExpr(Kind, loc), strings(s), expressions(e) {}
};

// ---- statements -----------------------------------------------------------------------------------

struct AstStatBlock : AstStat {
    static constexpr AstKind Kind = AstKind::StatBlock;
    AstArray<AstStat*> body;
    AstStatBlock(Location loc, AstArray<AstStat*> b) : AstStat(Kind, loc), body(b) {}
};

// if a then ... elseif b then ... else ... end: the `if` and each `elseif` is one clause.
struct AstStatIf : AstStat {
    static constexpr AstKind Kind = AstKind::StatIf;
    struct Clause {
        AstExpr* condition;
        AstStatBlock* body;
        Location location;  // from the `if` or `elseif` keyword to the end of its body
    };
    AstArray<Clause> clauses;
    AstStatBlock* elseBody;  // null without `else`
    Location elseLocation;
    AstStatIf(Location loc, AstArray<Clause> c, AstStatBlock* e, Location eloc)
        : AstStat(Kind, loc), clauses(c), elseBody(e), elseLocation(eloc) {}
};

struct AstStatWhile : AstStat {
    static constexpr AstKind Kind = AstKind::StatWhile;
    AstExpr* condition;
    AstStatBlock* body;
    bool hasContinue = false;
    AstStatWhile(Location loc, AstExpr* c, AstStatBlock* b) : AstStat(Kind, loc), condition(c), body(b) {}
};

struct AstStatRepeat : AstStat {
    static constexpr AstKind Kind = AstKind::StatRepeat;
    AstStatBlock* body;
    AstExpr* condition;
    bool hasContinue = false;
    Location firstContinue;  // the first `continue` of this loop, when there is one
    AstStatRepeat(Location loc, AstStatBlock* b, AstExpr* c) : AstStat(Kind, loc), body(b), condition(c) {}
};

struct AstStatBreak : AstStat {
    static constexpr AstKind Kind = AstKind::StatBreak;
    explicit AstStatBreak(Location loc) : AstStat(Kind, loc) {}
};

struct AstStatContinue : AstStat {
    static constexpr AstKind Kind = AstKind::StatContinue;
    explicit AstStatContinue(Location loc) : AstStat(Kind, loc) {}
};

struct AstStatReturn : AstStat {
    static constexpr AstKind Kind = AstKind::StatReturn;
    AstArray<AstExpr*> list;
    AstStatReturn(Location loc, AstArray<AstExpr*> l) : AstStat(Kind, loc), list(l) {}
};

// A function call used as a statement.
struct AstStatExpr : AstStat {
    static constexpr AstKind Kind = AstKind::StatExpr;
    AstExpr* expr;
    AstStatExpr(Location loc, AstExpr* e) : AstStat(Kind, loc), expr(e) {}
};

struct AstStatLocal : AstStat {
    static constexpr AstKind Kind = AstKind::StatLocal;
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatLocal(Location loc, AstArray<AstLocal*> v, AstArray<AstExpr*> e) : AstStat(Kind, loc), vars(v), values(e) {}
};

struct AstStatFor : AstStat {
    static constexpr AstKind Kind = AstKind::StatFor;
    AstLocal* var;
    AstExpr* from;
    AstExpr* to;
    AstExpr* step;  // null when not written
    AstStatBlock* body;
    bool hasContinue = false;
    AstStatFor(Location loc, AstLocal* v, AstExpr* f, AstExpr* t, AstExpr* s, AstStatBlock* b)
        : AstStat(Kind, loc), var(v), from(f), to(t), step(s), body(b) {}
};

struct AstStatForIn : AstStat {
    static constexpr AstKind Kind = AstKind::StatForIn;
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatBlock* body;
    bool hasContinue = false;
    AstStatForIn(Location loc, AstArray<AstLocal*> v, AstArray<AstExpr*> e, AstStatBlock* b)
        : AstStat(Kind, loc), vars(v), values(e), body(b) {}
};

struct AstStatAssign : AstStat {
    static constexpr AstKind Kind = AstKind::StatAssign;
    AstArray<AstExpr*> vars;
    AstArray<AstExpr*> values;
    AstStatAssign(Location loc, AstArray<AstExpr*> v, AstArray<AstExpr*> e) : AstStat(Kind, loc), vars(v), values(e) {}
};

// a op= b, with op one of + - * / // % ^ ..
struct AstStatCompoundAssign : AstStat {
    static constexpr AstKind Kind = AstKind::StatCompoundAssign;
    AstExprBinary::Op op;
    AstExpr* var;
    AstExpr* value;
    AstStatCompoundAssign(Location loc, AstExprBinary::Op o, AstExpr* v, AstExpr* e)
        : AstStat(Kind, loc), op(o), var(v), value(e) {}
};

// function a.b.c:d() ... end; `name` is the AstExprGlobal, AstExprLocal or AstExprIndexName chain.
struct AstStatFunction : AstStat {
    static constexpr AstKind Kind = AstKind::StatFunction;
    AstExpr* name;
    AstExprFunction* func;
    AstStatFunction(Location loc, AstExpr* n, AstExprFunction* f) : AstStat(Kind, loc), name(n), func(f) {}
};

struct AstStatLocalFunction : AstStat {
    static constexpr AstKind Kind = AstKind::StatLocalFunction;
    AstLocal* name;
    AstExprFunction* func;
    AstStatLocalFunction(Location loc, AstLocal* n, AstExprFunction* f) : AstStat(Kind, loc), name(n), func(f) {}
};

struct AstStatTypeAlias : AstStat {
    static constexpr AstKind Kind = AstKind::StatTypeAlias;
    AstName name;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstType* type;
    bool exported;
    AstStatTypeAlias(Location loc, AstName n, AstArray<AstGenericType> g, AstArray<AstGenericTypePack> gp, AstType* t,
                     bool e)
        : AstStat(Kind, loc), name(n), generics(g), genericPacks(gp), type(t), exported(e) {}
};

// type function name(...) ... end: runs during type analysis only.
struct AstStatTypeFunction : AstStat {
    static constexpr AstKind Kind = AstKind::StatTypeFunction;
    AstName name;
    AstExprFunction* body;
    bool exported;
    AstStatTypeFunction(Location loc, AstName n, AstExprFunction* b, bool e)
        : AstStat(Kind, loc), name(n), body(b), exported(e) {}
};

// declare name: T (definition files only).
struct AstStatDeclareGlobal : AstStat {
    static constexpr AstKind Kind = AstKind::StatDeclareGlobal;
    AstName name;
    AstType* type;
    AstStatDeclareGlobal(Location loc, AstName n, AstType* t) : AstStat(Kind, loc), name(n), type(t) {}
};

// A property or method of a declared extern type. A method's type is the function type of its
// parameters after `self`.
struct AstDeclaredProp {
    AstName name;  // empty when the entry could not be read (then `type` is an AstTypeError)
    AstType* type;
    bool isMethod;
    Location location;
};

struct AstTableIndexer;

// declare extern type Name [extends Base] with ... end, or declare class Name [extends Base] ... end
// (definition files only).
struct AstStatDeclareExternType : AstStat {
    static constexpr AstKind Kind = AstKind::StatDeclareExternType;
    AstName name;
    AstName superName;  // empty without `extends`
    AstArray<AstDeclaredProp> props;
    AstTableIndexer* indexer;  // [K]: V, null without one
    AstStatDeclareExternType(Location loc, AstName n, AstName s, AstArray<AstDeclaredProp> p, AstTableIndexer* i)
        : AstStat(Kind, loc), name(n), superName(s), props(p), indexer(i) {}
};

// A declaration of a definition file that could not be read; the parser went on after it.
struct AstStatError : AstStat {
    static constexpr AstKind Kind = AstKind::StatError;
    std::string_view message;
    AstStatError(Location loc, std::string_view m) : AstStat(Kind, loc), message(m) {}
};

// ---- types ------------------------------------------------------------------------------------------

// Name, prefix.Name, Name<args>; `nil` is the reference named "nil".
struct AstTypeReference : AstType {
    static constexpr AstKind Kind = AstKind::TypeReference;
    std::string_view prefix;  // empty without a module prefix
    Location prefixLocation;
    AstName name;
    bool hasParameterList;
    AstArray<AstTypeOrPack> parameters;
    AstTypeReference(Location loc, std::string_view p, Location ploc, AstName n, bool hasList,
                     AstArray<AstTypeOrPack> params)
        : AstType(Kind, loc), prefix(p), prefixLocation(ploc), name(n), hasParameterList(hasList), parameters(params) {}
};

enum class AstTableAccess : uint8_t { ReadWrite, Read, Write };

struct AstTableProp {
    std::string_view name;
    Location location;
    AstType* type;
    AstTableAccess access;
};

struct AstTableIndexer {
    AstType* indexType;
    AstType* resultType;
    Location location;
    AstTableAccess access;
};

// { name: T, [K]: V } or the array form {T}, whose indexer has a null indexType.
struct AstTypeTable : AstType {
    static constexpr AstKind Kind = AstKind::TypeTable;
    AstArray<AstTableProp> props;
    AstTableIndexer* indexer;  // null without an indexer
    AstTypeTable(Location loc, AstArray<AstTableProp> p, AstTableIndexer* i) : AstType(Kind, loc), props(p), indexer(i) {}
};

struct AstTypeFunction : AstType {
    static constexpr AstKind Kind = AstKind::TypeFunction;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstTypeList argTypes;
    AstArray<AstName> argNames;  // one per argument type; an empty name where none is written
    AstTypeList returnTypes;
    AstTypeFunction(Location loc, AstArray<AstGenericType> g, AstArray<AstGenericTypePack> gp, AstTypeList args,
                    AstArray<AstName> names, AstTypeList rets)
        : AstType(Kind, loc), generics(g), genericPacks(gp), argTypes(args), argNames(names), returnTypes(rets) {}
};

struct AstTypeTypeof : AstType {
    static constexpr AstKind Kind = AstKind::TypeTypeof;
    AstExpr* expr;
    AstTypeTypeof(Location loc, AstExpr* e) : AstType(Kind, loc), expr(e) {}
};

struct AstTypeUnion : AstType {
    static constexpr AstKind Kind = AstKind::TypeUnion;
    AstArray<AstType*> types;
    AstTypeUnion(Location loc, AstArray<AstType*> t) : AstType(Kind, loc), types(t) {}
};

struct AstTypeIntersection : AstType {
    static constexpr AstKind Kind = AstKind::TypeIntersection;
    AstArray<AstType*> types;
    AstTypeIntersection(Location loc, AstArray<AstType*> t) : AstType(Kind, loc), types(t) {}
};

// T?
struct AstTypeOptional : AstType {
    static constexpr AstKind Kind = AstKind::TypeOptional;
    AstType* type;
    AstTypeOptional(Location loc, AstType* t) : AstType(Kind, loc), type(t) {}
};

struct AstTypeSingletonBool : AstType {
    static constexpr AstKind Kind = AstKind::TypeSingletonBool;
    bool value;
    AstTypeSingletonBool(Location loc, bool v) : AstType(Kind, loc), value(v) {}
};

struct AstTypeSingletonString : AstType {
    static constexpr AstKind Kind = AstKind::TypeSingletonString;
    std::string_view value;
    AstTypeSingletonString(Location loc, std::string_view v) : AstType(Kind, loc), value(v) {}
};

struct AstTypeGroup : AstType {
    static constexpr AstKind Kind = AstKind::TypeGroup;
    AstType* type;
    AstTypeGroup(Location loc, AstType* t) : AstType(Kind, loc), type(t) {}
};

// A type in a definition file that could not be read; `location` is where reading failed.
struct AstTypeError : AstType {
    static constexpr AstKind Kind = AstKind::TypeError;
    std::string_view message;
    AstTypeError(Location loc, std::string_view m) : AstType(Kind, loc), message(m) {}
};

// (A, B, ...C)
struct AstTypePackExplicit : AstTypePack {
    static constexpr AstKind Kind = AstKind::TypePackExplicit;
    AstTypeList typeList;
    AstTypePackExplicit(Location loc, AstTypeList t) : AstTypePack(Kind, loc), typeList(t) {}
};

// T...
struct AstTypePackGeneric : AstTypePack {
    static constexpr AstKind Kind = AstKind::TypePackGeneric;
    std::string_view genericName;
    AstTypePackGeneric(Location loc, std::string_view n) : AstTypePack(Kind, loc), genericName(n) {}
};

// ...T
struct AstTypePackVariadic : AstTypePack {
    static constexpr AstKind Kind = AstKind::TypePackVariadic;
    AstType* variadicType;
    AstTypePackVariadic(Location loc, AstType* t) : AstTypePack(Kind, loc), variadicType(t) {}
};

}  // namespace orvane::luau
