#include "debugger/TextMatrix.h"

#include "video/FrameBuffer.h"

const uint32_t textColours[16] = {
    0x000000, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0x808080,
    0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF,
};

void TextMatrix::draw(bool) {}

bool TextMatrix::handleKey(int)
{
    return false;
}

void TextMatrix::print(int column, int row, const char* text, uint8_t attribute)
{
    gfx.printText(x + column * CellWidth, y + row * CellHeight, text, foregroundOf(attribute),
                  backgroundOf(attribute));
}

void TextMatrix::clear(uint8_t attribute)
{
    gfx.fillBox(x, y, width, height, backgroundOf(attribute));
}
