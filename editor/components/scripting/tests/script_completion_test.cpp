/*
 * Drives the suggestion engine from short scripts whose caret is marked, and checks which words
 * come back and in what order. Most tests go through suggest(), which splits the marked script
 * with at() and passes the pieces to one engine shared by the whole program; has() and indexOf()
 * then read the list. Tests that count analyses create their own engine, because the shared
 * counter and any kept analysis depend on what ran before. The comparison, prefix and offset
 * functions are tested directly, and the last two tests load definition texts into fresh
 * environments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "editor/components/scripting/script_completion.h"
#include "editor/components/scripting/script_types.h"
#include "engine/script/definitions/definitions.h"

namespace orvane::editor {
namespace {

// A script with the caret marked by '|': the suggestions there, with the identifier letters just
// before the caret as the typed prefix.
struct Request {
    // The script without the marker.
    std::string text;
    // Zero-based, like the column below, which counts bytes from the start of the line.
    int line = 0;
    int column = 0;
    // Must equal the text that ends at the caret; the engine answers a mismatch with an empty
    // list.
    std::string prefix;
};

Request at(std::string marked) {
    Request r;
    // The first '|' is taken as the caret, so a script that uses the character itself, as in a
    // union type, may do so only after the marker. Without a marker find gives npos and the erase
    // below throws std::out_of_range.
    const size_t caret = marked.find('|');
    r.text = marked.erase(caret, 1);
    size_t lineStart = 0;
    for (size_t i = 0; i < caret; ++i) {
        if (r.text[i] == '\n') {
            ++r.line;
            // The line starts after its newline, so a caret right behind a newline gets column 0
            // and an empty prefix.
            lineStart = i + 1;
        }
    }
    r.column = int(caret - lineStart);
    // Walks back over letters, digits and '_' but not past the line start, so the prefix never
    // spans two lines. It stays empty right after '.', ':' or a quote. The cast matters because
    // isalnum is undefined for the negative values that bytes of UTF-8 text can have as plain
    // char.
    size_t start = caret;
    while (start > lineStart && (std::isalnum(static_cast<unsigned char>(r.text[start - 1])) || r.text[start - 1] == '_')) --start;
    r.prefix = r.text.substr(start, caret - start);
    return r;
}

// One engine for the whole program: the environment is built once, as in the editor.
ScriptCompletion& engine() {
    // Built on the first call and kept until the program ends, so its analysis state carries over
    // from test to test.
    static ScriptCompletion completion;
    return completion;
}

// The extra words are passed on as further candidates beside those the analysis finds; they go
// through the same prefix matching.
std::vector<std::string> suggest(const std::string& marked, const std::vector<std::string>& extra = {}) {
    const Request r = at(marked);
    return engine().complete(r.text, r.line, r.column, r.prefix, extra);
}

bool has(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A missing word gives -1, which is below each real position. In an EXPECT_LT a missing right-hand
// word therefore fails, while a missing left-hand word passes; where that matters, presence is
// asserted first.
long indexOf(const std::vector<std::string>& list, std::string_view word) {
    auto it = std::find(list.begin(), list.end(), word);
    return it == list.end() ? -1 : long(it - list.begin());
}

// Used for failure messages, so that a failed check shows the whole list.
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& word : list) out += word + " ";
    return out;
}

// The result is a class of match where lower is better: 0 for a prefix in the same case, 1 for a
// prefix ignoring case, 2 for letters found in order with gaps, -1 for no match. "GetChildren"
// takes "gc" through its G and C, while "abc" refuses "acb" because the order differs. "xab"
// refuses "ab", so even a match with gaps must begin at the word's first letter. An empty prefix
// matches with 0.
TEST(PrefixMatch, ClassesOfMatch) {
    struct Case {
        const char* word;
        const char* prefix;
        int expected;
    } cases[] = {
        {"print", "", 0},          {"print", "pri", 0},           {"Print", "pri", 1},
        {"GetChildren", "Get", 0}, {"getfenv", "Get", 1},         {"GetChildren", "gc", 2},
        {"FindFirstChild", "gc", -1}, {"gcinfo", "gc", 0},        {"pr", "print", -1},
        {"", "a", -1},             {"abc", "acb", -1},            {"aXbXc", "abc", 2},
        {"Abc", "ab", 1},          {"xab", "ab", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(prefixMatch(c.word, c.prefix), c.expected) << c.word << " / " << c.prefix;
}

TEST(SuggestionLess, OrdersByLowerCaseThenUpperFirstThenLength) {
    // The first position decides: 'A' and 'a' are equal ignoring case, and upper case goes first.
    // Comparing the whole words in lower case would give the opposite answer, since "abd" sorts
    // after "abc".
    EXPECT_TRUE(suggestionLess("ABd", "abc"));
    EXPECT_FALSE(suggestionLess("abc", "ABd"));
    EXPECT_TRUE(suggestionLess("ab", "abc"));
    EXPECT_FALSE(suggestionLess("abc", "ab"));
    EXPECT_TRUE(suggestionLess("Abc", "abc"));  // equal ignoring case: upper case first
    EXPECT_TRUE(suggestionLess("a_b", "ab"));   // '_' (95) below 'b' (98)
    // A word is not less than itself; standard sorting needs such a strict order.
    EXPECT_FALSE(suggestionLess("abc", "abc"));
    // Bytes compare as signed: a UTF-8 byte sorts before ASCII.
    EXPECT_TRUE(suggestionLess("a\xC3\xA9", "ab"));
}

TEST(CaretOffset, LinesAndColumnsInBytes) {
    EXPECT_EQ(caretOffset("ab\ncd", 0, 0), 0u);
    EXPECT_EQ(caretOffset("ab\ncd", 1, 2), 5u);
    EXPECT_EQ(caretOffset("ab\ncd", 0, 3), 3u);  // the newline itself is still within the text
    // 3 + 3 = 6 lies beyond the 5 bytes of the text.
    EXPECT_EQ(caretOffset("ab\ncd", 1, 3), std::nullopt);
    EXPECT_EQ(caretOffset("ab\ncd", 2, 0), std::nullopt);
    // A final newline opens an empty last line in which the caret may stand.
    EXPECT_EQ(caretOffset("ab\n", 1, 0), 3u);
}

TEST(ScriptCompletion, PrintForPri) {
    const auto list = suggest("pri|");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], "print");
}

TEST(ScriptCompletion, ExactMatchesBeforeCaseInsensitiveAndScattered) {
    // "GetChildren" is handed in as an extra word to compete with the global "getfenv": the first
    // matches "Get" with class 0, the second with class 1.
    const auto get = suggest("Get|", {"GetChildren"});
    ASSERT_TRUE(has(get, "GetChildren")) << joined(get);
    ASSERT_TRUE(has(get, "getfenv")) << joined(get);
    EXPECT_LT(indexOf(get, "GetChildren"), indexOf(get, "getfenv"));

    // "GetChildren" matches with gaps and stays in the list behind the true prefix "gcinfo";
    // "FindFirstChild" has no 'g' and is dropped although it was passed in.
    const auto gc = suggest("gc|", {"GetChildren", "FindFirstChild"});
    EXPECT_TRUE(has(gc, "GetChildren")) << joined(gc);
    EXPECT_FALSE(has(gc, "FindFirstChild"));
    EXPECT_EQ(gc[0], "gcinfo");
}

TEST(ScriptCompletion, SameClassAndRankSortByName) {
    // With an empty prefix the three extra words share class 0 and the same rank, which leaves the
    // order to suggestionLess.
    const auto list = suggest("local x = |", {"abc", "ABd", "ab"});
    EXPECT_LT(indexOf(list, "ab"), indexOf(list, "abc"));
    EXPECT_LT(indexOf(list, "ABd"), indexOf(list, "abc"));
}

TEST(ScriptCompletion, AWordTypedWholeStaysAndComesFirst) {
    // A complete name is never pushed aside by a longer or looser one: Enter must not rewrite it.
    const struct {
        const char* marked;
        std::vector<std::string> extra;
        const char* word;
    } cases[] = {
        {"local alpha = 1\nlocal alphabet = 2\nprint(alpha|", {"alpha"}, "alpha"},
        {"local b2 = 1\nprint(b2|", {}, "b2"},
        {"workspace.Part|", {"Part", "Parent"}, "Part"},
    };
    for (const auto& c : cases) {
        const auto list = suggest(c.marked, c.extra);
        ASSERT_FALSE(list.empty()) << c.marked;
        // The rivals are real matches: "alphabet" begins with "alpha", and "Parent" contains P, a,
        // r, t in order.
        EXPECT_EQ(list[0], c.word) << joined(list);
        // "alpha" is both a local of the script and an extra word, yet must be listed once.
        EXPECT_EQ(std::count(list.begin(), list.end(), c.word), 1) << joined(list);
    }
    // While the word is unfinished, the longer candidates remain on offer.
    EXPECT_TRUE(has(suggest("workspace.Par|", {"Part"}), "Parent"));
    EXPECT_TRUE(has(suggest("local alpha = 1\nprint(alp|"), "alpha"));
}

TEST(ScriptCompletion, OneAnalysisPerWord) {
    // A separate engine, so that the counter starts at 0.
    ScriptCompletion completion;
    const std::string base = "local value = 1\n";
    std::vector<std::string> previous;
    for (std::string typed : {"p", "pr", "pri", "prin"}) {
        const std::string text = base + typed;
        const auto list = completion.complete(text, 1, int(typed.size()), typed, {});
        // Only the word at the caret grows; the text around it is unchanged, so the first analysis
        // serves all four requests.
        EXPECT_EQ(completion.analysisCount(), 1) << typed;
        if (!previous.empty()) {
            // A word that matches a longer prefix also matches the shorter one, so typing on can
            // only narrow the list.
            EXPECT_LE(list.size(), previous.size()) << typed;
        }
        EXPECT_TRUE(has(list, "print")) << typed;
        previous = list;
    }
    // Deleting letters of the same word still reuses the analysis.
    completion.complete(base + "p", 1, 1, "p", {});
    EXPECT_EQ(completion.analysisCount(), 1);
    // A character typed elsewhere, or another word, analyses again.
    completion.complete("local values = 1\npr", 1, 2, "pr", {});
    EXPECT_EQ(completion.analysisCount(), 2);
    completion.complete("local values = 1\npr x", 1, 4, "x", {});
    // Here the text is nearly the same but the word at the caret is another one, starting at
    // column 3.
    EXPECT_EQ(completion.analysisCount(), 3);
}

TEST(ScriptCompletion, NoSuggestionsForAnImpossibleCaret) {
    ScriptCompletion completion;
    EXPECT_TRUE(completion.complete("print", 1, 0, "", {}).empty());         // line beyond the last
    EXPECT_TRUE(completion.complete("print\nx", 1, 2, "", {}).empty());      // column beyond the text
    // Column 3 leaves "pri" before the caret; "pra" differs from it in the last letter.
    EXPECT_TRUE(completion.complete("print", 0, 3, "pra", {}).empty());      // prefix longer than the text before
    EXPECT_TRUE(completion.complete("print", 0, 3, "xr", {}).empty());       // prefix not the text before
    // A rejected request must return before any analysis is made.
    EXPECT_EQ(completion.analysisCount(), 0);
}

TEST(ScriptCompletion, MetamethodNamesAreNeverOffered) {
    const auto list = suggest("local v = Vector3.new(1, 2, 3)\nv.|");
    // Shows that the list has real members, so the loop below does not pass merely on an empty
    // one.
    EXPECT_TRUE(has(list, "X")) << joined(list);
    EXPECT_TRUE(has(list, "Magnitude"));
    for (const std::string& word : list) EXPECT_FALSE(word.starts_with("__")) << word;
    // Typing the underscores does not bring the names out either; the prefix here is "__".
    const auto withPrefix = suggest("local v = Vector3.new(1, 2, 3)\nv.__|");
    for (const std::string& word : withPrefix) EXPECT_FALSE(word.starts_with("__")) << word;
}

TEST(ScriptCompletion, StringSuggestionsComeWithoutQuotes) {
    // The string is still open, and the typed prefix is "Pa" without the quote. The candidates
    // depend on the function being called and its argument.
    const auto list = suggest("local p = Instance.new(\"Pa|");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], "Part");
    const auto services = suggest("local players = game:GetService(\"|\")");
    EXPECT_TRUE(has(services, "Players")) << joined(services);
    EXPECT_TRUE(has(services, "Workspace"));
    // Only the string's own candidates: no globals inside a string.
    EXPECT_FALSE(has(services, "print"));
    // The argument of print has no fixed set of values, so the list is empty instead of falling
    // back to globals.
    EXPECT_TRUE(suggest("print(\"hel|").empty());
}

TEST(ScriptCompletion, KeywordThatFitsTheExpectedTypeRanksWithFittingWords) {
    // Candidates that fit the expected boolean come first, then other words, then keywords. "true"
    // is a keyword that is also a fitting value, so it moves to the front, whereas "not" stays
    // behind.
    const auto list = suggest("local flag = true\nlocal b: boolean = |", {"other"});
    const long trueAt = indexOf(list, "true");
    ASSERT_GE(trueAt, 0) << joined(list);
    EXPECT_LT(trueAt, indexOf(list, "print"));  // rank 0 before rank 1
    EXPECT_LT(indexOf(list, "flag"), indexOf(list, "print"));
    EXPECT_LT(indexOf(list, "print"), indexOf(list, "not"));  // rank 1 before keywords
    EXPECT_LT(indexOf(list, "other"), indexOf(list, "not"));
    // nil fits only where nil is allowed.
    const auto optional = suggest("local p: Part? = |");
    // "Part?" accepts nil, so nil moves ahead of print; in the boolean list, checked next, it
    // stays behind.
    EXPECT_LT(indexOf(optional, "nil"), indexOf(optional, "print"));
    EXPECT_GT(indexOf(list, "nil"), indexOf(list, "print"));
}

TEST(ScriptCompletion, ExtraWordsAppearOnceWithTheAnalysisRank) {
    // "true" comes both from the analysis and from the extra words; when the two are merged, the
    // better rank from the analysis has to win.
    const auto list = suggest("local b: boolean = |", {"true", "Baseplate", "Baseplate"});
    EXPECT_EQ(std::count(list.begin(), list.end(), "true"), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), "Baseplate"), 1);
    EXPECT_LT(indexOf(list, "true"), indexOf(list, "Baseplate"));  // true keeps rank 0
    EXPECT_LT(indexOf(list, "Baseplate"), indexOf(list, "not"));     // extra words rank 1
}

TEST(ScriptCompletion, NothingInsideComments) {
    EXPECT_TRUE(suggest("-- pri|").empty());
    // The caret's own line shows no comment sign, so the open block comment must be carried over
    // from the line before.
    EXPECT_TRUE(suggest("--[[ long\n pri|").empty());
    EXPECT_FALSE(suggest("--[[ long ]] pri|").empty());
    EXPECT_FALSE(suggest("-- note\npri|").empty());
}

// What follows '.' and ':' on values of many kinds.
TEST(ScriptCompletion, MembersByType) {
    // After '.' come properties, events and functions declared without self; after ':' come those
    // called with self, so M.go and M:run never share a list. The types are inferred through
    // locals, loops, casts, operators and calls. Where a type cannot be found, as with
    // unknownThing, neither members nor globals may appear. A row with both lists empty checks
    // only that the request returns.
    struct Case {
        const char* script;
        std::vector<const char*> present;
        // The present and absent lists are samples; other words in the result do not fail the row.
        std::vector<const char*> absent;
    } cases[] = {
        {"workspace.|", {"Name", "Parent", "ChildAdded"}, {"FindFirstChild", "GetChildren", "print"}},
        {"workspace:|", {"FindFirstChild", "GetChildren", "Destroy"}, {"Name", "ChildAdded"}},
        {"game.Workspace.|", {}, {"FindFirstChild"}},
        {"local p = Instance.new(\"Part\")\np.|", {"Anchored", "Size", "Changed", "Name"}, {"Destroy"}},
        {"local p = Instance.new(\"Part\")\np.Changed:|", {"Connect", "Once", "Wait"}, {}},
        {"local players = game:GetService(\"Players\")\nplayers:|", {"GetPlayers", "FindFirstChild"}, {}},
        {"game:GetService(\"Players\").|", {"PlayerAdded"}, {"GetPlayers"}},
        {"local s = \"text\"\ns:|", {"upper", "format", "split"}, {}},
        {"local s = \"text\"\ns.|", {}, {"upper"}},
        {"string.|", {"format", "upper", "split"}, {}},
        {"math.|", {"floor", "pi", "clamp"}, {}},
        {"table.|", {"insert", "clone"}, {"getn", "foreach"}},
        {"task.|", {"wait", "spawn", "delay"}, {}},
        {"Enum.KeyCode.|", {"Space", "A", "F12"}, {}},
        {"Vector3.|", {"new", "zero"}, {}},
        {"local t = {alpha = 1, beta = \"b\"}\nt.|", {"alpha", "beta"}, {}},
        {"local M = {}\nfunction M.go() end\nfunction M:run() end\nM.size = 3\nM.|", {"go", "size"}, {"run"}},
        {"local M = {}\nfunction M.go() end\nfunction M:run() end\nM:|", {"run"}, {"go"}},
        {"local M = {}\nfunction M:run()\n  self.count = 1\n  self:|\nend", {}, {}},
        {"for _, child in ipairs(workspace:GetChildren()) do\n  child.|\nend", {"Name", "Parent"}, {}},
        {"for i, child in pairs(workspace:GetDescendants()) do\n  child:|", {"IsA"}, {}},
        {"local x: Part\nx.|", {"Anchored"}, {}},
        {"type Point = {px: number, py: number}\nlocal p: Point\np.|", {"px", "py"}, {}},
        {"local found = workspace:FindFirstChild(\"A\")\nfound.|", {"Name"}, {}},
        {"local a = (Instance.new(\"Part\") :: Part).|", {"Anchored"}, {}},
        {"local c = Color3.new(1, 0, 0)\nc.|", {"R", "G", "B"}, {}},
        {"local u = UDim2.new(0, 1, 0, 2)\nu.|", {"X", "Y"}, {}},
        {"local d = Vector3.new() + Vector3.new()\nd.|", {"X", "Unit"}, {}},
        {"script.|", {"Name", "Parent"}, {}},
        {"local label = Instance.new(\"TextLabel\")\nlabel.|", {"Text"}, {"Anchored"}},
        {"workspace.Baseplate.|", {}, {"Name", "print"}},
        {"local unknownThing = foo()\nunknownThing.|", {}, {"Name", "print"}},
    };
    for (const Case& c : cases) {
        const auto list = suggest(c.script);
        for (const char* word : c.present) EXPECT_TRUE(has(list, word)) << c.script << "\nmissing " << word << "\ngot " << joined(list);
        for (const char* word : c.absent) EXPECT_FALSE(has(list, word)) << c.script << "\nunexpected " << word;
    }
}

// Which names are in scope at the caret.
TEST(ScriptCompletion, ScopeAtTheCaret) {
    // A block closed before the caret hides its locals, and an open one adds its own keywords,
    // such as break and end in a loop. The body of repeat is still visible after until. The broken
    // line "local = = 2" must not lose the locals before or after it, and a local declared below
    // the caret is not offered.
    struct Case {
        const char* script;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"local alpha = 1\nlocal function f(beta)\n  local gamma = 2\n  |\nend", {"alpha", "beta", "gamma", "f", "print"}, {}},
        {"do local inner = 1 end\n|", {}, {"inner"}},
        {"for index = 1, 10 do\n  |\nend", {"index", "break", "continue", "end"}, {}},
        {"for index = 1, 10 do end\n|", {}, {"index", "break", "end"}},
        {"repeat local last = 1 until |", {"last"}, {}},
        {"local function outer()\n  local zeta = 1\n  ze|", {"zeta"}, {}},
        {"local a = 1\nlocal = = 2\nlocal b = 2\n|", {"a", "b"}, {}},
        {"local ready = true\nif ready then\n  |", {"else", "elseif", "end", "ready"}, {}},
        {"while true do\n  local w = 1\n  print(|", {"w", "true", "nil"}, {"break", "local"}},
        {"globalCount = 5\n|", {"globalCount", "local", "function"}, {"end"}},
        {"local t = {\n  key = |", {"print", "true"}, {}},
        {"local s = `value {|", {"print"}, {}},
        {"local function f(a: number, b)\n  return a + |", {"a", "b", "f"}, {}},
        {"local later = 1", {}, {}},
        {"|\nlocal later = 1", {"print"}, {"later"}},
    };
    for (const Case& c : cases) {
        const std::string script = c.script;
        // at() throws on a script without a marker, so such a row is passed over.
        if (script.find('|') == std::string::npos) continue;
        const auto list = suggest(script);
        for (const char* word : c.present) EXPECT_TRUE(has(list, word)) << c.script << "\nmissing " << word << "\ngot " << joined(list);
        for (const char* word : c.absent) EXPECT_FALSE(has(list, word)) << c.script << "\nunexpected " << word;
    }
}

TEST(ScriptCompletion, WordsThatContinueAnOpenStatement) {
    // The condition is complete, so the word being typed can only carry the statement on, which
    // calls for a keyword rather than a name.
    EXPECT_TRUE(has(suggest("local ready = true\nif ready th|"), "then"));
    EXPECT_TRUE(has(suggest("while running d|"), "do"));
    EXPECT_TRUE(has(suggest("for i = 1, 3 d|"), "do"));
}

TEST(ScriptCompletion, TypeNamesInAnnotations) {
    // After the colon a type is expected: classes, primitives and the script's own alias qualify,
    // values such as print do not.
    const auto list = suggest("type Mine = number\nlocal x: |");
    EXPECT_TRUE(has(list, "Part")) << joined(list);
    EXPECT_TRUE(has(list, "number"));
    EXPECT_TRUE(has(list, "Mine"));
    EXPECT_FALSE(has(list, "print"));
}

TEST(ScriptCompletion, PropertyValuesOfEnumLikeStrings) {
    // A property of fixed names suggests them inside the string.
    const auto list = suggest("local p = Instance.new(\"Part\")\np.Shape = \"|\"");
    // The candidates come from the type of the property on the left side, for an assignment as
    // well as for the comparison below, whose string and if are both unfinished.
    EXPECT_TRUE(has(list, "Ball")) << joined(list);
    EXPECT_TRUE(has(list, "Block"));
    const auto compare = suggest("local p = Instance.new(\"Part\")\nif p.Shape == \"B|");
    EXPECT_TRUE(has(compare, "Ball")) << joined(compare);
}

// Every caret position of scripts in every state of being typed: whatever the text, a request
// answers, never offers the typed word itself nor a "__" name.
TEST(ScriptCompletion, AnswersAtEveryCaretOfHalfTypedScripts) {
    // One string that mixes what is hard to read while half typed: nested interpolation, a level-2
    // long string that "]]" does not close, an unterminated quote, unbalanced brackets, a block
    // comment left open and two-byte letters.
    const std::string nasty =
        "local t = {a = 1, [\"b\"] = `x{y}z`, --[[ c ]] f = function(self, ...) return ... end}\n"
        "for i, v in ipairs(t) do if v.a then print(`{v.b\n"
        "local s = [==[ long ]] still ]==] .. 'q\\'' .. \"unterminated\n"
        "repeat local u = (((1 + 2) * 3 until u == game:GetService(\"Players\"):\n"
        "type T<U> = {x: U, y: (number) -> ...string} export type V = T<number>?\n"
        "local w: T<number> = if a then b elseif c then d else e :: any\n"
        "--[=[ open comment\n"
        "workspace.Part.\xC3\xA9t\xC3\xA9 = 3 --\n";
    // Shared by all requests below, so reuse and renewal of the analysis are exercised along the
    // way.
    ScriptCompletion completion;
    // Splits the text as at() does, but from a byte offset instead of a marker.
    auto requestAt = [&](const std::string& text, size_t offset) {
        int line = 0;
        size_t lineStart = 0;
        for (size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        size_t start = offset;
        while (start > lineStart && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_')) --start;
        const std::string prefix = text.substr(start, offset - start);
        const auto list = completion.complete(text, line, int(offset - lineStart), prefix, {"Extra"});
        for (size_t i = 0; i < list.size(); ++i) {
            // The typed word may stand at index 0 and nowhere else.
            if (i > 0) EXPECT_NE(list[i], prefix) << "a word typed whole comes first";
            EXPECT_FALSE(list[i].starts_with("__")) << list[i];
        }
    };
    // The caret moves through the finished text, including the end and the middle of a two-byte
    // letter.
    for (size_t offset = 0; offset <= nasty.size(); ++offset) requestAt(nasty, offset);
    // The text is cut at each length with the caret at its end, as if it were being typed from the
    // start.
    for (size_t length = 0; length <= nasty.size(); ++length) requestAt(nasty.substr(0, length), length);
    // The loops make 2 * (size + 1) requests. Those within one word may share an analysis, but
    // more than size must remain, which shows that requests were really analysed and not turned
    // away.
    EXPECT_GT(completion.analysisCount(), int(nasty.size()));
}

TEST(ScriptDefinitions, EngineDefinitionsReadWithoutProblems) {
    TypeEnvironment env;
    EXPECT_TRUE(readDefinitions(standardLibraryDefinitions(), env).empty());
    // The engine's definitions are added to the environment that already holds the standard
    // libraries.
    const auto problems = readDefinitions(generateDefinitions(true), env);
    for (const auto& problem : problems) ADD_FAILURE() << problem.line << ": " << problem.message;
    ASSERT_NE(env.findType("Part"), nullptr);
    EXPECT_EQ(env.findType("Part")->kind, TypeKind::Class);
    ASSERT_NE(env.findGlobal("game"), nullptr);
    // A global's type is the class itself, so the name read here is the class name and not the
    // variable's.
    EXPECT_EQ(env.findGlobal("game")->name, "DataModel");
}

TEST(ScriptDefinitions, ProblemsNameTheirLineAndTheRestStillLoads) {
    TypeEnvironment env;
    // Each literal is one line of the text, counted from 1.
    const auto problems = readDefinitions(
        "declare good: number\n"
        "declare bad: (number ->\n"
        "declare extern type Thing with\n"
        "    Size: Missing\n"
        "    Count: number\n"
        "end\n"
        "nonsense here\n",
        env);
    // Exactly three: a bad declaration must not cause further reports for the lines after it.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].line, 7);
    EXPECT_EQ(problems[1].line, 4);
    EXPECT_EQ(problems[2].line, 2);
    EXPECT_NE(env.findGlobal("good"), nullptr);
    ASSERT_NE(env.findType("Thing"), nullptr);
    // Count follows the member with the unknown type, so one bad member costs neither the class
    // nor its later members.
    EXPECT_NE(findMember(env.findType("Thing"), "Count"), nullptr);
}

}  // namespace
}  // namespace orvane::editor
