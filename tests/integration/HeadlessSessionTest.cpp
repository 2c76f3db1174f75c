// Whole sessions scripted through tovel-headless, checked in its screenshots
// and recordings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "devices/KeyMap.h"
#include "devices/Typist.h"
#include "machine/Computer.h"
#include "sound/SoundTestSupport.h"
#include "support/HeadlessSession.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

using HeadlessSession = support::HeadlessSession;

TEST_F(HeadlessSession, The48kScreenshotShowsTheCopyright)
{
    use48k();
    const RunResult r = headless({"--frames", "100", "--screenshot", "boot.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = screenText("boot.bmp");
    EXPECT_EQ(text.substr(23 * 33, 32), "\x7F 1982 Sinclair Research Ltd    ") << text;
}

TEST_F(HeadlessSession, The128kPairOnThePentagonShowsTheMenu)
{
    writeIni("tovel.ini", "[ROMS]\nBasic128=" + data_ + "/roms/128-0.rom\nBasic48=" + data_ +
                              "/roms/128-1.rom\nTRDos=\n[MEMORY]\nType=Pent128\n");
    chars_ = charSetOf(support::readFile(data_ + "/roms/128-1.rom"));
    const RunResult r = headless({"--frames", "150", "--fast", "--screenshot", "menu.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = screenText("menu.bmp");
    for (const char* item : {"Tape Loader", "128 BASIC", "Calculator", "48 BASIC"})
        EXPECT_NE(text.find(item), std::string::npos) << item << " not in\n" << text;
}

TEST_F(HeadlessSession, TypingPrintOnePlusOneAnswersTwo)
{
    use48k();
    // In the 48K editor the P key gives the PRINT keyword.
    const RunResult r = headless({"--type", "p1+1\n", "--screenshot", "sum.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = screenText("sum.bmp");
    EXPECT_EQ(firstRow(text), "2                               ") << text;
    EXPECT_NE(text.find("0 OK, 0:1"), std::string::npos) << text;
}

// Every sign printed on a Spectrum key types as itself, those the PC has
// only under Shift too: Symbol Shift with the sign's key, as in the window.
TEST_F(HeadlessSession, TypingEverySignPrintsIt)
{
    use48k();
    const std::string signs = "!@#$%&'()_<>;\"^-+=:?/*,.";
    // PRINT "<the signs, the quote doubled>";6*7;2<3
    std::string quoted = signs;
    quoted.insert(quoted.find('"'), "\"");
    const RunResult r = headless({"--type", "p\"" + quoted + "\";6*7;2<3\n", "--screenshot", "signs.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = screenText("signs.bmp");
    const std::string printed = signs + "421";
    EXPECT_EQ(firstRow(text), printed + std::string(32 - printed.size(), ' ')) << text;
    EXPECT_NE(text.find("0 OK, 0:1"), std::string::npos) << text;
}

TEST_F(HeadlessSession, AProgramSavedInASnapshotRunsAgainInANewRun)
{
    use48k();
    // 10 PRINT "HI" (P gives PRINT; capitals with Shift; '"' is its own key).
    const RunResult typed = headless({"--type", "10p\"HI\"\n", "--save", "prog.sna"});
    ASSERT_EQ(typed.status, 0) << typed.out;
    EXPECT_NE(typed.out.find("Saving prog.sna : "), std::string::npos) << typed.out;

    // A new run loads it and types RUN (the R key).
    const RunResult ran = headless({"--type", "r\n", "--type-at", "20", "--screenshot", "run.bmp", "prog.sna"});
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("Loading prog.sna: Ok!"), std::string::npos) << ran.out;
    const std::string text = screenText("run.bmp");
    EXPECT_EQ(firstRow(text), "HI                              ") << text;
}

TEST_F(HeadlessSession, AnUnknownKeyNameIsRefusedBeforeTheRun)
{
    use48k();
    const RunResult r = headless({"--type", "p1{NOKEY}\n", "--screenshot", "never.bmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--type: unknown key name {NOKEY}"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Loading ROM"), std::string::npos) << "nothing ran: " << r.out;
    EXPECT_FALSE(std::ifstream(dir_ + "/never.bmp").good());
}

TEST_F(HeadlessSession, DisassemblesTheMemoryAfterTheRun)
{
    use48k();
    const RunResult r = headless({"--frames", "0", "--disassemble", "0:4", "--disassemble", "41:4"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0000  F3          di\n"
                         "0001  AF          xor a\n"
                         "0002  11 FF FF    ld  de,FFFF\n"
                         "0005  C3 CB 11    jp  11CB\n"
                         "0041  7C          ld  a,h\n"
                         "0042  B5          or  l\n"
                         "0043  20 03       jr  nz,0048\n"
                         "0045  FD 34 40    inc (iy+40)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(HeadlessSession, ABreakpointEndsTheRunWithTheDebuggerOnTheScreen)
{
    use48k();
    // The keyboard scan that the 48K ROM's interrupt calls every frame.
    const RunResult r = headless({"--frames", "200", "--break", "028e", "--break", "FFFF", "--screenshot", "stop.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Debugger at 028E\n"), std::string::npos) << r.out;
    FrameBuffer fb;
    ASSERT_TRUE(readBmp(dir_ + "/stop.bmp", fb));
    EXPECT_EQ(fontText(fb, 0, 0, 8), "PC 028E ");
    EXPECT_EQ(fontText(fb, 0, 256, 4), "addr");

    // Every way of writing an address that the listings and assemblers use.
    for (const char* at : {"0x028E", "#028e", "$28E", "0X28e"}) {
        const RunResult r2 = headless({"--frames", "200", "--break", at, "--disassemble", std::string(at) + ":1"});
        ASSERT_EQ(r2.status, 0) << at << ": " << r2.out;
        EXPECT_NE(r2.out.find("Debugger at 028E\n028E  "), std::string::npos) << at << ": " << r2.out;
    }

    for (const char* bad : {"12345", "xyz", "", "-1", "0x", "#", "0x12345", "$-1", "0x 12"}) {
        const RunResult refused = headless({"--break", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.out.find("bad option '--break'"), std::string::npos) << refused.out;
    }
}

// Labels from a symbol file, a conditional breakpoint at a label and a
// watchpoint, as the debugger's own lines take them.
TEST_F(HeadlessSession, SymbolsConditionsAndWatchpointsFromTheCommandLine)
{
    use48k();
    writeIni("rom.sym", "KEY_SCAN: EQU 0x028E\nKEY_INT = $02BF ; the keyboard part of the interrupt\n");
    // The scan runs every frame; the condition holds only from frame 50 on, when FRAMES counts 50.
    const RunResult r = headless({"--frames", "200", "--symbols", "rom.sym", "--break-if",
                                  "KEY_SCAN:(#5C78) >= 50 and NZ or (#5C78) >= 50", "--screenshot", "stop.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Symbols rom.sym: 2 labels\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Debugger at 028E\n"), std::string::npos) << r.out;
    FrameBuffer fb;
    ASSERT_TRUE(readBmp(dir_ + "/stop.bmp", fb));
    EXPECT_EQ(fontText(fb, 120, 400, 58).substr(14, 20), "breakpoint 1 at 028E");

    // FRAMES: first written by the start-up's memory test, in its loop.
    const RunResult w = headless({"--frames", "200", "--watch", "w 5C78,3", "--screenshot", "watch.bmp"});
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_NE(w.out.find("Debugger at 11DE\n"), std::string::npos) << w.out;
    ASSERT_TRUE(readBmp(dir_ + "/watch.bmp", fb));
    EXPECT_EQ(fontText(fb, 120, 400, 58).substr(14, 22), "watch 1: mem write 5C7");

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--break-if", "028E:A =="}, {"--break-if", "NOWHERE:A==1"}, {"--watch", "x 4000"}}) {
        const RunResult refused = headless(bad);
        EXPECT_EQ(refused.status, 2) << bad[1];
        EXPECT_NE(refused.out.find("bad option '" + bad[0] + "'"), std::string::npos) << refused.out;
    }
}

// From the 128K menu into 128 BASIC and PLAY "c": the recording holds the
// note at the pitch of the tone period the ROM wrote for it, on the sides
// that channel A's percentages (90 left, 10 right) give it.
struct NoteCase {
    const char* name;
    int ticksPerFrame;
    int fullClock;  // SOUND/AY35MHz: a generator step every 8 T-states, not 16
    int realClock = 0;  // ULA/RealClock: frames of the 3.5 MHz clock, not 20 ms
};

class HeadlessNote : public HeadlessSession, public ::testing::WithParamInterface<NoteCase> {
protected:
    // Down to 128 BASIC, Enter, and a wait while the editor starts.
    const std::string keys = "{DOWN}\n{WAIT 30}PLAY \"c\"\n";

    // The tone periods of channel A while it sounds, from the same session
    // run in this process.
    std::set<int> periodsTheRomWrites()
    {
        support::SettingsGuard guard;
        useTestSettings();
        settings.romBasic128 = data_ + "/roms/128-0.rom";
        settings.romBasic48 = data_ + "/roms/128-1.rom";
        settings.ticksPerFrame = GetParam().ticksPerFrame;
        settings.ay35MHz = GetParam().fullClock;
        FrameBuffer gfx;
        testing::internal::CaptureStdout();
        Computer computer(gfx, machineConfigFrom(settings), discardSound());
        testing::internal::GetCapturedStdout();
        std::vector<Typist::Stroke> strokes;
        std::string error;
        EXPECT_TRUE(Typist::parse(keys, strokes, error)) << error;
        const Typist typist(strokes, 100);
        std::set<int> periods;
        uint8_t held[KeyStateSize];
        Typist::MatrixKeys signs;
        for (long f = 0; f < typist.endFrame() + 100; ++f) {
            typist.keysFor(f, held, signs);
            const HostInput input{held, 0, 0, 0, signs.data()};
            computer.runStepFrames(&input);
            const AY& ay = computer.ay;
            if ((ay.regs[8] & 15) && !(ay.regs[7] & 1))
                periods.insert(ay.regs[0] | ay.regs[1] << 8);
        }
        return periods;
    }
};

TEST_P(HeadlessNote, PlayInThe128kBasicRecordsTheNoteAtItsPitch)
{
    const NoteCase& c = GetParam();
    writeIni("tovel.ini", "[ROMS]\nBasic128=" + data_ + "/roms/128-0.rom\nBasic48=" + data_ +
                              "/roms/128-1.rom\nTRDos=\n[ULA]\nTicksPerFrame=" + std::to_string(c.ticksPerFrame) +
                              "\nRealClock=" + std::to_string(c.realClock) +
                              "\n[SOUND]\nAY35MHz=" + std::to_string(c.fullClock) + "\n");
    chars_ = charSetOf(support::readFile(data_ + "/roms/128-1.rom"));
    const RunResult r = headless({"--type", keys, "--frames", "400", "--wav", "play.wav", "--screenshot", "play.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = screenText("play.bmp");
    EXPECT_NE(text.find("PLAY \"c\""), std::string::npos) << text;
    EXPECT_NE(text.find("0 OK, 0:1"), std::string::npos) << text;

    const std::set<int> periods = periodsTheRomWrites();
    ASSERT_EQ(periods.size(), 1u) << "one note, one period";
    const int period = *periods.begin();

    const Wav wav = readWav(dir_ + "/play.wav");
    ASSERT_EQ(wav.rate, 44100);
    // Everything but channel A sounds the same on both sides, so left minus
    // right is channel A alone. The output is centred: the note swings about
    // 0, and it rises through 0 once a cycle.
    std::vector<int> diff(wav.left.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = wav.left[i] - wav.right[i];
    int loudest = 0;
    for (int d : diff)
        loudest = std::max(loudest, std::abs(d));
    ASSERT_GT(loudest, 1000) << "the note is heard";
    std::vector<size_t> rises;
    for (size_t i = 1; i < diff.size(); ++i) {
        if (diff[i] > loudest / 4 && diff[i - 1] <= loudest / 4)
            rises.push_back(i);
    }
    ASSERT_GE(rises.size(), 50u) << "about half a second of the note";
    const double samplesPerCycle = double(rises.back() - rises.front()) / double(rises.size() - 1);
    const double heard = wav.rate / samplesPerCycle;
    const double stepTicks = c.fullClock ? 8 : 16;
    const double ticksASecond = c.realClock ? 3500000.0 : c.ticksPerFrame * 50.0;
    const double expected = ticksASecond / (2 * stepTicks * period);
    EXPECT_NEAR(heard, expected, expected * 0.01) << "period " << period;

    // The swing on each side over the note: channel A's 90 and 10.
    auto swing = [&](const std::vector<int16_t>& side) {
        double mean = 0, sum = 0;
        const size_t from = rises.front(), to = rises.back();
        for (size_t i = from; i < to; ++i)
            mean += side[i];
        mean /= double(to - from);
        for (size_t i = from; i < to; ++i)
            sum += (side[i] - mean) * (side[i] - mean);
        return std::sqrt(sum / double(to - from));
    };
    const double left = swing(wav.left), right = swing(wav.right);
    EXPECT_GT(right, 0);
    EXPECT_NEAR(left / right, 9.0, 0.3) << left << " left, " << right << " right";
}

INSTANTIATE_TEST_SUITE_P(Clocks, HeadlessNote,
                         ::testing::Values(NoteCase{"cpuAt3500kHz", 70000, 0}, NoteCase{"pentagonFrame", 71680, 0},
                                           NoteCase{"chipAtCpuClock", 71680, 1},
                                           // 128 BASIC's middle C: 258 Hz on the machine, 264 Hz
                                           // at 50 frames of 71680 a second.
                                           NoteCase{"machinesOwnClock", 71680, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
