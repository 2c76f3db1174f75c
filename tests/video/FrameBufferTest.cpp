/*
 * Checks drawing into the 640 by 480 frame buffer and saving it as a picture. Most drawing tests
 * fill the buffer with a plain colour, draw, and read pixels back, with the font table as the
 * reference for glyph shapes. Counting the pixels that differ from the fill shows that nothing
 * outside the expected area was touched. The picture tests write files to a temporary place and
 * read them back, checking BMP offsets directly and comparing PNG, BMP and buffer pixel by pixel.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "video/Font.h"
#include "video/FrameBuffer.h"

namespace {

// Grey differs from both drawing colours, so an untouched pixel cannot pass for a painted one.
// Black is also what a new buffer holds.
constexpr uint32_t Grey = 0x404040, White = 0xFFFFFF, Black = 0;

// Pixels that differ from fill.
int changed(const FrameBuffer& fb, uint32_t fill)
{
    // A pixel painted in the fill colour itself is not counted.
    int n = 0;
    for (int y = 0; y < FrameBuffer::Height; ++y)
        for (int x = 0; x < FrameBuffer::Width; ++x)
            n += fb.pixel(x, y) != fill;
    return n;
}

TEST(Font, IsTheVgaCodePage437Font)
{
    // Each glyph is 16 bytes, one a row from the top, with bit 7 as the left pixel; 'A' is code 65
    // and starts at 65 * 16 = 1040.
    const uint8_t a[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(a, a + 16, &font8x16[65 * 16]));
    // The box-drawing and block glyphs of the upper half are there too.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(font8x16[0xDB * 16 + row], 0xFF) << "full block, row " << row;
}

TEST(FrameBuffer, DrawCharPaintsTheWholeCellInForegroundAndBackground)
{
    FrameBuffer fb;
    fb.fillBox(0, 0, 640, 480, Grey);
    fb.drawChar(100, 50, 'A', White, Black);
    for (int row = 0; row < 16; ++row)
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(fb.pixel(100 + bit, 50 + row), (font8x16[65 * 16 + row] & (0x80 >> bit)) ? White : Black);
    // 128 changed pixels are exactly one cell, so nothing spilled past it.
    EXPECT_EQ(changed(fb, Grey), 8 * 16);
}

TEST(FrameBuffer, PrintTextStartsANewLineAtTheCallsX)
{
    // The newline takes x back to 40, not to 0, and y down one cell from 20 to 36.
    FrameBuffer a, b;
    a.printText(40, 20, "AB\nC\x01", White, Black);
    b.drawChar(40, 20, 'A', White, Black);
    b.drawChar(48, 20, 'B', White, Black);
    b.drawChar(40, 36, 'C', White, Black);
    b.drawChar(48, 36, 0x01, White, Black);  // control codes are glyphs
    EXPECT_TRUE(std::equal(a.frameBuffer(), a.frameBuffer() + 640 * 480, b.frameBuffer()));
}

TEST(FrameBuffer, PrintOutlinedChangesOnlyGlyphAndHalo)
{
    FrameBuffer fb;
    fb.fillBox(0, 0, 640, 480, Grey);
    fb.printOutlined(65, 48, "I", White, Black);
    const uint8_t* g = &font8x16[uint8_t('I') * 16];
    for (int y = 40; y < 72; ++y)
        for (int x = 56; x < 80; ++x) {
            // Is (x, y) a glyph pixel, or next to one?
            auto lit = [&](int gx, int gy) {
                // The range check comes first: outside the cell the shift could be negative, or
                // the index could fall into another glyph's rows.
                return gy >= 0 && gy < 16 && gx >= 0 && gx < 8 && (g[gy] & (0x80 >> gx));
            };
            const int gx = x - 65, gy = y - 48;
            bool nearGlyph = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nearGlyph |= lit(gx + dx, gy + dy);
            // The halo may leave the cell sideways but not above or below it, hence the test on gy
            // alone.
            const uint32_t want = lit(gx, gy) ? White : (nearGlyph && gy >= 0 && gy < 16 ? Black : Grey);
            ASSERT_EQ(fb.pixel(x, y), want) << "at " << x << "," << y;
        }
}

TEST(FrameBuffer, PrintOutlinedHaloReachesLeftOfTheCellForTheLeftmostColumn)
{
    FrameBuffer fb;
    fb.fillBox(0, 0, 640, 480, Grey);
    fb.printOutlined(100, 100, "\xDB", White, Black);  // full block: every bit 7 set
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(fb.pixel(99, 100 + row), Black);
        EXPECT_EQ(fb.pixel(108, 100 + row), Grey) << "nothing right of the cell";
    }
    EXPECT_EQ(fb.pixel(100, 99), Grey);  // nothing above
    EXPECT_EQ(fb.pixel(100, 116), Grey);  // nothing below
}

// Positions come from the settings file: nothing may land outside the buffer,
// and what lies inside is still drawn.
TEST(FrameBuffer, EveryDrawingOperationClipsToTheBuffer)
{
    struct Case {
        int x, y;
    };
    // At x = 2147483640 the box's right edge, x + 20, does not fit in an int, so clipping must not
    // depend on that sum.
    const Case cases[] = {{-4, -8}, {636, 472}, {-100000, 5}, {5, 100000}, {639, 479}, {-8, 464}, {2147483640, 0}};
    for (const Case& c : cases) {
        FrameBuffer fb;
        fb.fillBox(c.x, c.y, 20, 20, White);
        fb.fillBox(c.x, c.y, 2147483647, 2147483647, White);
        fb.drawChar(c.x, c.y, 0xDB, White, White);
        fb.printText(c.x, c.y, "\xDB\xDB\n\xDB", White, White);
        fb.printOutlined(c.x, c.y, "\xDB\xDB", White, Black);
    }
    FrameBuffer fb;
    fb.drawChar(636, 472, 0xDB, White, White);
    // From x = 636 and y = 472, 4 columns and 8 rows are left inside.
    EXPECT_EQ(changed(fb, Black), 4 * 8);  // the visible corner of the cell
    // The box ends before x = -10 + 15 = 5 and y = -10 + 12 = 2, so (4, 1) is its last pixel.
    fb.fillBox(-10, -10, 15, 12, White);
    EXPECT_EQ(fb.pixel(0, 0), White);
    EXPECT_EQ(fb.pixel(4, 1), White);
    EXPECT_EQ(fb.pixel(5, 1), Black);
    EXPECT_EQ(fb.pixel(4, 2), Black);
}

TEST(FrameBuffer, FillBoxOfZeroOrNegativeSizeDrawsNothing)
{
    FrameBuffer fb;
    fb.fillBox(10, 10, 0, 5, White);
    fb.fillBox(10, 10, 5, 0, White);
    fb.fillBox(10, 10, -5, 5, White);
    EXPECT_EQ(changed(fb, Black), 0);
}

TEST(FrameBuffer, WritesA32BitBottomUpBmp)
{
    FrameBuffer fb;
    fb.fillBox(0, 0, 1, 1, 0x112233);      // top left
    fb.fillBox(639, 479, 1, 1, 0xAABBCC);  // bottom right
    const std::string path = makeTempDir() + "/fb.bmp";
    ASSERT_TRUE(fb.writeBmp(path));
    const std::vector<uint8_t> bmp = support::readFile(path);
    // Stops here if the layout check fails, before the fixed offsets below are read.
    ASSERT_NO_FATAL_FAILURE(expectFrameBufferBmp(bmp));
    // Bottom row first: the last pixel of the first stored row is the bottom right.
    EXPECT_EQ(u32At(bmp, 54 + 639 * 4), 0xAABBCCu);
    // The top row is stored last: 479 rows of 640 * 4 = 2560 bytes follow the 54-byte header
    // before it.
    EXPECT_EQ(u32At(bmp, 54 + 479 * 2560), 0x112233u);
    std::remove(path.c_str());
}

TEST(FrameBuffer, BmpToAnUnwritablePlaceFails)
{
    FrameBuffer fb;
    EXPECT_FALSE(fb.writeBmp("/nonexistent-folder/x.bmp"));
    std::string reason;
    EXPECT_FALSE(fb.writePng("/nonexistent-folder/x.png", &reason));
    EXPECT_NE(reason, "");
}

// A PNG read back by libpng holds the pixels the BMP holds; the name's
// extension, in any letter case, picks the kind.
TEST(FrameBuffer, PngHoldsTheSamePixelsAsTheBmp)
{
    FrameBuffer fb;
    for (int i = 0; i < 64; ++i)
        fb.fillBox(i * 10, i * 7, 13, 11, uint32_t(i) * 0x03F1E7u & 0xFFFFFF);
    fb.printText(100, 400, "Tovel", 0xFFFF00, 0x0000C0);
    support::ScratchDir dir;
    ASSERT_TRUE(fb.writePicture(dir / "shot.PNG"));
    ASSERT_TRUE(fb.writePicture(dir / "shot.bmp"));

    png_image image{};
    // libpng checks the version before it reads, so it has to be set first.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "shot.PNG").c_str())) << image.message;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    // Set between the two read calls, this makes libpng convert to the byte order of a
    // little-endian 0xAARRGGBB; the comparison masks the alpha off.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> png(640 * 480);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, png.data(), 0, nullptr)) << image.message;
    FrameBuffer bmp;
    ASSERT_TRUE(readBmp(dir / "shot.bmp", bmp));
    // Counting gives one failure instead of up to 307200.
    size_t differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differ += (png[size_t(y * 640 + x)] & 0xFFFFFF) != bmp.pixel(x, y) || bmp.pixel(x, y) != fb.pixel(x, y);
    EXPECT_EQ(differ, 0u);
}

}  // namespace
