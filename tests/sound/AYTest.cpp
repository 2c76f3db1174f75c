/*
 * Checks the emulated AY/YM sound chip at three levels: its port and register behaviour, the exact
 * timing and level of its tone, noise and envelope output, and its work inside a complete machine
 * running Z80 code. Most tests set options, hand them over with apply(), write registers through
 * the bus and then render spans of T-states, comparing the levels with worked-out values. A
 * randomised test instead runs a second chip through a slow reference loop and requires identical
 * output and generator state. Others draw the indicator bars or the register panel into a frame
 * buffer and inspect the pixels.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "bus/IOManager.h"
#include "machine/Computer.h"
#include "sound/AY.h"
#include "sound/SoundManager.h"
#include "support/AyReference.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"
#include "support/CaseName.h"

namespace {

class AYTest : public OneSoundDeviceTest<AY> {
protected:
    // A reference to the base fixture's own pointer, so it follows the device there and owns
    // nothing itself.
    std::unique_ptr<AY>& ay = device;
    // What the tests change of the chip's options, handed to it by apply().
    SoundOptions opts;
    // Changes to opts do nothing for the chip until this is called, so tests call it after editing
    // the options and before rendering.
    void apply() { ay->configure(opts); }

    // Goes through the bus as a program would, which also leaves reg selected, so a following read
    // of #FFFD returns that register.
    void set(int reg, uint8_t value)
    {
        bus.writePort(0xFFFD, uint8_t(reg));
        bus.writePort(0xBFFD, value);
    }
    // Advances the chip by span T-states and returns the left and right levels it has reached by
    // then. A span of 0 reads the present level without moving time.
    std::pair<int, int> render(int span)
    {
        // No expected level is negative, so -1 would show up if render() left an output unwritten.
        int l = -1, r = -1;
        ay->render(&l, &r, span);
        return {l, r};
    }

};

// One register access sequence: select `select` at selectPort, write `value`
// at writePort, then read #FFFD.
struct RegisterCase {
    const char* name;
    bool ym;
    uint16_t selectPort;
    uint8_t select;
    uint16_t writePort;
    uint8_t value;
    // The expected result of the value write: true when the chip does not take it. A port that is
    // decoded but has no effect still counts as taken, giving false.
    bool writePassedOn;
    uint8_t read;  // 0xFF also when no device answers
    int reg;       // the register that must hold `read` (-1: none changed)
};

class AYRegisterTest : public AYTest, public ::testing::WithParamInterface<RegisterCase> {};

// The select is expected to be consumed in all the cases, even where a YM ends up with no register
// selected. The read goes through the bus rather than the chip, so an unanswered one yields 0xFF.
TEST_P(AYRegisterTest, SelectWriteRead)
{
    const RegisterCase& c = GetParam();
    opts.ay.ym = c.ym;
    apply();
    // The whole register array is kept, so the final comparison also catches a write that lands in
    // a second register or in the wrong one.
    const auto before = ay->regs;
    EXPECT_FALSE(ay->writePort(c.selectPort, c.select));
    EXPECT_EQ(ay->writePort(c.writePort, c.value), c.writePassedOn);
    EXPECT_EQ(bus.readPort(0xFFFD), c.read);
    auto expected = before;
    if (c.reg >= 0)
        expected[c.reg] = c.read;
    EXPECT_EQ(ay->regs, expected);
}

// Writing 0xFF to the narrower registers exposes their masks: 0xFF & 0x1F leaves 0x1F in R6.
// Selecting 0x17 separates the models: the AY keeps the low four bits and selects 7, while the YM
// selects nothing, passes the write on and leaves the read unanswered. The last two cases name a
// register whose value stays 0, as after a reset.
INSTANTIATE_TEST_SUITE_P(
    Registers, AYRegisterTest,
    ::testing::Values(RegisterCase{"mixer", false, 0xFFFD, 7, 0xBFFD, 0x3E, false, 0x3E, 7},
                      RegisterCase{"coarseToneKeeps4Bits", false, 0xFFFD, 1, 0xBFFD, 0xFF, false, 0x0F, 1},
                      RegisterCase{"noisePeriodKeeps5Bits", false, 0xFFFD, 6, 0xBFFD, 0xFF, false, 0x1F, 6},
                      RegisterCase{"amplitudeKeeps5Bits", false, 0xFFFD, 10, 0xBFFD, 0xFF, false, 0x1F, 10},
                      RegisterCase{"envelopeFineKeeps8Bits", false, 0xFFFD, 11, 0xBFFD, 0xFF, false, 0xFF, 11},
                      RegisterCase{"shapeKeeps4Bits", false, 0xFFFD, 13, 0xBFFD, 0xFF, false, 0x0F, 13},
                      RegisterCase{"portR15Stored", false, 0xFFFD, 15, 0xBFFD, 0xA5, false, 0xA5, 15},
                      RegisterCase{"ay17SelectsR7", false, 0xFFFD, 0x17, 0xBFFD, 0x12, false, 0x12, 7},
                      RegisterCase{"ym17SelectsNothing", true, 0xFFFD, 0x17, 0xBFFD, 0x12, true, 0xFF, -1},
                      RegisterCase{"ym7", true, 0xFFFD, 7, 0xBFFD, 0x12, false, 0x12, 7},
                      // Only bits 15, 14, 7-2 and 0 of the select port count; 15, 14 and 1 of the write port.
                      RegisterCase{"partialSelectPort", false, 0xC0FD, 2, 0x8000, 0x44, false, 0x44, 2},
                      RegisterCase{"bit1SetIsNotAY", false, 0xFFFD, 3, 0xBFFF, 0x09, true, 0x00, 3},
                      RegisterCase{"otherPortConsumedWithoutEffect", false, 0xFFFD, 4, 0x7FFD, 0x09, false, 0x00, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AYTest, AReadOfAnotherPortIsNotAnswered)
{
    set(7, 0x3E);
    // A marker value: a refused read must leave the caller's byte alone as well as return false.
    // R7 is selected beforehand, so the refusal can only come from the port.
    uint8_t v = 0x55;
    EXPECT_FALSE(ay->readPort(0xBFFD, &v));
    EXPECT_FALSE(ay->readPort(0xFFFF, &v));
    EXPECT_EQ(v, 0x55);
}

TEST_F(AYTest, ResetClearsRegistersAndGeneratorsButNotTheNoiseRegister)
{
    // Non-zero values everywhere, so that a register the reset misses shows. R6 and R7 are then
    // set to 0 to run the noise at its fastest and open all the channels.
    for (int r = 0; r < 16; ++r)
        set(r, 0x1D);
    set(6, 0);
    set(7, 0x00);
    // 5000 T-states are 312 whole generator steps and 8 T-states over, enough to move the counters
    // and shift the noise register.
    render(5000);
    const uint32_t shift = ay->gen.noiseShift;
    // Without this the test could pass on generators that had never left their cleared state.
    ASSERT_NE(ay->gen, AY::Generators{});
    bus.reset();
    std::array<uint8_t, 16> expected{};
    // In R7 a set bit switches a tone or noise source off, so the reset value mutes all six.
    expected[7] = 0xFF;
    EXPECT_EQ(ay->regs, expected);
    EXPECT_EQ(ay->index, 0);
    AY::Generators cleared;
    // The noise register is the one generator field that must survive, so the pre-reset value goes
    // into an otherwise default state before comparing.
    cleared.noiseShift = shift;
    EXPECT_EQ(ay->gen, cleared);
    EXPECT_EQ(render(100), std::make_pair(0, 0));
}

// Tone A alone at R0 = 100: the level flips every 100 generator steps.
TEST_F(AYTest, TonePeriodOf100FlipsEvery1600TStatesOr800AtFullClock)
{
    // A generator step lasts 16 T-states, or 8 at the full clock, so 100 steps make 1600 or 800.
    for (int fullClock : {0, 1}) {
        opts.ay.fastClock = fullClock;
        apply();
        // Flip times are counted from a cleared counter and a low level, so each clock starts from
        // a reset. That also clears the registers, which is why they are written again.
        bus.reset();
        set(0, 100);
        set(7, 0x3E);
        set(8, 15);
        const int half = fullClock ? 800 : 1600;
        std::vector<int> flips;
        int last = render(0).first;
        EXPECT_EQ(last, 0);
        for (int t = 1; t <= 4 * half; ++t) {
            // Rendering a single T-state at a time pins a flip to its exact T-state.
            const auto [l, r] = render(1);
            if (l != last)
                flips.push_back(t);
            last = l;
            // Only silence or channel A at full amplitude may be heard, split 90 to 10 between
            // left and right; anything between would mean a smoothed edge.
            ASSERT_TRUE(l == 0 || (l == 4914 && r == 546)) << t << ": " << l << "," << r;
        }
        EXPECT_EQ(flips, (std::vector<int>{half, 2 * half, 3 * half, 4 * half})) << "clock " << fullClock;
    }
}

struct MixCase {
    bool ym;
    std::array<uint8_t, 3> amplitude;  // R8, R9, R10
    // Left then right for channel A, then the same for B and C.
    std::array<int, 6> percent;
    int left, right;
};

// GoogleTest finds this through argument-dependent lookup and uses it to describe a case.
void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << (c.ym ? "YM" : "AY");
    // The loop variable is an int because a uint8_t would be streamed as a character, not a
    // number.
    for (int a : c.amplitude)
        *os << ' ' << a;
    *os << " at";
    for (int p : c.percent)
        *os << ' ' << p;
}

class AYMixTest : public AYTest, public ::testing::WithParamInterface<MixCase> {};

// With tone and noise off a channel does not oscillate but stays at its amplitude, so one render
// gives the pure mix.
TEST_P(AYMixTest, ChannelsSpreadByThePercentages)
{
    const MixCase& c = GetParam();
    opts.ay.ym = c.ym;
    apply();
    opts.ay.volume = c.percent;
    apply();
    set(7, 0x3F);  // no tone, no noise: each channel at its level
    for (int ch = 0; ch < 3; ++ch)
        set(8 + ch, c.amplitude[ch]);
    EXPECT_EQ(render(16), std::make_pair(c.left, c.right));
}

// A leans left, B sits in the middle and C leans right. Levels times percentages are divided by a
// fixed 300, so three channels at 100 percent just reach full scale.
constexpr std::array<int, 6> defaultPercent = {90, 10, 50, 50, 10, 90};

// Truncation comes after the channels are summed: three full AY channels give 16383 x 150 / 300 =
// 8191, whereas adding the separately truncated 4914, 2730 and 546 would give 8190. On the YM a
// 4-bit amplitude n picks step 2n + 1 of 32, so 15 becomes 31 and 7 becomes 15.
INSTANTIATE_TEST_SUITE_P(
    Mix, AYMixTest,
    ::testing::Values(MixCase{false, {15, 0, 0}, defaultPercent, 4914, 546},   // 16383 x 90 / 300
                      MixCase{false, {0, 15, 0}, defaultPercent, 2730, 2730},
                      MixCase{false, {0, 0, 15}, defaultPercent, 546, 4914},
                      MixCase{false, {15, 15, 15}, defaultPercent, 8191, 8191},
                      MixCase{false, {7, 0, 0}, defaultPercent, 1375, 152},     // 4584
                      MixCase{false, {1, 0, 0}, defaultPercent, 138, 15},       // 463
                      MixCase{false, {0, 0, 0}, defaultPercent, 0, 0},
                      MixCase{true, {15, 0, 0}, defaultPercent, 4910, 545},     // 31 x 528
                      MixCase{true, {7, 0, 0}, defaultPercent, 2376, 264},      // 15 x 528
                      MixCase{true, {0, 0, 0}, defaultPercent, 0, 0},           // index 1 is silent on the YM
                      MixCase{false, {15, 8, 3}, {100, 0, 0, 100, 30, 30}, 5616, 2011}),
    support::PrintedName{});

// Channel A following the envelope at period 1, read through the YM's 32
// linear steps after every generator step.
struct ShapeCase {
    int shape;
    std::vector<int> levels;  // from the R13 write on
};

// Both ends are included and the direction follows from their order: ramp(31, 20) has 12 values.
// The value is pushed before the end test, so equal ends give one entry.
std::vector<int> ramp(int from, int to)
{
    std::vector<int> v;
    for (int i = from;; i += from < to ? 1 : -1) {
        v.push_back(i);
        if (i == to)
            break;
    }
    return v;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Eight further steps after a ramp, enough to tell a held level from one that starts another
// cycle.
const std::vector<int> hold0(8, 0), hold31(8, 31);

class AYEnvelopeTest : public AYTest, public ::testing::WithParamInterface<ShapeCase> {};

// Bit 4 of R8 makes channel A follow the envelope, and R11 = 1 moves it on once per generator
// step. The first level is read straight after the R13 write, before any time passes, and one more
// after every 16 T-states.
TEST_P(AYEnvelopeTest, ShapeTracedStepByStep)
{
    const ShapeCase& c = GetParam();
    opts.ay.ym = 1;
    apply();
    // Only channel A is audible, at 100 of 300 on both sides, hence the division by 3 in the
    // expected levels.
    opts.ay.volume = {100, 100, 0, 0, 0, 0};
    apply();
    set(7, 0x3F);
    set(8, 0x10);
    set(11, 1);
    render(7);  // the envelope restarts from the write whatever the phase
    set(13, uint8_t(c.shape));
    std::vector<int> heard{render(0).first};
    while (heard.size() < c.levels.size())
        heard.push_back(render(16).first);
    std::vector<int> expected;
    for (int level : c.levels)
        expected.push_back(AY::volume[1][level] / 3);
    EXPECT_EQ(heard, expected);
}

// Shapes 0 and 3, like 4 and 7, must sound alike: one ramp, then silence. In the triangles, 10 and
// 14, the level at a turn lasts two steps because both ramps include it. Shape 15 falls to 0 after
// its rise, where 13 stays at 31.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AYEnvelopeTest,
    ::testing::Values(ShapeCase{0, join({ramp(31, 0), hold0})}, ShapeCase{3, join({ramp(31, 0), hold0})},
                      ShapeCase{4, join({ramp(0, 31), hold0})}, ShapeCase{7, join({ramp(0, 31), hold0})},
                      ShapeCase{8, join({ramp(31, 0), ramp(31, 0), ramp(31, 20)})},
                      ShapeCase{9, join({ramp(31, 0), hold0})},
                      ShapeCase{10, join({ramp(31, 0), ramp(0, 31), ramp(31, 20)})},
                      ShapeCase{11, join({ramp(31, 0), hold31})},
                      ShapeCase{12, join({ramp(0, 31), ramp(0, 31), ramp(0, 10)})},
                      ShapeCase{13, join({ramp(0, 31), hold31})},
                      ShapeCase{14, join({ramp(0, 31), ramp(31, 0), ramp(0, 10)})},
                      ShapeCase{15, join({ramp(0, 31), hold0})}),
    [](const auto& info) { return "shape" + std::to_string(info.param.shape); });

TEST_F(AYTest, EnvelopePeriodCountsGeneratorSteps)
{
    set(11, 0x2C);
    set(12, 0x01);  // 300 steps
    set(13, 13);
    // R12 is the high byte, so the period is 1 x 256 + 44 = 300. Shape 13 rises from 0, which
    // makes the level a count of elapsed periods: 0 at step 299, 1 at step 300 and 3 at step 900.
    for (int step = 1; step <= 3 * 300; ++step) {
        render(16);
        ASSERT_EQ(ay->gen.envLevel, step / 300) << step;
    }
}

// Noise on channel A alone at the shortest period: one shift a generator
// step. The register runs through a maximal-length 17-bit sequence, so it
// comes back after exactly 131071 shifts, its output high on all the values
// with bit 16 set but the all-ones one that the sequence never reaches.
TEST_F(AYTest, NoiseIsAMaximalLength17BitSequence)
{
    set(7, 0x37);
    set(8, 15);
    // R7 = 0x37 opens only the noise of channel A. The mask keeps the 17 bits of the sequence and
    // ignores whatever the wider variable holds above them.
    const uint32_t start = ay->gen.noiseShift & 0x1FFFF;
    int high = 0;
    // Stays 0 if the start value never returns within the loop, which then fails the check below.
    uint32_t period = 0;
    for (uint32_t n = 1; n <= 131071; ++n) {
        // Counted before the comparison with the start, so the step that closes the cycle is
        // included and each value of the sequence counts once: 65536 with bit 16 set, less the
        // all-ones one, makes 65535.
        high += render(16).first != 0;
        if ((ay->gen.noiseShift & 0x1FFFF) == start) {
            period = n;
            break;
        }
    }
    EXPECT_EQ(period, 131071u);
    EXPECT_EQ(high, 65535);
}

TEST_F(AYTest, NoiseShiftsEveryTwiceR6Steps)
{
    set(6, 5);
    std::vector<int> shifts;
    // With R6 = 5 a shift is due every 10 steps. Stopping at 35, between two shifts, also shows
    // that none comes early after the third.
    for (int step = 1; step <= 35; ++step) {
        const uint32_t before = ay->gen.noiseShift;
        render(16);
        if (ay->gen.noiseShift != before)
            shifts.push_back(step);
    }
    EXPECT_EQ(shifts, (std::vector<int>{10, 20, 30}));
}

// Register writes and span lengths at random, the chip rendered in the
// product's way and in the T-state-by-T-state way side by side: the same
// levels and the same generators after every call.
struct ReferenceCase {
    const char* name;
    bool ym;
    bool fullClock;
    unsigned seed;
};

class AYReferenceTest : public AYTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(AYReferenceTest, FastRenderMatchesThePerTStateLoop)
{
    const ReferenceCase& c = GetParam();
    opts.ay.ym = c.ym;
    opts.ay.fastClock = c.fullClock;
    apply();
    // A separate chip off the bus, given the same options. Both receive writeRegister() calls
    // directly, so port decoding plays no part here.
    AY reference;
    reference.configure(opts);
    std::mt19937 rng(c.seed);
    // A plain remainder keeps the sequence the same everywhere: mt19937's output is fixed by the
    // C++ standard, but that of the library's distributions is not.
    auto below = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    for (int call = 0; call < 4000; ++call) {
        // Now and then a few register writes, short periods favoured so
        // that every generator wraps often.
        const int writes = below(4) == 0 ? int(below(4)) : 0;
        for (int w = 0; w < writes; ++w) {
            const int reg = int(below(16));
            uint8_t value = uint8_t(rng());
            // About half the writes are shortened. The high-byte registers are tested first
            // because the reg <= 6 branch would otherwise take 1, 3 and 5 too; with 1 above and 7
            // below, a tone period is at most 263. The remaining registers keep a full random
            // byte.
            if (below(2)) {
                if (reg == 1 || reg == 3 || reg == 5 || reg == 12)
                    value = uint8_t(below(2));
                else if (reg <= 6 || reg == 11)
                    value = uint8_t(below(8));
            }
            ay->writeRegister(reg, value);
            reference.writeRegister(reg, value);
        }
        // Mostly 0 to 299 T-states, so that empty spans and ends in the middle of a generator step
        // occur, with about one in fifty drawn from a range up to 39999 to cover many wraps in one
        // call.
        const int span = below(50) == 0 ? int(below(40000)) : int(below(300));
        int fl, fr, rl, rr;
        ay->render(&fl, &fr, span);
        support::referenceAyRender(reference, &rl, &rr, span);
        ASSERT_EQ(std::make_pair(fl, fr), std::make_pair(rl, rr)) << "call " << call << " span " << span;
        // Comparing the generators as well catches a difference while it is still inaudible, in
        // the call that caused it.
        ASSERT_EQ(ay->gen, reference.gen) << "call " << call << " span " << span;
    }
}

INSTANTIATE_TEST_SUITE_P(Random, AYReferenceTest,
                         ::testing::Values(ReferenceCase{"ay", false, false, 1}, ReferenceCase{"ym", true, false, 2},
                                           ReferenceCase{"ayFullClock", false, true, 3},
                                           ReferenceCase{"ymFullClock", true, true, 4},
                                           ReferenceCase{"ayAgain", false, false, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The indicator bars: channel A, B, C and noise, 4 pixels apart.
struct BarCase {
    const char* name;
    std::array<uint8_t, 5> regs;  // R6, R7, R8, R9, R10
    std::array<int, 4> width;
    // For channels A, B and C only; the noise bar's colour is the same in all cases and is set in
    // the test.
    std::array<uint32_t, 3> colour;
};

class AYBarTest : public AYTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(AYBarTest, BarsShowAmplitudesAndNoise)
{
    const BarCase& c = GetParam();
    opts.ledAY = {100, 50};
        apply();
    for (int i = 0; i < 5; ++i)
        set(6 + i, c.regs[i]);
    FrameBuffer fb;
    // A background that no bar uses, so the first pixel still holding it marks where a bar ends.
    fb.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x123456);
    ay->showState(fb, true);
    const uint32_t colours[4] = {c.colour[0], c.colour[1], c.colour[2], 0x00C040};
    for (int bar = 0; bar < 4; ++bar) {
        const int y = 50 + 4 * bar;
        int width = 0;
        while (fb.pixel(100 + width, y) != 0x123456)
            ++width;
        EXPECT_EQ(width, c.width[bar]) << "bar " << bar;
        if (width) {
            EXPECT_EQ(fb.pixel(100, y), colours[bar]) << "bar " << bar;
            // The far corner: the last column on the third row. The row below must be background
            // again.
            EXPECT_EQ(fb.pixel(100 + width - 1, y + 2), colours[bar]) << "3 pixels high";
        }
        EXPECT_EQ(fb.pixel(100, y + 3), 0x123456u) << "a pixel between bars";
    }
}

// Blue marks a channel whose amplitude register has the envelope bit set, white one with a fixed
// amplitude.
constexpr uint32_t white = 0xFFFFFF, blue = 0x0000FF;

// A tone bar is two pixels wide per amplitude step, taken from the low four bits: 0x1A gives 10,
// hence 20 pixels in blue. The noise bar is as wide as R6. With noise off on all channels it
// disappears, except when all three amplitudes are 0.
INSTANTIATE_TEST_SUITE_P(
    Bars, AYBarTest,
    ::testing::Values(BarCase{"allPlaying", {9, 0x00, 15, 0x1A, 1}, {30, 20, 2, 9}, {white, blue, white}},
                      BarCase{"toneOffHidesChannel", {9, 0x05, 15, 12, 3}, {0, 24, 0, 9}, {white, white, white}},
                      BarCase{"noiseOffHidesNoise", {9, 0x38, 0, 0, 3}, {0, 0, 6, 0}, {white, white, white}},
                      BarCase{"noiseOffButAllSilentShowsIt", {9, 0x38, 0x10, 0, 0}, {0, 0, 0, 9}, {blue, white, white}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AYTest, HiddenOrOffScreenIndicatorDrawsNothing)
{
    // The far ones would overflow working out the lower bars.
    for (const LedPosition& p : {LedPosition{-1, 0}, LedPosition{2, INT_MAX - 2}, LedPosition{INT_MAX, 2}}) {
        opts.ledAY = p;
        apply();
        set(8, 15);
        FrameBuffer fb;
        // Neither buffer is drawn on beforehand, so a pixel changed by showState() would differ
        // from this one.
        FrameBuffer blank;
        ay->showState(fb, true);
        EXPECT_TRUE(std::equal(fb.frameBuffer(), fb.frameBuffer() + FrameBuffer::Width * FrameBuffer::Height,
                               blank.frameBuffer()))
            << p.x << "," << p.y;
    }
}

TEST_F(AYTest, StatePanelListsR0ToR13)
{
    // The value repeats the register number in both hex digits, which makes the masks visible in
    // the panel: R9 gets 0x99 and keeps 5 bits, shown as 19, while R3 gets 0x33 and keeps 4, shown
    // as 03.
    for (int r = 0; r < 16; ++r)
        set(r, uint8_t(r * 0x11));
    FrameBuffer fb, expected;
    fb.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x123456);
    expected.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x123456);
    ay->showState(fb, false);
    // The black box must come before the text, which it would otherwise erase.
    expected.fillBox(280, 8, 40, 240, 0);
    expected.printText(280, 8, "AY/YM\n0:00\n1:01\n2:22\n3:03\n4:44\n5:05\n6:06\n7:77\n8:08\n9:19\nA:0A\nB:BB\nC:CC\nD:0D",
                       0xFFFFFF, 0);
    EXPECT_TRUE(std::equal(fb.frameBuffer(), fb.frameBuffer() + FrameBuffer::Width * FrameBuffer::Height,
                           expected.frameBuffer()));
}

// The chip in the machine, driven by a program's OUT instructions.
class AYInTheMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config = support::testConfig();
        config.resetTo = ResetRam;
        computer = std::make_unique<Computer>(gfx, config, discardSound());
        computer->reset();
    }

    // Code at 0x8000 that writes each (register, value) pair through the
    // ports, then whatever follows.
    void load(std::initializer_list<std::pair<uint8_t, uint8_t>> writes, std::initializer_list<uint8_t> tail)
    {
        std::vector<uint8_t> code;
        // Each pair takes 13 bytes. BC is loaded afresh every time because the second half changes
        // B to 0xBF; C stays 0xFD, so that alone turns #FFFD into #BFFD.
        for (auto [reg, value] : writes)
            code.insert(code.end(), {0x01, 0xFD, 0xFF, 0x3E, reg, 0xED, 0x79,    // LD BC,#FFFD; LD A,reg; OUT (C),A
                                     0x06, 0xBF, 0x3E, value, 0xED, 0x79});     // LD B,#BF; LD A,value; OUT (C),A
        code.insert(code.end(), tail);
        uint16_t a = 0x8000;
        for (uint8_t b : code)
            computer->memory.writeByte(a++, b);
        // Set by hand after the reset in SetUp(), so the next frame starts in this code. The tail
        // has to stop the processor, or it would run on into whatever memory follows.
        computer->cpu.pc = 0x8000;
        computer->cpu.sp = 0xF000;
    }

    // Declared before the computer that is built with it, and so destroyed after it.
    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
};

// A tone set up before a HALT must sound to the end of the frame, which the
// frame loop skips to at once: flips about every 20 samples (1600 T-states)
// right up to the last sample.
TEST_F(AYInTheMachine, AToneStartedBeforeAHaltSoundsToTheEndOfTheFrame)
{
    load({{0, 100}, {7, 0x3E}, {8, 15}}, {0xF3, 0x76});  // DI; HALT
    // The first frame executes the writes; the second, whose samples are examined, is spent wholly
    // in the HALT, as interrupts are disabled.
    computer->runStepFrames(nullptr);
    computer->runStepFrames(nullptr);
    EXPECT_TRUE(computer->cpu.halted);
    EXPECT_EQ(computer->ay.regs[0], 100);
    const uint32_t* samples = computer->soundManager.samples();
    const int n = computer->soundManager.frameSamples();
    std::vector<int> flips;
    for (int i = 1; i < n; ++i)
        if (samples[i] != samples[i - 1])
            flips.push_back(i);
    // Has to be fatal: the check on flips.back() below needs a non-empty list.
    ASSERT_GE(flips.size(), 40u);
    for (size_t k = 1; k < flips.size(); ++k) {
        // One sample of tolerance, as flips need not fall on sample boundaries. A flip spread over
        // two samples would give a gap of 1 and fail.
        EXPECT_GE(flips[k] - flips[k - 1], 19);
        EXPECT_LE(flips[k] - flips[k - 1], 21);
    }
    // If the sound stopped at the HALT or before the frame's end, the last flip would lie more
    // than one half-period back.
    EXPECT_GE(flips.back(), n - 21);
}

TEST_F(AYInTheMachine, AMachineResetSilencesTheChip)
{
    load({{8, 15}, {7, 0x38}}, {0xF3, 0x76});
    computer->runFrame(0, false);
    // Proves that the program ran and reached the chip, so that the zero after the reset means
    // something.
    ASSERT_EQ(computer->ay.regs[8], 15);
    computer->reset();
    EXPECT_EQ(computer->ay.regs[8], 0);
    EXPECT_EQ(computer->ay.regs[7], 0xFF);
}

} // namespace
