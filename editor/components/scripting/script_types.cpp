#include "editor/components/scripting/script_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/script/luau/frontend/parser.h"

namespace orvane::editor {
namespace {

constexpr std::string_view kStandardLibrary = R"(-- The standard libraries of Luau scripts.
declare print: (...any) -> ()
declare warn: (...any) -> ()
declare error: (message: any, level: number?) -> ()
declare assert: (value: any, message: string?) -> any
declare type: (value: any) -> string
declare typeof: (value: any) -> string
declare tostring: (value: any) -> string
declare tonumber: (value: any, base: number?) -> number?
declare pairs: (t: {any}) -> (any, any)
declare ipairs: (t: {any}) -> (any, any)
declare next: (t: {any}, index: any?) -> (any, any)
declare select: (index: any, ...any) -> any
declare rawget: (t: {any}, index: any) -> any
declare rawset: (t: {any}, index: any, value: any) -> {any}
declare rawequal: (a: any, b: any) -> boolean
declare rawlen: (t: {any}) -> number
declare setmetatable: (t: {any}, metatable: {any}?) -> {any}
declare getmetatable: (value: any) -> {any}?
declare pcall: (f: (...any) -> ...any, ...any) -> (boolean, ...any)
declare xpcall: (f: (...any) -> ...any, handler: (any) -> any, ...any) -> (boolean, ...any)
declare unpack: (t: {any}, i: number?, j: number?) -> ...any
declare require: (module: any) -> any
declare getfenv: (target: any?) -> {any}
declare setfenv: (target: any, env: {any}) -> ()
declare newproxy: (mt: boolean?) -> any
declare gcinfo: () -> number
declare collectgarbage: (option: "collect" | "count") -> number
declare loadstring: (source: string, chunkname: string?) -> ((...any) -> ...any)?
declare _G: {any}
declare _VERSION: string
declare math: {
    pi: number,
    huge: number,
    abs: (n: number) -> number,
    acos: (n: number) -> number,
    asin: (n: number) -> number,
    atan: (n: number) -> number,
    atan2: (y: number, x: number) -> number,
    ceil: (n: number) -> number,
    clamp: (n: number, min: number, max: number) -> number,
    cos: (n: number) -> number,
    cosh: (n: number) -> number,
    deg: (n: number) -> number,
    exp: (n: number) -> number,
    floor: (n: number) -> number,
    fmod: (x: number, y: number) -> number,
    frexp: (n: number) -> (number, number),
    ldexp: (s: number, e: number) -> number,
    lerp: (a: number, b: number, t: number) -> number,
    log: (n: number, base: number?) -> number,
    log10: (n: number) -> number,
    map: (x: number, inmin: number, inmax: number, outmin: number, outmax: number) -> number,
    max: (n: number, ...number) -> number,
    min: (n: number, ...number) -> number,
    modf: (n: number) -> (number, number),
    noise: (x: number, y: number?, z: number?) -> number,
    pow: (x: number, y: number) -> number,
    rad: (n: number) -> number,
    random: (m: number?, n: number?) -> number,
    randomseed: (seed: number) -> (),
    round: (n: number) -> number,
    sign: (n: number) -> number,
    sin: (n: number) -> number,
    sinh: (n: number) -> number,
    sqrt: (n: number) -> number,
    tan: (n: number) -> number,
    tanh: (n: number) -> number,
}
declare string: {
    byte: (s: string, i: number?, j: number?) -> ...number,
    char: (...number) -> string,
    find: (s: string, pattern: string, init: number?, plain: boolean?) -> (number?, number?),
    format: (format: string, ...any) -> string,
    gmatch: (s: string, pattern: string) -> () -> ...string,
    gsub: (s: string, pattern: string, replacement: any, n: number?) -> (string, number),
    len: (s: string) -> number,
    lower: (s: string) -> string,
    match: (s: string, pattern: string, init: number?) -> ...string?,
    pack: (format: string, ...any) -> string,
    packsize: (format: string) -> number,
    rep: (s: string, n: number, separator: string?) -> string,
    reverse: (s: string) -> string,
    split: (s: string, separator: string?) -> {string},
    sub: (s: string, i: number, j: number?) -> string,
    unpack: (format: string, s: string, init: number?) -> ...any,
    upper: (s: string) -> string,
}
declare table: {
    clear: (t: {any}) -> (),
    clone: (t: {any}) -> {any},
    concat: (t: {any}, separator: string?, i: number?, j: number?) -> string,
    create: (count: number, value: any?) -> {any},
    find: (t: {any}, value: any, init: number?) -> number?,
    foreach: (t: {any}, f: (any, any) -> ()) -> (),
    foreachi: (t: {any}, f: (number, any) -> ()) -> (),
    freeze: (t: {any}) -> {any},
    getn: (t: {any}) -> number,
    insert: (t: {any}, value: any, extra: any?) -> (),
    isfrozen: (t: {any}) -> boolean,
    maxn: (t: {any}) -> number,
    move: (a: {any}, f: number, e: number, t: number, b: {any}?) -> {any},
    pack: (...any) -> {any},
    remove: (t: {any}, i: number?) -> any,
    sort: (t: {any}, comp: ((any, any) -> boolean)?) -> (),
    unpack: (t: {any}, i: number?, j: number?) -> ...any,
}
declare coroutine: {
    close: (co: thread) -> (boolean, any),
    create: (f: (...any) -> ...any) -> thread,
    isyieldable: () -> boolean,
    resume: (co: thread, ...any) -> (boolean, ...any),
    running: () -> thread,
    status: (co: thread) -> string,
    wrap: (f: (...any) -> ...any) -> (...any) -> ...any,
    yield: (...any) -> ...any,
}
declare os: {
    clock: () -> number,
    date: (format: string?, time: number?) -> any,
    difftime: (t2: number, t1: number?) -> number,
    time: (t: {any}?) -> number,
}
declare debug: {
    info: (...any) -> ...any,
    traceback: (...any) -> string,
}
declare utf8: {
    char: (...number) -> string,
    charpattern: string,
    codes: (s: string) -> ((string, number) -> (number, number), string, number),
    codepoint: (s: string, i: number?, j: number?) -> ...number,
    len: (s: string, i: number?, j: number?) -> (number?, number?),
    offset: (s: string, n: number?, i: number?) -> number,
}
declare bit32: {
    arshift: (x: number, disp: number) -> number,
    band: (...number) -> number,
    bnot: (n: number) -> number,
    bor: (...number) -> number,
    btest: (...number) -> boolean,
    bxor: (...number) -> number,
    byteswap: (n: number) -> number,
    countlz: (n: number) -> number,
    countrz: (n: number) -> number,
    extract: (n: number, field: number, width: number?) -> number,
    lrotate: (x: number, disp: number) -> number,
    lshift: (x: number, disp: number) -> number,
    replace: (n: number, v: number, field: number, width: number?) -> number,
    rrotate: (x: number, disp: number) -> number,
    rshift: (x: number, disp: number) -> number,
}
declare buffer: {
    create: (size: number) -> buffer,
    fromstring: (s: string) -> buffer,
    tostring: (b: buffer) -> string,
    len: (b: buffer) -> number,
    copy: (target: buffer, targetOffset: number, source: buffer, sourceOffset: number?, count: number?) -> (),
    fill: (b: buffer, offset: number, value: number, count: number?) -> (),
    readi8: (b: buffer, offset: number) -> number,
    readu8: (b: buffer, offset: number) -> number,
    readi16: (b: buffer, offset: number) -> number,
    readu16: (b: buffer, offset: number) -> number,
    readi32: (b: buffer, offset: number) -> number,
    readu32: (b: buffer, offset: number) -> number,
    readf32: (b: buffer, offset: number) -> number,
    readf64: (b: buffer, offset: number) -> number,
    readstring: (b: buffer, offset: number, count: number) -> string,
    writei8: (b: buffer, offset: number, value: number) -> (),
    writeu8: (b: buffer, offset: number, value: number) -> (),
    writei16: (b: buffer, offset: number, value: number) -> (),
    writeu16: (b: buffer, offset: number, value: number) -> (),
    writei32: (b: buffer, offset: number, value: number) -> (),
    writeu32: (b: buffer, offset: number, value: number) -> (),
    writef32: (b: buffer, offset: number, value: number) -> (),
    writef64: (b: buffer, offset: number, value: number) -> (),
    writestring: (b: buffer, offset: number, value: string, count: number?) -> (),
}
declare vector: {
    create: (x: number, y: number, z: number?) -> vector,
    magnitude: (v: vector) -> number,
    normalize: (v: vector) -> vector,
    cross: (a: vector, b: vector) -> vector,
    dot: (a: vector, b: vector) -> number,
    floor: (v: vector) -> vector,
    ceil: (v: vector) -> vector,
    abs: (v: vector) -> vector,
    min: (v: vector, ...vector) -> vector,
    max: (v: vector, ...vector) -> vector,
    zero: vector,
    one: vector,
}
)";

// Library members that scripts should no longer use.
constexpr std::string_view kDeprecatedMembers[] = {"table.foreach", "table.foreachi", "table.getn"};

class Converter {
public:
    Converter(const TypeEnvironment& env, TypeArena& arena, const TypeNameLookup& lookup,
              std::vector<std::string>* unknown)
        : env_(env), arena_(arena), lookup_(lookup), unknown_(unknown) {}

