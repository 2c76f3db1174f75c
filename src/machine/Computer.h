#pragma once
// The emulated machine: owns every device, loads the ROMs and runs one frame
// of emulated time at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bus/IOManager.h"
#include "devices/Keyboard.h"
#include "devices/Memory.h"
#include "devices/Mouse.h"
#include "disk/BetaDisk.h"
#include "machine/Breakpoints.h"
#include "machine/History.h"
#include "machine/MachineConfig.h"
#include "machine/Symbols.h"
#include "machine/Watchpoints.h"
#include "sound/AY.h"
#include "sound/DAC.h"
#include "sound/DMA.h"
#include "sound/SoundManager.h"
#include "tape/TapeDeck.h"
#include "video/ULA.h"
#include "z80/Z80Cpu.h"

class FrameBuffer;
class SoundOutput;

// One device of the machine and how the machine holds it.
struct DeviceRow {
    const char* name;       // also names its part of the machine's saved state
    Device* device;
    bool late;              // on the bus's late list, asked after the normal one
    PortDecode reads;       // the ports the bus offers it
    PortDecode writes;
    SoundDevice* sound;     // mixed, in table order; null: silent
    TimetricDevice* timed;  // started with every frame; null: not driven by time
};

// The host's input for one step, handed in only while input is captured.
struct HostInput {
    const uint8_t* keys;  // key-state array indexed by key-symbol number
    int mouseX;
    int mouseY;
    int mouseButtons;
    // Matrix keys held besides what the key map makes of keys, 0 at the end;
    // null for none.
    const int* extraKeys = nullptr;
    // Kempston joystick bits held besides what the key map makes of keys.
    int joystick = 0;
};

class Computer {
public:
    // Draws into gfx, which must outlive the machine. Without a sound output
    // the one that the configuration's sound device names is chosen. The
    // programs build their machine with machineConfigFrom(settings).
    Computer(FrameBuffer& gfx, const MachineConfig& config, std::unique_ptr<SoundOutput> sound = nullptr);
    virtual ~Computer();
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;

    // A configuration made anew from the settings (OK in the options, a
    // change in the menu): what differs from the one the settings made last
    // time takes effect at once, the rest stays as the machine has it, so a
    // snapshot's model outlives an unrelated change.
    void configure(const MachineConfig& fromSettings);

    // Into the configuration's reset target, or into the one given (the
    // reset hot keys' own targets); the configuration stays as it is.
    void reset();
    void reset(ResetTarget target);
    // Makes the machine this model: its configuration and its memory, whose
    // paging follows at its next applying.
    void setModel(int model);
    // path may end in ":N" to take the N-th 16 KB page of the file. Only a
    // whole page is taken; otherwise the slot keeps what it held, and
    // romFailures says why. True when loaded.
    bool loadRom(const char* path, int slot);
    // The four slots from the configuration; a slot named by none is left alone.
    void loadRoms();
    // Why each ROM slot's image could not be loaded at its last try; empty
    // when it was, or when no image is named for the slot.
    std::array<std::string, 4> romFailures;
    // Returns true when the debugger's breakpoint check stopped the frame,
    // which the next call continues.
    bool runFrame(int expectedDebuggerState, bool render);
    void drawStatus(uint32_t fpsTenths);
    void setDebuggerActive(int active)
    {
        debuggerActive = active;
        loopBreak_ = active ? loopBreak_ | DebuggerOn : loopBreak_ & ~DebuggerOn;
    }
    // The frames of one step: one in normal mode, fastSkip + 1 in fast mode
    // with only the last drawn, none when fastSkip is -1. Returns the number
    // of frames run; stops early when a breakpoint hands over to the debugger,
    // which it then enters through onBreak.
    int runStepFrames(const HostInput* input);
    // What takes the machine when a breakpoint stops a step: the debugger
    // sets it while it exists. Without one the next step runs on.
    void (*onBreak)(void* target) = nullptr;
    void* breakTarget = nullptr;

    // 0 on success, 1 on failure; both report on standard output.
    int loadSnapshot(const char* path);
    int saveSnapshot(const char* path);

    // The devices in the order the machine builds them: within each list,
    // the order in which the bus offers them a port.
    const std::vector<DeviceRow>& devices() const { return devices_; }
    // The processor's and every device's state, between two frames; without
    // names a device whose record is left out (a snapshot file keeps the
    // memory in its own form).
    std::vector<uint8_t> saveState(const char* without = nullptr) const;
    // False, with the machine as it was, when data is not a state that
    // saveState of this machine (or of an earlier build) makes; *why then
    // says so when a record is of a later build.
    bool loadState(const std::vector<uint8_t>& data, std::string* why = nullptr);
    // The records of a saved state by their names: a device with no record
    // stays as it is and a record of a device this machine does not have is
    // skipped, so a state from a build with other devices still loads. False,
    // with the machine as it was, when a record does not fit its device.
    // without names a device whose record is skipped too.
    bool loadStateByName(const std::vector<uint8_t>& data, const char* without = nullptr,
                         std::string* why = nullptr);

