#pragma once
// Where the machine stops for the debugger: the breakpoints, the one-time
// stop address, and the check the frame loop makes after every instruction.
// The machine owns them; the debugger's panels and tovel-headless set them.

#include <cstdint>
#include <vector>

class Breakpoints {
public:
    static constexpr uint32_t NoStop = 0x10000;

    // NoStop clears the one-time stop.
    void setStop(uint32_t address);
    uint32_t stopAddress() const { return stopAddress_; }
    bool contains(uint16_t address) const;
    void toggle(uint16_t address);
    const std::vector<uint16_t>& addresses() const { return breakpoints_; }

    // After every instruction while armed: true when the machine must stop
    // before the instruction at pc; a stop address that stops is used up.
    // One test of a byte, however many breakpoints there are.
    bool check(uint16_t pc) { return marks_[pc] && hit(pc); }
    // A breakpoint or a stop address is set. Unarmed, the frame loop does
    // not check at all.
    bool armed() const { return armed_; }

    // Told when the first address is marked, which may be in the middle of
    // an unchecked frame (the emulator's own stop instruction): the frame
    // loop checks from the next instruction on.
    void (*onArmed)(void* target) = nullptr;
    void* armedTarget = nullptr;

    // The processor's stop hook: a stop at address.
    static void stopAt(void* breakpoints, uint16_t address)
    {
        static_cast<Breakpoints*>(breakpoints)->setStop(address);
    }

private:
    bool hit(uint16_t pc);
    // Marks address when it is a breakpoint or the stop address.
    void remark(uint32_t address);

    uint32_t stopAddress_ = NoStop;
    std::vector<uint16_t> breakpoints_;  // each at most once, in the order set
    bool armed_ = false;                 // anything marked
    uint8_t marks_[65536] = {};
};
