#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/components/code_editor/text_editor.h"

#include <imgui_internal.h>
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

// The widget in a window filling the display, with a clock the test moves.
struct Fixture {
    test::HeadlessImGui ui;
    TextEditor editor;
    double now = 0;
    std::vector<TextEditor::AutoCompleteState> requests;
    std::vector<std::string> answer = {"print", "pairs"};
    int changes = 0;

    Fixture() {
        editor.clock = [this] { return now; };
        TextEditor::AutoCompleteSettings settings;
        settings.triggerCharacters = ".:";
        settings.delaySeconds = 0.1;
        settings.popupWidthCharacters = 34;
        settings.showEmpty = true;
        settings.inStrings = true;
        settings.callback = [this](TextEditor::AutoCompleteState& state) {
            requests.push_back(state);
            state.suggestions = answer;
        };
        editor.setAutoComplete(settings);
        editor.setChangeCallback([this] { ++changes; });
    }

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Code", nullptr, ImGuiWindowFlags_NoDecoration);
        editor.render("##code");
        ImGui::End();
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    // Clicks into the text so the widget has the keyboard.
    void focus() {
        ui.settle(drawer());
        ui.click(400, 300, drawer());
    }
    void type(std::string_view text) { ui.typeText(text, drawer()); }
    void key(ImGuiKey key) { ui.pressKey(key, drawer()); }
    void chord(ImGuiKey key) { ui.keyChord(ImGuiMod_Ctrl, key, drawer()); }
    void wait(double seconds) {
        now += seconds;
        ui.frame(drawer());
    }
};

TEST(TextEditorWidget, TypingEditsTheTextAndReportsChanges) {
    Fixture f;
    f.editor.setText("");
    f.focus();
    EXPECT_EQ(f.changes, 0);  // setting the text is no edit
    f.type("local x");
    EXPECT_EQ(f.editor.text(), "local x");
    EXPECT_EQ(f.changes, 1);
    f.key(ImGuiKey_Enter);
    f.type("\xC3\xA9");  // é: one character, two bytes
    EXPECT_EQ(f.editor.text(), "local x\n\xC3\xA9");
    EXPECT_EQ(f.editor.caret(), (TextEditor::DocPos{1, 1}));
    f.key(ImGuiKey_LeftArrow);
    EXPECT_EQ(f.editor.caret(), (TextEditor::DocPos{1, 0}));
    f.key(ImGuiKey_Backspace);  // joins the lines
    EXPECT_EQ(f.editor.text(), "local x\xC3\xA9");
    f.chord(ImGuiKey_Z);
    EXPECT_EQ(f.editor.text(), "local x\n\xC3\xA9");
    f.chord(ImGuiKey_Y);
    EXPECT_EQ(f.editor.text(), "local x\xC3\xA9");
    // Clipboard: select all, copy, paste twice at the end.
    f.chord(ImGuiKey_A);
    f.chord(ImGuiKey_C);
    f.key(ImGuiKey_End);
    f.chord(ImGuiKey_V);
    EXPECT_EQ(f.editor.text(), "local x\xC3\xA9local x\xC3\xA9");
    f.chord(ImGuiKey_A);
    f.chord(ImGuiKey_X);
    EXPECT_EQ(f.editor.text(), "");
    f.key(ImGuiKey_Tab);
    EXPECT_EQ(f.editor.text(), "\t");
}

