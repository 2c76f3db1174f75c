// The real programs, run as a user runs them.

#include <gtest/gtest.h>

#include <cstdio>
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
        ASSERT_EQ(got.size(), 13u) << r.out;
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
        EXPECT_EQ(got[12], "");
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
