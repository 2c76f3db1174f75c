#pragma once
// The memory dump: eight rows of sixteen bytes in hexadecimal and as
// characters, with a cursor row on the address column or on the data.

#include <cstdint>
#include <memory>

#include "debugger/Editor.h"
#include "debugger/TextMatrix.h"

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

    Debugger* debugger;
    Memory& memory;
    int dataMode = 0;   // 0: the address column has the cursor; 1: the data
    int cursorRow = 0;  // 0-7
    uint16_t top = 0;   // the first row's address
    std::unique_ptr<Editor> editor;

private:
    uint16_t editAddress = 0;
    uint8_t editBytes[16] = {};
};
