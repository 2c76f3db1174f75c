#pragma once
// The panel under the memory dump: a status line (why the machine stopped,
// the T-state counter, or a line being typed: a condition, a watchpoint, a
// search, an address to go to) over one of three views: the stack, the
// breakpoints or the watchpoints.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "debugger/Editor.h"
#include "debugger/TextMatrix.h"

class Debugger;

// A line of free text: every printable character, typed over.
class LineEditor : public Editor {
public:
    LineEditor(TextMatrix& panel, int column, int row, int size, const std::string& start);
    bool handleKey(int key) override;
    void commit() override;
    // The text typed, trimmed.
    std::string value() const;

    bool committed = false;
};

class InfoPanel : public TextMatrix {
public:
    static constexpr int Columns = 58;
    static constexpr int Rows = 5;
    static constexpr int StackColumns = 3;  // words a row
    enum class View { Stack, Breakpoints, Watchpoints };

    InfoPanel(FrameBuffer& gfx, int x, int y, Debugger& debugger);
    ~InfoPanel() override;

    void draw(bool active) override;
    bool handleKey(int key) override;

    // Opens a line on the status row after label; Return hands its text to
    // enter, which returns an error to show (the line opens again with it)
    // or nothing. Escape drops it.
    using Enter = std::function<std::string(const std::string&)>;
    void prompt(const std::string& label, Enter enter, const std::string& start = "");
    bool prompting() const { return editor != nullptr; }
    // The keys while prompting; false when the line has closed.
    bool promptKey(int key);

    // True when the word at the stack looks like a return address: a CALL
    // or an RST ends just before it.
    bool looksLikeReturn(uint16_t word) const;

    View view = View::Stack;
    int selected = 0;     // in the breakpoint or watchpoint list
    std::string message;  // shown in red on the last row until the next key
    std::unique_ptr<LineEditor> editor;

private:
    void drawStatus(uint8_t attribute);
    void drawStack(uint8_t attribute);
    void drawList(uint8_t attribute, bool active);
    int listSize() const;
    void removeSelected();

    Debugger& debugger;
    std::string label_;
    Enter enter_;
};
