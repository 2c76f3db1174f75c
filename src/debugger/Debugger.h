#pragma once
// The built-in debugger: stops the machine, shows the registers, the code
// around the program counter and a memory dump as three panels beside and
// below a quarter-size picture, and single-steps or runs to an address.
// While it is active the machine does not run and every key comes here.
// It sits above the machine, whose Breakpoints decide where it stops.

#include <cstdint>
#include <memory>
#include <vector>

#include "debugger/CodePanel.h"
#include "debugger/Context.h"
#include "debugger/Dump.h"
#include "debugger/TextMatrix.h"
#include "machine/Breakpoints.h"

class Computer;

class Debugger {
public:
    static constexpr uint32_t NoStop = Breakpoints::NoStop;
    static constexpr uint32_t Backdrop = 0x003030;

    // Takes the machine when one of its breakpoints stops a step, from now
    // until it is gone; the machine must outlive it.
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

    // The machine's breakpoints and one-time stop, as the panels use them.
    // NoStop clears the one-time stop.
    void setStop(uint32_t address) { stops.setStop(address); }
    uint32_t stopAddress() const { return stops.stopAddress(); }
    bool isBreakpoint(uint16_t address) const { return stops.contains(address); }
    void toggleBreakpoint(uint16_t address) { stops.toggle(address); }
    const std::vector<uint16_t>& breakpoints() const { return stops.addresses(); }
    bool check(uint16_t pc) { return stops.check(pc); }
    bool armed() const { return stops.armed(); }

    int activePanel = 0;  // 0 registers, 1 code, 2 dump
    Computer& computer;
    Breakpoints& stops;  // the machine's
    Context context;
    std::unique_ptr<CodePanel> code;
    Dump dump;

    TextMatrix& panel(int index);

private:
    void drawPanels();
};