    const Type* convert(const luau::AstType* type) {
        using namespace luau;
        if (type == nullptr) return env_.anyType;
        switch (type->kind) {
        case AstKind::TypeReference: {
            const auto* ref = type->as<AstTypeReference>();
            if (!ref->prefix.empty()) return env_.anyType;
            return named(ref->name.name);
        }
        case AstKind::TypeTable: {
            const auto* table = type->as<AstTypeTable>();
            Type* out = arena_.make(TypeKind::Table);
            for (const AstTableProp& prop : table->props) out->members.push_back({std::string(prop.name), convert(prop.type)});
            if (table->indexer != nullptr) {
                out->indexKey = table->indexer->indexType ? convert(table->indexer->indexType) : env_.numberType;
                out->indexValue = convert(table->indexer->resultType);
            }
            return out;
        }
        case AstKind::TypeFunction: {
            const auto* fn = type->as<AstTypeFunction>();
            Type* out = arena_.make(TypeKind::Function);
            for (const AstType* arg : fn->argTypes.types) out->params.push_back(convert(arg));
            for (const AstType* ret : fn->returnTypes.types) out->returns.push_back(convert(ret));
            if (fn->returnTypes.types.empty() && fn->returnTypes.tailType != nullptr) out->returns.push_back(pack(fn->returnTypes.tailType));
            return out;
        }
        case AstKind::TypeUnion:
        case AstKind::TypeIntersection: {
            const bool isUnion = type->kind == AstKind::TypeUnion;
            const auto& parts = isUnion ? type->as<AstTypeUnion>()->types : type->as<AstTypeIntersection>()->types;
            Type* out = arena_.make(isUnion ? TypeKind::Union : TypeKind::Intersection);
            for (const AstType* part : parts) {
                const Type* converted = convert(part);
                // Flatten nested unions: ("a" | "b") | "c".
                if (converted->kind == out->kind) {
                    out->options.insert(out->options.end(), converted->options.begin(), converted->options.end());
                } else {
                    out->options.push_back(converted);
                }
            }
            return out;
        }
        case AstKind::TypeOptional: {
            Type* out = arena_.make(TypeKind::Union);
            const Type* inner = convert(type->as<AstTypeOptional>()->type);
            if (inner->kind == TypeKind::Union) {
                out->options = inner->options;
            } else {
                out->options.push_back(inner);
            }
            out->options.push_back(env_.nilType);
            return out;
        }
        case AstKind::TypeSingletonBool: return env_.booleanType;
        case AstKind::TypeSingletonString: {
            Type* out = arena_.make(TypeKind::Singleton);
            out->name = std::string(type->as<AstTypeSingletonString>()->value);
            return out;
        }
        case AstKind::TypeGroup: return convert(type->as<AstTypeGroup>()->type);
        default: return env_.anyType;
        }
    }

private:
    const Type* pack(const luau::AstTypePack* pack) {
        if (const auto* variadic = pack->as<luau::AstTypePackVariadic>()) return convert(variadic->variadicType);
        if (const auto* explicitPack = pack->as<luau::AstTypePackExplicit>()) {
            if (!explicitPack->typeList.types.empty()) return convert(explicitPack->typeList.types[0]);
        }
        return env_.anyType;
    }

