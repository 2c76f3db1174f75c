#pragma once
// A rectangle of 8 x 16 character cells drawn into the frame buffer, the base
// of the debugger's panels. Text carries one attribute byte: the low nibble
// is the foreground, the high nibble the background, each an index into
// textColours.

#include <cstdint>

class FrameBuffer;

extern const uint32_t textColours[16];

// The attributes the panels use.
constexpr uint8_t AttrActive = 0x9F;      // white on bright blue: the panel that has the keyboard
constexpr uint8_t AttrInactive = 0x0F;    // white on black
constexpr uint8_t AttrSelected = 0xC0;    // black on bright green: the selected field
constexpr uint8_t AttrEditText = 0xE0;    // black on yellow: an editor's text
constexpr uint8_t AttrEditCursor = 0x0E;  // yellow on black: the character under an editor's cursor
constexpr uint8_t AttrBreakpoint = 0xAF;  // white on bright red

inline uint32_t foregroundOf(uint8_t attribute) { return textColours[attribute & 0x0F]; }
inline uint32_t backgroundOf(uint8_t attribute) { return textColours[attribute >> 4]; }

class TextMatrix {
public:
    static constexpr int CellWidth = 8;
    static constexpr int CellHeight = 16;

    TextMatrix(FrameBuffer& gfx, int x, int y, int columns, int rows)
        : x(x), y(y), width(columns * CellWidth), height(rows * CellHeight), gfx(gfx)
    {
    }
    virtual ~TextMatrix() = default;
    TextMatrix(const TextMatrix&) = delete;
    TextMatrix& operator=(const TextMatrix&) = delete;

    // Redraws the view; active: the view has the keyboard.
    virtual void draw(bool active);
    // A classic key-symbol number; true when the view used the key.
    virtual bool handleKey(int key);

    // A newline continues on the next row at the same column.
    void print(int column, int row, const char* text, uint8_t attribute);
    // The whole rectangle in the attribute's background colour.
    void clear(uint8_t attribute);

    int columns() const { return width / CellWidth; }
    int rows() const { return height / CellHeight; }

    int x, y;           // pixel position of the top-left corner
    int width, height;  // in pixels

protected:
    FrameBuffer& gfx;
};