// The frame's input as steps, when Dear ImGui takes every queued event in one frame (as the editor
// has it while code has the keyboard): repeated presses, modifiers of the moment, characters in
// between, and no key the caller does not watch.
TEST(KeyboardSteps, EveryPressAndCharacterOfTheFrameInOrder) {
    test::HeadlessImGui ui({.width = 800, .height = 600, .deltaTime = 0.5f});  // slow frames: keys repeat
    ui.io().ConfigInputTrickleEventQueue = false;
    static constexpr ImGuiKey kWatched[] = {ImGuiKey_A, ImGuiKey_Backspace, ImGuiKey_S};
    auto tap = [&](ImGuiKey key) {
        ui.key(key, true);
        ui.key(key, false);
    };
    ui.key(ImGuiKey_A, true);
    ui.text("a");
    ui.key(ImGuiKey_A, false);
    tap(ImGuiKey_Backspace);
    tap(ImGuiKey_Backspace);
    tap(ImGuiKey_F);  // not watched
    ui.key(ImGuiMod_Ctrl, true);
    tap(ImGuiKey_S);
    ui.key(ImGuiMod_Ctrl, false);
    ui.key(ImGuiMod_Shift, true);
    tap(ImGuiKey_A);
    ui.text("A");
    std::vector<KeyboardStep> steps;
    ui.frame([&] { steps = keyboardStepsThisFrame(kWatched); });
    const std::vector<KeyboardStep> expected = {
        {ImGuiKey_A, 0, false, false, false},         {ImGuiKey_None, 'a', false, false, false},
        {ImGuiKey_Backspace, 0, false, false, false}, {ImGuiKey_Backspace, 0, false, false, false},
        {ImGuiKey_S, 0, true, false, false},          {ImGuiKey_A, 0, false, true, false},
        {ImGuiKey_None, 'A', false, true, false},
    };
    EXPECT_EQ(steps, expected);

    // Shift held on: it counts from the start of the next frame.
    ui.key(ImGuiKey_S, true);
    ui.frame([&] { steps = keyboardStepsThisFrame(kWatched, false); });
    EXPECT_EQ(steps, (std::vector<KeyboardStep>{{ImGuiKey_S, 0, false, true, false}}));
    // A key held on repeats only when asked for repeats.
    ui.frame([&] { steps = keyboardStepsThisFrame(kWatched, false); });
    EXPECT_TRUE(steps.empty());
    ui.frame([&] { steps = keyboardStepsThisFrame(kWatched); });
    EXPECT_EQ(steps, (std::vector<KeyboardStep>{{ImGuiKey_S, 0, false, true, false}}));
}

TEST(TextEditorWidget, ABurstWithinOneFrameIsTypedWholeAndInOrder) {
    Fixture f;
    f.editor.setText("");
    f.focus();
    f.ui.io().ConfigInputTrickleEventQueue = false;
    auto tap = [&](ImGuiKey key) {
        f.ui.key(key, true);
        f.ui.key(key, false);
    };
    for (char c : std::string("locall")) {
        f.ui.key(ImGuiKey(ImGuiKey_A + (c - 'a')), true);
        f.ui.text(std::string(1, c));
        f.ui.key(ImGuiKey(ImGuiKey_A + (c - 'a')), false);
    }
    tap(ImGuiKey_Backspace);
    f.ui.text(" x");
    tap(ImGuiKey_Enter);
    f.ui.text("y");
    tap(ImGuiKey_LeftArrow);
    tap(ImGuiKey_LeftArrow);
    f.ui.text("z");
    f.ui.frame(f.drawer());
    EXPECT_EQ(f.editor.text(), "local xz\ny");
    EXPECT_EQ(f.editor.caret(), (TextEditor::DocPos{0, 8}));
    EXPECT_EQ(f.changes, 1);
}

TEST(TextEditorWidget, SuggestionsAfterTheDelayAndAccepted) {
    Fixture f;
    f.focus();
    f.type("pri");
    EXPECT_TRUE(f.requests.empty());  // not before the delay
    f.wait(0.05);
    EXPECT_TRUE(f.requests.empty());
    f.wait(0.06);
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].searchTerm, "pri");
    EXPECT_EQ(f.requests[0].searchTermStart, (TextEditor::DocPos{0, 0}));
    EXPECT_EQ(f.requests[0].searchTermEnd, (TextEditor::DocPos{0, 3}));
    EXPECT_FALSE(f.requests[0].inString);
    ASSERT_TRUE(f.editor.popupOpen());
    f.key(ImGuiKey_DownArrow);
    EXPECT_EQ(f.editor.popupSelected(), 1);
    f.key(ImGuiKey_UpArrow);
    f.key(ImGuiKey_Enter);
    EXPECT_FALSE(f.editor.popupOpen());
    EXPECT_EQ(f.editor.text(), "print");  // the typed word is replaced, no newline

    // A trigger character asks with an empty word; Escape closes the list.
    f.type("(game.");
    f.wait(0.2);
    ASSERT_EQ(f.requests.size(), 2u);
    EXPECT_EQ(f.requests[1].searchTerm, "");
    EXPECT_EQ(f.requests[1].searchTermStart, (TextEditor::DocPos{0, 11}));
    EXPECT_TRUE(f.editor.popupOpen());
    f.key(ImGuiKey_Escape);
    EXPECT_FALSE(f.editor.popupOpen());
    // Moving the caret closes it; typing a letter of the word asks again.
    f.type("x");
    f.wait(0.2);
    ASSERT_TRUE(f.editor.popupOpen());
    f.key(ImGuiKey_LeftArrow);
    EXPECT_FALSE(f.editor.popupOpen());
    f.key(ImGuiKey_End);
    const size_t asked = f.requests.size();
    // A space closes it too and asks nothing.
    f.type(" ");
    f.wait(0.2);
    EXPECT_EQ(f.requests.size(), asked);
    EXPECT_FALSE(f.editor.popupOpen());
}

