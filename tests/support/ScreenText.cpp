#include "ScreenText.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "support/Scratch.h"
#include "video/Font.h"
#include "video/FrameBuffer.h"

#include <gtest/gtest.h>

namespace {

char match(const uint8_t cell[8], const CharSet& chars)
{
    for (int c = 0; c < 96; ++c) {
        bool same = true, inverse = true;
        for (int row = 0; row < 8; ++row) {
            same &= cell[row] == chars[c * 8 + row];
            inverse &= uint8_t(~cell[row]) == chars[c * 8 + row];
        }
        if (same || inverse)
            return char(0x20 + c);
    }
    return '?';
}

}  // namespace

FontCell fontCellAt(const FrameBuffer& fb, int x, int y)
{
    // The top-left pixel is background in nearly every glyph; the others
    // read inverted.
    const uint32_t corner = fb.pixel(x, y);
    uint8_t rows[16];
    uint32_t other = corner;
    for (int row = 0; row < 16; ++row) {
        rows[row] = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const uint32_t p = fb.pixel(x + bit, y + row);
            if (p != corner) {
                rows[row] |= uint8_t(0x80 >> bit);
                other = p;
            }
        }
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 256; ++i) {
            // Blank glyphs read as a space, not as code 0.
            const int c = (i + 32) & 0xFF;
            bool same = true;
            for (int row = 0; row < 16 && same; ++row)
                same = font8x16[c * 16 + row] == (pass ? uint8_t(~rows[row]) : rows[row]);
            if (same)
                return pass ? FontCell{char(c), corner, other} : FontCell{char(c), other, corner};
        }
    return {'?', other, corner};
}

std::string fontText(const FrameBuffer& fb, int x, int y, int columns, int rows)
{
    std::string text;
    for (int row = 0; row < rows; ++row) {
        if (row)
            text += '\n';
        for (int col = 0; col < columns; ++col)
            text += fontCellAt(fb, x + col * 8, y + row * 16).c;
    }
    return text;
}

std::string screenMemoryRow(const uint8_t* screen, const CharSet& chars, int row)
{
    std::string text;
    for (int col = 0; col < 32; ++col) {
        uint8_t cell[8];
        for (int line = 0; line < 8; ++line) {
            const int y = row * 8 + line;
            cell[line] = screen[((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | col];
        }
        text += match(cell, chars);
    }
    return text;
}

std::string screenMemoryText(const uint8_t* screen, const CharSet& chars)
{
    std::string text;
    for (int row = 0; row < 24; ++row)
        text += screenMemoryRow(screen, chars, row) + "\n";
    return text;
}

std::string frameBufferRow(const FrameBuffer& fb, const CharSet& chars, int row)
{
    std::string text;
    for (int col = 0; col < 32; ++col) {
        const int x0 = 64 + col * 16, y0 = 48 + row * 16;
        // Ink is whichever colour differs from the cell's top left pixel;
        // match() accepts either polarity.
        const uint32_t first = fb.pixel(x0, y0);
        uint8_t cell[8] = {};
        bool blocky = true;
        for (int line = 0; line < 8; ++line)
            for (int bit = 0; bit < 8; ++bit) {
                const int x = x0 + bit * 2, y = y0 + line * 2;
                const uint32_t p = fb.pixel(x, y);
                blocky &= p == fb.pixel(x + 1, y) && p == fb.pixel(x, y + 1) && p == fb.pixel(x + 1, y + 1);
                if (p != first)
                    cell[line] |= uint8_t(0x80 >> bit);
            }
        text += blocky ? match(cell, chars) : '#';
    }
    return text;
}

std::string frameBufferText(const FrameBuffer& fb, const CharSet& chars)
{
    std::string text;
    for (int row = 0; row < 24; ++row)
        text += frameBufferRow(fb, chars, row) + "\n";
    return text;
}

std::string testDataDir()
{
    const char* env = getenv("TOVEL_TESTDATA");
    const std::string dir = env && *env ? env : TOVEL_TESTDATA_DEFAULT;
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

CharSet charSetOf(const std::vector<uint8_t>& rom)
{
    if (rom.size() < 0x3D00 + 768)
        return CharSet(768, 0);
    return CharSet(rom.begin() + 0x3D00, rom.begin() + 0x3D00 + 768);
}

bool readBmp(const std::string& path, FrameBuffer& fb)
{
    const std::vector<uint8_t> bmp = support::readFile(path);
    if (bmp.size() != 54 + 640 * 480 * 4 || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    uint32_t* pixels = fb.frameBuffer();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = &bmp[54 + ((479 - y) * 640 + x) * 4];
            pixels[y * 640 + x] = uint32_t(p[0] | p[1] << 8 | p[2] << 16);
        }
    return true;
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

void expectFrameBufferBmp(const std::vector<uint8_t>& bytes)
{
    ASSERT_EQ(bytes.size(), 1228854u);
    auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32At(bytes, 2), 1228854u);
    EXPECT_EQ(u32At(bytes, 6), 0u);
    EXPECT_EQ(u32At(bytes, 10), 54u);
    EXPECT_EQ(u32At(bytes, 14), 40u);
    EXPECT_EQ(u32At(bytes, 18), 640u);
    EXPECT_EQ(u32At(bytes, 22), 480u);
    EXPECT_EQ(u16(26), 1);
    EXPECT_EQ(u16(28), 32);
    EXPECT_EQ(u32At(bytes, 30), 0u);
    EXPECT_EQ(u32At(bytes, 34), 1228800u);
}
