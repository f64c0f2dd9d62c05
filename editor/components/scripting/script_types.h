#pragma once
// The small type model behind script suggestions: the engine's classes, the standard libraries and
// the types a script writes or implies. It knows enough to list the members of a value, to pick a
// call's result by its string argument and to tell whether a word fits the type expected at the
// caret; it is no type checker.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/luau/frontend/ast.h"

namespace orvane::editor {

enum class TypeKind : uint8_t {
    Any,
    Nil,
    Boolean,
    Number,
    String,
    Thread,
    Buffer,
    Singleton,  // one string value, `name`
    Function,
    Table,
    Class,
    Union,
    Intersection,  // overloaded functions
};

struct Type;

struct TypeMember {
    std::string name;
    const Type* type = nullptr;
    bool deprecated = false;
};

struct Type {
    TypeKind kind = TypeKind::Any;
    std::string name;             // class name, or the singleton's text
    const Type* base = nullptr;   // class: the base class
    std::vector<TypeMember> members;  // class and table members in declaration order
    const Type* indexKey = nullptr;   // table: key and value type of its indexer ({T}: number, T)
    const Type* indexValue = nullptr;
    // function
    std::vector<const Type*> params;  // without `self`
    bool hasSelf = false;             // declared as a method: called with ':'
    std::vector<const Type*> returns;
    // union and intersection
    std::vector<const Type*> options;
};

// Owns types; addresses stay valid for the arena's lifetime.
class TypeArena {
public:
    Type* make(TypeKind kind) {
        types_.emplace_back();
        types_.back().kind = kind;
        return &types_.back();
    }

private:
    std::deque<Type> types_;
};

// The global environment: built once from definition texts, then only read.
struct TypeEnvironment {
    TypeEnvironment();

    TypeArena arena;
    const Type* anyType = nullptr;
    const Type* nilType = nullptr;
    const Type* booleanType = nullptr;
    const Type* numberType = nullptr;
    const Type* stringType = nullptr;
    // Types by name: primitives, classes and aliases.
    std::map<std::string, const Type*, std::less<>> types;
    // Global values in declaration order.
    std::vector<TypeMember> globals;

    const Type* findType(std::string_view name) const;
    const Type* findGlobal(std::string_view name) const;
};

// Resolves a type name that the environment does not know (a script's own aliases, generics).
using TypeNameLookup = std::function<const Type*(std::string_view)>;

// Turns a written type into a model type made in `arena`. Unknown names become `any`; when
// `unknownNames` is given they are also listed there.
const Type* convertType(const luau::AstType* type, const TypeEnvironment& env, TypeArena& arena,
                        const TypeNameLookup& lookup, std::vector<std::string>* unknownNames = nullptr);

struct DefinitionProblem {
    int line = 0;  // 1-based
    std::string message;
};

// Reads a definition file (the front end's parseDefinitions: declare extern type ... end,
// declare name: T, type Name = T) into `env`. A declaration that cannot be read is reported and
// skipped; the rest still loads.
std::vector<DefinitionProblem> readDefinitions(std::string_view text, TypeEnvironment& env);

// The standard libraries of the script language, in the same form.
std::string_view standardLibraryDefinitions();

// Helpers on types.
const Type* withoutNil(const Type* type, TypeArena& arena);
// Whether a value of type `value` fits where `expected` is wanted (`expected` never Any).
bool fitsType(const Type* value, const Type* expected);
bool acceptsNil(const Type* expected);
// Members of a value, base classes' after the class's own, each name once.
std::vector<TypeMember> membersOf(const Type* type);
const Type* findMember(const Type* type, std::string_view name);

}  // namespace orvane::editor
