#pragma once
// The 640 x 480 picture everything is drawn into, with the built-in 8 x 16
// font. Every drawing operation clips to the buffer: positions come from the
// settings file and must never write outside it.
//
// The buffer remembers which rows were written since the screen last took
// them, so that only those are compared and shown, and which rows were
// written by anyone but the ULA, which redraws only lines it cannot trust.

#include <cstdint>
#include <string>
#include <vector>

class FrameBuffer {
public:
    static constexpr int Width = 640;
    static constexpr int Height = 480;

    FrameBuffer();
    virtual ~FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // 0x00RRGGBB, row after row, 640 pixels a row. The caller may write
    // anywhere, so every row counts as changed and overdrawn.
    uint32_t* frameBuffer()
    {
        markRows(0, Height, true);
        return pixels_.data();
    }
    const uint32_t* frameBuffer() const { return pixels_.data(); }
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[y * Width + x]; }

    // Row y for the ULA, which keeps track of what it drew: the row counts as
    // changed but no longer as overdrawn.
    uint32_t* claimRow(int y)
    {
        changed_[y] = 1;
        overdrawn_[y] = 0;
        anyChanged_ = true;
        return pixels_.data() + y * Width;
    }
    // Written by anything but claimRow's caller since its last claim.
    bool overdrawn(int y) const { return overdrawn_[y] != 0; }
    // Written since clearChanged.
    bool changed(int y) const { return changed_[y] != 0; }
    bool anyChanged() const { return anyChanged_; }
    void clearChanged();

    // Puts the picture on the screen; a buffer without a window has none.
    virtual void present() {}

    void fillBox(int x, int y, int width, int height, uint32_t colour);
    void drawChar(int x, int y, uint8_t c, uint32_t fg, uint32_t bg);
    // A newline starts a new line at x, 16 pixels lower.
    void printText(int x, int y, const char* text, uint32_t fg, uint32_t bg);
    // Text in fg with a one-pixel halo of bg; everything else left as it is.
    void printOutlined(int x, int y, const char* text, uint32_t fg, uint32_t bg);

    // 640 x 480, 32 bits per pixel, bottom row first. False, and why when
    // reason is given, when the file cannot be written completely.
    bool writeBmp(const std::string& path, std::string* reason = nullptr) const;
    // 640 x 480, 24-bit colour, the same pixels.
    bool writePng(const std::string& path, std::string* reason = nullptr) const;
    // PNG when the name ends in .png (any letter case), else BMP.
    bool writePicture(const std::string& path, std::string* reason = nullptr) const;

private:
    // Rows y0 up to y1, already clipped.
    void markRows(long y0, long y1, bool overdraw);

    // Wide coordinates: a cell near the edge of int must not overflow.
    void put(long long x, long long y, uint32_t colour)
    {
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            pixels_[y * Width + x] = colour;
    }

    std::vector<uint32_t> pixels_;
    std::vector<uint8_t> changed_;
    std::vector<uint8_t> overdrawn_;
    bool anyChanged_ = true;
};
