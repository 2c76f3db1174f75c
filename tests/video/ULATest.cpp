#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "video/FrameBuffer.h"
#include "video/ULA.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/CaseName.h"

namespace {

constexpr uint32_t White = 0x808080;
constexpr uint32_t Red = 0x800000;
constexpr uint32_t Blue = 0x000080;
constexpr uint32_t Sentinel = 0x12345678;

class ULATest : public ::testing::Test {
protected:
    static constexpr int TicksPerFrame = 71680;

    void SetUp() override
    {
        ula.configure(video);
        screen.fill(0);
        page = screen.data();
        ula.setScreenSource(&page);
    }

    // Frame-buffer pixel of picture pixel (x, line) in full size.
    uint32_t at(int x, int line) const { return fb.pixel(2 * x, 2 * line); }

    // Runs from..to as instructions of `step` T-states would, updating after each.
    void run(int from, int to, int step = 4)
    {
        for (int t = from; t < to; t += step)
            ula.update(t + step < to ? t + step : to);
    }

    void drawFrame()
    {
        ula.startFrame();
        run(0, TicksPerFrame);
    }

    void fillFrameBuffer(uint32_t colour) { std::fill_n(fb.frameBuffer(), 640 * 480, colour); }

    FrameBuffer fb;
    ULA ula{fb};
    VideoOptions video;
    std::array<uint8_t, 16384> screen{};
    uint8_t* page = nullptr;
};

TEST_F(ULATest, BuiltInTimingPlacesTheFirstPaperPixel)
{
    EXPECT_EQ(ula.lineStartTick(0), 12584);
    EXPECT_EQ(ula.lineStartTick(24), 17960);
    screen[0] = 0x80;     // leftmost pixel of paper line 0 set
    screen[0x1800] = 0x3A; // ink red, paper white
    fillFrameBuffer(Sentinel);
    ula.startFrame();
    run(0, 17976);
    EXPECT_EQ(at(31, 24), 0u) << "left border, black";
    EXPECT_EQ(at(32, 24), Sentinel) << "paper not reached yet";
    ula.update(17977);
    EXPECT_EQ(at(32, 24), Red);
    EXPECT_EQ(at(33, 24), White);
    EXPECT_EQ(fb.pixel(65, 49), Red) << "2x2 block";
}

// The write is seen with the CPU's clock at the end of the OUT's I/O cycle;
// the colour changes three T-states before that.
TEST_F(ULATest, BorderWriteShowsFromTheWriteCycle)
{
    uint32_t clock = 0;
    ula.setClock(&clock);
    const int line = 100;
    const int s = ula.lineStartTick(line);
    ula.writePort(0x00FE, 1);
    ula.startFrame();
    run(0, s + 5);  // the instruction before the OUT ends at s + 5
    clock = uint32_t(s + 16);
    ula.writePort(0x00FE, 2);
    EXPECT_EQ(ula.border(), 2) << "the value is there at once, whatever is drawn";
    ula.update(s + 16);  // the OUT ends here
    run(s + 16, TicksPerFrame);
    EXPECT_EQ(at(25, line), Blue);
    EXPECT_EQ(at(26, line), Red);
    EXPECT_EQ(at(319, line), Red);
    EXPECT_EQ(at(319, line - 1), Blue);
    EXPECT_EQ(at(0, line + 1), Red);
    // Odd ports are not the border.
    ula.writePort(0x00FF, 5);
    EXPECT_EQ(ula.border(), 2);

    // A frame that is not drawn ends with an OUT past its last T-state: the
    // next drawn frame has the new colour from its start.
    clock = uint32_t(TicksPerFrame + 2);
    ula.writePort(0x00FE, 1);
    drawFrame();
    EXPECT_EQ(at(0, 0), Blue);
    EXPECT_EQ(at(319, 239), Blue);
}

TEST_F(ULATest, ScreenWriteBehindTheBeamShowsOnlyNextFrame)
{
    screen[0] = 0xFF;
    screen[1] = 0x00;
    screen[0x1800] = screen[0x1801] = 0x38;  // black ink on white paper
    const int s = ula.lineStartTick(24);
    ula.startFrame();
    run(0, s + 16 + 4);  // beam past the first paper byte (pixels 0-7)
    // Told first, as the memory tells it.
    ula.beforeScreenWrite(0);
    screen[0] = 0x00;  // behind the beam
    ula.beforeScreenWrite(1);
    screen[1] = 0xFF;  // ahead of it
    run(s + 20, TicksPerFrame);
    EXPECT_EQ(at(32, 24), 0u) << "old byte stays this frame";
    EXPECT_EQ(at(40, 24), 0u) << "byte ahead of the beam shows at once";
    drawFrame();
    EXPECT_EQ(at(32, 24), White);
    EXPECT_EQ(at(40, 24), 0u);
}

TEST_F(ULATest, ScreenPageSwitchTakesEffectFromTheNextDrawnTState)
{
    std::array<uint8_t, 16384> other{};
    std::fill(other.begin(), other.begin() + 0x1800, 0xFF);
    std::fill(other.begin() + 0x1800, other.begin() + 0x1B00, 0x38);
    std::fill(screen.begin() + 0x1800, screen.begin() + 0x1B00, 0x38);
    const int s = ula.lineStartTick(120);
    ula.startFrame();
    run(0, s + 16 + 64);  // 128 paper pixels of line 120 drawn
    page = other.data();
    run(s + 80, TicksPerFrame);
    EXPECT_EQ(at(32 + 127, 120), White);
    EXPECT_EQ(at(32 + 128, 120), 0u);
    EXPECT_EQ(at(32, 121), 0u);
    EXPECT_EQ(at(32, 119), White);
}

TEST_F(ULATest, FlashSwapsInkAndPaper)
{
    screen[0] = 0xF0;
    screen[0x1800] = 0xFA;  // flash, bright, paper 7, ink 2
    screen[0x1801] = 0x7A;  // the same without flash
    screen[1] = 0xF0;
    drawFrame();
    EXPECT_EQ(at(32, 24), 0xFF0000u);
    EXPECT_EQ(at(36, 24), 0xFFFFFFu);
    ula.toggleFlash();
    EXPECT_EQ(ula.flashMask(), 0xFF);
    drawFrame();
    EXPECT_EQ(at(32, 24), 0xFFFFFFu);
    EXPECT_EQ(at(36, 24), 0xFF0000u);
    EXPECT_EQ(at(40, 24), 0xFF0000u) << "no flash bit, no swap";
    ula.toggleFlash();
    EXPECT_EQ(ula.flashMask(), 0x7F);
}

TEST_F(ULATest, RebuildTablesTakesNewPaletteAndTiming)
{
    video.palette[1] = 0x00ABCDEF;
    video.ticksBeforePaper = 20000;
    ula.configure(video);
    EXPECT_EQ(ula.lineStartTick(24), 20000 - 29);
    ula.writePort(0xFE, 1);
    drawFrame();
    EXPECT_EQ(at(0, 0), 0x00ABCDEFu);
}

TEST_F(ULATest, HaltedFrameEndDrawsTheRest)
{
    ula.writePort(0xFE, 2);
    fillFrameBuffer(Sentinel);
    ula.startFrame();
    run(0, ula.lineStartTick(50) + 30);
    ula.endFrame();
    EXPECT_EQ(at(319, 239), Red);
    EXPECT_EQ(at(0, 50), Red);
}

TEST_F(ULATest, QuarterViewShrinksDrawsAndRestoresInBlocks)
{
    std::mt19937 rng(7);
    for (auto& b : screen)
        b = uint8_t(rng());
    ula.writePort(0xFE, 3);
    drawFrame();
    std::vector<uint32_t> picture(240 * 320);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            picture[y * 320 + x] = at(x, y);

    ula.setFullSize(false);
    EXPECT_FALSE(ula.fullSize());
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(fb.pixel(320 + x, y), picture[y * 320 + x]) << x << "," << y;

    // Later drawing lands in the quarter only.
    std::fill_n(fb.frameBuffer(), 640 * 480, Sentinel);
    ula.writePort(0xFE, 4);
    drawFrame();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool quarter = x >= 320 && y < 240;
            ASSERT_EQ(fb.pixel(x, y) == Sentinel, !quarter) << x << "," << y;
        }
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool border = y < 24 || y >= 216 || x < 32 || x >= 288;
            if (!border) {
                ASSERT_EQ(fb.pixel(320 + x, y), picture[y * 320 + x]);
            }
            picture[y * 320 + x] = fb.pixel(320 + x, y);
        }

    ula.setFullSize(true);
    EXPECT_TRUE(ula.fullSize());
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(fb.pixel(x, y), picture[(y / 2) * 320 + x / 2]) << x << "," << y;
}

