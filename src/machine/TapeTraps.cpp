// The tape traps: the 48K ROM's LD-BYTES takes a standard block from the
// deck at once, and its SA-BYTES writes one to the tape being saved. A load
// then leaves through the ROM's own SA/LD-RET, which puts the border back,
// looks at BREAK and enables interrupts, as the routine does; a save skips
// the look at BREAK.

#include <algorithm>
#include <array>
#include <vector>

#include "machine/TapeTraps.h"

#include "config/Settings.h"
#include "machine/Computer.h"
#include "z80/FlagTables.h"

namespace {

// SA/LD-RET, and its EI after the look at BREAK, with carry set for BREAK
// not pressed.
constexpr uint16_t SaLdRet = 0x053F, SaLdRetEi = 0x054F;
constexpr uint16_t BorderColour = 0x5C48;  // BORDCR

// The routines' first bytes, in the Sinclair ROM and in OpenSE BASIC, which
// keeps their entries and registers: any other code at these addresses is
// not theirs and runs untouched.
constexpr std::array<std::array<uint8_t, 12>, 2> LoadEntries = {{
    {0x14, 0x08, 0x15, 0xF3, 0x3E, 0x0F, 0xD3, 0xFE, 0x21, 0x3F, 0x05, 0xE5},
    {0xF3, 0x14, 0x08, 0x15, 0x3E, 0x0F, 0xD3, 0xFE, 0x21, 0x3F, 0x05, 0xE5},
}};
constexpr std::array<std::array<uint8_t, 12>, 2> SaveEntries = {{
    {0x21, 0x3F, 0x05, 0xE5, 0x21, 0x80, 0x1F, 0xCB, 0x7F, 0x28, 0x03, 0x21},
    {0x21, 0x3F, 0x05, 0xE5, 0xCB, 0x7F, 0x21, 0x80, 0x1F, 0x28, 0x03, 0x21},
}};
// SA/LD-RET itself, which both share, to its RET.
constexpr std::array<uint8_t, 23> ReturnCode = {0xF5, 0x3A, 0x48, 0x5C, 0xE6, 0x38, 0x0F, 0x0F,
                                                0x0F, 0xD3, 0xFE, 0x3E, 0x7F, 0xDB, 0xFE, 0x1F,
                                                0xFB, 0x38, 0x02, 0xCF, 0x0C, 0xF1, 0xC9};

template <size_t N>
bool codeAt(const Memory& memory, uint16_t at, const std::array<uint8_t, N>& code)
{
    for (size_t i = 0; i < N; ++i)
        if (memory.readByte(uint16_t(at + i)) != code[i])
            return false;
    return true;
}

template <size_t N>
bool oneOf(const Memory& memory, uint16_t at, const std::array<std::array<uint8_t, N>, 2>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& code) { return codeAt(memory, at, code); });
}

// The flags of CP 1, with which LD-BYTES ends: carry when the parity byte is 0.
uint8_t compareWithOne(uint8_t a)
{
    const uint8_t result = uint8_t(a - 1);
    uint8_t f = 0x02;  // N
    f |= result & 0x80;
    f |= result == 0 ? 0x40 : 0;
    f |= (a & 0x0F) == 0 ? 0x10 : 0;
    f |= a == 0x80 ? 0x04 : 0;
    f |= a == 0 ? 0x01 : 0;
    return f;
}

}  // namespace

bool romLoadsTapes(const uint8_t* rom)
{
    if (!rom)
        return false;
    const auto at = [&](uint16_t address, const auto& code) {
        return std::equal(code.begin(), code.end(), rom + address);
    };
    return std::any_of(LoadEntries.begin(), LoadEntries.end(),
                       [&](const auto& code) { return at(Computer::TapeTrapLoad, code); }) &&
           at(SaLdRet, ReturnCode);
}

void Computer::tapeTrap()
{
    // Below 0x4000 a ROM is paged: only the 48K ROM's routines are ours.
    if (cpu.pc == TapeTrapLoad) {
        if (!tape.options.traps || !tape.loaded() || !oneOf(memory, cpu.pc, LoadEntries) ||
            !codeAt(memory, SaLdRet, ReturnCode))
            return;
        const TapeBlock* block = tape.nextLoadable();
        if (!block) {
            // A block the trap cannot take plays for the ROM in real time.
            if (!tape.playing() && !tape.player().atEnd())
                tape.play();
            return;
        }
        const std::vector<uint8_t> bytes = block->romData;
        tape.skipLoaded();
        const uint8_t wanted = uint8_t(cpu.af >> 8);
        const bool load = cpu.af & 0x01;  // carry: LOAD; clear: VERIFY
        uint8_t a = 0, f = 0;
        if (bytes[0] != wanted) {
            // LD-FLAG: the flag XOR the one wanted, and back.
            a = uint8_t(wanted ^ bytes[0]);
            f = logicFlags[a];
        } else {
            const size_t length = cpu.de;
            const size_t present = bytes.size() - 1;  // after the flag
            uint8_t parity = bytes[0];
            size_t done = 0;
            bool mismatch = false;
            for (; done < std::min(length, present); ++done) {
                const uint8_t b = bytes[1 + done];
                if (load) {
                    memory.writeByte(uint16_t(cpu.ix + done), b);
                } else if (memory.readByte(uint16_t(cpu.ix + done)) != b) {
                    // LD-VERIFY: the bytes differ, and it returns there.
                    a = uint8_t(memory.readByte(uint16_t(cpu.ix + done)) ^ b);
                    f = logicFlags[a];
                    mismatch = true;
                    break;
                }
                parity ^= b;
            }
            cpu.ix = uint16_t(cpu.ix + done);
            cpu.de = uint16_t(length - done);
            if (!mismatch) {
                if (present > length) {
                    // The checksum byte: the parity of every byte is 0 on a good block.
                    const uint8_t sum = bytes[1 + length];
                    parity ^= sum;
                    cpu.hl = uint16_t(parity << 8 | sum);
                    a = parity;
                    f = compareWithOne(a);
                } else {
                    // The tape ran out: LD-EDGE gave up with Z set and carry clear.
                    a = uint8_t(cpu.af >> 8);
                    f = 0x50;
                }
            }
        }
        cpu.bc = 0xB001;
        cpu.afAlt = 0x0145;
        cpu.af = uint16_t(a << 8 | f);
        cpu.pc = SaLdRet;
        return;
    }
    if (!oneOf(memory, cpu.pc, SaveEntries) || !codeAt(memory, SaLdRet, ReturnCode))
        return;
    // SA-BYTES: flag in A, the bytes from IX, DE of them.
    const uint8_t flag = uint8_t(cpu.af >> 8);
    std::vector<uint8_t> data(cpu.de);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = memory.readByte(uint16_t(cpu.ix + i));
    tape.saveBlock(flag, data);
    cpu.ix = uint16_t(cpu.ix + cpu.de);
    cpu.de = 0xFFFF;
    // SA/LD-RET up to its look at BREAK: AF kept for the end, the border
    // back. A real save lasts seconds, and the key that started it is long
    // up by then; this one is still down, and would read as BREAK.
    cpu.push(uint16_t((cpu.af & 0xFF00) | 0x01));
    const uint8_t border = uint8_t((memory.readByte(BorderColour) & 0x38) >> 3);
    bus.writePort(uint16_t(border << 8 | 0xFE), border);
    cpu.af |= 0x01;
    cpu.pc = SaLdRetEi;
}
