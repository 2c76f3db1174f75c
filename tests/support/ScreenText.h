#pragma once
// Reads the Spectrum's text back, from screen memory or from the picture,
// by matching each 8 x 8 cell against a ROM character set.

#include <cstdint>
#include <string>
#include <vector>

class FrameBuffer;

// 96 characters (0x20-0x7F) of 8 bytes, as the ROM holds them at 0x3D00.
using CharSet = std::vector<uint8_t>;

// The 32 cells of a text row (0-23) of a screen page; '?' where no character matches.
std::string screenMemoryRow(const uint8_t* screenPage, const CharSet& chars, int row);
std::string screenMemoryText(const uint8_t* screenPage, const CharSet& chars);  // 24 rows, '\n' after each

// The same read from the frame buffer, where every picture pixel is a 2 x 2
// block and the paper starts 64 pixels from the left and 48 from the top.
std::string frameBufferRow(const FrameBuffer& fb, const CharSet& chars, int row);
std::string frameBufferText(const FrameBuffer& fb, const CharSet& chars);

// A cell of the built-in 8 x 16 font at pixel (x, y), read back with its
// colours: '?' when no glyph matches, and a cell of one colour reads as a
// space in that colour.
struct FontCell {
    char c;
    uint32_t fg;
    uint32_t bg;
};
FontCell fontCellAt(const FrameBuffer& fb, int x, int y);
// The text of rows of cells from pixel (x, y), '\n' between rows.
std::string fontText(const FrameBuffer& fb, int x, int y, int columns, int rows = 1);

// A 640 x 480 32-bit BMP as FrameBuffer writes it, read back into fb;
// false when the file is not one.
bool readBmp(const std::string& path, FrameBuffer& fb);

// Checks that bytes are a 640 x 480, 32-bit, uncompressed BMP with the
// 54-byte header, as the frame buffer writes it.
void expectFrameBufferBmp(const std::vector<uint8_t>& bytes);
// The little-endian 32-bit word at offset at.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at);

// The testdata folder, or empty when it is not there.
std::string testDataDir();
// The character set of a 16 KB BASIC ROM image.
CharSet charSetOf(const std::vector<uint8_t>& rom);
