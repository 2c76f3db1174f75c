#include "debugger/CodePanel.h"

#include <algorithm>
#include <cctype>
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

std::string CodePanel::withLabels(const std::string& text) const
{
    if (computer.symbols.empty())
        return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const bool start = i == 0 || !isalnum(static_cast<unsigned char>(text[i - 1]));
        size_t n = 0;
        while (i + n < text.size() && isxdigit(static_cast<unsigned char>(text[i + n])))
            ++n;
        const bool whole = i + n == text.size() || !isalnum(static_cast<unsigned char>(text[i + n]));
        if (start && n == 4 && whole) {
            const std::string* name = computer.symbols.name(uint16_t(std::stoul(text.substr(i, 4), nullptr, 16)));
            if (name) {
                out += *name;
                i += 4;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

void CodePanel::drawLine(int i, uint16_t address, const std::string& bytes, const std::string& text, bool isActive,
                         uint8_t view)
{
    const bool cursorLine = isActive && i == CursorLine;
    char head[8];
    snprintf(head, sizeof head, "%04X%s", address, address == cpu.pc ? ">" : "");
    const uint8_t headAttr = debugger.isBreakpoint(address) ? AttrBreakpoint
                             : cursorLine && column == 0  ? AttrSelected
                                                          : view;
    print(0, i, head, headAttr);
    const std::string* label = computer.symbols.name(address);
    const bool bytesSelected = cursorLine && column == 1;
    if (label && !bytesSelected) {
        // In yellow, over the bytes: the label has the line.
        std::string shown = (*label + ":").substr(0, MnemonicColumn - BytesColumn - 1);
        print(BytesColumn, i, shown.c_str(), uint8_t((view & 0xF0) | 0x0E));
    } else {
        print(BytesColumn, i, bytes.c_str(), bytesSelected ? AttrSelected : view);
    }
    std::string mnemonic = withLabels(text).substr(0, Columns - MnemonicColumn);
    print(MnemonicColumn, i, mnemonic.c_str(), cursorLine && column == 2 ? AttrSelected : view);
}

void CodePanel::drawHistory(uint8_t view)
{
    const History& h = computer.history;
    historyOffset = std::max(0, std::min(historyOffset, h.size() - Rows));
    char title[40];
    snprintf(title, sizeof title, h.recording() ? "history %d/%d" : "history %d/%d, off", h.size(), History::Size);
    for (int i = 0; i < Rows; ++i) {
        const int n = historyOffset + Rows - 1 - i;
        if (n >= h.size()) {
            lines[i] = cpu.pc;
            if (i == 0)
                print(0, 0, title, view);
            continue;
        }
        const History::Entry& e = h.back(n);
        lines[i] = e.pc;
        std::string text;
        const uint16_t next = disasm::disassemble(
            [&e](uint16_t a) { return e.bytes[uint16_t(a - e.pc) & 3]; }, e.pc, text);
        const unsigned length = uint16_t(next - e.pc);
        std::string bytes;
        for (unsigned b = 0; b < length && b < 4; ++b) {
            char pair[4];
            snprintf(pair, sizeof pair, "%02X", e.bytes[b]);
            bytes += pair;
        }
        drawLine(i, e.pc, bytes, text, active, view);
    }
    if (h.size() < Rows)
        return;
    std::string shown = std::string(" ") + title + " ";
    print(Columns - int(shown.size()), 0, shown.c_str(), uint8_t((view & 0xF0) | 0x0E));
}

void CodePanel::showHistory(bool on)
{
    history_ = on;
    historyOffset = 0;
    // Looking at the history is why one would want it kept.
    if (on && !computer.history.recording())
        computer.history.setRecording(true);
}

void CodePanel::showAt(uint16_t address)
{
    history_ = false;
    centreOn(address);
    draw(active);
}

void CodePanel::draw(bool isActive)
{
    active = isActive;
    const uint8_t view = isActive ? AttrActive : AttrInactive;
    clear(view);
    if (history_) {
        drawHistory(view);
        return;
    }
    uint16_t address = top;
    std::string text;
    for (int i = 0; i < Rows; ++i) {
        lines[i] = address;
        const uint16_t next = disassemble(address, text);
        drawLine(i, address, formatBytes(address, uint16_t(next - address)), text, isActive, view);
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
    if (history_) {
        switch (key) {
        case KEY_UP: ++historyOffset; break;
        case KEY_DOWN: --historyOffset; break;
        case KEY_PAGEUP: historyOffset += Rows; break;
        case KEY_PAGEDOWN: historyOffset -= Rows; break;
        case KEY_HOME: historyOffset = History::Size; break;
        case KEY_END: historyOffset = 0; break;
        default: key = key == KEY_RETURN || key == AssembleKey ? 0 : key; break;
        }
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_PAGEUP || key == KEY_PAGEDOWN || key == KEY_HOME ||
            key == KEY_END) {
            draw(true);
            return true;
        }
        if (key == 0)
            return true;  // nothing to edit in the history
    }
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
