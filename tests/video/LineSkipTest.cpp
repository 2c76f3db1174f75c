// A ULA that leaves lines alone when their bytes are as last frame's, and
// puts off drawing until something it reads changes, must draw exactly what
// one that draws every line at every instruction draws.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"
#include "video/ULA.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"

namespace {

bool samePicture(const FrameBuffer& a, const FrameBuffer& b)
{
    return std::memcmp(a.pixels(), b.pixels(), sizeof(uint32_t) * FrameBuffer::Width * FrameBuffer::Height) == 0;
}

// The first row where two pictures differ, for the failure message.
int firstDifferentRow(const FrameBuffer& a, const FrameBuffer& b)
{
    for (int y = 0; y < FrameBuffer::Height; ++y)
        for (int x = 0; x < FrameBuffer::Width; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return y;
    return -1;
}

// Two ULAs over the same screen memory, one skipping lines and one drawing
// all of them, fed the same writes at the same T-states.
class LineSkip : public ::testing::Test {
protected:
    void SetUp() override
    {
        full.setLineSkipping(false);
        for (ULA* u : {&skipping, &full}) {
            u->rebuildTables();
            u->setScreenSource(&page);
            u->setClock(&clock);
        }
    }

    template <typename F> void both(F f)
    {
        f(skipping, skippingFb);
        f(full, fullFb);
    }
    // The end of an instruction: the skipping ULA is told as the frame loop
    // tells it, and may put off drawing; the other draws at once.
    void reach(int t)
    {
        clock = uint32_t(t);
        skipping.reach(t);
        full.update(t);
    }
    // As the memory does it: the ULA hears of the change first.
    void write(int at, uint8_t value)
    {
        skipping.beforeScreenWrite(unsigned(at));
        page[at] = value;
    }
    void switchPage()
    {
        skipping.beforeScreenChange();
        page = page == pages[0].data() ? pages[1].data() : pages[0].data();
    }
    void border(uint8_t colour)
    {
        both([colour](ULA& u, FrameBuffer&) { u.writePort(0xFE, colour); });
    }

    // The screen byte the beam draws at T-state t, or -1 outside the paper.
    int byteUnderBeam(int t, bool attribute) const
    {
        for (int line = ULA::PaperTop; line < ULA::PaperTop + 192; ++line) {
            const int x = 2 * (t - skipping.lineStartTick(line)) - ULA::PaperLeft;
            if (x < 0 || x >= 256)
                continue;
            const int y = line - ULA::PaperTop;
            return attribute ? 0x1800 + (y / 8) * 32 + x / 8
                             : ((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | (x / 8);
        }
        return -1;
    }

    // One whole frame of instructions a few T-states long; change runs at
    // the end of the instruction that reaches changeAt.
    template <typename F> void frame(int changeAt, F change)
    {
        both([](ULA& u, FrameBuffer&) { u.startFrame(); });
        bool done = false;
        for (int t = 0; t < 71680; t += 7) {
            if (!done && t >= changeAt) {
                clock = uint32_t(t);
                change();
                done = true;
            }
            reach(t);
        }
        skipping.catchUp();
        both([](ULA& u, FrameBuffer&) { u.endFrame(); });
    }

    std::array<std::array<uint8_t, 0x1B00>, 2> pages{};
    uint8_t* page = pages[0].data();
    uint32_t clock = 0;
    FrameBuffer skippingFb, fullFb;
    ULA skipping{skippingFb};
    ULA full{fullFb};
};

// Mostly still frames with a few changes each: bytes written behind, under
// and ahead of the beam (the byte being drawn included, so a column is drawn
// half from one value and half from another), border colours changed in
// mid-line, the shown page switched, flash, a new palette, the quarter view,
// text drawn over the picture, and frames cut short.
TEST_F(LineSkip, DrawsWhatAFullRedrawDrawsFrameAfterFrame)
{
    std::mt19937 rng(20240611);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    auto rarely = [&](int perMille) { return int(rng() % 1000) < perMille; };  // per instruction
    for (auto& p : pages)
        for (auto& b : p)
            b = uint8_t(rng());

    int stillFrames = 0;
    bool stillBefore = false;  // the frame before changed nothing and ran to its end
    for (int frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const bool still = frame > 2 && chance(35);
        if (!still) {
            if (chance(10))
                both([](ULA& u, FrameBuffer&) { u.toggleFlash(); });
            if (chance(3)) {
                VideoOptions video = skipping.options();
                video.palette[rng() % 16] = rng() & 0xFFFFFF;
                both([&video](ULA& u, FrameBuffer&) { u.configure(video); });
            }
            if (chance(3)) {
                const bool fullSize = !skipping.fullSize();
                both([fullSize](ULA& u, FrameBuffer&) { u.setFullSize(fullSize); });
            }
            if (chance(20)) {
                const int x = int(rng() % 600), y = int(rng() % 460);
                both([x, y](ULA&, FrameBuffer& fb) { fb.printOutlined(x, y, "50.0fps", 0xFFFFFF, 0); });
            }
        }
        skippingFb.clearChanged();

        both([](ULA& u, FrameBuffer&) { u.startFrame(); });
        constexpr int TicksPerFrame = 71680;
        const int end = still || !chance(10) ? TicksPerFrame : int(rng() % TicksPerFrame);
        const bool cut = end < TicksPerFrame;
        int t = 0;
        while (t < end) {
            t += 1 + int(rng() % 23);  // odd lengths too: parts of a line end inside a byte
            if (cut && t >= end) {
                // Stopped inside a byte drawn from a new value.
                t = end;
                const int last = byteUnderBeam(end - 1, chance(50));
                if (last >= 0)
                    write(last, uint8_t(rng()));
            }
            if (!still && rarely(2)) {
                // A write lands at the end of the instruction, as the CPU's do.
                const int under = byteUnderBeam(t, chance(50));
                const int at = under >= 0 && chance(70) ? under : int(rng() % 0x1B00);
                write(at, chance(30) ? page[at] : uint8_t(rng()));
            }
            if (!still && rarely(1))
                border(chance(20) ? skipping.border() : uint8_t(rng() % 8));
            if (!still && rarely(1) && chance(10))
                switchPage();
            reach(t);
        }
        skipping.catchUp();
        if (!cut)
            both([](ULA& u, FrameBuffer&) { u.endFrame(); });

        ASSERT_TRUE(samePicture(skippingFb, fullFb)) << "first different row " << firstDifferentRow(skippingFb, fullFb);
        const bool stillNow = still && !cut;
        if (stillNow && stillBefore) {
            ++stillFrames;
            EXPECT_FALSE(skippingFb.anyChanged()) << "a frame like the one before draws nothing";
        }
        stillBefore = stillNow;
    }
    EXPECT_GT(stillFrames, 20);
}

// After still frames, each kind of change, made before the frame or in the
// middle of the paper, leaves the picture a fresh full drawing of the same
// screen, border and flash phase gives, that frame and the next.
enum class Change { Pixel, Attribute, Border, Page, Flash };

class LineSkipChange : public LineSkip, public ::testing::WithParamInterface<std::tuple<Change, int>> {
protected:
    void make(Change change)
    {
        switch (change) {
        case Change::Pixel:  // line 77: every part of the address counts
            write(0x0800 | 0x0500 | 0x20 | 5, 0x5A);
            break;
        case Change::Attribute:
            write(0x1800 + 13 * 32 + 5, 0x96);
            break;
        case Change::Border:
            border(uint8_t((skipping.border() + 3) & 7));
            break;
        case Change::Page:
            switchPage();
            break;
        case Change::Flash:
            both([](ULA& u, FrameBuffer&) { u.toggleFlash(); });
            break;
        }
    }

    void expectFreshDrawing()
    {
        FrameBuffer freshFb;
        ULA fresh{freshFb};
        fresh.setLineSkipping(false);
        fresh.setScreenSource(&page);
        fresh.writePort(0xFE, skipping.border());
        if (fresh.flashMask() != skipping.flashMask())
            fresh.toggleFlash();
        fresh.startFrame();
        fresh.endFrame();
        EXPECT_TRUE(samePicture(skippingFb, freshFb)) << "first different row " << firstDifferentRow(skippingFb, freshFb);
    }
};

TEST_P(LineSkipChange, DrawsWhatAFreshFullDrawingDraws)
{
    const auto [change, at] = GetParam();
    for (auto& p : pages)
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = uint8_t(i * (&p == &pages[0] ? 7 : 13) + 1);  // flashing attributes among them
    for (int f = 0; f < 3; ++f)
        frame(INT_MAX, [] {});
    frame(at, [this, change = change] { make(change); });
    if (at == 0)
        expectFreshDrawing();
    frame(INT_MAX, [] {});
    expectFreshDrawing();
}

INSTANTIATE_TEST_SUITE_P(EveryChange, LineSkipChange,
                         ::testing::Combine(::testing::Values(Change::Pixel, Change::Attribute, Change::Border,
                                                              Change::Page, Change::Flash),
                                            ::testing::Values(0, 40000)));

// The busy program changes every attribute and the border every frame, in
// stripes that change colour in mid-line; three frames in four its border
// is the frame before's.
TEST(LineSkipOnTheMachine, TheBusyProgramLooksTheSameWithAndWithoutSkipping)
{
    support::SettingsGuard guard;
    useTestSettings();
    FrameBuffer skippingFb, fullFb;
    Computer skipping(skippingFb, machineConfigFrom(settings), discardSound()), full(fullFb, machineConfigFrom(settings), discardSound());
    full.ula.setLineSkipping(false);
    const std::string program = std::string(TOVEL_SOURCE_DIR) + "/tests/fixtures/busy-screen.sna";
    ASSERT_EQ(skipping.loadSnapshot(program.c_str()), 0);
    ASSERT_EQ(full.loadSnapshot(program.c_str()), 0);

    int rowsLeftAlone = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        skippingFb.clearChanged();
        skipping.runStepFrames(nullptr);
        full.runStepFrames(nullptr);
        for (int y = 0; y < FrameBuffer::Height; ++y)
            rowsLeftAlone += !skippingFb.changed(y);
        ASSERT_TRUE(samePicture(skippingFb, fullFb)) << "first different row " << firstDifferentRow(skippingFb, fullFb);
        // The status overlay lands on both and must be drawn over next frame.
        skipping.drawStatus(uint32_t(frame));
        full.drawStatus(uint32_t(frame));
    }
    EXPECT_GT(rowsLeftAlone, 0) << "the border lines of still frames are left as they are";
}

// About every 30000 T-states the program writes a new value into the first
// pixel and attribute byte and then shows the other screen page: the
// picture must keep the old byte where the beam has passed and change page
// from the beam on, so the memory has to tell the ULA before either
// happens. It never halts, so frames end in the middle of its work.
TEST(LineSkipOnTheMachine, WritesBehindTheBeamAndPageSwitchesShowWhereTheyHappen)
{
    support::SettingsGuard guard;
    useTestSettings();
    settings.resetTo = ResetRam;  // RAM at 0x0000 for the interrupt routine
    const uint8_t program[] = {
        0xED, 0x56,              // 8000 IM 1
        0xFB,                    // 8002 EI
        0x00,                    // 8003 NOP
        0x0E, 0x09,              // 8004 LD C,9         about 30000 T-states
        0x06, 0x00,              // 8006 LD B,0
        0x10, 0xFE,              // 8008 DJNZ 8008
        0x0D,                    // 800A DEC C
        0x20, 0xF9,              // 800B JR NZ,8006
        0x3A, 0x00, 0x90,        // 800D LD A,(9000)
        0x3C,                    // 8010 INC A
        0x32, 0x00, 0x90,        // 8011 LD (9000),A
        0x32, 0x00, 0x40,        // 8014 LD (4000),A
        0x32, 0x00, 0x58,        // 8017 LD (5800),A
        0xE6, 0x01,              // 801A AND 1
        0x07, 0x07, 0x07,        // 801C RLCA x3        0 or 8: page 5 or 7 shown
        0x01, 0xFD, 0x7F,        // 801F LD BC,7FFD
        0xED, 0x79,              // 8022 OUT (C),A
        0x18, 0xDD,              // 8024 JR 8003
    };
    FrameBuffer skippingFb, fullFb;
    Computer skipping(skippingFb, machineConfigFrom(settings), discardSound()), full(fullFb, machineConfigFrom(settings), discardSound());
    full.ula.setLineSkipping(false);
    for (Computer* c : {&skipping, &full}) {
        c->reset();
        for (int page : {5, 7})
            for (unsigned i = 0; i < Memory::ScreenBytes; ++i)
                c->memory.ramPage(page)[i] = uint8_t(i * (page == 5 ? 7 : 13));
        c->memory.writeByte(0x0038, 0xFB);  // EI
        c->memory.writeByte(0x0039, 0xC9);  // RET
        for (size_t i = 0; i < sizeof program; ++i)
            c->memory.writeByte(uint16_t(0x8000 + i), program[i]);
        c->cpu.pc = 0x8000;
        c->cpu.sp = 0xF000;
    }
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        skipping.runStepFrames(nullptr);
        full.runStepFrames(nullptr);
        ASSERT_TRUE(samePicture(skippingFb, fullFb)) << "first different row " << firstDifferentRow(skippingFb, fullFb);
    }
}

}  // namespace