    const Type* named(std::string_view name) {
        if (lookup_) {
            if (const Type* found = lookup_(name)) return found;
        }
        if (const Type* found = env_.findType(name)) return found;
        if (unknown_ != nullptr) unknown_->emplace_back(name);
        return env_.anyType;
    }

    const TypeEnvironment& env_;
    TypeArena& arena_;
    const TypeNameLookup& lookup_;
    std::vector<std::string>* unknown_;
};

}  // namespace

TypeEnvironment::TypeEnvironment() {
    auto primitive = [this](TypeKind kind, const char* name) {
        Type* type = arena.make(kind);
        type->name = name;
        types.emplace(name, type);
        return type;
    };
    anyType = primitive(TypeKind::Any, "any");
    types.emplace("unknown", anyType);
    types.emplace("never", anyType);
    nilType = primitive(TypeKind::Nil, "nil");
    booleanType = primitive(TypeKind::Boolean, "boolean");
    numberType = primitive(TypeKind::Number, "number");
    stringType = primitive(TypeKind::String, "string");
    primitive(TypeKind::Thread, "thread");
    primitive(TypeKind::Buffer, "buffer");
    // Luau's native vector has no members that scripts here use.
    types.emplace("vector", anyType);
}

const Type* TypeEnvironment::findType(std::string_view name) const {
    auto it = types.find(name);
    return it == types.end() ? nullptr : it->second;
}

