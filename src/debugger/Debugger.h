#pragma once
// The built-in debugger: stops the machine, shows the registers, the code
// around the program counter and a memory dump as three panels beside and
// below a quarter-size picture, and single-steps or runs to an address.
// While it is active the machine does not run and every key comes here.

#include <cstdint>
#include <memory>
#include <vector>

#include "debugger/Context.h"
#include "debugger/Disasm.h"
#include "debugger/Dump.h"
#include "debugger/TextMatrix.h"

class Computer;

class Debugger {
public:
    static constexpr uint32_t NoStop = 0x10000;
    static constexpr uint32_t Backdrop = 0x003030;

    explicit Debugger(Computer& computer);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Stops the machine and shows the debugger.
    void enter();
    // Hides it; the next frame step runs the machine from the current pc.
    void leave();
    // A classic key-symbol number, while active.
    void handleKey(int key);
    // The three panels, the devices' state panels, then the window.
    void redrawAll();

    // One instruction (or, halted, the rest of the frame) and the frame's end
    // when it is reached; the code panel then follows the program counter.
    void singleStep();

    // NoStop clears the one-time stop.
    void setStop(uint32_t address);
    uint32_t stopAddress() const { return stopAddress_; }
    bool isBreakpoint(uint16_t address) const;
    void toggleBreakpoint(uint16_t address);
    const std::vector<uint16_t>& breakpoints() const { return breakpoints_; }

    // After every instruction while armed: true when the machine must stop
    // before the instruction at pc. One test of a byte, however many
    // breakpoints there are.
    bool check(uint16_t pc) { return marks_[pc] && hit(pc); }
    // A breakpoint or a stop address is set. Unarmed, the frame loop does
    // not check at all.
    bool armed() const { return armed_; }

    int activePanel = 0;  // 0 registers, 1 code, 2 dump
    Computer& computer;
    Context context;
    std::unique_ptr<Disasm> code;
    Dump dump;

    TextMatrix& panel(int index);

private:
    bool hit(uint16_t pc);
    // Marks address when it is a breakpoint or the stop address.
    void remark(uint32_t address);
    void drawPanels();

    uint32_t stopAddress_ = NoStop;
    std::vector<uint16_t> breakpoints_;  // each at most once, in the order set
    bool armed_ = false;                 // anything marked
    uint8_t marks_[65536] = {};
};
