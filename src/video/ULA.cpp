#include "video/ULA.h"

#include <algorithm>

#include "config/Settings.h"
#include "video/FrameBuffer.h"

namespace {

// Drawn when no memory has handed us its screen page yet.
const uint8_t blankScreen[0x1B00] = {};

// Keeps line times far from int overflow whatever the settings say; lines
// that far out are simply never reached within a frame.
constexpr int64_t tickLimit = int64_t(1) << 29;

} // namespace

ULA::ULA(Computer* owner, IOManager& bus, FrameBuffer& frameBuffer) : Device(owner, bus, false), gfx(frameBuffer)
{
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            pixelAddr[y][x] = uint16_t(((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | (x >> 3));
            attrAddr[y][x] = uint16_t(0x1800 + (y / 8) * 32 + x / 8);
        }
    for (int x = 0; x < 256; ++x)
        pixelBit[x] = uint8_t(0x80 >> (x & 7));
    rebuildTables();
}

void ULA::rebuildTables()
{
    const Palette& palette = settings.palette;
    for (int a = 0; a < 256; ++a) {
        const int bright = (a & 0x40) ? 8 : 0;
        colours[a] = a < 128 ? palette[(a & 7) + bright] : palette[((a >> 3) & 7) + bright];
    }
    const int64_t perLine = settings.ticksPerLine;
    const int64_t first = int64_t(settings.ticksBeforePaper) - PaperTop * perLine - 29;
    for (int j = 0; j <= Lines; ++j) {
        lineStart[j] = int(std::clamp(first + j * perLine, -tickLimit, tickLimit));
        lineEnd[j] = lineStart[j] + LineTicks;
    }
}

bool ULA::writePort(uint16_t port, uint8_t value)
{
    if (port & 1)
        return true;
    // One port write per instruction, and the frame loop draws up to the
    // end of each one, so a change still pending here was never drawn
    // (a frame that is not rendered): the new one simply overtakes it.
    shownBorder_ = border_;
    border_ = value;
    if (clock_) {
        borderChangeAt_ = int(*clock_) - BorderLatchLead;
        borderPending_ = true;
    } else {
        shownBorder_ = value;
    }
    return true;
}

void ULA::startFrame()
{
    line = 0;
    linePos = lineStart[0];
    // Left by the end of a frame that was not drawn.
    shownBorder_ = border_;
    borderPending_ = false;
}

void ULA::update(int ticks)
{
    if (borderPending_ && borderChangeAt_ < ticks) {
        advance(borderChangeAt_);
        shownBorder_ = border_;
        borderPending_ = false;
    }
    advance(ticks);
}

// Every line whose time has come is finished before the next one starts, so
// a step of any length (a long instruction, a halt, a retrace gap shorter
// than an instruction, even lines that overlap in time) leaves no line
// behind; a line is never drawn past its own 160 T-states.
void ULA::advance(int ticks)
{
    while (line < Lines) {
        const int start = lineStart[line];
        if (ticks <= start) {
            linePos = start;
            return;
        }
        const int end = lineEnd[line];
        if (ticks < end) {
            drawLine(linePos, ticks);
            return;
        }
        drawLine(linePos, end);
        ++line;
        linePos = lineStart[line];
    }
}

void ULA::endFrame()
{
    while (line < Lines)
        update(lineEnd[line]);
}

void ULA::drawBorderSpan(int x, int count)
{
    const uint32_t colour = colours[shownBorder_ & 7];
    uint32_t* fb = gfx.frameBuffer();
    if (fullSize_) {
        uint32_t* row = fb + (2 * line) * FrameBuffer::Width + 2 * x;
        std::fill(row, row + 2 * count, colour);
        std::copy(row, row + 2 * count, row + FrameBuffer::Width);
    } else {
        uint32_t* row = fb + line * FrameBuffer::Width + LineWidth + x;
        std::fill(row, row + count, colour);
    }
}

void ULA::drawLine(int from, int to)
{
    const int start = lineStart[line];
    // Clamped so that no T-state outside this line's own can reach a pixel.
    from = std::max(from, start);
    to = std::min(to, lineEnd[line]);
    if (from < to) {
        const int x0 = 2 * (from - start);
        const int x1 = 2 * (to - start);
        if (line < PaperTop || line >= PaperTop + 192) {
            drawBorderSpan(x0, x1 - x0);
        } else {
            const int paperEnd = PaperLeft + 256;
            if (x0 < PaperLeft)
                drawBorderSpan(x0, std::min(x1, PaperLeft) - x0);
            const int p0 = std::max(x0, PaperLeft);
            const int p1 = std::min(x1, paperEnd);
            if (p0 < p1) {
                const uint8_t* screen = (screenSource && *screenSource) ? *screenSource : blankScreen;
                const int y = line - PaperTop;
                const uint16_t* pixels = pixelAddr[y].data();
                const uint16_t* attrs = attrAddr[y].data();
                auto colourAt = [&](int x) {
                    const int px = x - PaperLeft;
                    const uint8_t a = screen[attrs[px]] & flashMask_;
                    return (screen[pixels[px]] & pixelBit[px]) ? colours[a] : colours[a ^ 0x80];
                };
                uint32_t* fb = gfx.frameBuffer();
                if (fullSize_) {
                    uint32_t* row = fb + (2 * line) * FrameBuffer::Width;
                    for (int x = p0; x < p1; ++x) {
                        uint32_t* p = row + 2 * x;
                        p[0] = p[1] = p[FrameBuffer::Width] = p[FrameBuffer::Width + 1] = colourAt(x);
                    }
                } else {
                    uint32_t* row = fb + line * FrameBuffer::Width + LineWidth;
                    for (int x = p0; x < p1; ++x)
                        row[x] = colourAt(x);
                }
            }
            if (x1 > paperEnd) {
                const int b0 = std::max(x0, paperEnd);
                drawBorderSpan(b0, x1 - b0);
            }
        }
    }
    linePos = to;
}

void ULA::setFullSize(bool full)
{
    if (full == fullSize_)
        return;
    uint32_t* fb = gfx.frameBuffer();
    constexpr int W = FrameBuffer::Width;
    if (!full) {
        // Top to bottom, right to left: every source pixel is read before
        // the quarter being built reaches it.
        for (int i = 0; i < Lines; ++i)
            for (int j = 0; j < LineWidth; ++j)
                fb[i * W + (639 - j)] = fb[(2 * i) * W + (639 - 2 * j)];
    } else {
        for (int i = Lines - 1; i >= 0; --i)
            for (int j = 0; j < LineWidth; ++j) {
                const uint32_t c = fb[i * W + LineWidth + j];
                uint32_t* p = fb + (2 * i) * W + 2 * j;
                p[0] = p[1] = p[W] = p[W + 1] = c;
            }
    }
    fullSize_ = full;
}

bool ULA::saveScreenshot(const std::string& name, std::string* reason)
{
    return gfx.writeBmp(name + ".bmp", reason);
}
