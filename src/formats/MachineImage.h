#pragma once
// A whole machine as the snapshot formats see it: what a loader gathers from
// a file before the machine is touched, and what a saver writes. The formats
// read and fill this alone; taking it from the machine and putting it into
// the machine goes through the devices' fields and their state hooks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/Memory.h"

class Computer;

struct MachineImage {
    int model = 0;  // MachineModel
    uint16_t af = 0, bc = 0, de = 0, hl = 0;
    uint16_t afAlt = 0, bcAlt = 0, deAlt = 0, hlAlt = 0;
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
    uint8_t i = 0, r = 0;  // r with its bit 7
    uint8_t im = 0, iff1 = 0, iff2 = 0, halted = 0;
    // Halted, with PC on the HALT or past it as the file's writer chose;
    // the memory tells which. Otherwise a halted pc is past its HALT.
    bool haltedSomewhere = false;
    // T-states into the frame; a frame's length or more takes the frame's
    // interrupt first.
    uint32_t frameTicks = 0;
    uint8_t border = 0;
    uint8_t port7FFD = 0, port1FFD = 0, portDFFD = 0, portFDFD = 0;
    bool trDos = false;  // the TR-DOS ROM paged in
    uint8_t ayIndex = 0;
    std::array<uint8_t, 16> ay{};
    // One entry per RAM page of the model; an empty one is all zeros.
    std::vector<std::vector<uint8_t>> pages;
    // The memory's own state besides its RAM and cache (the ports, RAM at
    // 0, the paging flags, the cache switched on); when present it stands
    // for the ports and trDos above.
    std::vector<uint8_t> memoryHead;
    std::vector<uint8_t> cache;  // empty: all zeros
    // The disks' file names, by drive; empty: leave the drive alone.
    std::array<std::string, 4> diskPaths;
    // The tape in the deck, when there is one.
    struct Tape {
        std::string name;       // as the status line shows it
        std::string extension;  // the tape file's kind: ".tap", ".tzx", ".csw"
        std::vector<uint8_t> file;  // the tape file itself; empty when only linked
        std::string path;       // the linked file's name, when it is not in the snapshot
        uint32_t block = 0;     // the play-order position it stands at
    };
    std::optional<Tape> tape;
    // The disk controller's registers, when the file has them.
    std::optional<std::array<uint8_t, 5>> beta;  // system, track, sector, data, status
    // Every device's own state but the memory's, as Computer::saveState
    // gives it without MemoryRecord, when the file keeps it: all that no
    // field above holds (the second AY, a disk command under way, the
    // sound's phase). Put in after the fields, it has the last word.
    std::vector<uint8_t> devices;
    // What no standard .szx chunk holds of this machine, in words ("the
    // cache", "a disk command under way"); empty when the standard chunks
    // hold it all. Set by captureMachine.
    std::vector<std::string> ownState;
};

// The memory's row, whose state the pages and memoryHead above hold.
constexpr const char* MemoryRecord = "Memory";

// The length of the memory's state that comes before its RAM.
constexpr size_t MemoryHeadSize = 9;

// What the machine holds now.
MachineImage captureMachine(Computer& c);

// Replaces the machine by the image: its model, registers, memory, ports,
// AY, border and tape, as after a reset for everything else. False, with
// the machine as it was (its model too), when a device refuses its part
// or the tape in the image does not read (why says which).
bool applyImage(Computer& c, const MachineImage& image, std::string* why = nullptr);

// Page n of the image, or null for one that is all zeros.
inline const uint8_t* imagePage(const MachineImage& m, int n)
{
    return n < int(m.pages.size()) && m.pages[size_t(n)].size() == Memory::PageSize ? m.pages[size_t(n)].data()
                                                                                     : nullptr;
}

// What a save in a format that holds no more than reach lists loses of this
// machine, as a sentence that names .szx; empty when nothing.
struct FormatReach {
    int maxPages;        // RAM pages the format keeps
    bool ay;             // the AY's registers
    bool port1FFD;
    bool trDos;          // TR-DOS paged in
    bool ownState;       // the cache, RAM at 0, the ATM's and Profi's ports
};
std::string imageLosses(const MachineImage& m, const FormatReach& reach);
