#include "formats/DiskBoot.h"

#include <algorithm>
#include <cstdio>

#include "machine/Computer.h"

namespace {
constexpr int TrDosRomSlot = 2;
}

bool hasTrDosRom(Computer& computer)
{
    const uint8_t* rom = computer.memory.romPage(TrDosRomSlot);
    return rom && std::any_of(rom, rom + Memory::PageSize, [](uint8_t b) { return b != 0; });
}

void bootOpenedDisk(Computer& computer)
{
    if (!settings.autoBoot)
        return;
    if (!hasTrDosRom(computer)) {
        printf("%s to boot from: the disk is in drive A\n", NoTrDosRomNote);
        return;
    }
    computer.reset(ResetTrDos);
}
