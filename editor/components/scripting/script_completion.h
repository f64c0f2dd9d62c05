#pragma once
// Script suggestions: the words to offer at the caret of a script, from an analysis of the script
// on our Luau front end with the standard libraries and the engine's definitions as its globals.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::editor {

class OneScript;

class ScriptCompletion {
public:
    struct Candidate {
        std::string text;
        int32_t rank = 1;  // 0 fits the type expected at the caret, 2 keyword, 1 anything else
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    ScriptCompletion();
    ~ScriptCompletion();
    ScriptCompletion(const ScriptCompletion&) = delete;
    ScriptCompletion& operator=(const ScriptCompletion&) = delete;

    // The suggestions at the caret (0-based line, column in bytes of that line) after the typed
    // prefix, best first. Extra words are names the caller found itself; they rank as ordinary words.
    std::vector<std::string> complete(const std::string& text, int line, int column, const std::string& prefix,
                                      const std::vector<std::string>& extraWords);

    // How many analyses have run (one per word position; typing more letters of a word reuses it).
    int analysisCount() const { return analyses_; }

private:
    std::vector<Candidate> analyze(const std::string& text, int line, int column);

    std::unique_ptr<OneScript> analyzer;
    std::string lastKey;
    std::vector<Candidate> lastCandidates;
    int analyses_ = 0;
};

// The byte offset of (line, column) in the text; nothing when the line does not exist or the
// offset lies beyond the end of the text.
std::optional<size_t> caretOffset(std::string_view text, int line, int column);

// How a word matches the typed prefix: 0 begins with it exactly (or the prefix is empty), 1 begins
// with it ignoring case, 2 same first letter and every letter of the prefix in order, -1 no match.
int prefixMatch(std::string_view word, std::string_view prefix);

// The order of suggestions of the same match and rank: by lower-cased bytes, upper case before
// lower case where they are equal, a prefix before the longer word.
bool suggestionLess(std::string_view a, std::string_view b);

}  // namespace orvane::editor
