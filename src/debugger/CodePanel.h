#pragma once
// The code panel, the debugger's disassembly view: ten lines of address,
// bytes and mnemonic around a cursor line, the program counter marked with
// ">", breakpoints in white on red, and the keys that step and run the
// machine from the cursor line. Typing an instruction over the cursor line
// assembles it into memory. A line with a label shows the label over its
// bytes, and an operand that is a label's address shows the label. It can
// show the instruction history instead, the latest last.

#include <cstdint>
#include <memory>
#include <string>

#include "debugger/Editor.h"
#include "debugger/TextMatrix.h"

class Computer;
class Debugger;
class Memory;
class Z80Cpu;

class CodePanel : public TextMatrix {
public:
    static constexpr int Columns = 35;
    static constexpr int Rows = 10;
    static constexpr int CursorLine = 5;
    static constexpr int BytesColumn = 6;
    static constexpr int MnemonicColumn = 18;
    // Opens the assembler on the cursor line in any column ('a').
    static constexpr int AssembleKey = 'a';

    // Starts at the program counter; draws nothing until asked.
    CodePanel(FrameBuffer& gfx, int x, int y, Debugger& debugger, Computer& computer);
    ~CodePanel() override;

    void draw(bool active) override;
    bool handleKey(int key) override;
    // Puts the program counter on the cursor line and draws.
    virtual void followPc();
    // Puts address on the cursor line.
    void showAt(uint16_t address);
    // The history in place of the code (Up and Down scroll it), or back.
    void showHistory(bool on);
    bool showingHistory() const { return history_; }
    int historyOffset = 0;  // entries above the latest, at the bottom row

    uint16_t disassemble(uint16_t address, std::string& text) const;
    std::string formatBytes(uint16_t address, unsigned length) const;
    uint16_t previous(uint16_t address) const;

    uint16_t lines[Rows] = {};
    Debugger& debugger;
    Computer& computer;
    Z80Cpu& cpu;
    Memory& memory;
    uint16_t top;
    int column = 0;  // 0 address, 1 bytes, 2 mnemonic
    std::unique_ptr<Editor> editor;
    int active = 0;

private:
    enum class Edit { Address, Bytes, Instruction };

    void openEditor(Edit kind);
    void finishEdit();
    void centreOn(uint16_t address);
    void drawHistory(uint8_t view);
    // The mnemonic with 4-digit operands that are labels' addresses named.
    std::string withLabels(const std::string& text) const;
    void drawLine(int row, uint16_t address, const std::string& bytes, const std::string& text, bool isActive,
                  uint8_t view);

    bool history_ = false;

    Edit editing = Edit::Address;
    uint16_t editAddress = 0;
    uint8_t editBytes[4] = {};
    // Why the last typed instruction was refused or not kept, until the next key.
    std::string message;
};

// The panel's earlier name.
using Disasm = CodePanel;
