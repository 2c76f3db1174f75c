// A ULA that leaves lines alone when their bytes are as last frame's must
// draw exactly what one that redraws every line draws.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "machine/IOManager.h"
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
class LineSkip : public support::DefaultSettingsTest {
protected:
    void SetUp() override
    {
        DefaultSettingsTest::SetUp();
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
    void update(int t)
    {
        clock = uint32_t(t);
        both([t](ULA& u, FrameBuffer&) { u.update(t); });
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

    std::array<std::array<uint8_t, 0x1B00>, 2> pages{};
    uint8_t* page = pages[0].data();
    uint32_t clock = 0;
    IOManager bus;
    FrameBuffer skippingFb, fullFb;
    ULA skipping{nullptr, bus, skippingFb};
    ULA full{nullptr, bus, fullFb};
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
                settings.palette[rng() % 16] = rng() & 0xFFFFFF;
                both([](ULA& u, FrameBuffer&) { u.rebuildTables(); });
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
        const int end = still || !chance(10) ? settings.ticksPerFrame : int(rng() % settings.ticksPerFrame);
        const bool cut = end < settings.ticksPerFrame;
        int t = 0;
        while (t < end) {
            t += 1 + int(rng() % 23);  // odd lengths too: parts of a line end inside a byte
            if (cut && t >= end) {
                // Stopped inside a byte drawn from a new value.
                t = end;
                const int last = byteUnderBeam(end - 1, chance(50));
                if (last >= 0)
                    page[last] = uint8_t(rng());
            }
            if (!still && rarely(2)) {
                // A write lands at the end of the instruction, as the CPU's do.
                const int under = byteUnderBeam(t, chance(50));
                const int at = under >= 0 && chance(70) ? under : int(rng() % 0x1B00);
                page[at] = chance(30) ? page[at] : uint8_t(rng());
            }
            if (!still && rarely(1))
                border(chance(20) ? skipping.border() : uint8_t(rng() % 8));
            if (!still && rarely(1) && chance(10))
                page = page == pages[0].data() ? pages[1].data() : pages[0].data();
            update(t);
        }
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

// The busy program changes every attribute and the border every frame, in
// stripes that change colour in mid-line; three frames in four its border
// is the frame before's.
TEST(LineSkipOnTheMachine, TheBusyProgramLooksTheSameWithAndWithoutSkipping)
{
    support::SettingsGuard guard;
    useTestSettings();
    FrameBuffer skippingFb, fullFb;
    Computer skipping(skippingFb, discardSound()), full(fullFb, discardSound());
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

}  // namespace
