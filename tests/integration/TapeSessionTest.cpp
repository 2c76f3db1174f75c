// Tapes in whole tovel-headless runs: a program SAVEd from 48K BASIC goes to
// a new tape that loads it back in a fresh run, and a run shorter than its
// tape says where it cut the tape off.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sound/SoundTestSupport.h"
#include "support/HeadlessSession.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/Tapes.h"
#include "support/TrDosImages.h"
#include "tape/Tap.h"
#include "video/FrameBuffer.h"

namespace {

// Each on the 48K ROM alone.
class TapeSession : public support::HeadlessSession {
protected:
    void SetUp() override
    {
        HeadlessSession::SetUp();
        if (!IsSkipped())
            use48k();
    }
};

TEST_F(TapeSession, AProgramSavedFromBasicLoadsBackFromItsNewTape)
{
    // 10 PRINT "HI", then SAVE "hi" and a key when the ROM asks for one.
    const RunResult saved = headless({"--type", "10p\"HI\"\ns\"hi\"\n{WAIT 20}\n", "--frames", "400"});
    ASSERT_EQ(saved.status, 0) << saved.out;
    EXPECT_NE(saved.out.find("Saved Program: hi to tovel000.tap"), std::string::npos) << saved.out;
    EXPECT_NE(saved.out.find("to tovel000.tap"), saved.out.rfind("to tovel000.tap")) << "two blocks\n" << saved.out;
    ASSERT_TRUE(exists("tovel000.tap"));

    // A fresh run opens the tape: LOAD "" is typed for it; then RUN.
    const RunResult loaded = headless({"--type", "r\n", "--type-at", "400", "--screenshot", "run.bmp", "tovel000.tap"});
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    EXPECT_NE(loaded.out.find("Loading tovel000.tap: Ok!"), std::string::npos) << loaded.out;
    EXPECT_EQ(firstRow(screenText("run.bmp")), "HI                              ") << loaded.out;

    // A second save goes to a new tape, never over the first.
    const RunResult again = headless({"--type", "s\"hi\"\n{WAIT 20}\n", "--frames", "400"});
    EXPECT_NE(again.out.find("Saved Program: hi to tovel001.tap"), std::string::npos) << again.out;
}

// "Start tape, then press any key" answered with Space: the save takes no
// time, so Space is still down when it ends; it must not read as BREAK.
TEST_F(TapeSession, ASaveStartedWithSpaceIsNoBreak)
{
    const RunResult r = headless({"--type", "10p\"HI\"\ns\"hi\"\n{WAIT 20} ", "--frames", "400",
                                  "--screenshot", "saved.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Saved Program: hi to tovel000.tap"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("to tovel000.tap"), r.out.rfind("to tovel000.tap")) << "two blocks\n" << r.out;
    const std::string text = screenText("saved.bmp");
    EXPECT_EQ(text.find("BREAK"), std::string::npos) << text;
    EXPECT_NE(text.find("0 OK, 0:1"), std::string::npos) << text;
}

TEST_F(TapeSession, TapeSaveNamesTheTapeAndAddsToIt)
{
    const RunResult first = headless({"--type", "10p\"HI\"\ns\"one\"\n{WAIT 20}\n", "--frames", "400",
                                      "--tape-save", "mine.tap"});
    ASSERT_EQ(first.status, 0) << first.out;
    const RunResult second = headless({"--type", "10p\"HI\"\ns\"two\"\n{WAIT 20}\n", "--frames", "400",
                                       "--tape-save", "mine.tap"});
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_FALSE(exists("tovel000.tap"));
    const std::vector<uint8_t> bytes = support::readFile(dir_ + "/mine.tap");
    std::string why;
    const auto tape = parseTap(bytes, why);
    ASSERT_TRUE(tape) << why;
    ASSERT_EQ(tape->blocks.size(), 4u);
    EXPECT_EQ(tape->blocks[0].description, "Program: one");
    EXPECT_EQ(tape->blocks[2].description, "Program: two");
}

// A block added to a snapshot or to text spoils the file: only a .tap that
// is a tape is added to. A save that cannot be written fails the run.
TEST_F(TapeSession, TapeSaveAddsOnlyToATapeAndASaveThatFailsFailsTheRun)
{
    const std::string snapshot(49179, '\x11');
    std::ofstream(dir_ + "/game.sna", std::ios::binary) << snapshot;
    std::ofstream(dir_ + "/notes.tap") << "hello, these are notes";
    struct Case {
        const char* name;
        const char* says;
    };
    for (const Case& c : {Case{"game.sna", "'game.sna': not a .tap name"},
                          Case{"notes.tap", "'notes.tap': it is not a .tap tape"}}) {
        const std::vector<uint8_t> before = support::readFile(dir_ + "/" + c.name);
        const RunResult r = headless({"--type", "10p\"HI\"\ns\"one\"\n{WAIT 20}\n", "--frames", "400",
                                      "--tape-save", c.name});
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(support::readFile(dir_ + "/" + c.name), before) << c.name;
    }
    const RunResult failed = headless({"--type", "10p\"HI\"\ns\"one\"\n{WAIT 20}\n", "--frames", "400",
                                       "--tape-save", "no/such/folder.tap"});
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_NE(failed.out.find("Cannot save Program: one to no/such/folder.tap"), std::string::npos) << failed.out;
}

TEST_F(TapeSession, ARunShorterThanItsTapeSaysWhereItCutItOff)
{
    std::vector<uint8_t> tap = tapBlock(0xFF, std::vector<uint8_t>(2000, 0x55));
    std::ofstream(dir_ + "/long.tap", std::ios::binary).write(reinterpret_cast<const char*>(tap.data()), long(tap.size()));
    std::ofstream(dir_ + "/slow.ini") << "[TAPE]\nTraps=0\n";
    const RunResult r = headless({"-c", "slow.ini", "--frames", "300", "long.tap"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("The run ended with the tape playing: cut off in block 1 of 1 after 300 frames"),
              std::string::npos)
        << r.out;
}

// The loader itself keeps the speaker still: what is heard is the tape.
TEST_F(TapeSession, TheTapeIsHeardThroughTheSpeakerWithTapeSound)
{
    std::vector<uint8_t> tap = tapBlock(0xFF, std::vector<uint8_t>(2000, 0x55));
    std::ofstream(dir_ + "/long.tap", std::ios::binary).write(reinterpret_cast<const char*>(tap.data()), long(tap.size()));
    int jumps[2] = {};
    for (int sound : {1, 0}) {
        std::ofstream(dir_ + "/tape.ini") << "[TAPE]\nTraps=0\nSound=" << sound << "\n";
        const std::string wav = "tape" + std::to_string(sound) + ".wav";
        const RunResult r = headless({"-c", "tape.ini", "--frames", "300", "--wav", wav, "long.tap"});
        ASSERT_EQ(r.status, 0) << r.out;
        const Wav w = readWav(dir_ + "/" + wav);
        ASSERT_GT(w.left.size(), size_t(w.rate)) << wav;
        // The last second, when the tape plays to LD-BYTES.
        for (size_t i = w.left.size() - size_t(w.rate); i < w.left.size(); ++i)
            jumps[sound] += std::abs(w.left[i] - w.left[i - 1]) > 1000;
    }
    EXPECT_GT(jumps[1], 500);
    EXPECT_EQ(jumps[0], 0);
}

// The settings the repository ships: the free OpenSE BASIC, whose editor
// takes LOAD spelt out rather than on the J key.
class FreeRomTapeSession : public support::HeadlessSession {
protected:
    void SetUp() override
    {
        HeadlessSession::SetUp();
        if (!IsSkipped() && !useRepositorySettings())
            GTEST_SKIP() << "OpenSE BASIC is not installed (scripts/setup installs it)";
    }
};

TEST_F(FreeRomTapeSession, ATapeOnTheCommandLineLoadsAndRunsWithNoKeyTyped)
{
    support::Basic program;
    program.line(10)({support::Basic::Print}).text("\"FREE ROM LOADED\"");
    const std::vector<uint8_t> tap = support::basicTap("free", program.program(), 10);
    std::ofstream(dir_ + "/free.tap", std::ios::binary).write(reinterpret_cast<const char*>(tap.data()), long(tap.size()));
    for (int traps : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "traps " << traps);
        writeIni("traps.ini", "[SOUND]\nDevice=none\n[TAPE]\nTraps=" + std::to_string(traps) + "\n");
        const RunResult r = headless({"-c", "traps.ini", "--frames", "900", "--screenshot", "run.bmp", "free.tap"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Tape free.tap, 2 blocks: reset into 48K BASIC, loading with LOAD \"\" spelt out"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(screenText("run.bmp").find("FREE ROM LOADED"), std::string::npos) << screenText("run.bmp") << r.out;
    }
}

}  // namespace
