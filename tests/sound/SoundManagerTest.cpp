/*
 * Checks how the sound manager turns device levels into packed stereo samples, at the edges of its
 * timing and its settings. Each test builds a manager, registers sources of a constant level,
 * moves time on with startFrame, update and endFrame, then reads the frame buffer back through
 * samples. A sample holds left in its low 16 bits and right in its high 16, both offset by 0x8000.
 * Changing a source's level between calls shows which samples a call wrote, and the span the
 * source recorded shows how far the manager's position had moved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "sound/SoundManager.h"
#include "support/CaseName.h"

namespace {

// A source standing at a fixed level, remembering the span it was last asked about.
struct Level : SoundDevice {
    Level(int l, int r) : left(l), right(r) {}
    void render(int* l, int* r, int span) override
    {
        *l = left;
        *r = right;
        lastSpan = span;
    }
    // Tests change these between updates, so the next productive update mixes the new level.
    int left, right;
    // Stays -1 until the first render call; an update that produces nothing leaves the earlier
    // value.
    int lastSpan = -1;
};

std::unique_ptr<SoundManager> discardingManager()
{
    // The constructor can print lines about its settings; capturing them keeps them out of the
    // test log.
    testing::internal::CaptureStdout();
    auto sm = std::make_unique<SoundManager>(SoundOptions{}, 71680, std::make_unique<SNDWav>());
    testing::internal::GetCapturedStdout();
    return sm;
}

using SoundManagerTest = ::testing::Test;

TEST_F(SoundManagerTest, DefaultsGive882SamplesAFrameMinSpan82AndSilence)
{
    auto sm = discardingManager();
    ASSERT_NE(sm->samples(), nullptr);
    // The whole buffer starts at the centre value, including the part beyond the 882 samples a
    // default frame uses.
    for (int i = 0; i < SoundManager::BufferSamples; ++i)
        ASSERT_EQ(sm->samples()[i], 0x80008000u);
    sm->startFrame();
    EXPECT_EQ(sm->frameSamples(), 882);
    // 71680 / 882 is 81.27 T-states a sample, rounded up to 82, so a step of the minimum span
    // always moves on by at least one sample.
    EXPECT_EQ(sm->minimumSpan(), 82u);
}

TEST_F(SoundManagerTest, OnlyUpdatesAMinSpanApartProduceSamples)
{
    auto sm = discardingManager();
    Level level(1000, 1000);
    sm->addDevice(&level);
    sm->startFrame();
    // The first update of a run finds the position a whole frame back and
    // fills the frame; from here on positions follow the T-states.
    sm->update(0);
    // Multiplying by 0x10001 copies a 16-bit value into both halves: 0x83E8 becomes 0x83E883E8.
    const uint32_t before = (0x8000 + 1000) * 0x10001u;
    EXPECT_EQ(sm->samples()[881], before);
    level.left = level.right = 2000;
    const uint32_t value = (0x8000 + 2000) * 0x10001u;
    sm->update(81);
    EXPECT_EQ(sm->samples()[0], before) << "81 T-states: nothing";
    // 82 x 882 / 71680 is 1.009, so the position enters sample 1 and only sample 0 is written.
    sm->update(82);
    EXPECT_EQ(sm->samples()[0], value);
    EXPECT_EQ(sm->samples()[1], before);
    EXPECT_EQ(level.lastSpan, 82);
    // 163 is 81 T-states after the last productive update at 82, one too few.
    sm->update(163);
    EXPECT_EQ(sm->samples()[1], before);
    sm->update(164 + 82);
    // The span counts from the productive update at 82, not from the refused one at 163: 246 - 82
    // = 164.
    EXPECT_EQ(level.lastSpan, 164);
    // 246 T-states fall into sample 3: samples 1 and 2 get this value.
    EXPECT_EQ(sm->samples()[1], value);
    EXPECT_EQ(sm->samples()[2], value);
    EXPECT_EQ(sm->samples()[3], before);
}

struct MixCase {
    // One left and right pair for each device; an empty list is a manager without devices.
    std::vector<std::pair<int, int>> levels;
    // Expected halves of the sample, with the 0x8000 offset already added.
    uint32_t left, right;
};

void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << "levels";
    for (const auto& [left, right] : c.levels)
        *os << ' ' << left << ' ' << right;
}

class MixTest : public ::testing::Test, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixTest, SampleIsTheClampedMeanOfTheDevices)
{
    auto sm = discardingManager();
    // The manager is given raw pointers, so each device needs its own allocation: growing the
    // vector would move devices stored by value.
    std::vector<std::unique_ptr<Level>> devices;
    for (auto [l, r] : GetParam().levels) {
        devices.push_back(std::make_unique<Level>(l, r));
        sm->addDevice(devices.back().get());
    }
    sm->startFrame();
    // Any first update after startFrame spans more than a frame, so sample 0 is written whatever
    // the T-state.
    sm->update(100);
    EXPECT_EQ(sm->samples()[0] & 0xFFFF, GetParam().left);
    EXPECT_EQ(sm->samples()[0] >> 16, GetParam().right);
}

// The first case is (1000 - 3000) / 2 = -1000, and 0x8000 - 1000 = 0x7C18. Means of 40000 and
// -40000 stop at the ends of the range, which the third case reaches exactly. No devices must give
// the centre, not a division by zero. In the fifth, -1 / 2 gives 0 and -3 / 2 gives -1, where
// rounding down would give -1 and -2. The last is -50848 / 3 = -16949.
INSTANTIATE_TEST_SUITE_P(Levels, MixTest,
                         ::testing::Values(MixCase{{{1000, 0}, {-3000, 0}}, 0x7C18, 0x8000},
                                           MixCase{{{40000, -40000}, {40000, -40000}}, 0xFFFF, 0x0000},
                                           MixCase{{{0x7FFF, -0x8000}}, 0xFFFF, 0x0000},
                                           MixCase{{}, 0x8000, 0x8000},
                                           // Division rounds toward zero.
                                           MixCase{{{1, -3}, {-2, 0}}, 0x8000, 0x7FFF},
                                           MixCase{{{14688, 0}, {-32768, 0}, {-32768, 0}}, 0x8000 - 16949, 0x8000}),
    support::PrintedName{});

TEST_F(SoundManagerTest, EndFrameFillsTheRestOfTheFrame)
{
    auto sm = discardingManager();
    Level level(300, 300);
    sm->addDevice(&level);
    sm->startFrame();
    sm->update(0);
    level.left = -5;
    level.right = 7;
    sm->update(1000);
    sm->endFrame();
    for (int i = 0; i < 882; ++i)
        ASSERT_EQ(sm->samples()[i], (0x8000 - 5) | (0x8000u + 7) << 16) << i;
    // endFrame asks the device about the minimum span, not about the 70680 T-states left in the
    // frame.
    EXPECT_EQ(level.lastSpan, 82);
    EXPECT_EQ(sm->samples()[882], 0x80008000u) << "never past the frame";
}

// The frame-end update comes less than minSpan after the last productive
// one, as it mostly does after a real instruction stream: it still produces,
// so the frame's last sample has the level at the frame's end, not the one
// the frame's first update wrapped into it.
TEST_F(SoundManagerTest, TheUpdateThatEndsTheFrameAlwaysProduces)
{
    auto sm = discardingManager();
    Level level(1, 1);
    sm->addDevice(&level);
    sm->startFrame();
    sm->update(22);  // a frame back: fills the frame with 1
    level.left = level.right = 2;
    int t = 22;
    // Takes 873 steps from 22 to 71608. There 71608 x 882 / 71680 is 881.1, so samples 0 to 880
    // hold 2 and sample 881 still holds the 1 from the first update.
    while (t + 82 < 71683)
        sm->update(t += 82);
    ASSERT_EQ(t, 71608);
    level.left = level.right = 3;
    sm->update(71679);  // still inside the frame: nothing
    EXPECT_EQ(level.lastSpan, 82);
    // Only 75 T-states after 71608, but past the frame's 71680, so the minimum span does not hold
    // it back.
    sm->update(71683);
    EXPECT_EQ(level.lastSpan, 75);
    sm->startFrame();  // hands over the frame
    for (int i = 0; i < 881; ++i)
        ASSERT_EQ(sm->samples()[i], (0x8000u + 2) * 0x10001u) << i;
    EXPECT_EQ(sm->samples()[881], (0x8000u + 3) * 0x10001u);
}

TEST_F(SoundManagerTest, RemovedDeviceIsNoLongerMixed)
{
    auto sm = discardingManager();
    Level a(1000, 1000), b(3000, 3000);
    sm->addDevice(&a);
    sm->addDevice(&b);
    sm->removeDevice(&b);
    sm->removeDevice(&b);  // not there any more: nothing happens
    sm->startFrame();
    sm->update(100);
    // Exactly 1000 shows that the divisor shrank too: a sum still divided by two devices would
    // give 500, and b still mixed in would give 2000.
    EXPECT_EQ(sm->samples()[0] & 0xFFFF, 0x8000u + 1000);
}

TEST_F(SoundManagerTest, UpdateOrEndFrameBeforeTheFirstFrameDoNothing)
{
    auto sm = discardingManager();
    sm->update(5000);
    sm->endFrame();
    EXPECT_EQ(sm->samples()[0], 0x80008000u);
}

// If every startFrame moved the position back another frame, the update would ask the device for
// 100 x 71680 + 10 T-states.
TEST_F(SoundManagerTest, FramesWithoutUpdatesDoNotPileUp)
{
    auto sm = discardingManager();
    Level level(0, 0);
    sm->addDevice(&level);
    for (int i = 0; i < 100; ++i)
        sm->startFrame();
    sm->update(10);
    // The step from a position a frame back is the longest one left.
    EXPECT_EQ(level.lastSpan, 71680 + 10);
    sm->endFrame();
}

// Values that would overflow the frame buffer or divide by zero.
struct BadValue {
    int frequency;
    int ticksPerFrame;
    // The complete expected line with its newline; the test searches for it within all the output.
    const char* message;
};

void PrintTo(const BadValue& c, std::ostream* os)
{
    *os << "Frequency " << c.frequency << " TicksPerFrame " << c.ticksPerFrame;
}

class BadSettingsTest : public ::testing::Test, public ::testing::WithParamInterface<BadValue> {};

TEST_P(BadSettingsTest, FallBackToTheDefaultWithOneLine)
{
    SoundOptions options;
    options.frequency = GetParam().frequency;
    testing::internal::CaptureStdout();
    SoundManager sm(options, GetParam().ticksPerFrame, std::make_unique<SNDWav>());
    Level level(100, 100);
    sm.addDevice(&level);
    // Three frames of dense updates put the replaced values to work in the position arithmetic and
    // the buffer, beyond reading them back.
    for (int frame = 0; frame < 3; ++frame) {
        sm.startFrame();
        for (int t = 0; t < 71680; t += 10)
            sm.update(t);
        sm.endFrame();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
    EXPECT_EQ(sm.frameSamples(), 882);
    EXPECT_EQ(sm.minimumSpan(), 82u);
    EXPECT_EQ(sm.frequency(), 44100);
}

// At 50 frames a second, 49 Hz would make 49 / 50 = 0 samples a frame. 97601 is one above the
// highest rate that the next test shows working.
INSTANTIATE_TEST_SUITE_P(
    Values, BadSettingsTest,
    ::testing::Values(BadValue{0, 71680, "Setting SOUND/Frequency = 0 cannot work, using 44100\n"},
                      BadValue{49, 71680, "Setting SOUND/Frequency = 49 cannot work, using 44100\n"},
                      BadValue{-44100, 71680, "Setting SOUND/Frequency = -44100 cannot work, using 44100\n"},
                      BadValue{97601, 71680, "Setting SOUND/Frequency = 97601 cannot work, using 44100\n"},
                      BadValue{44100, 0, "Setting ULA/TicksPerFrame = 0 cannot work, using 71680\n"},
                      BadValue{44100, -5, "Setting ULA/TicksPerFrame = -5 cannot work, using 71680\n"}),
    support::PrintedName{});

TEST_F(SoundManagerTest, HighestWorkingFrequencyFillsTheWholeBuffer)
{
    SoundOptions options;
    options.frequency = 97600;
    testing::internal::CaptureStdout();
    auto sm = std::make_unique<SoundManager>(options, 71680, std::make_unique<SNDWav>());
    testing::internal::GetCapturedStdout();
    Level level(1, 1);
    sm->addDevice(&level);
    // With no update in between, endFrame alone has to fill the frame from its first sample to its
    // last.
    sm->startFrame();
    sm->endFrame();
    // 97600 / 50 = 1952 samples, which leaves no spare room in the buffer.
    EXPECT_EQ(sm->frameSamples(), SoundManager::BufferSamples);
    for (int i = 0; i < SoundManager::BufferSamples; ++i)
        ASSERT_EQ(sm->samples()[i], 0x80018001u) << i;
}

} // namespace
