#include "debugger/Editor.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "devices/HostKeys.h"

Editor::Editor(TextMatrix& panel, int column, int row, int size)
    : panel(panel), column(column), row(row), text(size_t(size), ' '), size(size)
{
}

bool Editor::handleKey(int key)
{
    if (done)
        return false;
    const int k = filterKey(key);
    if (k == 0)
        return true;
    switch (k) {
    case KEY_ESCAPE:
        done = true;
        break;
    case KEY_RETURN:
        commit();
        done = true;
        break;
    case KEY_BACKSPACE:
        if (cursor > 0) {
            --cursor;
            text.erase(size_t(cursor), 1);
            text += ' ';
        }
        break;
    case KEY_DELETE:
        text.erase(size_t(cursor), 1);
        text += ' ';
        break;
    case KEY_RIGHT:
        cursorRight();
        break;
    case KEY_LEFT:
        cursorLeft();
        break;
    default:
        if (k >= 32 && k <= 122) {
            text[size_t(cursor)] = char(k);
            cursorRight();
        }
        break;
    }
    draw();
    return !done;
}

void Editor::cursorLeft()
{
    if (cursor > 0)
        --cursor;
}

void Editor::cursorRight()
{
    if (cursor < size - 1)
        ++cursor;
}

void Editor::draw()
{
    const std::string before = text.substr(0, size_t(cursor));
    const char under[2] = {text[size_t(cursor)], 0};
    const std::string after = text.substr(size_t(cursor) + 1);
    panel.print(column, row, before.c_str(), AttrEditText);
    panel.print(column + cursor, row, under, AttrEditCursor);
    panel.print(column + cursor + 1, row, after.c_str(), AttrEditText);
}

WordEditor::WordEditor(TextMatrix& panel, int column, int row, uint16_t& value)
    : Editor(panel, column, row, 4), value(value)
{
    char digits[8];
    snprintf(digits, sizeof digits, "%04X", value);
    text = digits;
}

void WordEditor::commit()
{
    unsigned v = 0;
    if (sscanf(text.c_str(), "%04X", &v) != 1)
        v = 0;
    value = uint16_t(v);
    done = true;
}

int WordEditor::filterKey(int key)
{
    const bool pass = key == KEY_RETURN || key == KEY_ESCAPE || key == KEY_LEFT || key == KEY_RIGHT ||
                      (key >= '0' && key <= '9') || (key >= 'a' && key <= 'f');
    return pass ? key : 0;
}

DumpEditor::DumpEditor(TextMatrix& panel, int column, int row, uint8_t* data, int count)
    : Editor(panel, column, row, 3 * count - 1), data(data)
{
    text.clear();
    for (int i = 0; i < count; ++i) {
        char pair[4];
        snprintf(pair, sizeof pair, i ? " %02X" : "%02X", data[i]);
        text += pair;
    }
}

void DumpEditor::commit()
{
    // Only keys can make a pair, so each reads; one that does not anyway
    // keeps the byte it had rather than write one nobody typed.
    for (int i = 0; i < (size + 1) / 3; ++i) {
        const char high = text[size_t(3 * i)], low = text[size_t(3 * i + 1)];
        if (isxdigit(static_cast<unsigned char>(high)) && isxdigit(static_cast<unsigned char>(low)))
            data[i] = uint8_t(std::stoi(std::string{high, low}, nullptr, 16));
    }
    done = true;
}

int DumpEditor::filterKey(int key)
{
    if (key == KEY_BACKSPACE)
        return KEY_LEFT;
    if (key == KEY_RETURN || key == KEY_ESCAPE || key == KEY_LEFT || key == KEY_RIGHT)
        return key;
    if (key > 0 && key < 128 && isxdigit(key))
        return toupper(key);
    return 0;
}

void DumpEditor::cursorLeft()
{
    Editor::cursorLeft();
    if (cursor % 3 == 2)
        Editor::cursorLeft();
}

void DumpEditor::cursorRight()
{
    Editor::cursorRight();
    if (cursor % 3 == 2)
        Editor::cursorRight();
}
