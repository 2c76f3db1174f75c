// Started from the desktop, Tovel works in the user's own settings folder,
// made from the installed defaults on first start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/UserFolder.h"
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

TEST_F(UserFolderTest, WithoutDefaultsOrAHomeItSaysWhyAndStaysPut)
{
    std::vector<std::string> args = {"game.trd"};
    EXPECT_NE(enterUserFolder(path("cfg"), path("missing.ini"), args), "");
    EXPECT_EQ(fs::current_path(), start_);
    EXPECT_EQ(args[0], "game.trd");
    EXPECT_FALSE(fs::exists(path("cfg/tovel.ini")));
    EXPECT_NE(enterUserFolder("", path("missing.ini"), args), "");

    const char* home = getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    setenv("XDG_CONFIG_HOME", "/x/y", 1);
    EXPECT_EQ(userFolder(), "/x/y/tovel");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/h", 1);
    EXPECT_EQ(userFolder(), "/h/.config/tovel");
    setenv("HOME", savedHome.c_str(), 1);
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

}  // namespace
