// The real programs, run as a user runs them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "support/Run.h"

namespace {

const std::vector<std::string> headlessEnv = {"SDL_VIDEODRIVER=dummy", "QT_QPA_PLATFORM=offscreen",
                                              "SDL_AUDIODRIVER=dummy"};

#ifdef TOVEL_APP_BIN
TEST(Program, HelpPrintsTheUsageTextAndOpensNoWindow)
{
    for (const char* option : {"--help", "-?"}) {
        const std::string dir = makeTempDir();
        // No display at all: a window would fail to open.
        const RunResult r = runProgram({TOVEL_APP_BIN, option}, dir, {"SDL_VIDEODRIVER=none", "DISPLAY="});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> got = lines(r.out);
        ASSERT_EQ(got.size(), 16u) << r.out;
        EXPECT_EQ(got[0], "Reading tovel.ini");
        EXPECT_EQ(got[2], "Tovel version 0.1");
        EXPECT_EQ(got[3], "");
        EXPECT_TRUE(std::regex_match(got[4], std::regex("Build from:[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << got[4];
        EXPECT_EQ(got[5], "Usage:");
        EXPECT_EQ(got[6], std::string(TOVEL_APP_BIN) + " [parameters] [file]");
        EXPECT_EQ(got[7], "");
        EXPECT_EQ(got[8], "Parameters:");
        EXPECT_EQ(got[9], "-? --help -   this page");
        EXPECT_EQ(got[10], "-c --configure <file.ini> - use <file.ini> as a configure file (instead of tovel.ini)");
        EXPECT_EQ(got[11], "-f --fullscreen - run in fullscreen");
        EXPECT_EQ(got[12], "--tape-save <file.tap> - the ROM's SAVE adds its blocks to <file.tap>");
        EXPECT_EQ(got[13], "--remote <port> - serve DeZog over DZRP on TCP port <port> of 127.0.0.1");
        EXPECT_EQ(got[14], "--symbols <file> - labels for the debugger from a symbol or map file (DEBUG/Symbols)");
        EXPECT_EQ(got[15], "");
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
        EXPECT_EQ(r.out.find("See you later!"), std::string::npos);
    }
}

TEST(Program, RunsHeadlessUntilSigtermAndSaysGoodbye)
{
    const std::string dir = makeTempDir();
    const RunResult r = runProgram({TOVEL_APP_BIN, "-f", "--bogus", "-c"}, dir, headlessEnv, 2000);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Unknown parameter --bogus ignored"), std::string::npos) << r.out;
    // "-c" with no name after it reads no file.
    EXPECT_NE(r.out.find("Reading (null)\nCannot open\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Current color depth:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("See you later!"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Watchdog"), std::string::npos) << r.out;
}
#endif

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