TEST_F(ULATest, ScreenshotIsTheFrameBufferAsBmp)
{
    fb.frameBuffer()[479 * 640] = 0x00A1B2C3;  // bottom left: first in the file
    fb.frameBuffer()[639] = 0x00D4E5F6;        // top right: last
    char dir[] = "/tmp/ulashotXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string name = std::string(dir) + "/scrshot000";
    ASSERT_TRUE(ula.saveScreenshot(name));
    const std::vector<uint8_t> bytes = support::readFile(name + ".bmp");
    ASSERT_NO_FATAL_FAILURE(expectFrameBufferBmp(bytes));
    EXPECT_EQ(u32At(bytes, 54), 0x00A1B2C3u);
    EXPECT_EQ(u32At(bytes, bytes.size() - 4), 0x00D4E5F6u);

    // A shot the user protected is kept, and the failure says why.
    chmod((name + ".bmp").c_str(), 0444);
    fb.frameBuffer()[639] = 0;
    std::string reason;
    EXPECT_FALSE(ula.saveScreenshot(name, &reason));
    EXPECT_EQ(reason, "the file is write-protected");
    EXPECT_TRUE(support::readFile(name + ".bmp") == bytes);
    std::remove((name + ".bmp").c_str());
    EXPECT_FALSE(ula.saveScreenshot(std::string(dir) + "/missing/shot"));
    rmdir(dir);
}

