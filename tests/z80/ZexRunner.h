#pragma once
// Runs a CP/M program on the bare CPU: loaded at 0x0100, the two BDOS calls
// the exercisers use served at 0x0005, finished when it jumps to 0x0000.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Z80TestRig.h"

struct ZexRunner {
    Z80Rig rig;
    std::string output;
    bool echo = false;
    // A runaway program stops here instead of hanging the test.
    uint64_t maxTicks = 60'000'000'000ull;

    explicit ZexRunner(const std::vector<uint8_t>& program)
    {
        uint16_t addr = 0x0100;
        for (uint8_t b : program)
            rig.memory.writeByte(addr++, b);
        rig.load(0x0000, {0x76});        // a HALT where the program ends
        rig.load(0x0005, {0xC9});        // BDOS: RET after we serve it
        rig.cpu.pc = 0x0100;
    }

    // Runs to the end (true) or until maxTicks have passed (false).
    bool run() { return runFor(maxTicks); }

    // Runs at most about `ticks` more T-states; true when the program ended.
    bool runFor(uint64_t ticks)
    {
        Z80Cpu& cpu = rig.cpu;
        const uint32_t frame = cpu.ticksPerFrame;
        uint64_t end = cpu.totalTicks + ticks;
        while (cpu.totalTicks < end) {
            if (cpu.pc == 0x0005)
                bdos();
            else if (cpu.pc == 0x0000)
                return true;
            cpu.step();
            if (cpu.frameTicks >= frame)
                cpu.frameTicks -= frame;
        }
        return false;
    }

    void bdos()
    {
        Z80Cpu& cpu = rig.cpu;
        uint8_t function = uint8_t(cpu.bc);
        if (function == 2) {
            print(char(cpu.de & 0xFF));
        } else if (function == 9) {
            for (uint16_t addr = cpu.de; rig.memory.readByte(addr) != '$'; ++addr)
                print(char(rig.memory.readByte(addr)));
        }
    }

    void print(char ch)
    {
        output += ch;
        if (echo) {
            std::putchar(ch);
            std::fflush(stdout);
        }
    }
};
