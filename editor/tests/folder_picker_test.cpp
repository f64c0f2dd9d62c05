// The folder picker's browsing and choosing, and its dialog drawn in a headless interface.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "editor/folder_picker.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

// Exercises the folder picker's FolderBrowser in two ways: by calling its methods directly on a
// small temporary tree, and by drawing it frame by frame and sending it clicks and keys. The first
// fixture builds the tree; the dialog fixture extends it with a browser opened in Games and drawn
// until it settles, so its window exists before a test looks at it. Outcomes are read from the
// browser's own state: finished() with a result is a choice, finished() without one is a cancel,
// and a refused path leaves it unfinished with an error.
class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lower-case name between capitals tests the sort order, the dotted one tests hiding.
        for (const char* folder : {"Games/Racer", "Games/apple", "Games/.hidden", "Games/Zoo"}) {
            fs::create_directories(temp.path() / folder);
        }
        temp.write("Games/readme.txt", "not a folder");
    }
    orvane::testing::TempFolder temp;
};

TEST_F(FolderPickerTest, ListsVisibleSubfoldersInNameOrder) {
    FolderBrowser browser("Open", temp.path() / "Games");
    EXPECT_EQ(browser.folder(), temp.path() / "Games");
    // Plain byte order would put "apple" last, after "Zoo", so this order ignores case.
    EXPECT_EQ(browser.subfolders(), (std::vector<std::string>{"apple", "Racer", "Zoo"}));
    browser.up();
    EXPECT_EQ(browser.folder(), temp.path());

    // A start folder that is gone opens its nearest existing parent.
    FolderBrowser fromGone("Open", temp.path() / "Games" / "Gone" / "Deeper");
    // Both missing levels, Deeper and then Gone, are dropped.
    EXPECT_EQ(fromGone.folder(), temp.path() / "Games");
}

TEST_F(FolderPickerTest, ChoosesTheHighlightedTheTypedOrTheShownFolder) {
    struct Case {
        const char* highlighted;
        std::string typed;  // empty: the path field is left alone
        fs::path expected;
    };
    const fs::path games = temp.path() / "Games";
    // The last row types "Zoo/" with its separator. Paths compare element by element, so "Zoo/"
    // differs from "Zoo" and the result must have lost the separator.
    const Case cases[] = {
        {"", "", games},
        {"Racer", "", games / "Racer"},
        {"", (games / "Zoo").string(), games / "Zoo"},
        {"", (games / "Zoo" / "").string(), games / "Zoo"},
    };
    for (const Case& c : cases) {
        FolderBrowser browser("Choose", games);
        browser.highlighted = c.highlighted;
        if (!c.typed.empty()) browser.pathText = c.typed;
        browser.choose();
        ASSERT_TRUE(browser.finished()) << c.highlighted << c.typed;
        ASSERT_TRUE(browser.result());
        EXPECT_EQ(*browser.result(), c.expected);
    }

    FolderBrowser browser("Choose", games);
    // A refused choice keeps the browser open, so the same one takes the second bad path and is
    // then cancelled.
    for (const fs::path& bad : {games / "Missing", games / "readme.txt"}) {
        browser.pathText = bad.string();
        browser.choose();
        EXPECT_FALSE(browser.finished()) << bad;
        EXPECT_NE(browser.error().find("There is no folder"), std::string::npos);
    }
    browser.cancel();
    EXPECT_TRUE(browser.finished());
    EXPECT_FALSE(browser.result());
}

TEST_F(FolderPickerTest, NewFoldersAcceptOnlyPlainNames) {
    FolderBrowser browser("Choose", temp.path() / "Games");
    ASSERT_TRUE(browser.createFolder("My Game"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "Games" / "My Game"));
    EXPECT_EQ(browser.highlighted, "My Game");
    // These cover the empty name, the two dot names, names with a separator and one holding a tab
    // character.
    for (const char* bad : {"", ".", "..", "a/b", "../escape", "tab\there"}) {
        EXPECT_FALSE(browser.createFolder(bad)) << bad;
    }
    // From Games, "../escape" would have landed here, so the disk is checked as well as the return
    // value.
    EXPECT_FALSE(fs::exists(temp.path() / "escape"));
    EXPECT_FALSE(browser.createFolder("Racer")) << "exists already";
}

// The dialog drawn in a headless interface, started in Games and settled.
class FolderPickerDialog : public FolderPickerTest {
protected:
    // The base SetUp has to run first: without Games on disk the browser would open in its nearest
    // existing parent.
    void SetUp() override {
        FolderPickerTest::SetUp();
        browser.emplace("Choose a folder for the project", temp.path() / "Games");
        ui.settle(draw);
        // ImGui takes a window's id from "###" onwards, so the visible title does not affect it.
        dialog = ImGui::FindWindowByName("Choose a folder for the project###folder-picker");
        ASSERT_NE(dialog, nullptr);
    }
    orvane::test::HeadlessImGui ui;
    std::optional<FolderBrowser> browser;
    // Looks the browser up at each call, so it can be built before the browser exists but must not
    // run until then.
    std::function<void()> draw = [this] { browser->draw(); };
    ImGuiWindow* dialog = nullptr;
};

TEST_F(FolderPickerDialog, ShowsAndEscapeCancels) {
    EXPECT_TRUE(dialog->Active);

    // Escape cancels.
    ui.pressKey(ImGuiKey_Escape, draw);
    EXPECT_TRUE(browser->finished());
    EXPECT_FALSE(browser->result());
}

// The top row: "Up" opens the parent folder; Enter in the path field opens the typed folder and
// leaves the field focused for the next one, while a path that does not open leaves the field and
// shows why.
TEST_F(FolderPickerDialog, TheTopRowGoesUpAndOpensTypedFoldersKeepingTheFieldFocused) {
    const ImRect row = dialog->ContentRegionRect;
    const float rowY = row.Min.y + ImGui::GetFrameHeight() / 2;
    const ImGuiID field = dialog->GetID("##path");

    ui.click(row.Min.x + 4, rowY, draw);
    EXPECT_EQ(browser->folder(), temp.path());

    struct Case {
        fs::path typed;
        bool opens;
    };
    // The failing path goes first, so the second case also shows that a success clears the old
    // error.
    for (const Case& c : {Case{temp.path() / "Gone", false}, Case{temp.path() / "Games" / "Racer", true}}) {
        const fs::path before = browser->folder();
        // Set before the click, while the field is inactive: an active ImGui text field edits its
        // own copy of the text.
        browser->pathText = c.typed.string();
        ui.click(row.Max.x - 4, rowY, draw);
        ASSERT_EQ(ImGui::GetActiveID(), field) << c.typed;
        ui.pressKey(ImGuiKey_Enter, draw);
        ui.frame(draw);
        EXPECT_EQ(browser->folder(), c.opens ? c.typed : before) << c.typed;
        EXPECT_EQ(browser->error().empty(), c.opens) << c.typed;
        EXPECT_EQ(ImGui::GetActiveID() == field, c.opens) << c.typed;
    }
}

}  // namespace
}  // namespace orvane::editor
