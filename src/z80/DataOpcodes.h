#pragma once
// Which first bytes of an instruction may read or write data memory or a
// port (not counting the fetch of the instruction's own bytes). A debugger
// watching memory looks at this before it decodes an instruction in full, so
// the common register-only instructions cost it one look-up. Prefixes count
// as touching: what follows decides.

#include <array>
#include <cstdint>

constexpr bool opcodeTouchesData(uint8_t op)
{
    switch (op) {
    case 0x02: case 0x0A: case 0x12: case 0x1A:  // LD (BC)/(DE)
    case 0x22: case 0x2A: case 0x32: case 0x3A:  // LD (nn)
    case 0x34: case 0x35: case 0x36:             // INC/DEC/LD (HL)
    case 0xC9: case 0xCD: case 0xD3: case 0xDB: case 0xE3:
    case 0xCB: case 0xDD: case 0xED: case 0xFD:
        return true;
    case 0x76:  // HALT
        return false;
    default:
        break;
    }
    if ((op & 0xC0) == 0x40)
        return (op & 7) == 6 || (op & 0xF8) == 0x70;  // LD r,(HL); LD (HL),r
    if ((op & 0xC0) == 0x80)
        return (op & 7) == 6;  // ALU A,(HL)
    if ((op & 0xC0) == 0xC0) {
        const int low = op & 7;
        // RET cc, CALL cc, RST; POP and PUSH
        return low == 0 || low == 4 || low == 7 || (op & 0xCB) == 0xC1;
    }
    return false;
}

inline constexpr std::array<bool, 256> opcodesTouchingData = [] {
    std::array<bool, 256> table{};
    for (int op = 0; op < 256; ++op)
        table[size_t(op)] = opcodeTouchesData(uint8_t(op));
    return table;
}();
