#include "debugger/InfoPanel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "debugger/Debugger.h"
#include "devices/HostKeys.h"
#include "machine/Computer.h"

LineEditor::LineEditor(TextMatrix& panel, int column, int row, int size, const std::string& start)
    : Editor(panel, column, row, size)
{
    text.replace(0, std::min(start.size(), size_t(size)), start.substr(0, size_t(size)));
    cursor = std::min(int(start.size()), size - 1);
}

bool LineEditor::handleKey(int key)
{
    // The base types up to 'z'; the signs after it are wanted in conditions.
    if (!done && key >= '{' && key <= '~') {
        text[size_t(cursor)] = char(key);
        cursorRight();
        draw();
        return true;
    }
    return Editor::handleKey(key);
}

void LineEditor::commit()
{
    committed = true;
    done = true;
}

std::string LineEditor::value() const
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

InfoPanel::InfoPanel(FrameBuffer& gfx, int x, int y, Debugger& debugger)
    : TextMatrix(gfx, x, y, Columns, Rows), debugger(debugger)
{
}

InfoPanel::~InfoPanel() = default;

void InfoPanel::prompt(const std::string& label, Enter enter, const std::string& start)
{
    label_ = label;
    enter_ = std::move(enter);
    const int column = int(label.size()) + 1;
    editor = std::make_unique<LineEditor>(*this, column, 0, Columns - column, start);
    draw(debugger.activePanel == Debugger::InfoPanelIndex);
}

bool InfoPanel::promptKey(int key)
{
    if (!editor)
        return false;
    if (editor->handleKey(key))
        return true;
    const bool committed = editor->committed;
    const std::string text = editor->value();
    editor.reset();
    message.clear();
    if (committed) {
        const std::string error = enter_(text);
        if (!error.empty()) {
            message = error;
            prompt(label_, enter_, text);
            return true;
        }
    }
    return false;
}

bool InfoPanel::looksLikeReturn(uint16_t word) const
{
    const Memory& m = debugger.computer.memory;
    const uint8_t call = m.readByte(uint16_t(word - 3));
    const uint8_t rst = m.readByte(uint16_t(word - 1));
    return call == 0xCD || (call & 0xC7) == 0xC4 || (rst & 0xC7) == 0xC7;
}

void InfoPanel::drawStatus(uint8_t attribute)
{
    if (editor) {
        print(0, 0, label_.c_str(), attribute);
        editor->draw();
        return;
    }
    const StopReason& why = debugger.computer.breakpoints.lastStop();
    char text[96];
    std::string reason;
    switch (why.kind) {
    case StopReason::Breakpoint:
        snprintf(text, sizeof text, "breakpoint %d at %04X", why.id, why.pc);
        reason = text;
        break;
    case StopReason::Stop:
        snprintf(text, sizeof text, "stop at %04X", why.pc);
        reason = text;
        break;
    case StopReason::Step:
        snprintf(text, sizeof text, "step done at %04X", why.pc);
        reason = text;
        break;
    case StopReason::Watch:
        snprintf(text, sizeof text, "watch %d: %s %s %04X", why.watch.id, why.watch.port ? "port" : "mem",
                 why.watch.access == 1 ? "read" : "write", why.watch.address);
        reason = text;
        if (why.watch.value >= 0) {
            snprintf(text, sizeof text, " = %02X", why.watch.value);
            reason += text;
        }
        break;
    default:
        break;
    }
    static const char* const views[] = {"stack", "breakpoints", "watchpoints"};
    snprintf(text, sizeof text, "T %010llu  %-30s [%s]", static_cast<unsigned long long>(debugger.computer.tStates()),
             reason.c_str(), views[int(view)]);
    print(0, 0, text, attribute);
}

void InfoPanel::drawStack(uint8_t attribute)
{
    const Z80Cpu& cpu = debugger.computer.cpu;
    constexpr int Width = Columns / StackColumns;
    for (int i = 0; i < (Rows - 1) * StackColumns; ++i) {
        const uint16_t at = uint16_t(cpu.sp + 2 * i);
        const uint16_t word = uint16_t(cpu.memory.readByte(at) | cpu.memory.readByte(uint16_t(at + 1)) << 8);
        const bool ret = looksLikeReturn(word);
        std::string label = debugger.labelOf(word, 16);
        char cell[40];
        snprintf(cell, sizeof cell, "%04X %04X%c%-*.*s", at, word, ret ? '<' : ' ', Width - 11, Width - 11,
                 label.c_str());
        print((i % StackColumns) * Width, 1 + i / StackColumns, cell,
              ret ? uint8_t((attribute & 0xF0) | 0x0E) : attribute);
    }
}

