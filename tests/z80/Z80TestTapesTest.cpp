// Patrik Rak's z80test, run from its tapes on the whole machine as a user
// would: the 48K ROM loads the tape and the test prints a line per test
// and a result. Its IN tests want the EAR bit of a Sinclair issue 3 board.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

struct Z80TestRun {
    std::map<int, std::string> lines;  // each test's line by its number, as last seen
    std::string result;                // the "Result: ..." line, empty when none came
    std::string screen;                // the screen at the end
};

constexpr uint16_t TestEntry = 0x8000;
constexpr uint16_t ScrollCount = 23692;  // SCR_CT: lines until "scroll?"
constexpr long MaxFrames = 30000;
constexpr int FramesPerLook = 100;  // a line stays on the screen for many more

// The tape opened as tovel opens it (the ROM is reset and types LOAD ""),
// then, once the test's code starts, the scroll count set so that it never
// stops at "scroll?". The screen is read every FramesPerLook frames.
Z80TestRun runTape(const std::string& tape)
{
    const support::SettingsGuard guard;
    useTestSettings();
    const std::string data = testDataDir();
    settings.romBasic48 = data + "/roms/48.rom";
    settings.resetTo = ResetBasic48;
    settings.tapeAutoStart = 1;
    settings.exactZ80 = 1;
    settings.earBit = 3;
    const CharSet chars = charSetOf(support::readFile(settings.romBasic48));

    Z80TestRun run;
    FrameBuffer gfx;
    testing::internal::CaptureStdout();
    Computer c(gfx, machineConfigFrom(settings), discardSound());
    const int opened = openFile(c, tape.c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened, LoadedWhole) << said;

    c.breakpoints.toggle(TestEntry);
    c.fastSkip = FramesPerLook - 1;
    bool started = false;
    for (long frame = 0; frame < MaxFrames && run.result.empty();) {
        frame += c.runStepFrames(nullptr);
        if (!started && c.cpu.pc == TestEntry) {
            // Stopped at the breakpoint: the code is in and about to run.
            started = true;
            c.breakpoints.toggle(TestEntry);
            c.memory.writeByte(ScrollCount, 255);
        }
        run.screen = screenMemoryText(c.memory.ramPage(5), chars);
        std::istringstream rows(run.screen);
        for (std::string row; std::getline(rows, row);) {
            int number = 0;
            if (std::sscanf(row.c_str(), "%3d ", &number) == 1 && row.size() > 4 && row[3] == ' ')
                run.lines[number] = row;
            else if (row.starts_with("Result:"))
                run.result = row.substr(0, row.find_last_not_of(' ') + 1);
        }
    }
    EXPECT_TRUE(started) << "the test's code never ran\n" << run.screen;
    return run;
}

// Every line that does not end in OK or Skipped.
std::string failedLines(const Z80TestRun& run)
{
    std::string out;
    for (const auto& [number, line] : run.lines) {
        const std::string end = line.substr(0, line.find_last_not_of(' ') + 1);
        if (!end.ends_with("OK") && !end.ends_with("Skipped"))
            out += line + "\n";
    }
    return out;
}

class Z80TestTape : public ::testing::TestWithParam<const char*> {};

TEST_P(Z80TestTape, PassesEveryTestWithTheExactZ80AndAnIssue3EarBit)
{
    const std::string data = testDataDir();
    const std::string tape = data + "/z80test/" + GetParam() + ".tap";
    if (data.empty() || !std::filesystem::exists(tape) || !std::filesystem::exists(data + "/roms/48.rom"))
        GTEST_SKIP() << GetParam() << ".tap or roms/48.rom not found under " << (data.empty() ? "the test data folder" : data)
                     << " (set TOVEL_TESTDATA)";
    const Z80TestRun run = runTape(tape);
    EXPECT_EQ(run.result, "Result: all tests passed.") << failedLines(run) << run.screen;
    EXPECT_EQ(failedLines(run), "");
    EXPECT_EQ(run.lines.size(), 160u);
}

INSTANTIATE_TEST_SUITE_P(Tapes, Z80TestTape,
                         ::testing::Values("z80full", "z80doc", "z80flags", "z80docflags", "z80ccf", "z80memptr"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
