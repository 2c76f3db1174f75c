// tovel-headless with disk images: the one named last goes into its drive,
// --save writes drive A.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

constexpr size_t TrdBytes = 655360;

TEST(HeadlessDisk, ADiskNamedLastGoesToItsDriveAndSaveWritesDriveA)
{
    std::string trd(TrdBytes, '\0');
    for (size_t i = 0; i < trd.size(); ++i)
        trd[i] = char(i / 256 + i % 13);
    // One file of two sectors, each byte the sector's number.
    std::string scl = std::string("SINCLAIR\x01", 9) + std::string("ONE     B\0\0\0\x02\x02", 14);
    scl += std::string(256, '\x01') + std::string(256, '\x02') + std::string(4, '\0');

    struct Case {
        std::string file;
        int status;
        std::string said;
    };
    // Drive A would boot, but there is no TR-DOS ROM to boot from.
    const std::string noRom = "No TR-DOS ROM to boot from: the disk is in drive A\n";
    const Case cases[] = {
        {"game.trd", 0, "Loading game.trd: Ok!\n" + noRom + "Saving out.trd:Ok!\n"},
        {"GAME.TRD:0", 0, "Loading GAME.TRD: Ok!\n" + noRom + "Saving out.trd:Ok!\n"},
        {"game.scl", 0, "Loading game.scl: Ok!\n" + noRom + "Saving out.trd:Ok!\n"},
        {"game.trd:1", 1, "Loading game.trd: Ok!\nSaving out.trd:no disk in drive A!\n"},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        dir.write("game.trd", trd);
        dir.write("GAME.TRD", trd);
        dir.write("game.scl", scl);
        const RunResult r = runProgram({TOVEL_HEADLESS_BIN, "--frames", "2", "--save", "out.trd", c.file}, dir.path());
        EXPECT_EQ(r.status, c.status) << c.file << ":\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.file << ":\n" << r.out;
        if (c.status != 0) {
            EXPECT_FALSE(dir.exists("out.trd"));
            continue;
        }
        const std::string out = dir.read("out.trd");
        ASSERT_EQ(out.size(), TrdBytes) << c.file;
        if (c.file != "game.scl") {
            EXPECT_TRUE(out == trd) << c.file;
            continue;
        }
        EXPECT_EQ(out.substr(0, 16), std::string("ONE     B\0\0\0\x02\x02\0\x01", 16));
        EXPECT_EQ(out.substr(16 * 256, 512), std::string(256, '\x01') + std::string(256, '\x02'));
        EXPECT_EQ(uint8_t(out[8 * 256 + 0xE4]), 1) << "one file in the catalogue";
    }
}

// The extension of the file name says what --save writes: a ".sna" in a
// folder's name or before ".trd" must not replace a disk image with a
// snapshot.
TEST(HeadlessDisk, SaveGoesByTheExtensionOfTheFileName)
{
    const std::string trd(TrdBytes, '\x5A');
    struct Case {
        std::string save;
        int status;
        size_t size;  // 0: nothing written
        std::string said;
    };
    const Case cases[] = {
        {"dir.sna/game.trd", 0, TrdBytes, "Saving dir.sna/game.trd:Ok!\n"},
        {"x.sna.trd", 0, TrdBytes, "Saving x.sna.trd:Ok!\n"},
        {"x.trd.SNA", 0, 131103, "Saving x.trd.SNA : "},
        {"dir.sna/game", 1, 0, "cannot save dir.sna/game: not a .sna, .z80, .szx or .trd name (it has no extension)\n"},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        dir.write("game.trd", trd);
        ASSERT_EQ(mkdir(dir.path("dir.sna").c_str(), 0755), 0);
        const RunResult r =
            runProgram({TOVEL_HEADLESS_BIN, "--frames", "2", "--save", c.save, "game.trd"}, dir.path());
        EXPECT_EQ(r.status, c.status) << c.save << ":\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.save << ":\n" << r.out;
        EXPECT_EQ(c.size ? dir.read(c.save).size() : 0, c.size) << c.save;
        if (c.size == TrdBytes) {
            EXPECT_TRUE(dir.read(c.save) == trd) << c.save;
        }
        if (!c.size) {
            EXPECT_FALSE(dir.exists(c.save)) << c.save;
        }
    }
}

// An archive of which only some files could be added still runs, and what
// it held can be saved; the run ends with 1 because the file was not loaded
// whole. One that cannot be loaded at all ends the run at once.
TEST(HeadlessDisk, APartlyLoadedArchiveRunsAndSavesButEndsWith1)
{
    // Two files announced, one present with its two sectors.
    std::string scl = std::string("SINCLAIR\x02", 9) + std::string("ONE     B\0\0\0\x02\x02", 14) +
                      std::string("TWO     B\0\0\0\x09\x09", 14);
    scl += std::string(256, '\x01') + std::string(256, '\x02');
    struct Case {
        std::string file;
        std::string contents;
        std::string said;
        bool saved;
    };
    const Case cases[] = {
        {"part.scl", scl,
         "cannot add file! (TWO     .B: the archive ends before its 9 sectors)\n"
         "1 of 2 files added, left out: TWO     .B\n",
         true},
        {"disk.scl", std::string(TrdBytes, '\0'), "not an SCL archive! (it does not begin with SINCLAIR)\n", false},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        dir.write(c.file, c.contents);
        const RunResult r = runProgram(
            {TOVEL_HEADLESS_BIN, "--frames", "2", "--save", "out.trd", "--screenshot", "shot.bmp", c.file}, dir.path());
        EXPECT_EQ(r.status, 1) << c.file << ":\n" << r.out;
        EXPECT_NE(r.out.find("Loading " + c.file + ": " + c.said), std::string::npos) << c.file << ":\n" << r.out;
        EXPECT_EQ(dir.exists("out.trd"), c.saved) << c.file << ":\n" << r.out;
        EXPECT_EQ(dir.exists("shot.bmp"), c.saved) << c.file;
        if (!c.saved)
            continue;
        const std::string out = dir.read("out.trd");
        EXPECT_EQ(out.substr(0, 16), std::string("ONE     B\0\0\0\x02\x02\0\x01", 16));
        EXPECT_EQ(out.substr(16, 16), std::string(16, '\0')) << "no entry for the file left out";
        EXPECT_EQ(out.substr(16 * 256, 512), std::string(256, '\x01') + std::string(256, '\x02'));
    }
}

}  // namespace
