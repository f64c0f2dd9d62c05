/*
 * Checks the parser of definition sources by flattening each parse result into a short text and
 * comparing it exactly with the expected one, so declaration order, error lines and even spacing
 * count. The table mixes well-formed declarations with broken ones, which shows where parsing
 * resumes after an error. A second test gives declarations to the ordinary script parser, which
 * must refuse them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/script/luau/frontend/parser.h"

namespace orvane::luau {
namespace {

// One line per declaration: its kind and name, its entries, and every error with its 1-based line.
std::string summary(const DefinitionsParseResult& result) {
    std::string out;
    // Adds nothing for a well-formed type. Stored lines count from 0, hence the + 1. The pointer
    // is dereferenced unchecked, so callers must pass a non-null type.
    auto error = [&](const AstType* type) {
        if (const auto* e = type->as<AstTypeError>()) out += " error@" + std::to_string(e->location.begin.line + 1);
    };
    for (const AstStat* stat : result.declarations) {
        if (const auto* g = stat->as<AstStatDeclareGlobal>()) {
            out += "global " + std::string(g->name.name);
            error(g->type);
        } else if (const auto* c = stat->as<AstStatDeclareExternType>()) {
            out += "type " + std::string(c->name.name);
            // A type declared without "extends" has an empty superName, so the " < " part is left
            // out.
            if (!c->superName.name.empty()) out += " < " + std::string(c->superName.name);
            for (const AstDeclaredProp& prop : c->props) {
                // An entry whose name could not be read still prints its kind: " prop " + "" + "
                // error@3" gives the double space in "prop  error@3" below.
                out += std::string(prop.isMethod ? " method " : " prop ") + std::string(prop.name.name);
                error(prop.type);
            }
            if (c->indexer != nullptr) out += " indexer";
        } else if (const auto* a = stat->as<AstStatTypeAlias>()) {
            out += "alias " + std::string(a->name.name);
        } else if (const auto* e = stat->as<AstStatError>()) {
            out += "error@" + std::to_string(e->location.begin.line + 1);
        }
        // Added for every statement, so a kind not handled above shows up as a blank line and
        // fails the comparison.
        out += "\n";
    }
    return out;
}

TEST(LuauDefinitions, DeclarationsAndRecoveryFromErrors) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"declare x: number\nexport type V = vector\ntype W = {V}\n", "global x\nalias V\nalias W\n"},
        {"declare extern type Part extends Instance with\n    Size: Vector3\n"
         "    function Move(self, by: Vector3, ...: any): ()\n    [string]: any\nend\n",
         "type Part < Instance prop Size method Move indexer\n"},
        {"declare class Model\n    Name: string\nend\n", "type Model prop Name\n"},
        // A broken type stands in its declaration's place; the next line goes on.
        {"declare a: (number ->\ndeclare b: string\n", "global a error@1\nglobal b\n"},
        // A broken entry is skipped to the next line, inside the type.
        {"declare extern type T with\n    A: (\n    function (self)\n    B: number\nend\n",
         "type T prop A error@3 prop  error@3 prop B\n"},
        // A type left open ends where the next declaration begins.
        {"declare extern type T with\n    A: number\ndeclare b: string\n", "type T prop A\nerror@3\nglobal b\n"},
        {"declare extern type T with\n    A: number\n", "type T prop A\nerror@3\n"},
        {"nonsense here\ndeclare b: string\n", "error@1\nglobal b\n"},
        {"declare extern type T\n    A: number\nend\ndeclare b: string\n", "error@2\nglobal b\n"},
        {"\"unfinished\ndeclare b: string\n", "error@1\n"},
    };
    // The parse result is a temporary that lives until this full expression ends, long enough for
    // summary to copy the names out.
    for (const Case& c : cases) EXPECT_EQ(summary(parseDefinitions(c.source)), c.expected) << c.source;
}

TEST(LuauDefinitions, ScriptsHaveNoDeclarations) {
    EXPECT_FALSE(parse("declare x: number\n").ok());
    EXPECT_FALSE(parse("declare extern type T with\nend\n").ok());
}

}  // namespace
}  // namespace orvane::luau
