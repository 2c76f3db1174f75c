#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "config/Settings.h"
#include "config/SettingsSchema.h"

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

// Each key has a field of its own, and the text Save writes follows it: a
// row pointing at another row's field, or a text form that ignores its
// field, would save one value under two keys or none.
TEST(SettingsRecord, EachKeyOwnsItsFieldAndTheDefaultsWork)
{
    const Settings d = Settings::defaults();
    Settings copy = d;
    EXPECT_EQ(sanitizeSettings(copy), 0) << "the defaults must all work";

    const auto rows = schema::rows();
    for (const schema::Row& row : rows) {
        if (row.kind == schema::Kind::PaletteNames)
            continue;
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        Settings changed = d;
        const schema::Field f = row.field(changed);
        for (int i = 0; i < f.count; ++i)
            ++*f.ints[size_t(i)];
        if (f.text)
            *f.text += "x";
        if (f.colours)
            (*f.colours)[0] ^= 1;
        EXPECT_NE(changed, d);
        for (const schema::Row& other : rows) {
            if (other.kind != schema::Kind::PaletteNames) {
                EXPECT_EQ(schema::text(other, changed) != schema::text(other, d), &other == &row) << other.key;
            }
        }
        // The check puts back the row's own default, not another's.
        if (row.check == schema::Check::Range) {
            for (int i = 0; i < f.count; ++i)
                *f.ints[size_t(i)] = row.high + 1;
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(schema::sanitize(row, changed), f.count);
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(changed, d);
        }
    }
}

