#include "editor/components/scripting/script_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/script/luau/parser.h"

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

// The type name a member line's text has after "name:" or the declaration's text after ':'.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Whether a line begins a declaration of its own (and so cannot continue an open type).
bool startsDeclaration(std::string_view line) {
    line = trim(line);
    return line.starts_with("declare ") || line.starts_with("type ") || line.starts_with("export type ") || line == "end";
}

// Depth of (, {, [ left open in the text.
int openBrackets(std::string_view text) {
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') --depth;
    }
    return depth;
}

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

// Parses the text of one type ("(x: number) -> Vector3") through the script parser.
struct ParsedType {
    luau::ParseResult result;
    const luau::AstType* type = nullptr;
    std::string error;
};

ParsedType parseTypeText(std::string_view text) {
    ParsedType out;
    const std::string source = fmt::format("type _ = {}", text);
    out.result = luau::parse(source);
    if (!out.result.ok()) {
        out.error = out.result.error ? out.result.error->message : std::string("Could not read the type");
        return out;
    }
    const auto& body = out.result.root->body;
    if (body.size != 1 || !body[0]->is<luau::AstStatTypeAlias>()) {
        out.error = "Expected one type";
        return out;
    }
    out.type = body[0]->as<luau::AstStatTypeAlias>()->type;
    return out;
}

// One declaration read from the text, converted in a second pass once every class name is known.
struct PendingMember {
    Type* owner;
    std::string name;
    std::string typeText;
    bool method;
    int line;
};

struct PendingGlobal {
    std::string name;
    std::string typeText;
    int line;
};

