// The real programs, run as a user runs them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "formats/FileFormats.h"
#include "support/Run.h"

namespace {

const std::vector<std::string> headlessEnv = {"SDL_VIDEODRIVER=dummy", "QT_QPA_PLATFORM=offscreen",
                                              "SDL_AUDIODRIVER=dummy"};

// Both programs, as a script or a user at a terminal meets them.
struct Tool {
    const char* name;
    std::string binary;
};
std::vector<Tool> tools()
{
    std::vector<Tool> all = {{"tovel-headless", TOVEL_HEADLESS_BIN}};
#ifdef TOVEL_APP_BIN
    all.push_back({"tovel", TOVEL_APP_BIN});
#endif
    return all;
}

// No display at all: SDL finds none, or SDL runs without one and Qt finds none.
const std::vector<std::vector<std::string>> noDisplays = {
    {"SDL_VIDEODRIVER=", "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="},
    {"SDL_VIDEODRIVER=dummy", "QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="},
};

TEST(Program, VersionBadOptionsAndNoDisplayHaveTheirExitStatus)
{
    for (const Tool& t : tools()) {
        const std::string dir = makeTempDir();
        const RunResult version = runProgram({t.binary, "--version"}, dir, noDisplays[0]);
        EXPECT_EQ(version.status, 0) << t.name << ": " << version.out;
        EXPECT_EQ(version.out, std::string(t.name) + " 0.1\n");
        for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
                 {"--bogus"}, {"-c"}, {"--configure"}, {"--symbols"}, {"--remote", "port"}, {"-x", "game.sna"},
                 {"a.sna", "b.sna"}, {"--bogus", "--help"}}) {
            std::vector<std::string> argv = {t.binary};
            argv.insert(argv.end(), bad.begin(), bad.end());
            const RunResult r = runProgram(argv, dir, noDisplays[0]);
            EXPECT_EQ(r.status, 2) << t.name << " " << bad[0] << ": " << r.out;
            EXPECT_NE(r.out.find(t.binary + ": bad option '" + bad[0] + "'"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Usage: " + t.binary), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Reading"), std::string::npos) << "no settings read: " << r.out;
        }
        for (const std::vector<std::string>& env : noDisplays) {
            if (t.name == std::string("tovel-headless")) {
                const RunResult r = runProgram({t.binary, "--frames", "1"}, dir, env);
                EXPECT_EQ(r.status, 0) << "it needs no display: " << r.out;
                continue;
            }
            const RunResult r = runProgram({t.binary}, dir, env);
            EXPECT_EQ(r.status, 1) << env[0] << ": " << r.out;
            ASSERT_EQ(lines(r.out).size(), 1u) << env[0] << ": one line, not a core dump: " << r.out;
            EXPECT_NE(r.out.find("tovel: no display to open a window on"), std::string::npos) << r.out;
        }
    }
}

#ifdef TOVEL_APP_BIN
// The help comes before anything is read or opened, and names every
// option, every kind of file and every hot key: the manual page is made from it.
TEST(Program, HelpPrintsEverythingAndOpensNoWindow)
{
    for (const char* option : {"--help", "-?"}) {
        const std::string dir = makeTempDir();
        const RunResult r = runProgram({TOVEL_APP_BIN, option}, dir, noDisplays[0]);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> got = lines(r.out);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], std::string("Usage: ") + TOVEL_APP_BIN + " [OPTION]... [FILE]");
        for (const char* text : {"-c, --configure FILE", "-f, --fullscreen", "--home", "--tape-save FILE.tap",
                                 "--remote PORT", "--symbols FILE", "-?, --help", "--version", "Keys:", "F1 ", "F2 ",
                                 "F3 ", "F4 ", "F6 ", "F8 ", "F11 ", "F12 ", "Num Lock", "Pause", "Delete",
                                 "Left Alt+Right Alt", "Alt+F4", ".zip .gz", "~/.config/tovel/tovel.ini",
                                 "/usr/share/spectrum-roms/", "Exit status:"})
            EXPECT_NE(r.out.find(text), std::string::npos) << text << " is not in the help:\n" << r.out;
        for (const FileFormat& f : fileFormats()) {
            const std::string ext = std::string(f.extension).find('?') == std::string::npos ? f.extension : ".$B";
            EXPECT_NE(r.out.find(ext), std::string::npos) << ext << " is not in the help";
        }
        EXPECT_EQ(r.out.find("Reading"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("See you later!"), std::string::npos);
    }
}

