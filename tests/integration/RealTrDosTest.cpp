// The real TR-DOS 5.03 on a Pentagon 128 with disks of our own: booting,
// LOAD, SAVE, FORMAT, CAT and the sector functions of its entry #3D13, in
// each of the four settings of the traps and the delays, from TRD images
// and SCL archives.

#include <gtest/gtest.h>

#include <vector>

#include "support/RealTrDos.h"
#include "support/TrDosImages.h"

namespace {

using support::Basic;
using support::TrDosFile;

// Byte i of sector k (from 0) of a file's data: no two sectors alike.
std::vector<uint8_t> patterned(size_t sectors, uint8_t seed)
{
    std::vector<uint8_t> bytes(sectors * 256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 256 == 0 ? uint8_t(i / 256) : uint8_t(i * 7 + i / 256 * 13 + seed);
    return bytes;
}

// A boot of 255 sectors whose first holds the program, in a REM at 23872
// (line 1) the given code, then CLEAR 24575: RANDOMIZE USR 23872: PRINT "DONE".
TrDosFile bootWithCode(const std::vector<uint8_t>& code, const std::vector<uint8_t>& after)
{
    Basic basic;
    basic.line(1)({Basic::Rem});
    for (uint8_t b : code)
        basic({b});
    basic.line(2)({Basic::Clear}).number(24575)({':', Basic::Randomize, Basic::Usr}).number(23872)(
        {':', Basic::Print}).text("\"DONE\"");
    TrDosFile boot = support::basicFile("boot", basic.program(), 1, 255);
    boot.data.resize(256);
    boot.data.insert(boot.data.end(), after.begin(), after.end());
    return boot;
}

class RealTrDosTest : public support::RealTrDos {};

// #3D13 with C = 5 reads B sectors from track D, sector E to HL; with C = 6
// it writes them. TR-DOS builds a stray command from B before the run (a
// Step Out at track 0 for 96, a Write Sector for 160, a Write Track for
// 255), which the controller must survive in every setting. The sectors
// after the boot's first are read to 0x6000 and written back from there
// after the boot; 255, too many for the RAM, are written from address 0.
TEST_F(RealTrDosTest, SectorFunctionsMoveRunsOfEveryCount)
{
    const std::vector<uint8_t> after = patterned(254, 0x5A);
    constexpr unsigned BootAt = 16, WriteAt = 16 * 17;  // the boot at track 1, the copies at track 17
    for (const int count : {1, 16, 95, 96, 160, 255}) {
        const uint8_t n = uint8_t(count);
        const std::vector<uint8_t> code =
            count < 255 ? std::vector<uint8_t>{0x21, 0x00, 0x60,  // LD HL,#6000
                                               0xED, 0x5B, 0xF4, 0x5C,  // LD DE,(#5CF4): after the program
                                               0x01, 0x05, n,  // LD BC,n*256+5
                                               0xCD, 0x13, 0x3D,  // CALL #3D13
                                               0x21, 0x00, 0x60,  // LD HL,#6000
                                               0x11, 0x00, WriteAt / 16,  // LD DE,WriteAt
                                               0x01, 0x06, n,  // LD BC,n*256+6
                                               0xCD, 0x13, 0x3D,  // CALL #3D13
                                               0xC9}
                        : std::vector<uint8_t>{0x21, 0x00, 0x00, 0x11, 0x00, WriteAt / 16, 0x01, 0x06, n, 0xCD, 0x13, 0x3D, 0xC9};
        const std::vector<uint8_t> image = support::trdImage({bootWithCode(code, after)});
        for (const support::TrDosMode& mode : support::TrDosModes) {
            SCOPED_TRACE(testing::Message() << count << " sectors, " << support::describe(mode));
            start(mode, image);
            ASSERT_TRUE(runUntilShown("DONE", 4000)) << screen();
            if (count < 255) {
                const std::vector<uint8_t> read(after.begin(), after.begin() + 256 * count);
                EXPECT_TRUE(memory(0x6000, read.size()) == read);
                EXPECT_TRUE(diskSectors(WriteAt, n) == read);
            } else {
                // TR-DOS's own ROM lies below 0x4000 while it runs.
                EXPECT_TRUE(diskSectors(WriteAt, 64) == trDosRom());
                EXPECT_TRUE(diskSectors(WriteAt + 0x60, 0x40) == memory(0x6000, 0x4000));
            }
            EXPECT_TRUE(diskSectors(BootAt + 1, 254) == after) << "the reads changed nothing";
        }
    }
}

// Code and BASIC files, small and large, across cylinders and both sides,
// loaded by a boot with LOAD, from a TRD image and an SCL archive. TR-DOS
// loads code by its sector count, so 255 sectors of code would wrap round
// the whole memory; the BASIC program of 255 sectors stands for them.
TEST_F(RealTrDosTest, LoadBringsBackCodeAndBasicFiles)
{
    Basic boot;
    boot.line(5)({Basic::Clear}).number(24575);
    boot.line(10).trDos()({Basic::Load}).text("\"big\"")({Basic::Code});
    boot.line(20).trDos()({Basic::Load}).text("\"mid\"")({Basic::Code});
    boot.line(30).trDos()({Basic::Load}).text("\"small\"")({Basic::Code});
    boot.line(40).trDos()({Basic::Load}).text("\"prog\"");
    Basic prog;
    prog.line(10)({Basic::Print}).text("\"PROG DONE\"");

    const std::vector<uint8_t> big = patterned(160, 1), small = patterned(3, 2), mid = patterned(16, 3);
    const std::vector<TrDosFile> files = {support::basicFile("boot", boot.program(), 5),
                                          support::codeFile("big", 0x6000, big),
                                          support::codeFile("mid", 0x9000, mid),
                                          support::codeFile("small", 0x7000, {small.begin(), small.begin() + 700}),
                                          support::basicFile("prog", prog.program(), 10, 255)};
    std::vector<uint8_t> expected = big;
    std::copy(mid.begin(), mid.end(), expected.begin() + 0x3000);
    std::copy(small.begin(), small.begin() + 700, expected.begin() + 0x1000);

    for (const bool scl : {false, true}) {
        const std::vector<uint8_t> image = scl ? support::sclImage(files) : support::trdImage(files);
        for (const support::TrDosMode& mode : support::TrDosModes) {
            SCOPED_TRACE(testing::Message() << (scl ? "SCL, " : "TRD, ") << support::describe(mode));
            start(mode, image, scl);
            ASSERT_TRUE(runUntilShown("PROG DONE", 4000)) << screen();
            EXPECT_TRUE(memory(0x6000, expected.size()) == expected);
        }
    }
}

// Without a boot TR-DOS waits at its prompt; typed there, LOAD runs a
// program.
TEST_F(RealTrDosTest, WithoutABootTheTypedLoadRunsAProgram)
{
    Basic prog;
    prog.line(10)({Basic::Print}).text("\"PROG DONE\"");
    const std::vector<uint8_t> image = support::trdImage({support::basicFile("prog", prog.program(), 10)});
    for (const support::TrDosMode& mode : support::TrDosModes) {
        SCOPED_TRACE(support::describe(mode));
        start(mode, image);
        ASSERT_TRUE(runUntilShown("A>", 1000)) << screen();
        EXPECT_EQ(screen().find("PROG DONE"), std::string::npos);
        // In TR-DOS's keyword mode J gives LOAD.
        type("j\"prog\"\n");
        EXPECT_TRUE(runUntilShown("PROG DONE", 2000)) << screen();
    }
}

// 40 KB saved with SAVE, the memory cleared, LOAD brings them back; CAT
// lists the file.
TEST_F(RealTrDosTest, SaveWritesFortyKilobytesThatLoadReadsBack)
{
    const std::vector<uint8_t> code = {
        0x21, 0x00, 0x60, 0x7D, 0xAC, 0x77, 0x23, 0x7C, 0xB5, 0x20, 0xF8, 0xC9,  // 23872: fill with L xor H
        0x21, 0x00, 0x60, 0x36, 0x00, 0x23, 0x7C, 0xB5, 0x20, 0xF9, 0xC9,  // 23884: clear
    };
    Basic boot;
    boot.line(1)({Basic::Rem});
    for (uint8_t b : code)
        boot({b});
    boot.line(2)({Basic::Clear}).number(24575)({':', Basic::Randomize, Basic::Usr}).number(23872);
    boot.line(3).trDos()({Basic::Save}).text("\"data\"")({Basic::Code}).text("24576,40960");
    boot.line(4)({Basic::Randomize, Basic::Usr}).number(23884);
    boot.line(5).trDos()({Basic::Load}).text("\"data\"")({Basic::Code});
    boot.line(6).trDos()({Basic::Cat});
    boot.line(7)({Basic::Print}).text("\"DONE\"");
    const std::vector<uint8_t> image = support::trdImage({support::basicFile("boot", boot.program(), 1)});
    std::vector<uint8_t> pattern(40960);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t((0x6000 + i) ^ ((0x6000 + i) >> 8));

    for (const support::TrDosMode& mode : support::TrDosModes) {
        SCOPED_TRACE(support::describe(mode));
        start(mode, image);
        ASSERT_TRUE(runUntilShown("DONE", 6000)) << screen();
        EXPECT_TRUE(memory(0x6000, pattern.size()) == pattern);
        const std::vector<uint8_t> catalogue = diskSectors(0, 1);
        EXPECT_EQ(std::string(catalogue.begin() + 16, catalogue.begin() + 30),
                  std::string("data    C\x00\x60\x00\xA0\xA0", 14));
        const unsigned at = catalogue[30] + 16 * catalogue[31];
        EXPECT_TRUE(diskSectors(at, 160) == pattern);
        EXPECT_NE(screen().find("data"), std::string::npos) << "CAT lists it\n" << screen();
    }
}

// FORMAT lays down every sector of 80 cylinders on both sides and an empty
// catalogue under the new title.
TEST_F(RealTrDosTest, FormatMakesAnEmptyDisk)
{
    Basic boot;
    boot.line(1).trDos()({Basic::Format}).text("\"fresh\"");
    boot.line(2).trDos()({Basic::Cat});
    boot.line(3)({Basic::Print}).text("\"DONE\"");
    const std::vector<uint8_t> image = support::trdImage({support::basicFile("boot", boot.program(), 1)}, "old");
    for (const support::TrDosMode& mode : support::TrDosModes) {
        SCOPED_TRACE(support::describe(mode));
        start(mode, image);
        ASSERT_TRUE(runUntilShown("DONE", 30000)) << screen();
        DiskModel& disks = computer_->betaDisk.disks;
        for (unsigned track = 0; track < 160; ++track) {
            disks.selectTrack(0, track / 2, track % 2, true);
            ASSERT_EQ(disks.currentTrack.sectorCount, 16) << track;
        }
        const std::vector<uint8_t> system = diskSectors(8, 1);
        EXPECT_EQ(system[0xE3], 0x16);
        EXPECT_EQ(system[0xE4], 0) << "no files";
        EXPECT_EQ(system[0xE5] | system[0xE6] << 8, 2544);
        EXPECT_EQ(std::string(system.begin() + 0xF5, system.begin() + 0xFD), "fresh   ");
        EXPECT_EQ(diskSectors(0, 1)[0], 0) << "an empty catalogue";
    }
}

}  // namespace