const Type* TypeEnvironment::findGlobal(std::string_view name) const {
    for (const TypeMember& global : globals) {
        if (global.name == name) return global.type;
    }
    return nullptr;
}

const Type* convertType(const luau::AstType* type, const TypeEnvironment& env, TypeArena& arena,
                        const TypeNameLookup& lookup, std::vector<std::string>* unknownNames) {
    Converter converter(env, arena, lookup, unknownNames);
    return converter.convert(type);
}

namespace {

// Reads one parsed definition file into the environment. Every name is declared before any type
// is converted, so a declaration may use a class declared after it.
class DefinitionReader {
public:
    DefinitionReader(TypeEnvironment& env, std::vector<DefinitionProblem>& problems) : env_(env), problems_(problems) {}

    void read(const std::vector<luau::AstStat*>& declarations) {
        using namespace luau;
        for (const AstStat* stat : declarations) {
            if (const auto* error = stat->as<AstStatError>()) {
                problems_.push_back({lineOf(error->location), std::string(error->message)});
            } else if (const auto* decl = stat->as<AstStatDeclareExternType>()) {
                Type* cls = env_.arena.make(TypeKind::Class);
                cls->name = std::string(decl->name.name);
                env_.types[cls->name] = cls;
                classes_.push_back({cls, decl});
            }
        }
        for (const auto& [cls, decl] : classes_) setBase(cls, decl);
        for (const AstStat* stat : declarations) {
            if (const auto* alias = stat->as<AstStatTypeAlias>()) {
                if (const Type* type = convert(alias->type, alias->location)) env_.types[std::string(alias->name.name)] = type;
            }
        }
        for (const auto& [cls, decl] : classes_) {
            for (const AstDeclaredProp& prop : decl->props) addMember(cls, prop);
        }
        for (const auto& [cls, decl] : classes_) {
            if (decl->indexer == nullptr) continue;
            const Type* key = convert(decl->indexer->indexType, decl->indexer->location);
            const Type* value = convert(decl->indexer->resultType, decl->indexer->location);
            if (key && value) {
                cls->indexKey = key;
                cls->indexValue = value;
            }
        }
        for (const AstStat* stat : declarations) {
            if (const auto* global = stat->as<AstStatDeclareGlobal>()) addGlobal(global);
        }
    }

private:
    static int lineOf(const luau::Location& location) { return int(location.begin.line) + 1; }

