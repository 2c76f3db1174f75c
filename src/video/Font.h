#pragma once
#include <cstdint>

// 256 glyphs of 8 x 16 pixels, 16 bytes each, one byte a row, bit 7 leftmost.
extern const uint8_t font8x16[4096];
