#include "debugger/Context.h"

#include <cstdio>

#include "devices/HostKeys.h"
#include "z80/Z80Cpu.h"

namespace {

enum Field { None, PC, SP, AF, BC, DE, HL, AF2, BC2, DE2, HL2, IX, IY, IR };

constexpr Field grid[4][4] = {
    {PC, SP, None, None},
    {AF, BC, DE, HL},
    {AF2, BC2, DE2, HL2},
    {IX, IY, IR, None},
};

// The 16-bit register of a field; IR is built from two.
uint16_t* wordOf(Z80Cpu& c, Field f)
{
    switch (f) {
    case PC: return &c.pc;
    case SP: return &c.sp;
    case AF: return &c.af;
    case BC: return &c.bc;
    case DE: return &c.de;
    case HL: return &c.hl;
    case AF2: return &c.afAlt;
    case BC2: return &c.bcAlt;
    case DE2: return &c.deAlt;
    case HL2: return &c.hlAlt;
    case IX: return &c.ix;
    case IY: return &c.iy;
    default: return nullptr;
    }
}

}  // namespace

Context::Context(FrameBuffer& gfx, int x, int y, Z80Cpu& registers)
    : TextMatrix(gfx, x, y, Columns, Rows), registers(registers)
{
}

Context::~Context() = default;

uint16_t Context::fieldValue() const
{
    const Field f = grid[row][column];
    if (f == IR)
        return uint16_t(registers.i << 8 | registers.r);
    return *wordOf(registers, f);
}

void Context::storeField(uint16_t value)
{
    const Field f = grid[row][column];
    if (f == IR) {
        registers.i = uint8_t(value >> 8);
        // The program reads bit 7 of R from r7, so it sees what was typed.
        registers.r = uint8_t(value);
        registers.r7 = uint8_t(value & 0x80);
        return;
    }
    *wordOf(registers, f) = value;
}

void Context::draw(bool active)
{
    const Z80Cpu& c = registers;
    const uint8_t f = uint8_t(c.af);
    char text[200];
    snprintf(text, sizeof text,
             "PC %04X SP %04X Time %06lu    \nAF %04X BC %04X DE %04X HL %04X\n"
             "AF'%04X BC'%04X DE'%04X HL'%04X\nIX %04X IY %04X IR %04X im %02X\n"
             "Flag %c%c%c%c%c%c%c%c iff1 %i iff2 %i",
             c.pc, c.sp, static_cast<unsigned long>(c.frameTicks), c.af, c.bc, c.de, c.hl, c.afAlt, c.bcAlt,
             c.deAlt, c.hlAlt, c.ix, c.iy, unsigned(c.i << 8 | c.r), c.im, (f & 0x80) ? 'S' : '-',
             (f & 0x40) ? 'Z' : '-', (f & 0x20) ? '1' : '0', (f & 0x10) ? 'H' : '-', (f & 0x08) ? '1' : '0',
             (f & 0x04) ? 'P' : 'O', (f & 0x02) ? 'N' : '-', (f & 0x01) ? 'C' : '-', c.iff1, c.iff2);
    const uint8_t attribute = active ? AttrActive : AttrInactive;
    clear(attribute);
    print(0, 0, text, attribute);
    if (active) {
        char field[8];
        snprintf(field, sizeof field, "%04X", fieldValue());
        print(column * 8 + 3, row, field, AttrSelected);
    }
}

bool Context::handleKey(int key)
{
    if (editor) {
        if (editor->handleKey(key))
            return true;
        editor.reset();
        // A cancelled edit still holds the register's old value.
        storeField(editValue);
        draw(true);
        return true;
    }
    switch (key) {
    case KEY_RETURN:
        editValue = fieldValue();
        editor = std::make_unique<WordEditor>(*this, column * 8 + 3, row, editValue);
        editor->draw();
        return true;
    case KEY_UP:
    case KEY_DOWN:
        do
            row = (row + (key == KEY_UP ? 3 : 1)) % 4;
        while (grid[row][column] == None);
        break;
    case KEY_LEFT:
    case KEY_RIGHT:
        do
            column = (column + (key == KEY_LEFT ? 3 : 1)) % 4;
        while (grid[row][column] == None);
        break;
    default:
        return false;
    }
    draw(true);
    return true;
}