    void setBase(Type* cls, const luau::AstStatDeclareExternType* decl) {
        if (decl->superName.name.empty()) return;
        const Type* base = env_.findType(decl->superName.name);
        if (base == nullptr || base->kind != TypeKind::Class) {
            problems_.push_back({lineOf(decl->superName.location),
                                 fmt::format("Unknown base class '{}' of {}", decl->superName.name, cls->name)});
            return;
        }
        cls->base = base;
    }

    // Converts with the line of the declaration for any problem; null for a type that could not be read.
    const Type* convert(const luau::AstType* type, const luau::Location& declaration) {
        if (const auto* error = type->as<luau::AstTypeError>()) {
            problems_.push_back({lineOf(error->location), std::string(error->message)});
            return nullptr;
        }
        std::vector<std::string> unknown;
        const Type* converted = convertType(type, env_, env_.arena, {}, &unknown);
        for (const std::string& name : unknown) problems_.push_back({lineOf(declaration), fmt::format("Unknown type '{}'", name)});
        return converted;
    }

    void addMember(Type* cls, const luau::AstDeclaredProp& prop) {
        const Type* type = convert(prop.type, prop.location);
        if (type == nullptr || prop.name.name.empty()) return;
        if (prop.isMethod && type->kind == TypeKind::Function) {
            Type* method = env_.arena.make(TypeKind::Function);
            *method = *type;
            method->hasSelf = true;
            type = method;
        }
        // A name declared again is an overload: GetService("Players") and GetService("Lighting").
        auto existing = std::find_if(cls->members.begin(), cls->members.end(),
                                     [&](const TypeMember& m) { return m.name == prop.name.name; });
        if (existing == cls->members.end()) {
            cls->members.push_back({std::string(prop.name.name), type});
            return;
        }
        Type* overloads = env_.arena.make(TypeKind::Intersection);
        if (existing->type->kind == TypeKind::Intersection) {
            overloads->options = existing->type->options;
        } else {
            overloads->options.push_back(existing->type);
        }
        overloads->options.push_back(type);
        existing->type = overloads;
    }

    void addGlobal(const luau::AstStatDeclareGlobal* global) {
        const std::string name(global->name.name);
        const Type* type = convert(global->type, global->location);
        if (type == nullptr) return;
        if (type->kind == TypeKind::Table) {
            // Mark the library members scripts should no longer use.
            Type* table = env_.arena.make(TypeKind::Table);
            *table = *type;
            for (TypeMember& member : table->members) {
                const std::string full = name + "." + member.name;
                for (std::string_view deprecated : kDeprecatedMembers) {
                    if (full == deprecated) member.deprecated = true;
                }
            }
            type = table;
        }
        bool replaced = false;
        for (TypeMember& existing : env_.globals) {
            if (existing.name == name) {
                existing.type = type;
                replaced = true;
            }
        }
        if (!replaced) env_.globals.push_back({name, type});
    }

    TypeEnvironment& env_;
    std::vector<DefinitionProblem>& problems_;
    std::vector<std::pair<Type*, const luau::AstStatDeclareExternType*>> classes_;
};

}  // namespace

std::vector<DefinitionProblem> readDefinitions(std::string_view text, TypeEnvironment& env) {
    std::vector<DefinitionProblem> problems;
    const luau::DefinitionsParseResult parsed = luau::parseDefinitions(text);
    DefinitionReader(env, problems).read(parsed.declarations);
    return problems;
}

std::string_view standardLibraryDefinitions() { return kStandardLibrary; }

