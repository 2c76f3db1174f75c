#include "debugger/Dump.h"

#include <cstdio>

#include "debugger/Debugger.h"
#include "devices/HostKeys.h"
#include "devices/Memory.h"

Dump::Dump(FrameBuffer& gfx, int x, int y, Debugger* debugger, Memory& memory)
    : TextMatrix(gfx, x, y, Columns, Rows), debugger(debugger), memory(memory)
{
}

Dump::~Dump() = default;

uint8_t Dump::byteAt(uint32_t address) const
{
    if (page == Flat)
        return memory.readByte(uint16_t(address));
    const uint32_t offset = address % Memory::PageSize;
    Memory& m = const_cast<Memory&>(memory);
    const uint8_t* bytes = page >= RomPages ? m.romPage(page - RomPages) : m.ramPage(page);
    return bytes ? bytes[offset] : 0xFF;
}

void Dump::show(uint32_t address)
{
    const uint32_t size = space();
    top = uint16_t(((address & ~15u) + size - 16u * unsigned(cursorRow)) % size);
}

void Dump::draw(bool active)
{
    const uint8_t view = active ? AttrActive : AttrInactive;
    clear(view);
    char heading[16] = "addr";
    if (page >= RomPages)
        snprintf(heading, sizeof heading, "R%d  ", page - RomPages);
    else if (page != Flat)
        snprintf(heading, sizeof heading, "P%02X ", page);
    print(0, 0, heading, uint8_t((view & 0xF0) | 10));
    print(4, 0, " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F 0123456789ABCDEF", uint8_t((view & 0xF0) | 10));
    for (int i = 0; i < 8; ++i) {
        const uint32_t address = (uint32_t(top) + 16u * unsigned(i)) % space();
        char addressText[8];
        snprintf(addressText, sizeof addressText, "%04X", address);
        char data[16 * 3 + 16 + 1];
        char* p = data;
        for (int b = 0; b < 16; ++b)
            p += snprintf(p, 4, "%02X ", byteAt(address + unsigned(b)));
        for (int b = 0; b < 16; ++b) {
            const uint8_t c = byteAt(address + unsigned(b));
            // A NUL would end the text and a newline would break the row.
            *p++ = (c == 0x00 || c == 0x0A) ? '.' : char(c);
        }
        *p = 0;
        const bool cursor = active && i == cursorRow;
        print(0, i + 1, addressText, cursor && dataMode == 0 ? AttrSelected : view);
        print(5, i + 1, data, cursor && dataMode == 1 ? AttrSelected : view);
    }
}

bool Dump::handleKey(int key)
{
    if (editor) {
        if (editor->handleKey(key))
            return true;
        editor.reset();
        if (dataMode) {
            // Through the processor's own write, so ROM stays unwritten; a
            // RAM page shown on its own is written as it is.
            uint8_t* ram = page == Flat || page >= RomPages ? nullptr : memory.ramPage(page);
            if (ram)
                memory.beforeDirectWrite();
            for (int b = 0; b < 16; ++b) {
                if (page == Flat)
                    memory.writeByte(uint16_t(editAddress + b), editBytes[b]);
                else if (ram)
                    ram[(editAddress + unsigned(b)) % Memory::PageSize] = editBytes[b];
            }
            if (debugger)
                debugger->redrawAll();
        } else {
            // A typed address shows the 64K again.
            page = Flat;
            top = uint16_t((editAddress & 0xFFF0) - 16 * cursorRow);
        }
        draw(true);
        return true;
    }
    switch (key) {
    case KEY_RETURN:
        editAddress = uint16_t(cursorAddress());
        if (dataMode) {
            for (int b = 0; b < 16; ++b)
                editBytes[b] = byteAt(uint32_t(editAddress + b));
            editor = std::make_unique<DumpEditor>(*this, 5, cursorRow + 1, editBytes, 16);
        } else {
            editor = std::make_unique<WordEditor>(*this, 0, cursorRow + 1, editAddress);
        }
        editor->draw();
        return true;
    case KEY_UP:
        if (cursorRow == 0)
            top = uint16_t((top + space() - 16) % space());
        else
            --cursorRow;
        break;
    case KEY_DOWN:
        if (cursorRow == 7)
            top = uint16_t((top + 16u) % space());
        else
            ++cursorRow;
        break;
    case KEY_LEFT:
    case KEY_RIGHT:
        dataMode ^= 1;
        break;
    case KEY_PAGEUP:
        top = uint16_t((top + space() - 128) % space());
        break;
    case KEY_PAGEDOWN:
        top = uint16_t((top + 128u) % space());
        break;
    case KEY_HOME:
        cursorRow = 0;
        break;
    case KEY_END:
        cursorRow = 7;
        break;
    default:
        return false;
    }
    draw(true);
    return true;
}
