// Whole sessions scripted through tovel-headless, checked in its screenshots.

#include <gtest/gtest.h>

#include <fstream>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "video/FrameBuffer.h"

namespace {

class HeadlessSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = testDataDir();
        if (data_.empty())
            GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
        dir_ = makeTempDir();
    }

    // A settings file in the session's folder; tovel.ini there is read first.
    void writeIni(const std::string& name, const std::string& text)
    {
        std::ofstream(dir_ + "/" + name) << text;
    }
    void use48k()
    {
        writeIni("tovel.ini", "[ROMS]\nBasic128=\nBasic48=" + data_ + "/roms/48.rom\nTRDos=\n[SOUND]\nDevice=none\n"
                              "[SYSTEM]\nResetTo=Basic48\n");
        chars_ = charSetOf(support::readFile(data_ + "/roms/48.rom"));
    }
    RunResult headless(std::vector<std::string> args)
    {
        args.insert(args.begin(), TOVEL_HEADLESS_BIN);
        return runProgram(args, dir_);
    }
    std::string screenText(const std::string& bmp)
    {
        FrameBuffer fb;
        if (!readBmp(dir_ + "/" + bmp, fb))
            return "(no screenshot " + bmp + ")";
        return frameBufferText(fb, chars_);
    }
    // Row 0 of the screen text.
    static std::string firstRow(const std::string& text) { return text.substr(0, text.find('\n')); }

    std::string data_, dir_;
    CharSet chars_;
};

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

}  // namespace