// A first start from an empty folder makes the user's own settings file and
// says so first; the next start reads it and makes nothing.
TEST(Program, AFirstStartMakesTheUsersSettingsFileAndSaysWhichItReads)
{
    const std::string dir = makeTempDir(), home = makeTempDir();
    const std::string own = home + "/.config/tovel/tovel.ini";
    std::vector<std::string> env = headlessEnv;
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=");
    const RunResult first = runProgram({TOVEL_APP_BIN}, dir, env, 2000);
    EXPECT_EQ(first.status, 0) << first.out;
    const std::vector<std::string> said = lines(first.out);
    ASSERT_GE(said.size(), 2u) << first.out;
    EXPECT_EQ(said[0], "Reading " + own);
    EXPECT_EQ(said[1], "Made your settings file " + own + " from the built-in defaults");
    EXPECT_TRUE(std::ifstream(own).good());

    const RunResult second = runProgram({TOVEL_APP_BIN}, dir, env, 2000);
    EXPECT_EQ(lines(second.out).at(0), "Reading " + own);
    EXPECT_EQ(second.out.find("Made"), std::string::npos) << second.out;

    // tovel.ini in the current folder still comes first.
    std::ofstream(dir + "/tovel.ini") << "[SOUND]\nDevice=none\n";
    const RunResult here = runProgram({TOVEL_APP_BIN}, dir, env, 2000);
    EXPECT_EQ(lines(here.out).at(0), "Reading tovel.ini");
}

TEST(Program, RunsHeadlessUntilSigtermAndSaysGoodbye)
{
    const std::string dir = makeTempDir();
    const RunResult r = runProgram({TOVEL_APP_BIN, "-f"}, dir, headlessEnv, 2000);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Window 640x480, "), std::string::npos) << r.out;
    // What SDL 1.2 could tell about a video card, SDL 2 cannot.
    EXPECT_EQ(r.out.find("Accelerated"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Total video mem"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("See you later!"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Watchdog"), std::string::npos) << r.out;
}
#endif

// tovel-headless reads the file tovel would, but never makes one.
TEST(Headless, ReadsTheUsersSettingsFileButMakesNone)
{
    const std::string dir = makeTempDir(), home = makeTempDir();
    const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME="};
    const RunResult none = runProgram({TOVEL_HEADLESS_BIN, "--frames", "1"}, dir, env);
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_EQ(lines(none.out).at(0), "No settings file: the built-in settings");
    EXPECT_FALSE(std::filesystem::exists(home + "/.config")) << "nothing made in the home";

    std::filesystem::create_directories(home + "/.config/tovel");
    std::ofstream(home + "/.config/tovel/tovel.ini") << "[SOUND]\nDevice=none\n";
    const RunResult own = runProgram({TOVEL_HEADLESS_BIN, "--frames", "1"}, dir, env);
    EXPECT_EQ(lines(own.out).at(0), "Reading " + home + "/.config/tovel/tovel.ini");
}