const Type* withoutNil(const Type* type, TypeArena& arena) {
    if (type == nullptr || type->kind != TypeKind::Union) return type;
    std::vector<const Type*> kept;
    for (const Type* option : type->options) {
        if (option->kind != TypeKind::Nil) kept.push_back(option);
    }
    if (kept.size() == type->options.size()) return type;
    if (kept.size() == 1) return kept[0];
    Type* out = arena.make(TypeKind::Union);
    out->options = std::move(kept);
    return out;
}

bool acceptsNil(const Type* expected) {
    if (expected->kind == TypeKind::Nil) return true;
    if (expected->kind == TypeKind::Union) {
        for (const Type* option : expected->options) {
            if (option->kind == TypeKind::Nil) return true;
        }
    }
    return false;
}

bool fitsType(const Type* value, const Type* expected) {
    if (value == nullptr || expected == nullptr) return false;
    if (value->kind == TypeKind::Any || expected->kind == TypeKind::Any) return false;
    if (expected->kind == TypeKind::Union) {
        for (const Type* option : expected->options) {
            if (fitsType(value, option)) return true;
        }
        return false;
    }
    if (value->kind == TypeKind::Union) {
        for (const Type* option : value->options) {
            if (!fitsType(option, expected)) return false;
        }
        return !value->options.empty();
    }
    switch (expected->kind) {
    case TypeKind::Singleton: return value->kind == TypeKind::Singleton && value->name == expected->name;
    case TypeKind::String: return value->kind == TypeKind::String || value->kind == TypeKind::Singleton;
    case TypeKind::Class:
        if (value->kind != TypeKind::Class) return false;
        for (const Type* cls = value; cls != nullptr; cls = cls->base) {
            if (cls == expected) return true;
        }
        return false;
    case TypeKind::Function:
    case TypeKind::Table:
    case TypeKind::Intersection: return value->kind == expected->kind || (expected->kind == TypeKind::Intersection && value->kind == TypeKind::Function);
    default: return value->kind == expected->kind;
    }
}

std::vector<TypeMember> membersOf(const Type* type) {
    std::vector<TypeMember> out;
    if (type == nullptr) return out;
    std::set<std::string_view> seen;
    auto add = [&](const std::vector<TypeMember>& members) {
        for (const TypeMember& member : members) {
            if (seen.insert(member.name).second) out.push_back(member);
        }
    };
    switch (type->kind) {
    case TypeKind::Class:
        for (const Type* cls = type; cls != nullptr; cls = cls->base) add(cls->members);
        break;
    case TypeKind::Table: add(type->members); break;
    case TypeKind::Union: {
        // The members every non-nil option has, in the first option's order.
        std::vector<const Type*> options;
        for (const Type* option : type->options) {
            if (option->kind != TypeKind::Nil) options.push_back(option);
        }
        if (options.empty()) break;
        for (const TypeMember& member : membersOf(options[0])) {
            bool everywhere = true;
            for (size_t i = 1; i < options.size() && everywhere; ++i) everywhere = findMember(options[i], member.name) != nullptr;
            if (everywhere && seen.insert(member.name).second) out.push_back(member);
        }
        break;
    }
    default: break;
    }
    return out;
}

const Type* findMember(const Type* type, std::string_view name) {
    if (type == nullptr) return nullptr;
    switch (type->kind) {
    case TypeKind::Class:
        for (const Type* cls = type; cls != nullptr; cls = cls->base) {
            for (const TypeMember& member : cls->members) {
                if (member.name == name) return member.type;
            }
        }
        return nullptr;
    case TypeKind::Table:
        for (const TypeMember& member : type->members) {
            if (member.name == name) return member.type;
        }
        return nullptr;
    case TypeKind::Union: {
        const Type* found = nullptr;
        for (const Type* option : type->options) {
            if (option->kind == TypeKind::Nil) continue;
            const Type* member = findMember(option, name);
            if (member == nullptr) return nullptr;
            if (found == nullptr) found = member;
        }
        return found;
    }
    default: return nullptr;
    }
}

}  // namespace orvane::editor