struct PendingAlias {
    std::string name;
    std::string typeText;
    int line;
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

std::vector<DefinitionProblem> readDefinitions(std::string_view text, TypeEnvironment& env) {
    std::vector<DefinitionProblem> problems;
    std::vector<PendingMember> members;
    std::vector<PendingGlobal> globals;
    std::vector<PendingAlias> aliases;
    struct PendingIndexer {
        Type* owner;
        std::string key;
        std::string value;
        int line;
    };
    std::vector<PendingIndexer> indexers;
    std::vector<std::pair<Type*, std::string>> bases;

    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    // A declaration's type may go on over several lines until its brackets close.
    auto takeType = [&](size_t& i, std::string_view first) {
        std::string out(first);
        while (openBrackets(out) > 0 && i + 1 < lines.size() && !startsDeclaration(lines[i + 1])) {
            ++i;
            out += '\n';
            out += lines[i];
        }
        return out;
    };

    Type* currentClass = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i) + 1;
        std::string_view line = trim(lines[i]);
        if (line.empty() || line.starts_with("--")) continue;
        if (currentClass != nullptr) {
            if (line == "end") {
                currentClass = nullptr;
                continue;
            }
            if (line.starts_with("function ")) {
                // function Name(self, a: T): R
                std::string_view rest = line.substr(9);
                const size_t open = rest.find('(');
                const size_t colon = rest.rfind("):");
                if (open == std::string_view::npos) {
                    problems.push_back({lineNumber, "Expected '(' after the method name"});
                    continue;
                }
                std::string name(trim(rest.substr(0, open)));
                std::string_view params;
                std::string_view result = "()";
                if (colon != std::string_view::npos && colon > open) {
                    params = rest.substr(open + 1, colon - open - 1);
                    result = trim(rest.substr(colon + 2));
                } else if (rest.ends_with(")")) {
                    params = rest.substr(open + 1, rest.size() - open - 2);
                } else {
                    problems.push_back({lineNumber, "Expected ')' to close the parameters"});
                    continue;
                }
                params = trim(params);
                if (params.starts_with("self")) {
                    params.remove_prefix(4);
                    params = trim(params);
                    if (params.starts_with(",")) params = trim(params.substr(1));
                }
                std::string paramText(params);
                // A function type writes its rest parameter as "...T", not "...: T".
                if (const size_t dots = paramText.find("...: "); dots != std::string::npos) paramText.erase(dots + 3, 2);
                members.push_back({currentClass, std::move(name), fmt::format("({}) -> {}", paramText, result), true,
                                   lineNumber});
                continue;
            }
            if (line.starts_with("[")) {
                // [K]: V, the class's indexer (children found by name).
                const size_t close = line.find("]:");
                if (close == std::string_view::npos) {
                    problems.push_back({lineNumber, "Expected ']:' after the indexer's key type"});
                    continue;
                }
                indexers.push_back({currentClass, std::string(trim(line.substr(1, close - 1))),
                                    std::string(trim(line.substr(close + 2))), lineNumber});
                continue;
            }
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                problems.push_back({lineNumber, fmt::format("Expected a member, got '{}'", line)});
                continue;
            }
            members.push_back({currentClass, std::string(trim(line.substr(0, colon))),
                               takeType(i, trim(line.substr(colon + 1))), false, lineNumber});
            continue;
        }
        if (line.starts_with("declare extern type ")) {
            std::string_view rest = line.substr(20);
            if (!rest.ends_with(" with")) {
                problems.push_back({lineNumber, "Expected 'with' after the type's name"});
                continue;
            }
            rest = trim(rest.substr(0, rest.size() - 5));
            std::string_view base;
            if (const size_t ext = rest.find(" extends "); ext != std::string_view::npos) {
                base = trim(rest.substr(ext + 9));
                rest = trim(rest.substr(0, ext));
            }
            Type* cls = env.arena.make(TypeKind::Class);
            cls->name = std::string(rest);
            env.types[cls->name] = cls;
            if (!base.empty()) bases.emplace_back(cls, std::string(base));
            currentClass = cls;
            continue;
        }
        if (line.starts_with("declare ")) {
            std::string_view rest = line.substr(8);
            const size_t colon = rest.find(':');
            if (colon == std::string_view::npos) {
                problems.push_back({lineNumber, "Expected ':' after the global's name"});
                continue;
            }
            globals.push_back({std::string(trim(rest.substr(0, colon))), takeType(i, trim(rest.substr(colon + 1))),
                               lineNumber});
            continue;
        }
        if (line.starts_with("type ") || line.starts_with("export type ")) {
            std::string_view rest = line.substr(line.find("type ") + 5);
            const size_t equals = rest.find('=');
            if (equals == std::string_view::npos) {
                problems.push_back({lineNumber, "Expected '=' after the type's name"});
                continue;
            }
            aliases.push_back({std::string(trim(rest.substr(0, equals))), takeType(i, trim(rest.substr(equals + 1))),
                               lineNumber});
            continue;
        }
        problems.push_back({lineNumber, fmt::format("Unexpected '{}'", line)});
    }
    if (currentClass != nullptr) problems.push_back({int(lines.size()), fmt::format("Expected 'end' to close {}", currentClass->name)});

    for (auto& [cls, baseName] : bases) {
        const Type* base = env.findType(baseName);
        if (base == nullptr || base->kind != TypeKind::Class) {
            problems.push_back({0, fmt::format("Unknown base class '{}' of {}", baseName, cls->name)});
            continue;
        }
        cls->base = base;
    }

    // Converts with the line of the declaration for any problem.
    auto convertText = [&](const std::string& typeText, int line) -> const Type* {
        ParsedType parsed = parseTypeText(typeText);
        if (!parsed.error.empty()) {
            problems.push_back({line, parsed.error});
            return nullptr;
        }
        std::vector<std::string> unknown;
        const Type* type = convertType(parsed.type, env, env.arena, {}, &unknown);
        for (const std::string& name : unknown) problems.push_back({line, fmt::format("Unknown type '{}'", name)});
        return type;
    };

    for (const PendingAlias& alias : aliases) {
        if (const Type* type = convertText(alias.typeText, alias.line)) env.types[alias.name] = type;
    }
    for (const PendingMember& member : members) {
        const Type* type = convertText(member.typeText, member.line);
        if (type == nullptr) continue;
        if (member.method && type->kind == TypeKind::Function) {
            Type* method = env.arena.make(TypeKind::Function);
            *method = *type;
            method->hasSelf = true;
            type = method;
        }
        // A name declared again is an overload: GetService("Players") and GetService("Lighting").
        auto existing = std::find_if(member.owner->members.begin(), member.owner->members.end(),
                                     [&](const TypeMember& m) { return m.name == member.name; });
        if (existing == member.owner->members.end()) {
            member.owner->members.push_back({member.name, type});
            continue;
        }
        Type* overloads = env.arena.make(TypeKind::Intersection);
        if (existing->type->kind == TypeKind::Intersection) {
            overloads->options = existing->type->options;
        } else {
            overloads->options.push_back(existing->type);
        }
        overloads->options.push_back(type);
        existing->type = overloads;
    }
    for (const PendingIndexer& indexer : indexers) {
        const Type* key = convertText(indexer.key, indexer.line);
        const Type* value = convertText(indexer.value, indexer.line);
        if (key && value) {
            indexer.owner->indexKey = key;
            indexer.owner->indexValue = value;
        }
    }
    for (const PendingGlobal& global : globals) {
        const Type* type = convertText(global.typeText, global.line);
        if (type == nullptr) continue;
        if (type->kind == TypeKind::Table) {
            // Mark the library members scripts should no longer use.
            Type* table = env.arena.make(TypeKind::Table);
            *table = *type;
            for (TypeMember& member : table->members) {
                const std::string full = global.name + "." + member.name;
                for (std::string_view deprecated : kDeprecatedMembers) {
                    if (full == deprecated) member.deprecated = true;
                }
            }
            type = table;
        }
        bool replaced = false;
        for (TypeMember& existing : env.globals) {
            if (existing.name == global.name) {
                existing.type = type;
                replaced = true;
            }
        }
        if (!replaced) env.globals.push_back({global.name, type});
    }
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
