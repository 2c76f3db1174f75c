#pragma once
// The Z80: its register record, one-instruction step, the opcode fetch that
// every prefix shares, the stack and the non-maskable interrupt.
//
// The frame loop, the debugger and the snapshot code read and change the
// fields directly between two steps.

#include <array>
#include <cstdint>

#include "bus/IOManager.h"
#include "devices/Memory.h"

class Z80Cpu;

// The chip's options as the machine sets them: read per instruction, so the
// CPU keeps its own copy rather than reaching for the machine's.
struct Z80Options {
    bool evenM1 = false;       // every M1 cycle outside the ROM on an even T-state
    bool exactZ80 = false;     // the exact decoder (MEMPTR, Q, undocumented flags)
    bool extCommands = true;   // ED FC to ED FF do the emulator's own work
    bool operator==(const Z80Options&) const = default;
};

// A handler of the first five dispatch tables.
using Handler = void (*)(Z80Cpu&);
// A handler of the indexed bit group: takes the byte at (IX+d) or (IY+d),
// sets F and returns the result.
using BitHandler = uint8_t (*)(Z80Cpu&, uint8_t);
using HandlerTable = std::array<Handler, 256>;
using BitHandlerTable = std::array<BitHandler, 256>;

extern const HandlerTable mainTable;
extern const HandlerTable cbTable;
extern const HandlerTable edTable;
extern const HandlerTable ddTable;
extern const HandlerTable fdTable;
extern const BitHandlerTable ddcbTable;
// The same decoder with SYSTEM/ExactZ80 on: the real chip's bits 5 and 3,
// block flags and IM codes, and Q kept after every instruction.
extern const HandlerTable exactMainTable;
extern const HandlerTable exactCbTable;
extern const HandlerTable exactEdTable;
extern const HandlerTable exactDdTable;
extern const HandlerTable exactFdTable;
extern const BitHandlerTable exactDdcbTable;

namespace z80 {
// The mainTable entries at CB, ED, DD and FD.
void PREFIX_cb(Z80Cpu& c);
void PREFIX_ed(Z80Cpu& c);
void PREFIX_dd(Z80Cpu& c);
void PREFIX_fd(Z80Cpu& c);
// Their entries in exactMainTable.
void PREFIX_cb_exact(Z80Cpu& c);
void PREFIX_ed_exact(Z80Cpu& c);
void PREFIX_dd_exact(Z80Cpu& c);
void PREFIX_fd_exact(Z80Cpu& c);
}  // namespace z80

class Z80Cpu {
public:
    Z80Cpu(Memory& memory, IOManager& io);
    Z80Cpu(const Z80Cpu&) = delete;
    Z80Cpu& operator=(const Z80Cpu&) = delete;

    // Registers and interrupt state to their power-on values, and every
    // device on the bus reset. The main registers and totalTicks survive.
    void reset();

    // One whole instruction, prefixes included. Only while not halted.
    void step() { step(decoder()); }
    const HandlerTable& decoder() const { return options.exactZ80 ? exactMainTable : mainTable; }
    // The same through the given decoder: a loop of many steps chooses it once.
    inline void step(const HandlerTable& decoder);

    // The next opcode byte after a prefix: 4 T-states and one refresh.
    uint8_t fetchOpcode()
    {
        ++r;
        frameTicks += 4;
        return memory.readByte(pc++);
    }

    void push(uint16_t value)
    {
        memory.writeByte(--sp, uint8_t(value >> 8));
        memory.writeByte(--sp, uint8_t(value));
    }

    void pop(uint16_t& reg)
    {
        uint8_t low = memory.readByte(sp++);
        uint8_t high = memory.readByte(sp++);
        reg = uint16_t(low | high << 8);
    }

    uint16_t pop()
    {
        uint16_t value;
        pop(value);
        return value;
    }

    // Costs no T-states; counts R up by one like every opcode fetch. iff2
    // remembers whether interrupts were enabled, for RETN and LD A,I.
    void nmi();

    Memory& memory;
    IOManager& io;
    uint8_t im;
    uint8_t iff1;
    uint8_t iff2;
    uint8_t halted;
    uint64_t totalTicks;
    uint32_t frameTicks;
    uint32_t haltTicks;
    uint32_t eiTicks;
    uint8_t r;  // all eight bits count; the program sees (r & 0x7F) | r7
    uint8_t i;
    uint16_t pc;
    uint16_t sp;
    uint16_t ix;
    uint16_t iy;
    uint16_t af;
    uint16_t bc;
    uint16_t de;
    uint16_t hl;
    uint8_t r7;  // 0x00 or 0x80, changed only by LD R,A and snapshots
    uint16_t afAlt;
    uint16_t bcAlt;
    uint16_t deAlt;
    uint16_t hlAlt;
    // MEMPTR: the chip's hidden address latch. Every instruction that sets it
    // does so whatever SYSTEM/ExactZ80 says; only the exact decoder reads it.
    uint16_t wz = 0;
    // The flags the last instruction set, 0 if it set none (exact decoder only).
    uint8_t q = 0;
    // Where the emulator's own stop instruction sets its stop (the machine's
    // breakpoints); none outside a machine. Only that instruction calls it.
    void (*stopHook)(void* target, uint16_t address) = nullptr;
    void* stopTarget = nullptr;
    Z80Options options;
    // The frame's length, for the instructions that look at where the frame stands.
    uint32_t ticksPerFrame = 71680;
};

inline void Z80Cpu::step(const HandlerTable& decoder)
{
    uint32_t start = frameTicks;
    // Some machines start every M1 cycle on an even T-state, outside the ROM.
    if (options.evenM1 && pc >= 0x0100)
        frameTicks += frameTicks & 1;
    ++r;
    frameTicks += 4;
    decoder[memory.readByte(pc++)](*this);
    totalTicks += frameTicks - start;
}
