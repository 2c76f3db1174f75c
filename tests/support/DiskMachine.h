#pragma once
// A whole machine with a formatted disk in drive A whose every sector holds
// bytes of its own, for tests of the disk controller.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/Settings.h"
#include "disk/HostUi.h"
#include "machine/Computer.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace support {

// Byte i of sector s (1-16) of logical track t (cylinder * 2 + side).
inline uint8_t sectorByte(int t, int s, int i)
{
    return i == 0 ? uint8_t(t) : i == 1 ? uint8_t(s) : uint8_t(t * 31 + s * 17 + i);
}

inline std::vector<uint8_t> sectorBytes(int t, int s)
{
    std::vector<uint8_t> b(256);
    for (int i = 0; i < 256; ++i)
        b[size_t(i)] = sectorByte(t, s, i);
    return b;
}

// Changed disks are thrown away when the machine goes, not saved.
class DiscardChanges : public HostUi {
public:
    Answer askSaveChanged(int, const std::string&) override { return Answer::No; }
    std::string askSaveName(int, const std::string&) override { return {}; }
    void cannotSave(const std::string&) override {}
};

class DiskMachine : public ::testing::Test {
protected:
    static constexpr uint32_t TPF = 71680;
    static constexpr uint32_t ByteTime = 103;  // a 6912-byte track at TPF
    static constexpr uint32_t Ms = TPF * 50 / 1000;

    void SetUp() override
    {
        computer_.reset();
        useTestSettings();
        computer_ = std::make_unique<Computer>(gfx_, machineConfigFrom(settings), discardSound());
        computer_->reset();
        disks().setHostUi(&discard_);
    }
    void TearDown() override
    {
        computer_.reset();
        settings = Settings::defaults();
    }

    // Cylinders 0 to cylinders - 1 on both sides, 16 sectors of 256 bytes
    // in the order of interleave 0.
    void insertDisk(int drive = 0, unsigned cylinders = 86)
    {
        ASSERT_EQ(disks().createDisk(drive, 86, 2), 0);
        for (unsigned c = 0; c < cylinders; ++c)
            for (unsigned h = 0; h < 2; ++h)
                formatTrack(drive, c, h);
    }

    // One track of insertDisk's, its IDs naming idCylinder, their CRCs
    // written by idCrcMode (SectorSpec's: 2 makes them wrong).
    void formatTrack(int drive, unsigned cylinder, unsigned side, int idCylinder = -1, uint8_t idCrcMode = 0)
    {
        std::vector<std::vector<uint8_t>> data(16);
        SectorSpec specs[16];
        for (int s = 0; s < 16; ++s) {
            data[size_t(s)] = sectorBytes(int(cylinder * 2 + side), s + 1);
            specs[s].id = {uint8_t(idCylinder < 0 ? cylinder : unsigned(idCylinder)), 0, uint8_t(s + 1), 1};
            specs[s].idCrcMode = idCrcMode;
            specs[s].dataSource = data[size_t(s)].data();
        }
        disks().formatTrack(drive, cylinder, side, 16, specs);
    }

    BetaDisk& beta() { return computer_->betaDisk; }
    DiskModel& disks() { return computer_->betaDisk.disks; }
    WD1793& controller() { return computer_->betaDisk.controller; }
    Z80Cpu& cpu() { return computer_->cpu; }

    FrameBuffer gfx_;
    DiscardChanges discard_;
    std::unique_ptr<Computer> computer_;
};

}  // namespace support
