#include "ScreenText.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "video/FrameBuffer.h"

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

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

CharSet charSetOf(const std::vector<uint8_t>& rom)
{
    if (rom.size() < 0x3D00 + 768)
        return CharSet(768, 0);
    return CharSet(rom.begin() + 0x3D00, rom.begin() + 0x3D00 + 768);
}
