#pragma once
// The six machine models' paging as data: a row per model says how many RAM
// pages its ports reach, which of their bits pick the page at 0xC000 and what
// its own port does to the other slots, and how snapshot files name it.

#include <array>
#include <cstdint>

class Memory;

struct PagingModel {
    // Bits [from, from + count) of a paging register become page bits
    // [to, to + count).
    struct PageBits {
        int Memory::*reg = nullptr;  // null: no such run
        uint8_t from = 0, count = 0, to = 0;
    };

    int pages;  // RAM pages the ports reach: 8 to 64
    // The model's port besides #7FFD, decoded by its full address: 0 for none.
    uint16_t ownPort;
    int Memory::*ownRegister;
    // The page bits beyond #7FFD's bits 0-2.
    std::array<PageBits, 2> highBits;
    // What bits of the own port do besides picking the page (0: nothing).
    uint8_t systemRomBit;  // ROM slot 3 at 0x0000, the disk ports open
    uint8_t ram0Bit;       // RAM page 0 at 0x0000, writable; over systemRomBit
    uint8_t betaPortsBit;  // the disk ports open
    uint8_t page6Bit;      // RAM page 6 at 0x8000 in place of page 2
    // The .szx machine id written for it, and whether a file of that id
    // without our own chunk opens as this model.
    uint8_t szxId;
    bool szxIdIsOurs;
    // The .z80 hardware mode written for it; -1: the format has none.
    int z80Mode;

    // The page the registers show at 0xC000.
    int pageAtC000(const Memory& m) const;
    // Sets the register bits that show `page` at 0xC000 and leaves every
    // other bit alone; the paging is not applied.
    void putAtC000(Memory& m, int page) const;
};

constexpr int MachineModels = 6;

// The row of a MachineModel; any other number pages as the Pentagon 128.
const PagingModel& pagingModel(int model);

// The model a snapshot's .szx id or .z80 mode stands for among ours; -1 for
// none.
int modelOfSzxId(int id);
int modelOfZ80Mode(int mode);
