// The file picker's browsing with a filter, choosing a file to open and a name to save under.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/tests/temp_folder.h"
#include "render/ui/file_picker.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A pattern matches the end of the whole name, so tee.png.txt fails "*.png". The star needs at
// least one character before the dot, so a file named just .png fails too. An empty list and "*.*"
// let a name through, and blanks around the semicolons don't count.
TEST(FilePatterns, MatchTheEndOfTheNameInAnyCase) {
    struct Case {
        const char* name;
        const char* patterns;
        bool matches;
    };
    const Case cases[] = {
        {"tee.png", "*.png;*.jpg;*.jpeg", true}, {"TEE.JPEG", "*.png;*.jpg;*.jpeg", true},
        {"tee.png.txt", "*.png", false},         {".png", "*.png", false},
        {"notes.txt", "", true},                 {"notes.txt", "*.*", true},
        {"a.jpg", " *.png ; *.jpg ", true},      {"png", "*.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesFilePatterns(c.name, c.patterns), c.matches) << c.name << " " << c.patterns;
}

class FilePickerTest : public ::testing::Test {
protected:
    // Only Old, a.jpg and b.PNG should show under a picture filter; the names with a leading dot
    // and notes.txt are there to be left out.
    void SetUp() override {
        fs::create_directories(temp.path() / "Pictures/Old");
        fs::create_directories(temp.path() / "Pictures/.hidden");
        temp.write("Pictures/b.PNG", "b");
        temp.write("Pictures/a.jpg", "a");
        temp.write("Pictures/notes.txt", "n");
        temp.write("Pictures/.secret.png", "s");
    }
    orvane::testing::TempFolder temp;
};

TEST_F(FilePickerTest, OpeningListsFoldersAndMatchingFiles) {
    // Gone was not created, so the browser starts in the nearest folder that exists, Pictures.
    FileBrowser browser("Choose the clothing picture", temp.path() / "Pictures" / "Gone", "Images (PNG, JPEG)",
                        "*.png;*.jpg;*.jpeg");
    EXPECT_EQ(browser.folder(), temp.path() / "Pictures");
    EXPECT_EQ(browser.subfolders(), std::vector<std::string>{"Old"});
    EXPECT_EQ(browser.files(), (std::vector<std::string>{"a.jpg", "b.PNG"}));
    // With nothing highlighted, choosing sets an error and leaves the dialog open for another try.
    browser.choose();
    EXPECT_FALSE(browser.finished());
    EXPECT_EQ(browser.error(), "Choose a file");
    browser.highlighted = "b.PNG";
    browser.choose();
    ASSERT_TRUE(browser.finished());
    EXPECT_EQ(browser.result(), temp.path() / "Pictures" / "b.PNG");

    FileBrowser cancelled("Open", temp.path() / "Pictures", "Images", "*.png");
    cancelled.cancel();
    EXPECT_TRUE(cancelled.finished());
    // Cancelling finishes the dialog too, so a caller must look at the result, which is empty
    // here, to tell the two apart.
    EXPECT_FALSE(cancelled.result());
}

TEST_F(FilePickerTest, SavingAddsTheExtensionAndRefusesBadNames) {
    FileBrowser browser("Save the clothing template", temp.path() / "Pictures", "PNG image", "*.png", true,
                        "clothing-template.png");
    EXPECT_EQ(browser.nameText, "clothing-template.png");
    // A refused name keeps the dialog open with an error: nothing typed, the parent folder, and a
    // name with a slash.
    for (const char* bad : {"", "..", "a/b"}) {
        browser.nameText = bad;
        browser.choose();
        EXPECT_FALSE(browser.finished()) << bad;
        EXPECT_FALSE(browser.error().empty()) << bad;
    }
    // A folder's name opens the folder.
    browser.nameText = "Old";
    browser.choose();
    EXPECT_FALSE(browser.finished());
    EXPECT_EQ(browser.folder(), temp.path() / "Pictures" / "Old");
    browser.nameText = "my shirt";
    browser.choose();
    ASSERT_TRUE(browser.finished());
    // The name had no extension, so .png comes from the pattern, and the file lands in the folder
    // entered just before.
    EXPECT_EQ(browser.result(), temp.path() / "Pictures" / "Old" / "my shirt.png");
}

}  // namespace
}  // namespace orvane
