#pragma once

#include <gtest/gtest.h>
// A bare Z80 on writable RAM and an empty port bus, for the CPU tests and
// benchmarks.

#include <cstdint>
#include <initializer_list>

#include "config/Settings.h"
#include "support/Scratch.h"
#include "devices/Memory.h"
#include "bus/IOManager.h"
#include "z80/Z80Cpu.h"

struct Z80Rig {
    support::SettingsGuard guard;
    IOManager io;
    Memory memory;
    Z80Cpu cpu{memory, io};

    Z80Rig()
    {
        io.addDevice(&memory, false);
        // RAM page 0 at 0x0000, so the whole 64 KB is writable, after
        // every reset.
        memory.resetTo(ResetRam);
    }

    void load(uint16_t addr, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory.writeByte(addr++, b);
    }

    uint8_t peek(uint16_t addr) { return memory.readByte(addr); }

    // One instruction at pc; returns its T-states.
    uint32_t step()
    {
        uint32_t before = cpu.frameTicks;
        cpu.step();
        return cpu.frameTicks - before;
    }

    uint8_t a() const { return uint8_t(cpu.af >> 8); }
    uint8_t f() const { return uint8_t(cpu.af); }
};

// A rig with code expected at 0x8000 and the stack below 0xC000.
class Z80Test : public ::testing::Test {
protected:
    Z80Rig rig;
    Z80Cpu& cpu = rig.cpu;

    void SetUp() override
    {
        cpu.pc = 0x8000;
        cpu.sp = 0xC000;
        cpu.frameTicks = 0;
    }
};

