// A disk the machine writes to is not lost when the machine goes: without a
// window it is saved under a new name.

#include <gtest/gtest.h>

#include <vector>

#include "support/DiskMachine.h"
#include "support/Scratch.h"
#include "support/TrDosLike.h"

namespace {

class WrittenDisk : public support::DiskMachine, protected support::ScratchDir {};

TEST_F(WrittenDisk, IsSavedAtTheEndWithoutAWindow)
{
    // reset() below is called without a mode, so the configuration has to name 48K BASIC before
    // it.
    support::reconfigure(*computer_, [](MachineConfig& m) { m.resetTo = ResetBasic48; });
    computer_->reset();
    const std::vector<uint8_t> rom = support::trDosLikeRom(support::TrDosEntry::Jobs);
    std::copy(rom.begin(), rom.end(), computer_->memory.romPage(2));
    std::vector<uint8_t> image(TrdSize);
    // Each byte is its sector's index plus 0 to 2, modulo 256, so neighbouring sectors differ.
    // Byte 20992, the first of sector index 82, is 82 + 1 = 83.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i / 256 + i % 3);
    const std::string loaded = write("game.trd", std::string(image.begin(), image.end()));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(disks().loadTrd(loaded.c_str(), 0), 0);
    ::testing::internal::GetCapturedStdout();

    // Sector 3 of logical track 5 from 0xA000.
    Memory& m = computer_->memory;
    const std::vector<uint8_t> caller = support::jobCaller({{2, 5, 3, 1, 0xA000}});
    for (size_t i = 0; i < caller.size(); ++i)
        m.writeByte(uint16_t(support::JobAreaAt + i), caller[i]);
    for (int i = 0; i < 256; ++i)
        m.writeByte(uint16_t(0xA000 + i), uint8_t(0xFF - i));
    cpu().pc = support::JobCallerAt;
    // The limit ends the test if the program never halts; the assertion after the loop then tells
    // the two endings apart.
    for (int frame = 0; frame < 3000 && !cpu().halted; ++frame)
        computer_->runStepFrames(nullptr);
    ASSERT_TRUE(cpu().halted);
    ASSERT_EQ(m.readByte(support::jobAddress(0) + 6), 0) << "the write's status";
    EXPECT_EQ(disks().drives[0].changed & 1, 1u);

    // With no host UI there is nobody to ask, and the save goes ahead as if the answer were Yes,
    // which the printed text below shows.
    disks().setHostUi(nullptr);
    {
        const support::InFolder here(path());
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(disks().saveChangedDisks());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Drive A changed. Save? Yes\nSaving game.changed.trd:Ok!\n");
        disks().drives[0].changed = 1;
        // The reference m and everything reached through disks() end here, so the checks below use
        // only files and local data.
        computer_.reset();  // a machine that goes writes nothing
    }
    // Tracks hold 16 sectors and sector numbers start at 1: track 5, sector 3 begins at (5 * 16 +
    // 2) * 256 = 20992.
    for (int i = 0; i < 256; ++i)
        image[(5 * 16 + 2) * 256 + size_t(i)] = uint8_t(0xFF - i);
    EXPECT_TRUE(support::readFile(path("game.changed.trd")) == image);
    EXPECT_EQ(support::readFile(loaded).size(), TrdSize) << "the loaded file is left alone";
}

}  // namespace
