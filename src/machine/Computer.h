#pragma once
// The emulated machine: owns every device, loads the ROMs and runs one frame
// of emulated time at a time.

#include <cstdint>
#include <string>

#include "devices/Memory.h"
#include "machine/IOManager.h"

class FrameBuffer;

// The host's input for one step, handed in only while input is captured.
struct HostInput {
    const uint8_t* keys;  // key-state array indexed by key-symbol number
    int mouseX;
    int mouseY;
    unsigned mouseButtons;
};

class Computer {
public:
    // Draws into gfx, which must outlive the machine.
    explicit Computer(FrameBuffer& gfx);
    virtual ~Computer();
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;

    void reset();
    // path may end in ":N" to take the N-th 16 KB page of the file.
    void loadRom(const char* path, int slot);
    // Returns true when the debugger's breakpoint check stopped the frame.
    bool runFrame(int expectedDebuggerState, bool render);
    void drawStatus(uint32_t fpsTenths);
    // The frames of one step: one in normal mode, fastSkip + 1 in fast mode
    // with only the last drawn, none when fastSkip is -1. Returns the number
    // of frames run; stops early when a breakpoint hands over to the debugger.
    int runStepFrames(const HostInput* input);
    void setDebuggerActive(int active) { debuggerActive = active; }

    FrameBuffer& gfx;
    int debuggerActive = 0;
    uint64_t frameTicksTotal = 0;
    int fastSkip = 0;  // 0 normal mode; otherwise extra frames run per step
    int flashCounter = 10;  // frames until the flash phase toggles

    // Declared in construction order: members are destroyed in reverse, so
    // every device goes before the bus it deregisters from.
    IOManager bus;
    Memory memory;

    // Until the processor runs, a frame is just its length in T-states.
    uint32_t frameTicks = 0;
    uint32_t haltTicks = 0;
};

// The slot's path and the page after its last ':' (0 without one).
struct RomPath {
    std::string file;
    long page;
};
RomPath splitRomPath(const std::string& path);
