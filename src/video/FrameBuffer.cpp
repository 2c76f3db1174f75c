/*
 * Draws boxes and font text into a 640 x 480 array of pixels and saves that array as a BMP or PNG
 * file. Each drawing operation clips its rows with rowsOf, flags them through markRows as changed
 * and overdrawn, then writes the pixels. The two flags are cleared separately: clearChanged resets
 * the changed rows, while an overdrawn row stays so until claimRow takes it. The picture writers
 * only read the pixels and leave the flags alone.
 */
#include "video/FrameBuffer.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "video/Font.h"
#include "io/LittleEndian.h"
#include "io/SafeWrite.h"

// Every row starts as changed and overdrawn, so the first picture is taken whole and no row counts
// as already drawn by the ULA.
FrameBuffer::FrameBuffer() : pixels_(Width * Height, 0), changed_(Height, 1), overdrawn_(Height, 1) {}

void FrameBuffer::markRows(long y0, long y1, bool overdraw)
{
    // An empty range, as from a cell wholly above or below the buffer, must not set anyChanged_.
    if (y0 >= y1)
        return;
    std::fill(changed_.begin() + y0, changed_.begin() + y1, 1);
    if (overdraw)
        std::fill(overdrawn_.begin() + y0, overdrawn_.begin() + y1, 1);
    anyChanged_ = true;
}

void FrameBuffer::clearChanged()
{
    std::fill(changed_.begin(), changed_.end(), 0);
    anyChanged_ = false;
}

namespace {

// The rows of a cell of the given height at y, clipped to the buffer.
std::pair<long, long> rowsOf(long long y, long long height)
{
    // A cell of height 16 at y = -10 gives rows 0 to 6, at 475 rows 475 to 480, and at 500 the
    // empty range 480 to 480.
    return {long(std::clamp<long long>(y, 0, FrameBuffer::Height)),
            long(std::clamp<long long>(y + height, 0, FrameBuffer::Height))};
}

}  // namespace

void FrameBuffer::fillBox(int x, int y, int width, int height, uint32_t colour)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const long x1 = std::min<long>(long(x) + width, Width), y1 = std::min<long>(long(y) + height, Height);
    // Nothing is visible across, so no row is marked. An empty height needs no such test: markRows
    // and the loop below both do nothing then.
    if (x1 <= x0)
        return;
    const auto [r0, r1] = rowsOf(y, height);
    markRows(r0, r1, true);
    for (long row = y0; row < y1; ++row)
        std::fill(pixels_.begin() + row * Width + x0, pixels_.begin() + row * Width + x1, colour);
}

void FrameBuffer::drawChar(int x, int y, uint8_t c, uint32_t fg, uint32_t bg)
{
    // The largest code, 255, starts at byte 4080 and ends at 4095, the last of the table.
    const uint8_t* glyph = &font8x16[c * 16];
    const auto [y0, y1] = rowsOf(y, 16);
    markRows(y0, y1, true);
    for (int row = 0; row < 16; ++row)
        for (int bit = 0; bit < 8; ++bit)
            put(0LL + x + bit, 0LL + y + row, (glyph[row] & (0x80 >> bit)) ? fg : bg);
}

void FrameBuffer::printText(int x, int y, const char* text, uint32_t fg, uint32_t bg)
{
    // Past the right or bottom edge nothing more shows; stop there rather
    // than let the position overflow.
    int cx = x;
    for (const char* p = text; *p && y < Height; ++p) {
        if (*p == '\n') {
            cx = x;
            y += 16;
            continue;
        }
        // Characters past the right edge are skipped without ending the loop, because a later
        // newline brings the text back to x.
        if (cx < Width) {
            drawChar(cx, y, uint8_t(*p), fg, bg);
            cx += 8;
        }
    }
}

void FrameBuffer::printOutlined(int x, int y, const char* text, uint32_t fg, uint32_t bg)
{
    if (*text) {
        const auto [y0, y1] = rowsOf(y, 16);
        markRows(y0, y1, true);
    }
    // x may equal Width: that cell is outside, but its left halo still falls on column 639. A
    // newline is not special here and is drawn as a glyph.
    for (const char* p = text; *p && x <= Width; ++p, x += 8) {
        const uint8_t* glyph = &font8x16[uint8_t(*p) * 16];
        for (int row = 0; row < 16; ++row) {
            const unsigned above = row > 0 ? glyph[row - 1] : 0;
            const unsigned below = row < 15 ? glyph[row + 1] : 0;
            const unsigned m = above | glyph[row] | below;
            // Spreads the three rows' pixels one column each way. A lone row of 0x18 gives 0x18 |
            // 0x30 | 0x0C = 0x3C: the middle two pixels are drawn in fg, the outer two in bg.
            const unsigned mask = (m | (m << 1) | (m >> 1)) & 0xFF;
            for (int bit = 0; bit < 8; ++bit) {
                const unsigned b = 0x80u >> bit;
                if (mask & b)
                    put(0LL + x + bit, 0LL + y + row, (glyph[row] & b) ? fg : bg);
            }
            // The halo of the leftmost column falls just outside the cell.
            if (m & 0x80)
                put(0LL + x - 1, 0LL + y + row, bg);
        }
    }
}

bool FrameBuffer::writeBmp(const std::string& path, std::string* reason) const
{
    constexpr uint32_t imageSize = Width * Height * 4;
    // The vector starts zeroed, so header fields not set below, such as the compression, are 0.
    // The size is 54 + 1228800 bytes.
    std::vector<uint8_t> file(54 + imageSize);
    uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + imageSize);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, Width);
    put32(header + 22, Height);
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, imageSize);

    uint8_t* out = header + 54;
    // A positive height in the header means the bottom row comes first. Rows of 4-byte pixels need
    // no padding.
    for (int y = Height - 1; y >= 0; --y)
        for (int x = 0; x < Width; ++x, out += 4)
            put32(out, pixels_[y * Width + x]);
    return writeWholeFile(path, file.data(), file.size(), reason);
}

bool FrameBuffer::writePng(const std::string& path, std::string* reason) const
{
    std::vector<uint8_t> rgb(size_t(Width) * Height * 3);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        rgb[i * 3] = uint8_t(pixels_[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(pixels_[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(pixels_[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = Width;
    image.height = Height;
    image.format = PNG_FORMAT_RGB;
    // Measured first, then written into a buffer of that size.
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size needed. The row stride of 0 stands for
    // tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        if (reason)
            *reason = image.message;
        png_image_free(&image);
        return false;
    }
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), 0, nullptr)) {
        if (reason)
            *reason = image.message;
        png_image_free(&image);
        return false;
    }
    // The second call sets size to the bytes really written, so that is passed on rather than the
    // buffer's size.
    return writeWholeFile(path, file.data(), size, reason);
}

bool FrameBuffer::writePicture(const std::string& path, std::string* reason) const
{
    // A name under four characters has no tail and becomes a BMP, as does any other ending:
    // "a.PNG" is written as PNG, "a.jpg" as BMP.
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : tail)
        c = char(tolower(static_cast<unsigned char>(c)));
    return tail == ".png" ? writePng(path, reason) : writeBmp(path, reason);
}
