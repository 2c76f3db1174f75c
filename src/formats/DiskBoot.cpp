#include "formats/DiskBoot.h"

#include <optional>
#include <string>
#include <vector>

#include "disk/HostUi.h"
#include "disk/TrDosSectors.h"
#include "io/Outcome.h"
#include "machine/Computer.h"
#include "tape/TypedCommand.h"

namespace {

constexpr int TrDosRomSlot = 2, Basic48Slot = 1;
// Frames from a reset into TR-DOS until its prompt takes keys, with room to
// spare: TR-DOS 5.03 shows it after 90 to 200 frames, as the traps and the
// drive's delays have it.
constexpr int PromptWait = 300;

struct Catalogue {
    bool boot = false;
    std::vector<std::string> programs;  // BASIC, but for the boot
};

// Drive A's TR-DOS catalogue: eight sectors of sixteen entries, each a name
// of eight characters padded with spaces and a type; 0 ends it, 1 marks a
// deleted file.
Catalogue catalogueOf(DiskModel& disks)
{
    Catalogue c;
    for (unsigned position = 0; position < 8; ++position) {
        const uint8_t* sector = trdSectorAt(disks, 0, position);
        if (!sector)
            return c;
        for (const uint8_t* entry = sector; entry < sector + 256; entry += 16) {
            if (entry[0] == 0)
                return c;
            if (entry[0] == 1 || entry[8] != 'B')
                continue;
            std::string name(reinterpret_cast<const char*>(entry), 8);
            name.erase(name.find_last_not_of(' ') + 1);
            if (name == "boot")
                c.boot = true;
            else
                c.programs.push_back(name);
        }
    }
    return c;
}

}  // namespace

bool hasTrDosRom(Computer& computer) { return computer.memory.romInSlot(TrDosRomSlot); }

Boot bootOpenedDisk(Computer& computer, Outcome& opening)
{
    if (!computer.config.disk.autoBoot)
        return Boot::Quiet;
    if (!hasTrDosRom(computer)) {
        opening.notes.push_back("No TR-DOS ROM to boot from: the disk is in drive A");
        return Boot::NoTrDosRom;
    }
    const Catalogue catalogue = catalogueOf(computer.betaDisk.disks);
    computer.reset(ResetTrDos);
    if (catalogue.boot || catalogue.programs.empty())
        return Boot::Quiet;
    const std::vector<std::string>& programs = catalogue.programs;
    const int chosen = programs.size() == 1 ? 0 : computer.betaDisk.disks.hostUi().askProgram(programs, opening.notes);
    if (chosen < 0 || size_t(chosen) >= programs.size())
        return Boot::Quiet;
    const std::string& name = programs[size_t(chosen)];
    const bool byKey = romTakesKeywordsByKey(computer.memory.romPage(Basic48Slot));
    // A quote would end the name early.
    std::optional<std::vector<TapeDeck::Stroke>> run = basicCommand(RunKeyword, byKey, "\"" + name + "\"");
    if (!run || name.find('"') != std::string::npos) {
        opening.notes.push_back("No boot on the disk, and the name \"" + name +
                                "\" cannot be typed: TR-DOS waits at its prompt");
        return Boot::NoBoot;
    }
    computer.tape.typeKeys(PromptWait, std::move(*run));
    opening.notes.push_back("No boot on the disk: running \"" + name + "\" with RUN \"" + name + "\"");
    return Boot::NoBoot;
}
