// Started from the desktop, Tovel works in the user's own settings folder,
// made from the installed defaults on first start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/UserFolder.h"
#include "support/Scratch.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UserFolderTest : public ::testing::Test, protected support::ScratchDir {
protected:
    void TearDown() override { fs::current_path(start_); }
    const fs::path start_ = fs::current_path();
};

TEST_F(UserFolderTest, TheFirstStartMakesTheFolderFromTheDefaultsAndLaterOnesKeepIt)
{
    const std::string defaults = write("default.ini", "[SOUND]\nDevice=none\n");
    const std::string folder = path("config/tovel");
    std::vector<std::string> args = {"game.trd", "-f", "/abs/disk.trd"};
    ASSERT_EQ(enterUserFolder(folder, defaults, args), "");
    EXPECT_EQ(fs::current_path(), fs::path(folder));
    EXPECT_EQ(contents("tovel.ini"), "[SOUND]\nDevice=none\n");
    const std::vector<std::string> expected = {(start_ / "game.trd").string(), "-f", "/abs/disk.trd"};
    EXPECT_EQ(args, expected);

    std::ofstream("tovel.ini") << "[SOUND]\nDevice=ALSA\n";
    fs::current_path(start_);
    std::vector<std::string> none;
    ASSERT_EQ(enterUserFolder(folder, defaults, none), "");
    EXPECT_EQ(contents(fs::path(folder) / "tovel.ini"), "[SOUND]\nDevice=ALSA\n") << "the user's own stays";
}

TEST_F(UserFolderTest, WithoutAHomeItSaysWhyAndStaysPut)
{
    std::vector<std::string> args = {"game.trd"};
    EXPECT_NE(enterUserFolder("", path("missing.ini"), args), "");
    EXPECT_EQ(fs::current_path(), start_);
    EXPECT_EQ(args[0], "game.trd");

    const char* home = getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    setenv("XDG_CONFIG_HOME", "/x/y", 1);
    EXPECT_EQ(userFolder(), "/x/y/tovel");
    setenv("HOME", "/h", 1);
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(userFolder(), "/h/.config/tovel") << "only an absolute XDG_CONFIG_HOME counts";
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userFolder(), "/h/.config/tovel");
    setenv("HOME", savedHome.c_str(), 1);
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

// Which file is read, and what is made on the way: tovel.ini here first,
// then the user's own, made by tovel (never by tovel-headless) from the
// installed defaults or the built-in copy.
TEST_F(UserFolderTest, TheSettingsFileIsChosenInOrder)
{
    struct Case {
        const char* what;
        bool here, own, defaults, make;
        const char* folder;  // under the scratch folder; null: no home
        const char* read;    // what chooseSettingsFile names, "" for none
        const char* made;    // the user's file afterwards, null: none
        const char* note;    // the start of the note, "" for none
    };
    const Case cases[] = {
        {"here first", true, true, true, true, "cfg", "tovel.ini", "own", ""},
        {"the user's own", false, true, true, true, "cfg", "cfg/tovel.ini", "own", ""},
        {"made from the defaults", false, false, true, true, "cfg", "cfg/tovel.ini", "defaults", "Made your settings file"},
        {"made from the built-in copy", false, false, false, true, "cfg", "cfg/tovel.ini", "built-in", "Made your settings file"},
        {"headless reads the defaults", false, false, true, false, "cfg", "defaults.ini", nullptr, ""},
        {"headless without defaults", false, false, false, false, "cfg", "", nullptr, ""},
        {"no home", false, false, true, true, nullptr, "defaults.ini", nullptr, "Cannot keep settings of your own"},
        {"a home that cannot be made", false, false, true, true, "file/cfg", "defaults.ini", nullptr, "Cannot keep settings of your own"},
        {"nothing at all", false, false, false, true, nullptr, "", nullptr, "Cannot keep settings of your own"},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        const support::InFolder in(dir.path());
        dir.write("file", "a file, not a folder");
        if (c.here)
            dir.write("tovel.ini", "here");
        if (c.own) {
            fs::create_directories(dir.path("cfg"));
            dir.write("cfg/tovel.ini", "own");
        }
        if (c.defaults)
            dir.write("defaults.ini", "defaults");
        const std::string folder = c.folder ? dir.path(c.folder) : std::string();
        const SettingsChoice got = chooseSettingsFile(c.make, folder, dir.path("defaults.ini"));
        const std::string read = std::string(c.read).empty() || std::string(c.read) == "tovel.ini" ? c.read : dir.path(c.read);
        EXPECT_EQ(got.path, read) << c.what;
        EXPECT_TRUE(got.note.starts_with(c.note)) << c.what << ": " << got.note;
        EXPECT_EQ(std::string(c.note).empty(), got.note.empty()) << c.what << ": " << got.note;
        if (!c.made) {
            EXPECT_FALSE(fs::exists(dir.path("cfg/tovel.ini"))) << c.what;
            continue;
        }
        const std::string expected = std::string(c.made) == "built-in" ? builtInSettingsText : c.made;
        EXPECT_EQ(contents(dir.path("cfg/tovel.ini")), expected) << c.what;
        EXPECT_EQ(dir.entries(), size_t(2 + c.here + c.defaults)) << c.what << ": no temporary file left";
    }
}

}  // namespace
