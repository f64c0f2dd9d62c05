// The folder picker's browsing and choosing, and its dialog drawn in a headless interface.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include "editor/folder_picker.h"
#include "engine/files/tests/temp_folder.h"
#include "tests/support/imgui_headless.h"

namespace orvane::editor {
namespace {

namespace fs = std::filesystem;

class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    EXPECT_EQ(browser.subfolders(), (std::vector<std::string>{"apple", "Racer", "Zoo"}));
    browser.up();
    EXPECT_EQ(browser.folder(), temp.path());

    // A start folder that is gone opens its nearest existing parent.
    FolderBrowser fromGone("Open", temp.path() / "Games" / "Gone" / "Deeper");
    EXPECT_EQ(fromGone.folder(), temp.path() / "Games");
}

TEST_F(FolderPickerTest, ChoosesTheHighlightedTheTypedOrTheShownFolder) {
    struct Case {
        const char* highlighted;
        std::string typed;  // empty: the path field is left alone
        fs::path expected;
    };
    const fs::path games = temp.path() / "Games";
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
    for (const char* bad : {"", ".", "..", "a/b", "../escape", "tab\there"}) {
        EXPECT_FALSE(browser.createFolder(bad)) << bad;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "escape"));
    EXPECT_FALSE(browser.createFolder("Racer")) << "exists already";
}

TEST_F(FolderPickerTest, TheDialogShowsAndEscapeCancels) {
    orvane::test::HeadlessImGui ui;
    FolderBrowser browser("Choose a folder for the project", temp.path() / "Games");
    auto draw = [&] { browser.draw(); };
    ui.settle(draw);
    ImGuiWindow* dialog = ImGui::FindWindowByName("Choose a folder for the project###folder-picker");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Active);

    // Escape cancels.
    ui.pressKey(ImGuiKey_Escape, draw);
    EXPECT_TRUE(browser.finished());
    EXPECT_FALSE(browser.result());
}

}  // namespace
}  // namespace orvane::editor