TEST(TextEditorWidget, EnterAfterAWholeNameEndsTheLine) {
    Fixture f;
    // Words beginning with the typed ones, the word typed whole first, as the script tabs answer.
    TextEditor::AutoCompleteSettings settings = f.editor.autoComplete();
    settings.callback = [&f](TextEditor::AutoCompleteState& state) {
        f.requests.push_back(state);
        for (const char* word : {"Part", "Parent", "Parts"}) {
            if (std::string_view(word).starts_with(state.searchTerm)) state.suggestions.push_back(word);
        }
    };
    f.editor.setAutoComplete(settings);
    f.editor.setText("workspace");
    f.focus();
    f.key(ImGuiKey_End);

    // The list of "Pa" is still up while "rt" is typed; Enter comes before the delay has passed.
    f.type(".Pa");
    f.wait(0.2);
    ASSERT_TRUE(f.editor.popupOpen());
    EXPECT_EQ(f.editor.popupItems(), (std::vector<std::string>{"Part", "Parent", "Parts"}));
    f.type("rt");
    f.key(ImGuiKey_Enter);
    EXPECT_EQ(f.editor.text(), "workspace.Part\n");
    EXPECT_FALSE(f.editor.popupOpen());

    // Chosen from the list, another name still replaces the word; Tab takes the word typed whole.
    f.type("Par");
    f.wait(0.2);
    f.key(ImGuiKey_DownArrow);
    f.key(ImGuiKey_Enter);
    EXPECT_EQ(f.editor.text(), "workspace.Part\nParent");
    f.key(ImGuiKey_Enter);
    f.type("Part");
    f.wait(0.2);
    ASSERT_TRUE(f.editor.popupOpen());
    f.key(ImGuiKey_Tab);
    EXPECT_EQ(f.editor.text(), "workspace.Part\nParent\nPart");

    // No list: Enter is a new line.
    f.type("s");
    f.key(ImGuiKey_Enter);
    EXPECT_EQ(f.editor.text(), "workspace.Part\nParent\nParts\n");
}

TEST(TextEditorWidget, CtrlSpaceAsksAtOnceAndEmptyListsSayNoSuggestions) {
    Fixture f;
    f.answer.clear();
    f.editor.setText("local a = b");
    f.focus();
    f.key(ImGuiKey_End);
    f.chord(ImGuiKey_Space);
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].searchTerm, "b");
    EXPECT_TRUE(f.editor.popupOpen());
    EXPECT_TRUE(f.editor.popupItems().empty());
    EXPECT_EQ(f.editor.text(), "local a = b");  // Ctrl+Space types nothing
}

// Numbers are not names: typing one opens no list, not even "No suggestions", and a full stop in
// it is a decimal point. Names with digits, and members after a call, still ask.
TEST(TextEditorWidget, TypingANumberAsksNothing) {
    Fixture f;
    f.answer.clear();
    f.focus();
    const struct {
        const char* typed;
        bool asks;
    } cases[] = {
        {"local t = 2", false}, {"2.5", false}, {" 0x1F", false}, {" .5", false}, {" 1e3", false},
        {" v2", true},          {" f(1).", true}, {" 3 ", false}, {"x", true},
    };
    for (const auto& c : cases) {
        const std::size_t before = f.requests.size();
        f.type(c.typed);
        f.wait(0.2);
        EXPECT_EQ(f.requests.size() > before, c.asks) << c.typed;
        EXPECT_EQ(f.editor.popupOpen(), c.asks) << c.typed;
        if (f.editor.popupOpen()) f.key(ImGuiKey_Escape);
    }
    EXPECT_EQ(f.editor.text(), "local t = 22.5 0x1F .5 1e3 v2 f(1). 3 x");
}