// The options dialog can retime the lines while the debugger holds a frame
// half drawn; the rest of that frame must still stay inside the picture.
TEST_F(ULATest, RetimingInMidFrameStaysInsideThePicture)
{
    ula.writePort(0xFE, 2);
    ula.setFullSize(false);
    fillFrameBuffer(Sentinel);
    const int s = ula.lineStartTick(100);
    ula.startFrame();
    run(0, s + 50, 2);
    video.ticksBeforePaper += 52;  // line 100 now starts just after the drawing stood
    ula.configure(video);
    run(s + 50, TicksPerFrame, 4);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (x < 320 || y >= 240) {
                ASSERT_EQ(fb.pixel(x, y), Sentinel) << x << "," << y;
            }
        }
}

// Line timings from the settings file and steps of any length: drawing
// never leaves the 320 x 240 picture, and when every line's time falls
// within the frame, every line is drawn completely.
struct Timing {
    int ticksPerLine;
    int ticksBeforePaper;
    bool allLinesInFrame;
};

void PrintTo(const Timing& t, std::ostream* os) { *os << "line " << t.ticksPerLine << " paper " << t.ticksBeforePaper; }

class ULATimingTest : public ULATest, public ::testing::WithParamInterface<std::tuple<Timing, int>> {};

TEST_P(ULATimingTest, NeverDrawsOutsideThePicture)
{
    const auto [timing, step] = GetParam();
    video.ticksPerLine = timing.ticksPerLine;
    video.ticksBeforePaper = timing.ticksBeforePaper;
    ula.configure(video);
    ula.writePort(0xFE, 2);
    std::fill(screen.begin(), screen.begin() + 0x1800, 0x55);

    // Quarter view: everything outside the top right quarter must stay.
    ula.setFullSize(false);
    fillFrameBuffer(Sentinel);
    ula.startFrame();
    ula.update(-1000);
    run(0, TicksPerFrame + 3, step);
    ula.update(INT32_MAX);
    ula.endFrame();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (x < 320 || y >= 240) {
                ASSERT_EQ(fb.pixel(x, y), Sentinel) << x << "," << y;
            }
        }

    // Full size, twice over (stale positions from the frame before).
    ula.setFullSize(true);
    for (int frame = 0; frame < 2; ++frame) {
        fillFrameBuffer(Sentinel);
        ula.startFrame();
        run(0, TicksPerFrame + 3, step);
    }
    if (timing.allLinesInFrame) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                ASSERT_NE(fb.pixel(x, y), Sentinel) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineTimings, ULATimingTest,
    ::testing::Combine(::testing::Values(Timing{224, 17989, true},  // built in
                                         Timing{161, 17989, true},  // retrace gap of 1 T-state
                                         Timing{100, 17989, true},  // lines overlap in time
                                         Timing{1, 17989, true}, Timing{0, 17989, true}, Timing{-224, 60000, true},
                                         Timing{224, 0, true},  // first lines before the frame starts
                                         Timing{224, INT32_MAX, false}, Timing{INT32_MAX, 17989, false},
                                         Timing{INT32_MIN, 17989, false}),
                       ::testing::Values(1, 4, 23, 300, 100000)),
    support::PrintedName{});

} // namespace
