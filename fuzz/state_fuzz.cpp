// libFuzzer target for the machine's saved state as a snapshot file carries
// it: every device's record but the memory's, loaded by name.
//
// Besides the sanitizers it runs two frames of the machine each input makes,
// with a disk in drive A and a tape playing, and checks that a refused state leaves the machine
// as it was. With STATE_FUZZ_SEEDS=DIR set it first writes states of every
// model running a small program into DIR, to start a corpus from.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/Settings.h"
#include "disk/TrDosSectors.h"
#include "formats/MachineImage.h"
#include "machine/Computer.h"
#include "sound/SoundOutput.h"
#include "tape/TapeImage.h"
#include "video/FrameBuffer.h"

namespace {

FrameBuffer gfx;
std::unique_ptr<Computer> machine;
std::vector<uint8_t> pristine, pristineDevices;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "state_fuzz: %s\n", what);
        abort();
    }
}

// Sound on both chips, the border and a disk read under way.
void startProgram(Computer& c)
{
    const uint8_t program[] = {
        0x01, 0xFD, 0xFF, 0x3E, 0x08, 0xED, 0x79, 0x06, 0xBF, 0x3E, 0x0F, 0xED, 0x79,  // AY volume A
        0x3E, 0x80, 0xD3, 0x5F,  // read sector
        0x3E, 0x05, 0xD3, 0xFE, 0x18, 0xFE,
    };
    for (size_t k = 0; k < sizeof program; ++k)
        c.memory.writeByte(uint16_t(0x8000 + k), program[k]);
    c.cpu.pc = 0x8000;
}

void writeSeeds(const char* dir)
{
    int n = 0;
    for (int model = Pent128; model <= Scorp1024; ++model) {
        machine->setModel(model);
        machine->reset(ResetBasic128);
        startProgram(*machine);
        machine->tape.rewind();
        machine->tape.play();
        for (int frames : {1, 3}) {
            for (int f = 0; f < frames; ++f)
                machine->runFrame(0, false);
            const std::vector<uint8_t> state = machine->saveState(MemoryRecord);
            std::ofstream(std::string(dir) + "/seed" + std::to_string(n++), std::ios::binary)
                .write(reinterpret_cast<const char*>(state.data()), long(state.size()));
        }
    }
    machine->setModel(Pent128);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    settings = Settings::defaults();
    settings.romBasic128 = settings.romBasic48 = settings.romTrDos = "";
    settings.autoBoot = 0;
    settings.turboSound = 1;
    settings.soundDevice = "none";
    // Played by hand: the states hold a tape that plays though nothing reads it.
    settings.tapeDetectLoader = 0;
    machine = std::make_unique<Computer>(gfx, std::make_unique<SNDWav>());
    createEmptyTrDosDisk(machine->betaDisk.disks, 0, 2544);
    TapeImage tape;
    tape.blocks = {standardBlock({0x00, 1, 2, 3}, 100), standardBlock(std::vector<uint8_t>(300, 0xA5), 0)};
    tape.order = {0, 1};
    machine->tape.insert(std::move(tape), "fuzz.tap");
    if (const char* dir = getenv("STATE_FUZZ_SEEDS"))
        writeSeeds(dir);
    machine->reset(ResetBasic128);
    machine->tape.play();
    pristine = machine->saveState();
    pristineDevices = machine->saveState(MemoryRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Computer& c = *machine;
    const std::vector<uint8_t> state(data, data + size);
    // Copying the RAM dominates a run: a refused state that cannot hold the
    // memory's record has the rest compared alone.
    const bool memory = std::string_view(reinterpret_cast<const char*>(data), size).find(MemoryRecord) !=
                        std::string_view::npos;
    if (c.loadStateByName(state)) {
        for (int f = 0; f < 2; ++f)
            c.runFrame(0, true);
        check(c.loadState(pristine), "the machine's own state does not load");
    } else {
        check(memory ? c.saveState() == pristine : c.saveState(MemoryRecord) == pristineDevices,
              "a refused state changed the machine");
    }
    return 0;
}
