#include "debugger/TextMatrix.h"

#include <gtest/gtest.h>

#include "support/ScreenText.h"
#include "video/FrameBuffer.h"

namespace {

struct Attr {
    uint8_t attribute;
    uint32_t fg;
    uint32_t bg;
};

TEST(TextMatrix, PrintsInTheAttributesColoursAtItsCells)
{
    const Attr cases[] = {
        {0x9F, 0xFFFFFF, 0x0000FF}, {0x0F, 0xFFFFFF, 0x000000}, {0xC0, 0x000000, 0x00FF00},
        {0xE0, 0x000000, 0xFFFF00}, {0x0E, 0xFFFF00, 0x000000}, {0xAF, 0xFFFFFF, 0xFF0000},
        {0x27, 0x808080, 0x800000}, {0x51, 0x000080, 0x008080},
    };
    for (const Attr& a : cases) {
        FrameBuffer fb;
        TextMatrix panel(fb, 16, 32, 10, 3);
        panel.print(2, 1, "AF", a.attribute);
        const FontCell cell = fontCellAt(fb, 16 + 2 * 8, 32 + 16);
        EXPECT_EQ(cell.c, 'A') << std::hex << int(a.attribute);
        EXPECT_EQ(cell.fg, a.fg) << std::hex << int(a.attribute);
        EXPECT_EQ(cell.bg, a.bg) << std::hex << int(a.attribute);
        EXPECT_EQ(fontCellAt(fb, 16 + 3 * 8, 32 + 16).c, 'F');
    }
}

TEST(TextMatrix, NewlineContinuesAtTheSameColumnOnTheNextRow)
{
    FrameBuffer fb;
    TextMatrix panel(fb, 8, 16, 10, 3);
    panel.clear(0x0F);
    panel.print(3, 0, "ab\ncd", 0x0F);
    EXPECT_EQ(fontText(fb, 8, 16, 10, 3), "   ab     \n   cd     \n          ");
}

TEST(TextMatrix, ClearFillsExactlyItsRectangle)
{
    FrameBuffer fb;
    fb.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x123456);
    TextMatrix panel(fb, 8, 16, 4, 2);
    EXPECT_EQ(panel.width, 32);
    EXPECT_EQ(panel.height, 32);
    panel.clear(0x9F);
    EXPECT_EQ(fb.pixel(8, 16), 0x0000FFu);
    EXPECT_EQ(fb.pixel(8 + 31, 16 + 31), 0x0000FFu);
    EXPECT_EQ(fb.pixel(7, 16), 0x123456u);
    EXPECT_EQ(fb.pixel(8 + 32, 16), 0x123456u);
    EXPECT_EQ(fb.pixel(8, 16 + 32), 0x123456u);
    EXPECT_EQ(fb.pixel(8, 15), 0x123456u);
}

// The selected field and an editor's cursor are printed over a row already
// drawn: only the cells of the new text change.
TEST(TextMatrix, PrintingOverARowChangesOnlyTheCellsItWrites)
{
    FrameBuffer fb;
    TextMatrix panel(fb, 8, 16, 8, 2);
    panel.clear(0x9F);
    panel.print(1, 0, "abcdef", 0x9F);
    panel.print(3, 0, "X", 0xC0);
    EXPECT_EQ(fontText(fb, 8, 16, 8, 2), " abXdef \n        ");
    for (int column : {2, 4}) {
        const FontCell kept = fontCellAt(fb, 8 + column * 8, 16);
        EXPECT_EQ(kept.fg, 0xFFFFFFu) << column;
        EXPECT_EQ(kept.bg, 0x0000FFu) << column;
    }
    const FontCell over = fontCellAt(fb, 8 + 3 * 8, 16);
    EXPECT_EQ(over.fg, 0x000000u);
    EXPECT_EQ(over.bg, 0x00FF00u);
}

}  // namespace