TEST(SettingsRecord, ValuesThatCannotWorkFallBackWithOneLineEach)
{
    struct Case {
        const char* name;
        void (*spoil)(Settings&);
        const char* printed;  // also says which fields fall back
        void (*kept)(Settings&);  // what stays of the spoiled values
    };
    const auto none = [](Settings&) {};
    const Case cases[] = {
        {"TicksPerFrame 0", [](Settings& s) { s.ticksPerFrame = 0; },
         "Setting ULA/TicksPerFrame = 0 cannot work, using 71680\n", none},
        {"TicksPerLine -5", [](Settings& s) { s.ticksPerLine = -5; },
         "Setting ULA/TicksPerLine = -5 cannot work, using 224\n", none},
        {"SkipFrames -1", [](Settings& s) { s.skipFrames = -1; },
         "Setting VIDEO/SkipFrames = -1 cannot work, using 32\n", none},
        {"FullScreenSize 0,0", [](Settings& s) { s.fullScreenWidth = s.fullScreenHeight = 0; },
         "Setting VIDEO/FullScreenSize width = 0 cannot work, using 640\n"
         "Setting VIDEO/FullScreenSize height = 0 cannot work, using 480\n",
         none},
        {"FullScreenSize 800,0", [](Settings& s) { s.fullScreenWidth = 800, s.fullScreenHeight = 0; },
         "Setting VIDEO/FullScreenSize height = 0 cannot work, using 480\n",
         [](Settings& s) { s.fullScreenWidth = 800; }},
        {"FullScreenSize 20000,600", [](Settings& s) { s.fullScreenWidth = 20000, s.fullScreenHeight = 600; },
         "Setting VIDEO/FullScreenSize width = 20000 cannot work, using 640\n",
         [](Settings& s) { s.fullScreenHeight = 600; }},
        {"KBD past INT_MAX", [](Settings& s) { s.ledKeyboard = {INT_MAX, 8}; },
         "Setting LEDS/KBD = 2147483647,8 cannot work, using 32,8\n", none},
        {"AY below the screen", [](Settings& s) { s.ledAY = {2, INT_MAX - 3}; },
         "Setting LEDS/AY = 2,2147483644 cannot work, using 2,2\n", none},
        {"BETA just right of the screen", [](Settings& s) { s.ledBeta = {640, 0}; },
         "Setting LEDS/BETA = 640,0 cannot work, using 528,8\n", none},
        {"MOUSE left of the screen", [](Settings& s) { s.ledMouse = {-2, 8}; },
         "Setting LEDS/MOUSE = -2,8 cannot work, using 64,8\n", none},
        // A frame of 2^31 T-states takes seconds of host time: the window stops answering.
        {"TicksPerFrame INT_MAX", [](Settings& s) { s.ticksPerFrame = INT_MAX; },
         "Setting ULA/TicksPerFrame = 2147483647 cannot work, using 71680\n", none},
        {"TicksPerFrame just past four frames", [](Settings& s) { s.ticksPerFrame = 286721; },
         "Setting ULA/TicksPerFrame = 286721 cannot work, using 71680\n", none},
        {"TicksPerFrame just short of a quarter", [](Settings& s) { s.ticksPerFrame = 17919; },
         "Setting ULA/TicksPerFrame = 17919 cannot work, using 71680\n", none},
        {"TicksPerFrame of the real models and their turbos", [](Settings& s) { s.ticksPerFrame = 69888; }, "",
         [](Settings& s) { s.ticksPerFrame = 69888; }},
        {"TicksPerFrame at the high end", [](Settings& s) { s.ticksPerFrame = 286720; }, "",
         [](Settings& s) { s.ticksPerFrame = 286720; }},
        {"TicksPerFrame at the low end", [](Settings& s) { s.ticksPerFrame = 17920; }, "",
         [](Settings& s) { s.ticksPerFrame = 17920; }},
        {"TicksPerLine shorter than its drawn part", [](Settings& s) { s.ticksPerLine = 159; },
         "Setting ULA/TicksPerLine = 159 cannot work, using 224\n", none},
        {"TicksPerLine past the longest frame", [](Settings& s) { s.ticksPerLine = 1195; },
         "Setting ULA/TicksPerLine = 1195 cannot work, using 224\n", none},
        {"TicksPerLine 228 and paper at 14335", [](Settings& s) { s.ticksPerLine = 228, s.ticksBeforePaper = 14335; },
         "", [](Settings& s) { s.ticksPerLine = 228, s.ticksBeforePaper = 14335; }},
        {"TicksBeforePaper past the longest frame", [](Settings& s) { s.ticksBeforePaper = INT_MAX; },
         "Setting ULA/TicksBeforePaper = 2147483647 cannot work, using 17989\n", none},
        {"Frequency 0", [](Settings& s) { s.soundFrequency = 0; },
         "Setting SOUND/Frequency = 0 cannot work, using 44100\n", none},
        {"Frequency past the buffer", [](Settings& s) { s.soundFrequency = 97601; },
         "Setting SOUND/Frequency = 97601 cannot work, using 44100\n", none},
        {"Frequency 97600", [](Settings& s) { s.soundFrequency = 97600; }, "",
         [](Settings& s) { s.soundFrequency = 97600; }},
        {"AYVolume B right 101", [](Settings& s) { s.ayVolume = {0, 100, 50, 101, 10, 90}; },
         "Setting SOUND/AYVolume B right = 101 cannot work, using 50\n",
         [](Settings& s) { s.ayVolume = {0, 100, 50, 50, 10, 90}; }},
        {"digital levels", [](Settings& s) {
             s.soundriveVolume = -1, s.covoxDDVolume = 1000, s.covoxFBVolume = 100, s.beeperVolume = INT_MIN;
         },
         "Setting SOUND/SoundriveVolume = -1 cannot work, using 90\n"
         "Setting SOUND/CovoxDDVolume = 1000 cannot work, using 90\n"
         "Setting SOUND/BeeperVolume = -2147483648 cannot work, using 90\n",
         [](Settings& s) { s.covoxFBVolume = 100; }},
        {"SkipFrames 1000", [](Settings& s) { s.skipFrames = 1000; },
         "Setting VIDEO/SkipFrames = 1000 cannot work, using 32\n", none},
        {"Interleave 3", [](Settings& s) { s.interleave = 3; },
         "Setting BETA/Interleave = 3 cannot work, using 0\n", none},
        {"Interleave 2", [](Settings& s) { s.interleave = 2; }, "", [](Settings& s) { s.interleave = 2; }},
        {"colours with a high byte", [](Settings& s) {
             s.palette[3] = 0x1000000;
             s.paletteNames[0] = "Mine";
             s.namedPalettes[0][15] = 0xFFFFFFFF;
             s.namedPalettes[0][14] = 0xFFFFFF;
         },
         "Setting VIDEO/Palette colour 3 = 1000000 cannot work, using 800080\n"
         "Setting PALETTES/Mine colour 15 = ffffffff cannot work, using 0\n",
         [](Settings& s) { s.paletteNames[0] = "Mine", s.namedPalettes[0][14] = 0xFFFFFF; }},
        {"flags take any number", [](Settings& s) { s.evenM1 = INT_MIN, s.traps = 7, s.writeProtect = {-1, 2, 0, 1}; }, "",
         [](Settings& s) { s.evenM1 = INT_MIN, s.traps = 7, s.writeProtect = {-1, 2, 0, 1}; }},
        {"KBD hidden, any row", [](Settings& s) { s.ledKeyboard = {-1, INT_MIN}; }, "",
         [](Settings& s) { s.ledKeyboard = {-1, INT_MIN}; }},
        {"KBD in the last corner", [](Settings& s) { s.ledKeyboard = {639, 479}; }, "",
         [](Settings& s) { s.ledKeyboard = {639, 479}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = Settings::defaults();
        c.spoil(s);
        ::testing::internal::CaptureStdout();
        const int replaced = sanitizeSettings(s);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(replaced, std::count(out.begin(), out.end(), '\n'));
        Settings expected = Settings::defaults();
        c.kept(expected);
        EXPECT_EQ(s, expected);
        EXPECT_EQ(sanitizeSettings(s), 0);
    }
}

}  // namespace
