#include <gtest/gtest.h>

#include <algorithm>

#include "config/Settings.h"

namespace {

TEST(SettingsRecord, WordsAreExactAndCaseSensitiveWithZeroForStrangers)
{
    EXPECT_EQ(machineModelFromWord("Scorp1024"), Scorp1024);
    EXPECT_EQ(machineModelFromWord("ATM512"), ATM512);
    EXPECT_EQ(machineModelFromWord("pent512"), Pent128);
    EXPECT_EQ(machineModelFromWord(""), Pent128);
    EXPECT_EQ(resetTargetFromWord("TrDOS"), ResetTrDos);
    EXPECT_EQ(resetTargetFromWord("Ram"), ResetRam);
    EXPECT_EQ(resetTargetFromWord("TRDOS"), ResetBasic128);
    EXPECT_STREQ(machineModelWord(Profi1024), "Profi1024");
    EXPECT_STREQ(machineModelWord(17), "Pent128");
    EXPECT_STREQ(resetTargetWord(-1), "Basic128");
}

TEST(SettingsRecord, DefaultsDescribeAPentagon128)
{
    const Settings s = Settings::defaults();
    EXPECT_EQ(s.memoryModel, Pent128);
    EXPECT_EQ(s.ticksPerFrame, 71680);
    EXPECT_EQ(s.romBasic128, "../../src/pentagon.rom:0");
    EXPECT_EQ(s.romBasic48, "../../src/pentagon.rom:1");
    EXPECT_EQ(s.romTrDos, "../../src/trdos.rom");
    EXPECT_EQ(s.palette[9], 0x0000FFu);
    EXPECT_EQ(s.palette[6], 0x808000u);
    EXPECT_EQ(s.ayVolume, (std::array<int, 6>{90, 10, 50, 50, 10, 90}));
    EXPECT_EQ(s.ledBeta.x, 528);
    Settings copy = s;
    EXPECT_EQ(sanitizeSettings(copy), 0) << "the defaults must all work";
}

TEST(SettingsRecord, ValuesThatCannotWorkFallBackWithOneLineEach)
{
    struct Case {
        const char* name;
        void (*spoil)(Settings&);
        bool (*restored)(const Settings&);
    };
    const Case cases[] = {
        {"TicksPerFrame 0", [](Settings& s) { s.ticksPerFrame = 0; }, [](const Settings& s) { return s.ticksPerFrame == 71680; }},
        {"TicksPerLine -5", [](Settings& s) { s.ticksPerLine = -5; }, [](const Settings& s) { return s.ticksPerLine == 224; }},
        {"SkipFrames -1", [](Settings& s) { s.skipFrames = -1; }, [](const Settings& s) { return s.skipFrames == 32; }},
        {"FullScreenSize 0x0",
         [](Settings& s) { s.fullScreenWidth = s.fullScreenHeight = 0; },
         [](const Settings& s) { return s.fullScreenWidth == 640 && s.fullScreenHeight == 480; }},
    };
    for (const Case& c : cases) {
        Settings s = Settings::defaults();
        c.spoil(s);
        ::testing::internal::CaptureStdout();
        const int replaced = sanitizeSettings(s);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_GE(replaced, 1) << c.name;
        EXPECT_TRUE(c.restored(s)) << c.name;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), replaced) << c.name << ": " << out;
        EXPECT_EQ(sanitizeSettings(s), 0) << c.name;
    }
}

}  // namespace
