// A disk opened into drive A boots with no key typed: TR-DOS starting afresh
// runs its boot program; without one, the disk's BASIC program is run by
// name, and a disk with none waits at TR-DOS's prompt.

#include <gtest/gtest.h>

#include <vector>

#include "formats/DiskBoot.h"
#include "machine/Computer.h"
#include "formats/FileFormats.h"
#include "support/RealTrDos.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "support/TrDosImages.h"

namespace {

using support::Basic;

// A BASIC file that prints text when it runs.
support::TrDosFile printing(const std::string& name, const std::string& text)
{
    Basic program;
    program.line(10)({Basic::Print}).text("\"" + text + "\"");
    return support::basicFile(name, program.program(), 10);
}

std::vector<support::TrDosFile> bootPrinting(const std::string& text) { return {printing("boot", text)}; }

class DiskBootTest : public support::RealTrDos {};

TEST_F(DiskBootTest, AnOpenedDiskRunsItsBootInEverySetting)
{
    // The boot runs, never the other program beside it.
    const std::vector<support::TrDosFile> files = {printing("boot", "BOOTED"), printing("other", "OTHER")};
    for (const bool scl : {false, true}) {
        const std::vector<uint8_t> image = scl ? support::sclImage(files) : support::trdImage(files);
        for (const support::TrDosMode& mode : support::TrDosModes) {
            SCOPED_TRACE(testing::Message() << (scl ? "SCL, " : "TRD, ") << support::describe(mode));
            EXPECT_EQ(open(mode, image, scl ? "game.scl" : "game.trd").find("No boot on the disk"), std::string::npos);
            EXPECT_TRUE(runUntilShown("BOOTED", 3000)) << screen();
            EXPECT_EQ(screen().find("OTHER"), std::string::npos) << screen();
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

// Without a boot, the one BASIC program runs as RUN "prog" typed at the prompt would run it.
TEST_F(DiskBootTest, ADiskWithoutBootRunsItsOneProgram)
{
    const support::TrDosFile prog = printing("My Prog2", "RAN");
    const support::TrDosFile code = support::codeFile("data", 0x8000, std::vector<uint8_t>(300, 0x55));
    struct Image {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Image images[] = {
        {"data.trd", support::trdImage({code, prog})},
        {"data.scl", support::sclImage({prog, code})},
        {"prog.$B", support::hobetaImage(prog)},
    };
    for (const Image& image : images) {
        for (const support::TrDosMode& mode : support::TrDosModes) {
            SCOPED_TRACE(testing::Message() << image.name << ", " << support::describe(mode));
            const std::string said = open(mode, image.bytes, image.name);
            EXPECT_NE(said.find("No boot on the disk: running \"My Prog2\" with RUN \"My Prog2\""), std::string::npos)
                << said;
            EXPECT_TRUE(runUntilShown("RAN", 3000)) << screen();
        }
    }
}

// Without a window to ask, the first of several programs runs, and the
// output says which.
TEST_F(DiskBootTest, OfSeveralProgramsTheFirstRunsAndItIsSaid)
{
    const std::vector<uint8_t> image = support::trdImage({printing("first", "ONE"), printing("Second1", "TWO")});
    const std::string said = open({1, 1}, image, "two.trd");
    EXPECT_NE(said.find("The disk holds 2 programs and no boot: the first, \"first\""), std::string::npos) << said;
    EXPECT_TRUE(runUntilShown("ONE", 3000)) << screen();
    EXPECT_EQ(screen().find("TWO"), std::string::npos) << screen();
}

// A name the keyboard cannot type (a quote would end it early) is said, and
// TR-DOS waits at its prompt.
TEST_F(DiskBootTest, AProgramWhoseNameCannotBeTypedIsLeftAtThePrompt)
{
    for (const char* name : {"a\"b", "x[1]"}) {
        SCOPED_TRACE(name);
        const std::string said = open({1, 1}, support::trdImage({printing(name, "RAN")}), "odd.trd");
        EXPECT_NE(said.find(std::string("No boot on the disk, and the name \"") + name +
                            "\" cannot be typed: TR-DOS waits at its prompt"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(runUntilShown("A>", 1000)) << screen();
        EXPECT_EQ(screen().find("RAN"), std::string::npos) << screen();
    }
}

TEST_F(DiskBootTest, ADiskWithoutAProgramStopsAtThePrompt)
{
    const std::vector<uint8_t> image =
        support::trdImage({support::codeFile("data", 0x8000, std::vector<uint8_t>(300, 0x55))});
    for (const support::TrDosMode& mode : support::TrDosModes) {
        SCOPED_TRACE(support::describe(mode));
        EXPECT_EQ(open(mode, image, "data.trd").find("No boot on the disk"), std::string::npos);
        EXPECT_TRUE(runUntilShown("A>", 1000)) << screen();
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
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.cpu.pc = 0x1234;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openFile(computer, trd.c_str()), LoadedWhole);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("\nNo TR-DOS ROM"), std::string::npos) << said;
    EXPECT_NE(computer.betaDisk.disks.drives[0].buffer, nullptr);
    EXPECT_EQ(computer.cpu.pc, 0x1234) << "no reset";
    EXPECT_FALSE(hasTrDosRom(computer));
}
