// A disk opened into drive A boots with no key typed: TR-DOS starting afresh
// runs its boot program, or waits at its prompt when it has none.

#include <gtest/gtest.h>

#include <vector>

#include "formats/DiskBoot.h"
#include "formats/FileFormats.h"
#include "support/RealTrDos.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "support/TrDosImages.h"

namespace {

using support::Basic;

std::vector<support::TrDosFile> bootPrinting(const std::string& text)
{
    Basic boot;
    boot.line(10)({Basic::Print}).text("\"" + text + "\"");
    return {support::basicFile("boot", boot.program(), 10)};
}

class DiskBootTest : public support::RealTrDos {};

TEST_F(DiskBootTest, AnOpenedDiskRunsItsBootInEverySetting)
{
    const std::vector<support::TrDosFile> files = bootPrinting("BOOTED");
    for (const bool scl : {false, true}) {
        const std::vector<uint8_t> image = scl ? support::sclImage(files) : support::trdImage(files);
        for (const support::TrDosMode& mode : support::TrDosModes) {
            SCOPED_TRACE(testing::Message() << (scl ? "SCL, " : "TRD, ") << support::describe(mode));
            open(mode, image, scl ? "game.scl" : "game.trd");
            EXPECT_TRUE(runUntilShown("BOOTED", 3000)) << screen();
        }
    }
}

TEST_F(DiskBootTest, AHobetaBootBootsFromAFreshDisk)
{
    const std::vector<uint8_t> image = support::hobetaImage(bootPrinting("BOOTED")[0]);
    for (const support::TrDosMode& mode : support::TrDosModes) {
        SCOPED_TRACE(support::describe(mode));
        open(mode, image, "boot.$B");
        EXPECT_TRUE(runUntilShown("BOOTED", 3000)) << screen();
    }
}

TEST_F(DiskBootTest, EveryModelBoots)
{
    const std::vector<uint8_t> image = support::trdImage(bootPrinting("BOOTED"));
    for (const int model : {Pent128, Pent512, Scorp256, ATM512, Profi1024, Scorp1024}) {
        SCOPED_TRACE(machineModelWord(model));
        open({1, 1}, image, "game.trd", model);
        EXPECT_TRUE(runUntilShown("BOOTED", 3000)) << screen();
    }
}

TEST_F(DiskBootTest, ADiskWithoutBootStopsAtThePrompt)
{
    Basic prog;
    prog.line(10)({Basic::Print}).text("\"RAN\"");
    const std::vector<uint8_t> image = support::trdImage({support::basicFile("prog", prog.program(), 10)});
    for (const support::TrDosMode& mode : support::TrDosModes) {
        SCOPED_TRACE(support::describe(mode));
        open(mode, image, "data.trd");
        EXPECT_TRUE(runUntilShown("A>", 1000)) << screen();
        EXPECT_EQ(screen().find("RAN"), std::string::npos);
    }
}

// Switched off, or into another drive, the disk only goes in.
TEST_F(DiskBootTest, OffOrIntoAnotherDriveTheMachineRunsOn)
{
    const std::vector<uint8_t> image = support::trdImage(bootPrinting("BOOTED"));
    struct Case {
        const char* name;
        int autoBoot;
    };
    for (const Case& c : {Case{"game.trd", 0}, Case{"game.trd:1", 1}}) {
        SCOPED_TRACE(testing::Message() << c.name << ", AutoBoot " << c.autoBoot);
        open({1, 1}, image, c.name, Pent128, c.autoBoot);
        EXPECT_FALSE(runUntilShown("BOOTED", 500)) << screen();
        EXPECT_EQ(screen().find("A>"), std::string::npos) << screen();
    }
}

}  // namespace

// Without a TR-DOS ROM the disk goes in, the machine runs on and the reason
// is the last line, which the window shows.
TEST(DiskBoot, WithoutATrDosRomTheDiskOnlyGoesIn)
{
    const support::SettingsGuard guard;
    useTestSettings();
    settings.autoBoot = 1;
    const support::ScratchDir dir;
    const std::string trd = dir.write("game.trd", std::string(TrdSize, '\0'));
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    computer.cpu.pc = 0x1234;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openFile(computer, trd.c_str()), LoadedWhole);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(std::string("\n") + NoTrDosRomNote), std::string::npos) << said;
    EXPECT_NE(computer.betaDisk.disks.drives[0].buffer, nullptr);
    EXPECT_EQ(computer.cpu.pc, 0x1234) << "no reset";
    EXPECT_FALSE(hasTrDosRom(computer));
}
