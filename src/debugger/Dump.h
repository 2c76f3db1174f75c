#pragma once
// The memory dump: eight rows of sixteen bytes in hexadecimal and as
// characters, with a cursor row on the address column or on the data. It
// shows the processor's 64K, or one RAM or ROM page by its offsets.

#include <cstdint>
#include <memory>

#include "debugger/Editor.h"
#include "debugger/TextMatrix.h"
#include "devices/Memory.h"

class Debugger;
class Memory;

class Dump : public TextMatrix {
public:
    static constexpr int Columns = 69;
    static constexpr int Rows = 9;

    // Without a debugger an edit of memory redraws only this panel.
    Dump(FrameBuffer& gfx, int x, int y, Debugger* debugger, Memory& memory);
    ~Dump() override;

    void draw(bool active) override;
    bool handleKey(int key) override;

    // What page shows: the 64K, a RAM page 0-255, or RomPages + a ROM slot.
    static constexpr int Flat = -1;
    static constexpr int RomPages = 256;
    // The byte at an address of what it shows; the size of that.
    uint8_t byteAt(uint32_t address) const;
    uint32_t space() const { return page == Flat ? 0x10000 : uint32_t(Memory::PageSize); }
    // Brings address's row to the cursor row.
    void show(uint32_t address);
    // The first byte of the cursor row.
    uint32_t cursorAddress() const { return (top + 16u * unsigned(cursorRow)) % space(); }

    Debugger* debugger;
    Memory& memory;
    int page = Flat;
    int dataMode = 0;   // 0: the address column has the cursor; 1: the data
    int cursorRow = 0;  // 0-7
    uint16_t top = 0;   // the first row's address
    std::unique_ptr<Editor> editor;

private:
    uint16_t editAddress = 0;
    uint8_t editBytes[16] = {};
};