TEST(TextEditorWidget, NoListInCommentsAndStringsOnlyWhenAllowed) {
    Fixture f;
    f.editor.setText("-- pri\nx = \"pa\nlong = [[ab]]\ns = 'done' pr");
    f.focus();
    auto askAt = [&](int line, int column) {
        f.editor.model().setCaret({line, column});
        f.editor.requestSuggestions();
        return f.editor.popupOpen();
    };
    EXPECT_FALSE(askAt(0, 6));
    EXPECT_TRUE(f.requests.empty());
    EXPECT_TRUE(askAt(1, 7));
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_TRUE(f.requests.back().inString);
    EXPECT_TRUE(askAt(2, 10));
    EXPECT_TRUE(f.requests.back().inString);
    EXPECT_TRUE(askAt(2, 13));  // after the closing brackets
    EXPECT_FALSE(f.requests.back().inString);
    EXPECT_TRUE(askAt(3, 13));
    EXPECT_FALSE(f.requests.back().inString);
    EXPECT_EQ(f.requests.back().searchTerm, "pr");

    TextEditor::AutoCompleteSettings settings = f.editor.autoComplete();
    settings.inStrings = false;
    f.editor.setAutoComplete(settings);
    const size_t before = f.requests.size();
    EXPECT_FALSE(askAt(1, 7));
    EXPECT_EQ(f.requests.size(), before);
}

TEST(TextEditorWidget, OnlyVisibleLinesAreDrawn) {
    auto vertices = [](int lines) {
        Fixture f;
        std::string text;
        for (int i = 0; i < lines; ++i) text += "local value" + std::to_string(i) + " = workspace.Part\n";
        f.editor.setText(text);
        f.ui.settle(f.drawer());
        int count = 0;
        for (const ImDrawList* list : f.ui.drawData()->CmdLists) count += list->VtxBuffer.Size;
        return count;
    };
    const int small = vertices(100);
    const int large = vertices(10000);
    EXPECT_GT(small, 1000);
    EXPECT_LT(large, small * 3 / 2);
}

TEST(TextEditorWidget, MouseSetsTheCaretAndDragSelects) {
    Fixture f;
    f.editor.setText("first line\nsecond line\nthird");
    f.focus();
    // The click at the middle of the window lies below the text: the caret goes to the last line.
    EXPECT_EQ(f.editor.caret().line, 2);
    f.ui.mouseMove(400, 12);
    f.ui.frame(f.drawer());
    f.ui.mouseButton(0, true);
    f.ui.frame(f.drawer());
    f.ui.mouseMove(400, 60);
    f.ui.frame(f.drawer());
    f.ui.mouseButton(0, false);
    f.ui.frame(f.drawer());
    EXPECT_EQ(f.editor.model().selectedText(), "\nsecond line\nthird");
}

// Enter takes a suggestion only when the word as typed begins it; on any other word (a loose match,
// another case) and on the whole name Enter ends the line. Tab still takes any suggestion.
TEST(TextEditorWidget, EnterTakesOnlyASuggestionTheWordBegins) {
    const struct {
        const char *typed, *suggestion;
        bool takes;
    } cases[] = {
        {"b", "bit32", true}, {"", "Parent", true},     {"b2", "bit32", false}, {"part", "Part", false},
        {"Part", "Part", false}, {"Parts", "Part", false}, {"gam", "game", true},
    };
    for (const auto& c : cases) EXPECT_EQ(enterCompletes(c.typed, c.suggestion), c.takes) << c.typed << " " << c.suggestion;

    Fixture f;
    f.answer = {"bit32"};
    f.editor.setText("local q = ");
    f.focus();
    f.key(ImGuiKey_End);
    f.type("b2");
    f.wait(0.2);
    ASSERT_TRUE(f.editor.popupOpen());
    f.key(ImGuiKey_Enter);
    f.type("print(q)");
    EXPECT_EQ(f.editor.text(), "local q = b2\nprint(q)");
    f.type(" b2");
    f.wait(0.2);
    ASSERT_TRUE(f.editor.popupOpen());
    f.key(ImGuiKey_Tab);
    EXPECT_EQ(f.editor.text(), "local q = b2\nprint(q) bit32");
}

