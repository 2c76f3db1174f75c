#pragma once
// In-place editors: an edit line of fixed length drawn inside a panel. The
// panel that opens one hands it the keys until it finishes, then deletes it
// and applies the result.

#include <cstdint>
#include <string>

#include "debugger/TextMatrix.h"

class Editor {
public:
    // A blank line of size characters at (column, row) of the panel.
    Editor(TextMatrix& panel, int column, int row, int size);
    virtual ~Editor() = default;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Takes the text (Return); the base only finishes.
    virtual void commit() { done = true; }
    // A classic key-symbol number; true while the editor stays open.
    virtual bool handleKey(int key);
    // The key as the editor takes it; 0 swallows it.
    virtual int filterKey(int key) { return key; }
    virtual void cursorLeft();
    virtual void cursorRight();
    virtual void draw();

    TextMatrix& panel;
    int column;
    int row;
    std::string text;  // size characters
    int size;
    int cursor = 0;
    bool done = false;
};

// Four hexadecimal digits of a 16-bit value.
class WordEditor : public Editor {
public:
    WordEditor(TextMatrix& panel, int column, int row, uint16_t& value);
    void commit() override;
    int filterKey(int key) override;

    uint16_t& value;
};

// Up to 16 bytes as hexadecimal pairs separated by single spaces, which the
// cursor steps over. Typing overwrites one digit and nothing ever shifts, so
// a byte changes only where a digit was typed over it.
class DumpEditor : public Editor {
public:
    DumpEditor(TextMatrix& panel, int column, int row, uint8_t* data, int count);
    void commit() override;
    // Hex digits (shown in capitals), Return, Escape, Left and Right;
    // Backspace is a Left.
    int filterKey(int key) override;
    void cursorLeft() override;
    void cursorRight() override;

    uint8_t* data;
};
