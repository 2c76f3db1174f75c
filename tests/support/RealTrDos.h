#pragma once
// A Pentagon 128 with the real TR-DOS ROM from the test data folder, reset
// into TR-DOS with a disk of ours in drive A; tests skip when the ROMs are
// not there.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/Computer.h"
#include "support/DiskMachine.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "video/FrameBuffer.h"

namespace support {

// The settings TR-DOS must work in, all four of them.
struct TrDosMode {
    int traps;
    int noDelay;
};
inline constexpr TrDosMode TrDosModes[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
std::string describe(const TrDosMode& mode);

class RealTrDos : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh machine reset into TR-DOS, with the image (a TRD, or an SCL
    // archive when scl) in drive A.
    void start(const TrDosMode& mode, const std::vector<uint8_t>& image, bool scl = false);
    // A fresh machine of the model at its 128K menu, into which a file
    // holding the image, under the name given, is opened as the command line
    // opens it; what opening printed.
    std::string open(const TrDosMode& mode, const std::vector<uint8_t>& image, const std::string& name,
                     int model = Pent128, int autoBoot = 1);
    // Runs until the screen shows text; false when maxFrames pass first.
    bool runUntilShown(const std::string& text, int maxFrames);
    // Types on the keyboard and runs the frames that takes.
    void type(const std::string& text);
    std::string screen() const;
    std::vector<uint8_t> memory(uint16_t at, size_t size) const;
    // Sectors from TRD position `position` of drive A's disk; missing ones read as zeros.
    std::vector<uint8_t> diskSectors(unsigned position, unsigned count);
    const std::vector<uint8_t>& trDosRom() const { return trDosRom_; }

    std::unique_ptr<Computer> computer_;

private:
    // The test machine with the real ROMs, in the mode.
    MachineConfig machineWith(const TrDosMode& mode) const;
    // matrixKeys: held besides keys, ended by 0; null for none.
    void runFrame(const uint8_t* keys, const int* matrixKeys = nullptr);

    std::string roms_;
    CharSet chars_;
    std::vector<uint8_t> trDosRom_;
    FrameBuffer gfx_;
    DiscardChanges discard_;
    ScratchDir scratch_;
    long frame_ = 0;
};

}  // namespace support