// The caret line stays in view: after many new lines in one slow frame, after a notice or a
// smaller panel takes height away, and on Ctrl+End when the caret is already at the end.
TEST(TextEditorWidget, TheCaretLineStaysInView) {
    Fixture f;
    float height = 300;
    float top = 0;  // a notice above the code takes this much
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, height));
        ImGui::Begin("Code", nullptr, ImGuiWindowFlags_NoDecoration);
        if (top > 0) ImGui::Dummy(ImVec2(10, top));
        f.editor.render("##code");
        ImGui::End();
    };
    auto caretShown = [&] {
        const ImGuiWindow* code = ImGui::GetCurrentContext()->NavWindow;
        const float lineHeight = std::floor(ImGui::GetFontSize() * 1.25f);
        const float y = f.editor.caret().line * lineHeight - code->Scroll.y;
        return y >= 0 && y + lineHeight <= code->Size.y;
    };
    f.editor.setText("-- top");
    f.ui.settle(draw);
    f.ui.click(400, 100, draw);
    f.ui.io().ConfigInputTrickleEventQueue = false;
    for (int i = 0; i < 40; ++i) {
        f.ui.key(ImGuiKey_Enter, true);
        f.ui.key(ImGuiKey_Enter, false);
    }
    f.ui.text("x");
    for (int i = 0; i < 3; ++i) f.ui.frame(draw);
    EXPECT_EQ(f.editor.caret().line, 40);
    EXPECT_TRUE(caretShown()) << "after many new lines at once";

    top = 60;
    for (int i = 0; i < 3; ++i) f.ui.frame(draw);
    EXPECT_TRUE(caretShown()) << "after a notice above the code";
    top = 0;
    height = 200;
    for (int i = 0; i < 3; ++i) f.ui.frame(draw);
    EXPECT_TRUE(caretShown()) << "in a smaller panel";

    // Scrolled away with the wheel, Ctrl+End brings the caret (already at the end) back.
    ImGui::SetScrollY(ImGui::GetCurrentContext()->NavWindow, 0);
    f.ui.frame(draw);
    ASSERT_FALSE(caretShown());
    f.ui.keyChord(ImGuiMod_Ctrl, ImGuiKey_End, draw);
    f.ui.frame(draw);
    EXPECT_TRUE(caretShown()) << "after Ctrl+End";
}

// On the last lines of the panel the list opens above the line instead of running past the panel.
TEST(TextEditorWidget, TheListOpensAboveTheLineWithoutRoomBelow) {
    Fixture f;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "local v" + std::to_string(i) + " = 1\n";
    f.editor.setText(text + "pr");
    f.ui.settle(f.drawer());
    f.focus();
    f.editor.model().setCaret({200, 2});
    f.key(ImGuiKey_End);
    f.ui.frame(f.drawer());
    f.editor.requestSuggestions();
    f.ui.frame(f.drawer());
    ASSERT_TRUE(f.editor.popupOpen());
    const auto [x0, y0, x1, y1] = f.editor.popupRect();
    EXPECT_LE(y1, 600);
    const float lineHeight = std::floor(13 * 1.25f);
    EXPECT_GT(y1 - y0, 2 * lineHeight);
    // The caret line is the panel's last one: the list ends where that line begins.
    EXPECT_LT(y1, 600 - lineHeight + 1);

    // Near the top it opens below the line.
    f.editor.model().setCaret({0, 0});
    f.key(ImGuiKey_Home);
    f.ui.keyChord(ImGuiMod_Ctrl, ImGuiKey_Home, f.drawer());
    f.ui.frame(f.drawer());
    f.editor.requestSuggestions();
    f.ui.frame(f.drawer());
    ASSERT_TRUE(f.editor.popupOpen());
    EXPECT_GE(f.editor.popupRect()[1], lineHeight - 1);
}

}  // namespace
}  // namespace orvane::editor
