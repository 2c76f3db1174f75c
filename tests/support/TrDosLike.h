#pragma once
// A small program of ours for the TR-DOS ROM slot that drives the disk
// controller's ports the way TR-DOS does: entered at 0x3D00, a delay loop at
// 0x3E01, its sector read loop (INI) at 0x3FEC and write loop (OUTI) at
// 0x3FD1, shaped as TR-DOS has them, so the traps find what they expect.

#include <cstdint>
#include <vector>

namespace support {

// What 0x3D00 does.
enum class TrDosEntry {
    // Runs the job that IX points to and returns: byte 0 the function
    // (0 reset the controller and Restore, 1 read sectors, 2 write sectors),
    // 1 the logical track (cylinder * 2 + side), 2 the first sector (1-16),
    // 3 the number of sectors, 4-5 the memory address. Before a transfer it
    // finds the head as TR-DOS does, with a command built from the count.
    // The controller's last status goes to byte 6; a run stops at the
    // first error.
    Jobs,
    // Resets the drive, reads the catalogue and loads the first file to the
    // address its entry names, then halts with interrupts off.
    LoadFirstFile,
};

// The 16 KB ROM image.
std::vector<uint8_t> trDosLikeRom(TrDosEntry entry);

// One job for TrDosEntry::Jobs.
struct DiskJob {
    uint8_t function;
    uint8_t track;
    uint8_t sector;
    uint8_t count;
    uint16_t address;
};

// RAM from JobAreaAt: the jobs, job k at jobAddress(k), and at JobCallerAt
// a program that calls 0x3D00 once per job, with interrupts off and its
// stack below 0x7F00, then halts.
std::vector<uint8_t> jobCaller(const std::vector<DiskJob>& jobs);
constexpr uint16_t JobAreaAt = 0x7000;
constexpr uint16_t JobCallerAt = 0x8000;
constexpr uint16_t jobAddress(int k)
{
    return uint16_t(0x7000 + 8 * k);
}

}  // namespace support
