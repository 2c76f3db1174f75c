#pragma once
// What a machine is built as. Made from the settings when the machine is
// built or a setting is applied; the machine itself never reads the settings,
// and a snapshot changes its machine's configuration, never the settings.
//
// Each part of the machine takes its own share (the CPU's options, the
// disk's, the sound's ...), so no part below the machine needs to know it.

#include <array>
#include <cstdint>
#include <string>

#include "config/Settings.h"
#include "devices/Keyboard.h"
#include "tape/TapeDeck.h"
#include "disk/DiskModel.h"
#include "sound/SoundOptions.h"
#include "video/ULA.h"
#include "z80/Z80Cpu.h"

struct MachineConfig {
    int model = Pent128;  // a MachineModel
    int cacheSize = 8192;
    int resetTo = ResetBasic128;  // a ResetTarget: where reset() goes
    uint32_t ticksPerFrame = 71680;
    // The 128K BASIC, 48K BASIC, TR-DOS and system ROM images, each path
    // with an optional ":N" for the file's N-th 16 KB page; empty: none.
    std::array<std::string, 4> roms{"../../src/pentagon.rom:0", "../../src/pentagon.rom:1", "../../src/trdos.rom", ""};
    Z80Options cpu;
    VideoOptions video;
    SoundOptions sound;
    DiskOptions disk;
    TapeOptions tape;
    KeyboardOptions keyboard;
    LedPosition ledMouse{64, 8};
    std::string symbolsFile;  // the labels the debugger shows; empty: none

    bool operator==(const MachineConfig&) const = default;
};

MachineConfig machineConfigFrom(const Settings& s);
