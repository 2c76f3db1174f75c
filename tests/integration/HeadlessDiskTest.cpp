// tovel-headless with disk images: the one named last goes into its drive,
// --save writes drive A.

#include <gtest/gtest.h>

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
    const Case cases[] = {
        {"game.trd", 0, "Loading game.trd : Ok!\nSaving out.trd:Ok!\n"},
        {"GAME.TRD:0", 0, "Loading GAME.TRD : Ok!\nSaving out.trd:Ok!\n"},
        {"game.scl", 0, "Loading game.scl : Ok!\nSaving out.trd:Ok!\n"},
        {"game.trd:1", 1, "Loading game.trd : Ok!\nSaving out.trd:no disk in drive A!\n"},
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

}  // namespace
