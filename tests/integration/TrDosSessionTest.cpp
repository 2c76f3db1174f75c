// tovel-headless with a disk image named on its command line: 48K BASIC
// enters the TR-DOS ROM slot through RANDOMIZE USR 15616 (0x3D00), where a
// TR-DOS-like program of ours reads the disk's catalogue and loads the first
// file, a picture, onto the screen.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/TrDosLike.h"
#include "video/FrameBuffer.h"

namespace {

constexpr size_t SectorSize = 256;

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A screen of paper white and ink black with text on row `row` in the
// ROM's character set.
std::vector<uint8_t> screenWithText(const CharSet& chars, int row, const std::string& text)
{
    std::vector<uint8_t> screen(6912, 0);
    for (size_t column = 0; column < text.size(); ++column)
        for (int line = 0; line < 8; ++line) {
            const size_t at = size_t((row & 0x18) << 8 | (row & 7) << 5 | line << 8) + column;
            screen[at] = chars[size_t(text[column] - 0x20) * 8 + size_t(line)];
        }
    std::fill(screen.begin() + 6144, screen.end(), 0x38);
    return screen;
}

// An 80-cylinder, double-sided TR-DOS disk holding one code file at the
// start of logical track 1.
std::vector<uint8_t> trdWithFile(const std::string& name, uint16_t start, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> trd(2560 * SectorSize, 0);
    const uint8_t sectors = uint8_t((data.size() + SectorSize - 1) / SectorSize);
    uint8_t* entry = trd.data();  // track 0, sector 1
    std::copy(name.begin(), name.end(), entry);
    entry[8] = 'C';
    entry[9] = uint8_t(start);
    entry[10] = uint8_t(start >> 8);
    entry[11] = uint8_t(data.size());
    entry[12] = uint8_t(data.size() >> 8);
    entry[13] = sectors;
    entry[14] = 0;  // first sector
    entry[15] = 1;  // first logical track
    uint8_t* system = trd.data() + 8 * SectorSize;  // track 0, sector 9
    const int free = 2544 - sectors;
    system[0xE1] = sectors % 16;
    system[0xE2] = uint8_t(1 + sectors / 16);
    system[0xE3] = 0x16;
    system[0xE4] = 1;
    system[0xE5] = uint8_t(free);
    system[0xE6] = uint8_t(free >> 8);
    system[0xE7] = 0x10;
    std::copy(data.begin(), data.end(), trd.begin() + 16 * SectorSize);
    return trd;
}

TEST(TrDosSession, HeadlessLoadsAPictureFromTheDiskNamedOnItsCommandLine)
{
    const std::string data = testDataDir();
    if (data.empty())
        GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
    const CharSet chars = charSetOf(support::readFile(data + "/roms/48.rom"));
    const std::string dir = makeTempDir();
    writeBytes(dir + "/trdos.rom", support::trDosLikeRom(support::TrDosEntry::LoadFirstFile));
    const std::string text = "READ FROM DRIVE A BY WD1793";
    writeBytes(dir + "/picture.trd", trdWithFile("picture ", 0x4000, screenWithText(chars, 9, text)));

    for (const char* traps : {"0", "1"}) {
        SCOPED_TRACE(std::string("traps ") + traps);
        std::ofstream(dir + "/tovel.ini") << "[ROMS]\nBasic128=\nBasic48=" << data
                                          << "/roms/48.rom\nTRDos=trdos.rom\n[SOUND]\nDevice=none\n"
                                             "[SYSTEM]\nResetTo=Basic48\n[BETA]\nAutoBoot=0\nTraps="
                                          << traps << "\n";
        // In the 48K editor T gives RANDOMIZE, and Ctrl (Caps and Symbol
        // Shift) then L gives USR.
        const RunResult r = runProgram({TOVEL_HEADLESS_BIN, "--type", "t{LCONTROL}l15616\n", "--frames", "400",
                                        "--screenshot", "shot.bmp", "picture.trd"},
                                       dir);
        ASSERT_EQ(r.status, 0) << r.out;
        FrameBuffer fb;
        ASSERT_TRUE(readBmp(dir + "/shot.bmp", fb));
        const std::string screen = frameBufferText(fb, chars);
        EXPECT_EQ(frameBufferRow(fb, chars, 9), text + std::string(32 - text.size(), ' ')) << screen;
        EXPECT_EQ(frameBufferRow(fb, chars, 23), std::string(32, ' ')) << "the picture covers the editor\n" << screen;
    }
}

}  // namespace
