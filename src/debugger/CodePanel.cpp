#include "debugger/CodePanel.h"

#include <cstdio>

#include "debugger/Debugger.h"
#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "z80/Assembler.h"
#include "z80/Disassembler.h"

namespace {

// A blank line for one instruction in the mnemonic column. Return keeps it
// open while the text is no instruction, so a slip can be mended.
class AssemblyEditor : public Editor {
public:
    AssemblyEditor(TextMatrix& panel, int column, int row, uint16_t address, std::string& message)
        : Editor(panel, column, row, CodePanel::Columns - CodePanel::MnemonicColumn), address(address), message(message)
    {
    }

    bool handleKey(int key) override
    {
        message.clear();
        if (key == KEY_RETURN && !done && !disasm::assemble(text, address, bytes, message)) {
            draw();
            return true;
        }
        return Editor::handleKey(key);
    }

    const uint16_t address;
    std::vector<uint8_t> bytes;  // what Return assembled

private:
    std::string& message;
};

}  // namespace

CodePanel::CodePanel(FrameBuffer& gfx, int x, int y, Debugger& debugger, Computer& computer)
    : TextMatrix(gfx, x, y, Columns, Rows),
      debugger(debugger),
      computer(computer),
      cpu(computer.cpu),
      memory(computer.memory),
      top(computer.cpu.pc)
{
}

CodePanel::~CodePanel() = default;

uint16_t CodePanel::disassemble(uint16_t address, std::string& text) const
{
    return disasm::disassemble(memory, address, text);
}

std::string CodePanel::formatBytes(uint16_t address, unsigned length) const
{
    return disasm::formatBytes(memory, address, length);
}

uint16_t CodePanel::previous(uint16_t address) const
{
    return disasm::previous(memory, address);
}

void CodePanel::draw(bool isActive)
{
    active = isActive;
    const uint8_t view = isActive ? AttrActive : AttrInactive;
    clear(view);
    uint16_t address = top;
    std::string text;
    for (int i = 0; i < Rows; ++i) {
        lines[i] = address;
        const uint16_t next = disassemble(address, text);
        const bool cursorLine = isActive && i == CursorLine;
        char head[8];
        snprintf(head, sizeof head, "%04X%s", address, address == cpu.pc ? ">" : "");
        const uint8_t headAttr = debugger.isBreakpoint(address) ? AttrBreakpoint
                                 : cursorLine && column == 0  ? AttrSelected
                                                              : view;
        print(0, i, head, headAttr);
        print(BytesColumn, i, formatBytes(address, uint16_t(next - address)).c_str(),
              cursorLine && column == 1 ? AttrSelected : view);
        print(MnemonicColumn, i, text.c_str(), cursorLine && column == 2 ? AttrSelected : view);
        address = next;
    }
    if (editor)
        editor->draw();
    if (!message.empty()) {
        // Over the line below the editor, so the text stays to be mended.
        std::string shown = " " + message + " ";
        shown.resize(size_t(Columns - BytesColumn), ' ');
        print(BytesColumn, CursorLine + 1, shown.c_str(), AttrBreakpoint);
    }
}

void CodePanel::followPc()
{
    centreOn(cpu.pc);
    draw(active);
}

void CodePanel::centreOn(uint16_t address)
{
    top = disasm::topFor(memory, address, [this](uint16_t a) { return a == cpu.pc || debugger.isBreakpoint(a); });
}

void CodePanel::openEditor(Edit kind)
{
    editing = kind;
    editAddress = lines[CursorLine];
    switch (kind) {
    case Edit::Address:
        editor = std::make_unique<WordEditor>(*this, 0, CursorLine, editAddress);
        break;
    case Edit::Bytes:
        for (int i = 0; i < 4; ++i)
            editBytes[i] = memory.readByte(uint16_t(editAddress + i));
        editor = std::make_unique<DumpEditor>(*this, BytesColumn, CursorLine, editBytes, 4);
        break;
    case Edit::Instruction:
        editor = std::make_unique<AssemblyEditor>(*this, MnemonicColumn, CursorLine, editAddress, message);
        break;
    }
    editor->draw();
}

void CodePanel::finishEdit()
{
    bool wrote = false;
    uint16_t show = editAddress;
    if (editing == Edit::Bytes) {
        // Through the processor's own write, so ROM stays unwritten.
        for (int i = 0; i < 4; ++i)
            memory.writeByte(uint16_t(editAddress + i), editBytes[i]);
        wrote = true;
    } else if (editing == Edit::Instruction) {
        const auto& bytes = static_cast<AssemblyEditor&>(*editor).bytes;
        bool kept = true;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint16_t a = uint16_t(editAddress + i);
            memory.writeByte(a, bytes[i]);
            kept = kept && memory.readByte(a) == bytes[i];
        }
        wrote = !bytes.empty();
        if (!kept)
            message = "ROM here: not written";
        else if (wrote)
            show = uint16_t(editAddress + bytes.size());  // ready for the next instruction
    }
    editor.reset();
    centreOn(show);
    if (wrote)
        debugger.redrawAll();
    else
        draw(true);
}

bool CodePanel::handleKey(int key)
{
    if (editor) {
        const bool hadMessage = !message.empty();
        if (!editor->handleKey(key))
            finishEdit();
        else if (hadMessage || !message.empty())
            draw(true);
        return true;
    }
    const bool hadMessage = !message.empty();
    message.clear();
    switch (key) {
    case KEY_RETURN:
        openEditor(column == 0 ? Edit::Address : column == 1 ? Edit::Bytes : Edit::Instruction);
        return true;
    case AssembleKey:
        openEditor(Edit::Instruction);
        return true;
    case KEY_UP:
        top = previous(lines[0]);
        break;
    case KEY_DOWN:
        top = lines[1];
        break;
    case KEY_RIGHT:
        column = (column + 1) % 3;
        break;
    case KEY_LEFT:
        column = (column + 2) % 3;
        break;
    case KEY_PAGEUP:
        top = lines[0];
        for (int i = 0; i < 9; ++i)
            top = previous(top);
        break;
    case KEY_PAGEDOWN:
        top = lines[9];
        break;
    case KEY_HOME:
        centreOn(lines[0]);
        break;
    case KEY_END:
        top = lines[Rows - 1 - CursorLine];  // the last line comes to the cursor line
        break;
    case KEY_F4:
        debugger.setStop(lines[CursorLine]);
        debugger.leave();
        return true;
    case KEY_F9:
        debugger.toggleBreakpoint(lines[CursorLine]);
        break;
    case KEY_F10:
        debugger.setStop(lines[CursorLine + 1]);
        debugger.leave();
        return true;
    case KEY_F11:
        debugger.singleStep();
        return true;
    default:
        if (hadMessage)
            draw(true);
        return false;
    }
    draw(true);
    return true;
}
