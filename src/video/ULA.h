#pragma once
// The ULA: draws border and paper into the frame buffer T-state by T-state,
// lazily, as the frame loop reports the time the CPU has reached.
//
// Each line remembers what it was drawn from: the border colour of every
// border T-state and the pixel and attribute byte (after the flash mask) of
// every paper column. While a line's bytes match the last frame's, the
// pixels already in the frame buffer are what drawing would give, so nothing
// is drawn until the first difference. Comparing is skipped too where
// nothing can differ: a paper line's bytes are compared only after a write
// to them, a switch of the shown page or a flash phase, and a border whose
// line was drawn in one colour throughout is compared by that colour alone.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "bus/Device.h"
#include "config/Settings.h"

class FrameBuffer;

// What the picture is drawn with: the colours and where the lines fall.
struct VideoOptions {
    Palette palette = defaultPalette;
    int ticksBeforePaper = 17989;  // from the frame's start to the paper's first pixel
    int ticksPerLine = 224;
    bool operator==(const VideoOptions&) const = default;
};

class ULA : public Device, public TimetricDevice, public ScreenWatcher {
public:
    static constexpr int Lines = 240;         // picture lines: 24 border, 192 paper, 24 border
    static constexpr int LineWidth = 320;     // picture pixels per line: 32 + 256 + 32
    static constexpr int LineTicks = 160;     // T-states that draw one line, two pixels each
    static constexpr int PaperTop = 24;
    static constexpr int PaperLeft = 32;

    explicit ULA(FrameBuffer& gfx);
    ~ULA() override = default;

    void reset() override {}
    bool readPort(uint16_t, uint8_t*) override { return false; }
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer&, bool) override {}
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    void startFrame() override;
    // Draws everything up to the T-state.
    void update(int ticks) override;
    void endFrame() override;

    // The frame loop's report after each instruction. Drawing waits until
    // something it reads is about to change (the screen memory or the shown
    // page, see beforeScreenChange; the border; the flash phase; the tables)
    // or the frame loop asks for it with catchUp: until then, drawing later
    // draws the same.
    void reach(int ticks)
    {
        if (lineSkipping_)
            reached_ = ticks;
        else
            update(ticks);
    }
    // Draws up to the T-state last reached.
    void catchUp()
    {
        if (reached_ != NotReached) {
            const int ticks = reached_;
            reached_ = NotReached;
            update(ticks);
        }
    }
    void beforeScreenChange() override
    {
        catchUp();
        paperDirty_.fill(1);
    }
    void beforeScreenWrite(unsigned offset) override
    {
        catchUp();
        if (offset < 0x1800) {
            paperDirty_[((offset >> 5) & 0xC0) | ((offset >> 8) & 7) | ((offset >> 2) & 0x38)] = 1;
        } else {
            const unsigned row = ((offset - 0x1800) >> 5) * 8;
            if (row < 192)
                std::fill_n(paperDirty_.begin() + row, 8, uint8_t(1));
        }
    }

    void toggleFlash()
    {
        catchUp();
        flashMask_ = uint8_t(flashMask_ + 0x80);
        paperDirty_.fill(1);
    }
    // The address of the memory's pointer to the shown page: the ULA follows
    // every page switch without being told.
    void setScreenSource(uint8_t* const* source) { screenSource = source; }
    // The CPU's T-state counter, read when the border port is written. Without
    // it a border write shows from wherever the drawing stands.
    void setClock(const uint32_t* frameTicks) { clock_ = frameTicks; }
    // Redraws from here on with these colours and line timing.
    void configure(const VideoOptions& options);
    const VideoOptions& options() const { return options_; }
    // Colours from the palette and line timing from the options.
    void rebuildTables();
    // false: shrink the picture into the top right quarter (debugger view).
    void setFullSize(bool full);
    // Writes <name>.bmp, or <name>.png, in the current directory; false, and
    // why when reason is given, when it could not.
    bool saveScreenshot(const std::string& name, std::string* reason = nullptr, bool png = false);
    // false: draw every line in full at every report, as if no line were
    // the same as before.
    void setLineSkipping(bool on)
    {
        catchUp();
        lineSkipping_ = on;
    }

    uint8_t border() const { return border_; }
    uint8_t flashMask() const { return flashMask_; }
    bool fullSize() const { return fullSize_; }
    int lineStartTick(int line) const { return lineStart[line]; }

private:
    template <class Self, class IO>
    static void describe(Self& self, IO& io);

    VideoOptions options_;
    // The bus sees an OUT's write once the CPU has counted the whole I/O
    // cycle that ends the access; the ULA takes the new colour when the
    // write strobe goes active, in that cycle's second T-state.
    static constexpr int BorderLatchLead = 3;

    // What a line was drawn from.
    struct LineInputs {
        std::array<uint8_t, LineTicks> border;  // colour by T-state, border T-states only
        std::array<uint8_t, 32> pixels;
        std::array<uint8_t, 32> attrs;
        bool valid = false;  // drawn completely from these, and not drawn over since
        uint8_t borderColour = 0;  // with valid: the one colour of border, or MixedBorder
    };

    void advance(int ticks);
    void beginLine();
    void drawLine(int from, int to);
    // T-states from up to to of the line, counted from its start.
    void borderSpan(int from, int to);
    void paperSpan(int from, int to);
    void drawBorderSpan(int x, int count);
    void forgetLines();

    FrameBuffer& gfx;
    uint8_t border_ = 0;       // the value last written, as the program left it
    uint8_t shownBorder_ = 0;  // the colour being drawn, behind border_ until borderChangeAt_
    bool borderPending_ = false;
    int borderChangeAt_ = 0;
    const uint32_t* clock_ = nullptr;
    uint8_t flashMask_ = 0x7F;
    int linePos = 0;
    uint8_t* const* screenSource = nullptr;
    std::array<std::array<uint16_t, 256>, 192> pixelAddr;
    std::array<std::array<uint16_t, 256>, 192> attrAddr;
    std::array<uint32_t, 256> colours;
    std::array<uint8_t, 256> pixelBit;
    std::array<int, Lines + 1> lineStart;
    std::array<int, Lines + 1> lineEnd;
    int line = Lines;
    bool fullSize_ = true;

    static constexpr int NotReached = INT_MIN;
    int reached_ = NotReached;  // reported but not drawn yet
    std::array<LineInputs, Lines> inputs_{};
    // Paper lines whose bytes may differ from their record.
    std::array<uint8_t, 192> paperDirty_{};
    bool lineDirty_ = true;     // the current paper line's flag as it was begun
    static constexpr uint8_t NoBorder = 0xFE, MixedBorder = 0xFF;
    uint8_t lineColour_ = NoBorder;  // the border colours of the current line so far
    bool lineSkipping_ = true;
    bool lineBegun_ = false;
    bool redraw_ = true;        // the current line differs from its last drawing
    bool recordBroken_ = false; // the line's record does not describe its drawing
    int lastColumn_ = -1;       // the paper column the previous part of the line ended in
};
