#pragma once
// The Beta Disk interface: a WD1793 floppy controller for the four drives of
// its disk model, reached through five ports that answer only while the
// TR-DOS ROM is active, its system register, the traps that shortcut
// TR-DOS's sector loops, and the activity indicator.

#include <cstdint>
#include <optional>
#include <vector>

#include "bus/Clock.h"
#include "bus/Device.h"
#include "disk/DiskModel.h"
#include "disk/WD1793.h"
#include "z80/Z80Cpu.h"

class BetaDisk : public Device {
public:
    // The bits of the request lines as port #FF reads them.
    static constexpr uint8_t Intrq = WD1793::Intrq;
    static constexpr uint8_t Drq = WD1793::Drq;

    BetaDisk();

    void configure(const DiskOptions& options, uint32_t ticksPerFrame)
    {
        disks.options = options;
        disks.ticksPerFrame = ticksPerFrame;
    }
    const DiskOptions& options() const { return disks.options; }

    // Where the emulated time is read; set before the first port access.
    void setClock(const Clock& clock) { controller.setClock(clock); }
    // The memory's paging word, whose BetaPorts opens the ports; until
    // set, they stay closed.
    void setPaging(const int* pagingFlags) { pagingFlags_ = pagingFlags; }

    // A machine reset leaves the controller and the drives as they are.
    void reset() override {}
    bool readPort(uint16_t port, uint8_t* value) override;
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer& gfx, bool running) override;
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    // Called before each instruction while the TR-DOS ROM runs with traps on.
    void trap(Z80Cpu& cpu)
    {
        if (cpu.pc == 0x3E01 || cpu.pc == 0x3FEC || cpu.pc == 0x3FD1)
            trapAt(cpu);
    }

    // The emulated time: T-states of the completed frames and of this one.
    uint64_t now() const { return controller.now(); }

    // The controller's and the disk model's operations under the
    // interface's name, as the rest of the program has long called them.
    void advance() { controller.advance(); }
    bool searchId(int mode, bool withData) { return controller.searchId(mode, withData); }
    void selectTrack(int drive, unsigned cylinder, unsigned side, bool withTable)
    {
        disks.selectTrack(drive, cylinder, side, withTable);
    }
    void formatTrack(int drive, unsigned cylinder, unsigned side, int n, const SectorSpec* specs)
    {
        disks.formatTrack(drive, cylinder, side, n, specs);
    }
    int createDisk(int drive, unsigned cylinders, unsigned sides) { return disks.createDisk(drive, cylinders, sides); }
    int ejectDisk(int drive) { return disks.ejectDisk(drive); }
    static std::optional<std::vector<uint8_t>> readWholeFile(const char* path)
    {
        return DiskModel::readWholeFile(path);
    }
    int loadTrd(const char* path, int drive) { return disks.loadTrd(path, drive); }
    int saveTrd(const char* path, int drive) { return disks.saveTrd(path, drive); }
    int loadScl(const char* path, int drive) { return disks.loadScl(path, drive); }
    int addSclFile(int drive, const uint8_t* header, const uint8_t* data)
    {
        return disks.addSclFile(drive, header, data);
    }

    // Declared before the controller, which works on its tracks.
    DiskModel disks;
    WD1793 controller;
    uint8_t systemReg = 0;

private:
    void trapAt(Z80Cpu& cpu);
    void writeSystem(uint8_t v);

    static constexpr int Closed = 0;
    const int* pagingFlags_ = &Closed;
    unsigned spinner_ = 0;
};
