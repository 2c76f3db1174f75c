#include "video/ULA.h"

#include <algorithm>

#include "bus/DeviceState.h"
#include "video/FrameBuffer.h"

// The settings' checks hold line times and indicators to what is drawn here.
static_assert(MinTicksPerLine == ULA::LineTicks && MaxTicksPerLine == MaxTicksPerFrame / ULA::Lines);
static_assert(PictureWidth == FrameBuffer::Width && PictureHeight == FrameBuffer::Height);

namespace {

// Drawn when no memory has handed us its screen page yet.
const uint8_t blankScreen[0x1B00] = {};

// Keeps line times far from int overflow whatever the settings say; lines
// that far out are simply never reached within a frame.
constexpr int64_t tickLimit = int64_t(1) << 29;

} // namespace

ULA::ULA(FrameBuffer& frameBuffer) : gfx(frameBuffer)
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

void ULA::configure(const VideoOptions& options)
{
    options_ = options;
    rebuildTables();
}

void ULA::rebuildTables()
{
    catchUp();
    const Palette& palette = options_.palette;
    for (int a = 0; a < 256; ++a) {
        const int bright = (a & 0x40) ? 8 : 0;
        colours[a] = a < 128 ? palette[(a & 7) + bright] : palette[((a >> 3) & 7) + bright];
    }
    const int64_t perLine = options_.ticksPerLine;
    const int64_t first = int64_t(options_.ticksBeforePaper) - PaperTop * perLine - 29;
    for (int j = 0; j <= Lines; ++j) {
        lineStart[j] = int(std::clamp(first + j * perLine, -tickLimit, tickLimit));
        lineEnd[j] = lineStart[j] + LineTicks;
    }
    forgetLines();
}

bool ULA::writePort(uint16_t port, uint8_t value)
{
    if (port & 1)
        return true;
    // What was reached so far is drawn in the old colour. One port write
    // per instruction, so after that a change still pending here was never
    // drawn (a frame that is not rendered): the new one simply overtakes it.
    catchUp();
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
    reached_ = NotReached;
    line = 0;
    lineBegun_ = false;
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
        LineInputs& in = inputs_[line];
        in.valid = lineBegun_ && !recordBroken_;
        in.borderColour = in.valid ? lineColour_ : MixedBorder;
        lineBegun_ = false;
        ++line;
        linePos = lineStart[line];
    }
}

void ULA::endFrame()
{
    reached_ = NotReached;
    while (line < Lines)
        update(lineEnd[line]);
}

void ULA::forgetLines()
{
    for (LineInputs& in : inputs_)
        in.valid = false;
    paperDirty_.fill(1);
    redraw_ = true;
    recordBroken_ = true;
}

void ULA::beginLine()
{
    lineBegun_ = true;
    LineInputs& in = inputs_[line];
    const bool overdrawn =
        fullSize_ ? gfx.overdrawn(2 * line) || gfx.overdrawn(2 * line + 1) : gfx.overdrawn(line);
    redraw_ = !lineSkipping_ || !in.valid || overdrawn;
    // Until the line is complete its record holds parts of two frames.
    in.valid = false;
    recordBroken_ = false;
    lastColumn_ = -1;
    lineColour_ = NoBorder;
    if (line >= PaperTop && line < PaperTop + 192) {
        // Taken now: a write while the line is drawn leaves it set for the next frame.
        lineDirty_ = paperDirty_[size_t(line - PaperTop)] != 0;
        paperDirty_[size_t(line - PaperTop)] = 0;
    }
}

void ULA::drawBorderSpan(int x, int count)
{
    const uint32_t colour = colours[shownBorder_ & 7];
    if (fullSize_) {
        uint32_t* row = gfx.claimRow(2 * line) + 2 * x;
        std::fill(row, row + 2 * count, colour);
        std::copy(row, row + 2 * count, gfx.claimRow(2 * line + 1) + 2 * x);
    } else {
        uint32_t* row = gfx.claimRow(line) + LineWidth + x;
        std::fill(row, row + count, colour);
    }
}

void ULA::borderSpan(int from, int to)
{
    const uint8_t colour = shownBorder_ & 7;
    lineColour_ = lineColour_ == NoBorder || lineColour_ == colour ? colour : MixedBorder;
    LineInputs& in = inputs_[line];
    if (!redraw_ && in.borderColour == colour)
        return;  // the record holds this colour throughout
    uint8_t* record = in.border.data();
    if (!redraw_)
        redraw_ = std::find_if(record + from, record + to, [colour](uint8_t c) { return c != colour; }) != record + to;
    std::fill(record + from, record + to, colour);
    if (redraw_)
        drawBorderSpan(2 * from, 2 * (to - from));
}

