#pragma once
// Where the machine stops for the debugger: the breakpoints (each with an
// optional condition), the one-time stops (run to an address), the step
// goals (step over, step out), and the check the frame loop makes after
// every instruction. The machine owns them; the debugger's panels, the
// remote debugging server and tovel-headless set them.
//
// Cost: nothing while nothing is set. A breakpoint or a one-time stop makes
// the frame loop test one byte after each instruction (check); a condition
// is evaluated only at its address. A step goal, like a watchpoint or the
// instruction history, takes the frame loop's monitored path, which calls
// beforeStep/afterStep around every instruction.
//
// Why the machine last stopped is kept in lastStop(), for the debugger's
// status line and the remote client's pause notice.

#include <cstdint>
#include <vector>

#include "machine/Condition.h"
#include "machine/Watchpoints.h"

class Z80Cpu;

struct StopReason {
    enum Kind : uint8_t {
        None,
        Breakpoint,  // id: the breakpoint's
        Stop,        // a one-time stop (run to, the stop instruction)
        Step,        // a step over or step out reached its end
        Watch,       // watch: what the watchpoint caught
    };
    Kind kind = None;
    int id = 0;
    uint16_t pc = 0;  // where the machine stands
    WatchHit watch{};
};

class Breakpoints {
public:
    static constexpr uint32_t NoStop = 0x10000;

    struct Breakpoint {
        int id;
        uint16_t address;
        Condition condition;  // empty: always stops
    };

    // Conditions read the registers and memory of this processor; without
    // one a conditional breakpoint always stops.
    void attach(const Z80Cpu* cpu) { cpu_ = cpu; }

    // --- Breakpoints. Several may share an address; any whose condition
    // holds stops there.
    // Returns its id (from 1, never reused).
    int add(uint16_t address, Condition condition = {});
    bool remove(int id);
    bool setCondition(int id, Condition condition);
    void clear();
    const std::vector<Breakpoint>& list() const { return list_; }
    const Breakpoint* find(int id) const;
    bool contains(uint16_t address) const;
    // Removes every breakpoint at address, or adds one without a condition.
    void toggle(uint16_t address);
    // Each breakpoint address once, in the order first set.
    const std::vector<uint16_t>& addresses() const { return breakpoints_; }

    // --- One-time stops: all are used up when one of them stops.
    // Replaces them with address; NoStop clears them.
    void setStop(uint32_t address);
    void addStop(uint16_t address);
    // The first one, or NoStop.
    uint32_t stopAddress() const { return stops_.empty() ? NoStop : stops_.front(); }

    // --- Step goals, one at a time; reaching one, or clearGoal, ends it.
    // Runs until pc leaves [start, end) with the stack back at the level
    // it had: a CALL or RST made from inside the range, and an interrupt,
    // run to their return first. Over one instruction this steps over a
    // call, a restart or a repeating block instruction.
    void stepOverRange(uint16_t start, uint16_t end);
    // The instruction at the processor's pc, that length read from memory.
    void stepOver(const Z80Cpu& cpu, unsigned length);
    // Runs until a return takes the stack above sp: the current routine's.
    void stepOut(uint16_t sp);
    void clearGoal() { goal_ = Goal::None; }
    bool goalActive() const { return goal_ != Goal::None; }

    // After every instruction while armed: true when the machine must stop
    // before the instruction at pc; a stop address that stops is used up.
    // One test of a byte, however many breakpoints there are.
    bool check(uint16_t pc) { return marks_[pc] && hit(pc); }
    // A breakpoint or a stop address is set. Unarmed, the frame loop does
    // not check at all.
    bool armed() const { return armed_; }

    // The monitored path, around each instruction while a goal is set.
    void beforeStep(const Z80Cpu& cpu);
    bool afterStep(const Z80Cpu& cpu);
    // An accepted interrupt, sp as it was before the push.
    void interruptTaken(uint16_t spBefore);

    const StopReason& lastStop() const { return lastStop_; }
    void noteStop(const StopReason& reason) { lastStop_ = reason; }

    // Told when the first address is marked, which may be in the middle of
    // an unchecked frame (the emulator's own stop instruction): the frame
    // loop checks from the next instruction on. A goal set tells it too.
    void (*onArmed)(void* target) = nullptr;
    void* armedTarget = nullptr;

    // The processor's stop hook: a stop at address.
    static void stopAt(void* breakpoints, uint16_t address)
    {
        static_cast<Breakpoints*>(breakpoints)->setStop(address);
    }

private:
    enum class Goal : uint8_t { None, Range, Out };
    static constexpr uint32_t NoGuard = 0x10000;

    bool hit(uint16_t pc);
    // Marks address when it is a breakpoint or a stop address.
    void remark(uint32_t address);
    void rearm();

    const Z80Cpu* cpu_ = nullptr;
    std::vector<Breakpoint> list_;
    std::vector<uint16_t> breakpoints_;  // each address once, in the order set
    std::vector<uint16_t> stops_;
    int nextId_ = 1;
    bool armed_ = false;  // anything marked
    uint8_t marks_[65536] = {};

    Goal goal_ = Goal::None;
    uint16_t rangeStart_ = 0, rangeEnd_ = 0;
    uint16_t goalSp_ = 0;
    uint32_t guardSp_ = NoGuard;  // a call from the range: wait for the stack to come back to it
    uint16_t spBefore_ = 0;
    bool callBefore_ = false;    // the instruction about to run is a CALL or RST from the range
    bool returnBefore_ = false;  // ... is a return
    StopReason lastStop_;
};