int InfoPanel::listSize() const
{
    const Computer& c = debugger.computer;
    return int(view == View::Breakpoints ? c.breakpoints.list().size() : c.watchpoints.list().size());
}

void InfoPanel::drawList(uint8_t attribute, bool active)
{
    const Computer& c = debugger.computer;
    const int count = listSize();
    if (count == 0) {
        print(0, 1,
              view == View::Breakpoints ? "no breakpoints: F9 sets one, c sets one with a condition"
                                        : "no watchpoints: w adds one (w 4000-57FF, r 5C00,2, port rw FE/FF)",
              attribute);
        return;
    }
    selected = std::clamp(selected, 0, count - 1);
    const int first = std::clamp(selected - 1, 0, std::max(0, count - (Rows - 1)));
    for (int row = 1; row < Rows && first + row - 1 < count; ++row) {
        const int i = first + row - 1;
        char text[160];
        if (view == View::Breakpoints) {
            const Breakpoints::Breakpoint& b = c.breakpoints.list()[size_t(i)];
            const std::string label = debugger.labelOf(b.address);
            snprintf(text, sizeof text, "%3d %04X %-12.12s %s%s", b.id, b.address, label.c_str(),
                     b.condition.empty() ? "" : "if ", b.condition.text().c_str());
        } else {
            const Watchpoint& w = c.watchpoints.list()[size_t(i)];
            const char* access = w.access == 3 ? "rw" : w.access == 1 ? "r " : "w ";
            char range[24];
            if (w.port)
                snprintf(range, sizeof range, "%04X-%04X/%04X", w.first, w.last, w.mask);
            else
                snprintf(range, sizeof range, "%04X-%04X", w.first, w.last);
            snprintf(text, sizeof text, "%3d %-4s %s %-15s %s%s", w.id, w.port ? "port" : "mem", access, range,
                     w.condition.empty() ? "" : "if ", w.condition.text().c_str());
        }
        std::string shown = text;
        shown.resize(Columns, ' ');
        print(0, row, shown.c_str(), active && i == selected ? AttrSelected : attribute);
    }
}

void InfoPanel::draw(bool active)
{
    const uint8_t attribute = active ? AttrActive : AttrInactive;
    clear(attribute);
    drawStatus(attribute);
    if (view == View::Stack)
        drawStack(attribute);
    else
        drawList(attribute, active);
    if (!message.empty()) {
        std::string shown = " " + message + " ";
        shown.resize(Columns, ' ');
        print(0, Rows - 1, shown.c_str(), AttrBreakpoint);
    }
}

void InfoPanel::removeSelected()
{
    Computer& c = debugger.computer;
    if (view == View::Breakpoints && selected < int(c.breakpoints.list().size()))
        c.breakpoints.remove(c.breakpoints.list()[size_t(selected)].id);
    else if (view == View::Watchpoints && selected < int(c.watchpoints.list().size()))
        c.watchpoints.remove(c.watchpoints.list()[size_t(selected)].id);
}

bool InfoPanel::handleKey(int key)
{
    message.clear();
    switch (key) {
    case KEY_LEFT:
    case KEY_RIGHT:
        view = View((int(view) + (key == KEY_LEFT ? 2 : 1)) % 3);
        selected = 0;
        break;
    case KEY_UP:
        if (selected > 0)
            --selected;
        break;
    case KEY_DOWN:
        if (selected + 1 < listSize())
            ++selected;
        break;
    case KEY_DELETE:
    case KEY_BACKSPACE:
        removeSelected();
        debugger.redrawAll();
        return true;
    case KEY_RETURN:
        if (view == View::Breakpoints && selected < listSize()) {
            const Breakpoints::Breakpoint& b = debugger.computer.breakpoints.list()[size_t(selected)];
            debugger.promptCondition(b.address, b.id);
            return true;
        }
        return false;
    default:
        return false;
    }
    draw(true);
    return true;
}