void ULA::paperSpan(int from, int to)
{
    const int y = line - PaperTop;
    constexpr int paperStart = PaperLeft / 2;
    const int firstColumn = (from - paperStart) >> 2, lastColumn = (to - 1 - paperStart) >> 2;
    if (!redraw_ && !lineDirty_ && !paperDirty_[size_t(y)]) {
        lastColumn_ = lastColumn;  // the record holds the screen's bytes
        return;
    }
    const uint8_t* screen = (screenSource && *screenSource) ? *screenSource : blankScreen;
    const uint16_t* pixels = pixelAddr[y].data();
    const uint16_t* attrs = attrAddr[y].data();
    LineInputs& in = inputs_[line];
    // Four T-states draw one byte's eight pixels; a line's bytes lie side by side.
    const uint8_t* pixelRow = screen + pixels[0];
    const uint8_t* attrRow = screen + attrs[0];
    uint8_t differ = 0;  // one pass without branches over the common case: all the same
    for (int c = firstColumn; c <= lastColumn; ++c)
        differ |= uint8_t((pixelRow[c] ^ in.pixels[c]) | ((attrRow[c] & flashMask_) ^ in.attrs[c]));
    for (int c = firstColumn; differ && c <= lastColumn; ++c) {
        const uint8_t pixel = pixelRow[c];
        const uint8_t attr = attrRow[c] & flashMask_;
        if (pixel != in.pixels[c] || attr != in.attrs[c]) {
            // The column's first pixels, drawn in the previous part, came
            // from other bytes: no single pair describes this drawing.
            if (c == lastColumn_)
                recordBroken_ = true;
            redraw_ = true;
            in.pixels[c] = pixel;
            in.attrs[c] = attr;
        }
    }
    lastColumn_ = lastColumn;
    if (!redraw_)
        return;

    auto colourAt = [&](int x) {
        const int px = x - PaperLeft;
        const uint8_t a = screen[attrs[px]] & flashMask_;
        return (screen[pixels[px]] & pixelBit[px]) ? colours[a] : colours[a ^ 0x80];
    };
    const int x0 = 2 * from, x1 = 2 * to;
    if (fullSize_) {
        uint32_t* row = gfx.claimRow(2 * line);
        uint32_t* below = gfx.claimRow(2 * line + 1);
        for (int x = x0; x < x1; ++x)
            row[2 * x] = row[2 * x + 1] = below[2 * x] = below[2 * x + 1] = colourAt(x);
    } else {
        uint32_t* row = gfx.claimRow(line) + LineWidth;
        for (int x = x0; x < x1; ++x)
            row[x] = colourAt(x);
    }
}

void ULA::drawLine(int from, int to)
{
    const int start = lineStart[line];
    // Clamped so that no T-state outside this line's own can reach a pixel.
    from = std::max(from, start);
    to = std::min(to, lineEnd[line]);
    if (from < to) {
        if (!lineBegun_)
            beginLine();
        const int t0 = from - start, t1 = to - start;
        if (line < PaperTop || line >= PaperTop + 192) {
            borderSpan(t0, t1);
        } else {
            constexpr int paperStart = PaperLeft / 2, paperEnd = (PaperLeft + 256) / 2;
            if (t0 < paperStart)
                borderSpan(t0, std::min(t1, paperStart));
            const int p0 = std::max(t0, paperStart), p1 = std::min(t1, paperEnd);
            if (p0 < p1)
                paperSpan(p0, p1);
            if (t1 > paperEnd)
                borderSpan(std::max(t0, paperEnd), t1);
        }
    }
    linePos = to;
}

void ULA::setFullSize(bool full)
{
    catchUp();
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
    forgetLines();
}

bool ULA::saveScreenshot(const std::string& name, std::string* reason, bool png)
{
    return png ? gfx.writePng(name + ".png", reason) : gfx.writeBmp(name + ".bmp", reason);
}

template <class Self, class IO>
void ULA::describe(Self& self, IO& io)
{
    io.u8(self.border_);
    io.u8(self.shownBorder_);
    io.u8(self.borderPending_);
    io.u32(self.borderChangeAt_);
    io.u8(self.flashMask_);
    io.check(self.flashMask_ == 0x7F || self.flashMask_ == 0xFF);
}

void ULA::saveState(StateWriter& out) const { describe(*this, out); }

bool ULA::loadState(StateReader& in)
{
    catchUp();
    describe(*this, in);
    forgetLines();
    return !in.failed();
}