    FrameBuffer& gfx;
    // What this machine is; the settings reach it only through this. A
    // loader may change it (a snapshot's model); after such a change
    // applyConfig() hands it to the devices.
    MachineConfig config;
    void applyConfig();
    int debuggerActive = 0;
    // The next frame ends before any instruction when it starts at or past
    // its length: a state opened with its interrupt due. Otherwise such a
    // frame runs one instruction first.
    bool interruptDue = false;
    uint64_t frameTicksTotal = 0;
    int fastSkip = 0;       // 0 normal mode; otherwise extra frames run per step
    int flashCounter = 10;  // frames until the flash phase toggles

    // Members die in reverse, so the bus and the sound manager outlive the
    // devices they hold.
    IOManager bus;
    SoundManager soundManager;
    ULA ula;
    BetaDisk betaDisk;
    Memory memory;
    Z80Cpu cpu;
    Breakpoints breakpoints;
    Watchpoints watchpoints;
    History history;
    Symbols symbols;
    Keyboard keyboard;
    Mouse mouse;
    DAC dac;
    AY ay;
    DMA dma;
    TapeDeck tape;

    // The debugger has something to stop at: from the next instruction on,
    // every one is checked.
    void checkFromNow() { loopBreak_ |= ArmRequest; }

    // The 48K ROM's LD-BYTES and SA-BYTES, where the tape traps act.
    static constexpr uint16_t TapeTrapLoad = 0x0556, TapeTrapSave = 0x04C2;

    // A watchpoint, a step goal or the history: every instruction goes
    // through the monitored path of the frame loop.
    bool monitored() const { return watchpoints.armed() || breakpoints.goalActive() || history.recording(); }

    // T-states run since the counter was last zeroed, to time a piece of code.
    uint64_t tStates() const { return cpu.totalTicks - tStateMark_; }
    void zeroTStates() { tStateMark_ = cpu.totalTicks; }

private:
    std::vector<DeviceRow> deviceTable();
    std::vector<uint8_t> saveRecords(const std::function<bool(std::string_view)>& keep) const;
    // By name, a record named without is skipped as an unknown one is.
    bool loadStateRecords(const std::vector<uint8_t>& data, bool byName, const char* without = nullptr,
                          std::string* why = nullptr);
    bool loadRecord(const std::string& name, StateReader& part);
    // The newest version of the named record this build reads.
    int recordVersion(std::string_view name) const;

    std::vector<DeviceRow> devices_;
    // The configuration the settings made last: configure applies only what
    // differs from it.
    MachineConfig fromSettings_;

    enum class RunEnd { FrameEnd, Stop, Yield, Armed };
    // How much the frame loop looks at after each instruction: nothing, the
    // breakpoint marks, or everything the debugger has set (monitored).
    enum Level { Unchecked, Checked, Monitored };
    Level level() const { return monitored() ? Monitored : breakpoints.armed() ? Checked : Unchecked; }
    // Instructions until the frame's end, a stop, a yield to the debugger,
    // or (below Monitored) the debugger was armed further.
    template <Level L>
    RunEnd runInstructions(uint32_t tpf, bool render, bool mixing);
    RunEnd runInstructions(Level l, uint32_t tpf, bool render, bool mixing);
    // Around each instruction of the monitored path.
    [[gnu::noinline]] void beforeMonitored();
    [[gnu::noinline]] bool afterMonitored();
    // An accepted interrupt's push (and IM 2 vector read) on the monitored path.
    bool interruptMonitored(uint16_t spBefore, bool vectorRead);
    // Why the machine stopped, other than a breakpoint mark: ends a goal.
    void stopped(const StopReason& reason);

    // What ends the instruction loop before the frame's end.
    enum : int { DebuggerOn = 1, ArmRequest = 2 };
    int loopBreak_ = 0;
    uint64_t tStateMark_ = 0;
    // Before an instruction while the TR-DOS or System ROM is paged: leaves
    // it above 0x3FFF, or gives the disk traps their turn.
    [[gnu::noinline]] void inShadowRom();
    // Before an instruction at the 48K ROM's LD-BYTES or SA-BYTES: loads
    // or saves a block at once when that ROM is the one paged in.
    [[gnu::noinline]] void tapeTrap();
    // True when the maskable interrupt was accepted.
    bool endOfFrame(uint32_t tpf);
};

// The slot's path and the page number after its last ':'. A suffix that is
// not a number belongs to the file name (page 0). A number too large for a
// long reads as LONG_MAX or LONG_MIN, which no file holds.
struct RomPath {
    std::string file;
    long page;
};
RomPath splitRomPath(const std::string& path);