TEST(Headless, BadOptionsPrintTheUsageAndExitWith2)
{
    const std::string dir = makeTempDir();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--frobnicate"}, {"--frames"}, {"--frames", "x"}, {"--frames", "-3"}, {"--frames", "99999999999"},
             {"--screenshot"}, {"-x", "a.sna"}, {"--fast", "--type", "x"}, {"--disassemble"},
             {"--disassemble", "8000"}, {"--disassemble", ":5"}, {"--disassemble", "8000:"},
             {"--disassemble", "10000:1"}, {"--disassemble", "80g0:1"}, {"--disassemble", "8000:0"},
             {"--disassemble", "8000:65537"}, {"--disassemble", "8000:-1"}, {"--disassemble", "8000:+1"},
             {"--disassemble", "8000:1x"}}) {
        std::vector<std::string> argv{TOVEL_HEADLESS_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = runProgram(argv, dir);
        EXPECT_EQ(r.status, 2) << args[0] << ": " << r.out;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
    }
    const RunResult help = runProgram({TOVEL_HEADLESS_BIN, "--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--bench"), std::string::npos);
}

// The line before the usage names the option at fault and says what is wrong
// with it, and nothing runs: no file is written.
TEST(Headless, ABadOptionNamesItselfAndWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "bad option '--frobnicate': no such option\n"},
        {{"--frames"}, "bad option '--frames': it needs a value\n"},
        {{"--frames", "abc"}, "bad option '--frames': 'abc' is not a number of frames (0 to 1000000000)\n"},
        {{"--frames", " 5"}, "bad option '--frames': ' 5' is not a number of frames"},
        {{"--type-at", "-1"}, "bad option '--type-at': '-1' is not a number of frames"},
        {{"--wav"}, "bad option '--wav': it needs a value\n"},
        {{"--break", "12345"}, "bad option '--break': '12345' is not an address (1 to 4 hex digits"},
        {{"--disassemble", "8000"}, "bad option '--disassemble': '8000' is not START:COUNT"},
        {{"--disassemble", "#8000:0"}, "bad option '--disassemble': '#8000:0' is not START:COUNT"},
        {{"game.sna", "--frames", "1"}, "bad option 'game.sna': only the last argument names a file to open\n"},
        {{"--fast", "--type", "x"}, "bad option '--type': it needs normal mode, not --fast\n"},
        // Fast mode makes no sound: a recording would be an empty file.
        {{"--fast", "--wav", "out.wav"}, "bad option '--wav': fast mode makes no sound to record; leave out --fast\n"},
    };
    for (const Case& c : cases) {
        const std::string dir = makeTempDir();
        std::vector<std::string> argv{TOVEL_HEADLESS_BIN, "--screenshot", "shot.bmp"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = runProgram(argv, dir);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.out;
        EXPECT_NE(r.out.find(std::string(TOVEL_HEADLESS_BIN) + ": " + c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        EXPECT_FALSE(std::ifstream(dir + "/shot.bmp").good()) << c.args[0];
        EXPECT_FALSE(std::ifstream(dir + "/out.wav").good()) << c.args[0];
    }
}

// 8000, 0x8000, #8000 and $8000 are one address.
TEST(Headless, AddressesTakeTheUsualPrefixes)
{
    const std::string dir = makeTempDir();
    const RunResult r = runProgram({TOVEL_HEADLESS_BIN, "--frames", "0", "--disassemble", "8000:1", "--disassemble",
                                    "0x8000:1", "--disassemble", "#8000:1", "--disassemble", "$8000:1", "--break",
                                    "0xffff", "--break", "#0"},
                                   dir);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = "8000  00          nop\n";
    EXPECT_NE(r.out.find(line + line + line + line), std::string::npos) << r.out;
}

TEST(Headless, BenchReportsFramesAndWritesTheScreenshot)
{
    const std::string dir = makeTempDir();
    const RunResult r = runProgram({TOVEL_HEADLESS_BIN, "--frames", "20", "--bench", "--screenshot", "shot.bmp"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("frames: 20\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("real-time factor: [0-9.]+\n"))) << r.out;
    FILE* f = fopen((dir + "/shot.bmp").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), 1228854);
    fclose(f);
}

// The core and the headless tool must run on machines without SDL or Qt.
TEST(Headless, LinksNeitherSdlNorQt)
{
    const RunResult r = runProgram({"/usr/bin/ldd", TOVEL_HEADLESS_BIN});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("SDL"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Qt"), std::string::npos) << r.out;
}

}  // namespace
