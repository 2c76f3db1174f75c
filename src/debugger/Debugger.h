#pragma once
// The built-in debugger: stops the machine, shows the registers, the code
// around the program counter, a memory dump and a panel of the stack, the
// breakpoints and the watchpoints beside and below a quarter-size picture,
// and steps, steps over or out, or runs to an address. While it is active
// the machine does not run and every key comes here. It sits above the
// machine, whose Breakpoints and Watchpoints decide where it stops.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/CodePanel.h"
#include "debugger/Context.h"
#include "debugger/Dump.h"
#include "debugger/InfoPanel.h"
#include "debugger/TextMatrix.h"
#include "machine/Breakpoints.h"

class Computer;

class Debugger {
public:
    static constexpr uint32_t NoStop = Breakpoints::NoStop;
    static constexpr uint32_t Backdrop = 0x003030;

    // Tab goes round the first three; k and l give the info panel the keyboard.
    static constexpr int Panels = 4;
    static constexpr int TabPanels = 3;
    static constexpr int InfoPanelIndex = 3;

    // Takes the machine when one of its breakpoints stops a step, from now
    // until it is gone; the machine must outlive it. Loads DEBUG/Symbols
    // into the machine's symbols when it names a file and they are empty.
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
    // A CALL, RST or repeating block instruction at pc runs until the
    // instruction after it (the machine runs, the debugger comes back);
    // any other is a single step.
    void stepOver();
    // Runs until the current routine returns.
    void stepOut();

    // Labels: the name of an address (or "NAME+n" within reach), "" for none;
    // an address typed as a label, a number or "LABEL+n".
    std::string labelOf(uint16_t address, unsigned reach = 0) const;
    std::optional<uint16_t> parseAddress(const std::string& text) const;

    // The lines typed on the info panel's status row. Each returns the error
    // to show, or "" when it was done.
    // A breakpoint at address with the condition typed (none: no condition);
    // id: the breakpoint whose condition is edited, 0 for a new one.
    void promptCondition(uint16_t address, int id = 0);
    std::string setCondition(uint16_t address, int id, const std::string& text);
    // [port] r|w|rw FIRST[-LAST | ,COUNT][/MASK] [if CONDITION]
    std::string addWatch(const std::string& line);
    // Hex bytes ("3E 05", "3e05") or text in quotes ("'hello", case ignored),
    // from the byte after the dump's cursor row start, wrapping round.
    std::string search(const std::string& line);
    std::string searchAgain();
    // An address or label for the code panel or the dump, whichever has the
    // keyboard; PAGE:OFFSET (5:0000, R1:0000) shows a RAM or ROM page in the dump.
    std::string goTo(const std::string& text);

    // The machine's breakpoints and one-time stop, as the panels use them.
    // NoStop clears the one-time stop.
    void setStop(uint32_t address) { stops.setStop(address); }
    uint32_t stopAddress() const { return stops.stopAddress(); }
    bool isBreakpoint(uint16_t address) const { return stops.contains(address); }
    void toggleBreakpoint(uint16_t address) { stops.toggle(address); }
    const std::vector<uint16_t>& breakpoints() const { return stops.addresses(); }
    bool check(uint16_t pc) { return stops.check(pc); }
    bool armed() const { return stops.armed(); }

    int activePanel = 0;  // 0 registers, 1 code, 2 dump, 3 info
    Computer& computer;
    Breakpoints& stops;  // the machine's
    Context context;
    std::unique_ptr<CodePanel> code;
    Dump dump;
    InfoPanel info;

    TextMatrix& panel(int index);

private:
    void drawPanels();
    // The keys every panel shares, when the active one did not take the key.
    bool commonKey(int key);
    std::string findFrom(uint32_t start);

    std::vector<uint8_t> searchBytes_;
    bool searchText_ = false;
    uint32_t found_ = 0;
};
