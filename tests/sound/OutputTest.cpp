// What the listener gets: the output stage after the mix (centred, at the
// machine's level, limited), the band-limited path beside the devices'
// render, TurboSound and the machine's own clock, heard through a back-end
// that keeps every sample it is handed.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "SoundTestSupport.h"
#include "bus/DeviceState.h"
#include "devices/Memory.h"
#include "sound/AY.h"
#include "sound/BandLimiter.h"
#include "sound/DAC.h"
#include "sound/DMA.h"
#include "sound/OutputStage.h"
#include "sound/SoundManager.h"
#include "support/CaseName.h"

namespace {

// Keeps what it is handed, as signed left and right samples.
struct Recorder : SoundOutput {
    bool init(bool) override { return true; }
    void write(const uint32_t* samples, int count) override
    {
        for (int i = 0; i < count; ++i) {
            left.push_back(int16_t(samples[i] & 0xFFFF));
            right.push_back(int16_t(samples[i] >> 16));
        }
    }
    void pause(bool on) override { paused = on; }
    const char* name() const override { return "recorder"; }
    std::vector<int16_t> left, right;
    bool paused = false;
};

double rmsAc(const std::vector<int16_t>& v, size_t from, size_t to)
{
    double mean = 0;
    for (size_t i = from; i < to; ++i)
        mean += v[i];
    mean /= double(to - from);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (v[i] - mean) * (v[i] - mean);
    return std::sqrt(sum / double(to - from));
}

double dbfs(double level) { return 20 * std::log10(level / 32768.0); }

// The machine's four sound devices, mixed as the machine mixes them, with
// the frame's T-state where the beeper and the DAC read it.
class Rig : public ::testing::Test {
protected:
    static constexpr int TicksPerFrame = 71680;
    SoundOptions opts;  // what build() makes the devices with
    void build()
    {
        auto out = std::make_unique<Recorder>();
        rec = out.get();
        testing::internal::CaptureStdout();
        sound = std::make_unique<SoundManager>(opts, TicksPerFrame, std::move(out));
        testing::internal::GetCapturedStdout();
        dac = std::make_unique<DAC>();
        dac->configure(opts.dac);
        ay = std::make_unique<AY>();
        ay->configure(opts);
        dma = std::make_unique<DMA>(memory);
        dac->setClock(&ticks);
        for (SoundDevice* d : std::initializer_list<SoundDevice*>{&dac->beeper(), dac.get(), ay.get(), dma.get()})
            sound->addDevice(d);
    }
    void TearDown() override
    {
        sound.reset();
    }
    // Runs frames with an update every 4 T-states; `each` is called before
    // each update with the T-state since the start.
    template <class Each>
    void run(int frames, Each each)
    {
        const int tpf = TicksPerFrame;
        for (int f = 0; f < frames; ++f) {
            sound->startFrame();
            for (int t = 4; t <= tpf; t += 4) {
                ticks = uint32_t(t);
                each(int64_t(f) * tpf + t);
                sound->update(t);
            }
        }
    }
    void run(int frames)
    {
        run(frames, [](int64_t) {});
    }
    void tone(AY& chip, int channel, int period, int volume = 15)
    {
        chip.writeRegister(2 * channel, uint8_t(period));
        chip.writeRegister(2 * channel + 1, uint8_t(period >> 8));
        chip.writeRegister(7, uint8_t(0x3F & ~(1 << channel)));
        chip.writeRegister(8 + channel, uint8_t(volume));
    }
    // The samples of the last `seconds`.
    size_t lastStretch(double seconds) const { return rec->left.size() - size_t(seconds * sound->frequency()); }

    Memory memory;
    uint32_t ticks = 0;
    Recorder* rec = nullptr;
    std::unique_ptr<SoundManager> sound;
    std::unique_ptr<DAC> dac;
    std::unique_ptr<AY> ay;
    std::unique_ptr<DMA> dma;
};

using OutputStageTest = ::testing::Test;

TEST_F(OutputStageTest, TheRestingLevelIsZeroFromTheFirstSampleAndAStepDecaysBackToIt)
{
    OutputStage stage(44100);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(stage.process(-65536, -32768, 1.0), 0u) << i;
    const uint32_t jump = stage.process(-55536, -32768, 1.0);
    EXPECT_NEAR(int16_t(jump & 0xFFFF), 10000, 10);
    uint32_t later = 0;
    for (int i = 0; i < 44100; ++i)
        later = stage.process(-55536, -32768, 1.0);
    EXPECT_EQ(later, 0u) << "a held level is no sound a second later";
}

// A held input taken in bulk gives what taking it sample by sample gives:
// the decay after a step, through the point where it falls silent, and a
// step after a long silence, with fades and gains that make the last
// audible sample come early or late.
TEST_F(OutputStageTest, AHeldInputInBulkIsWhatItIsSampleBySample)
{
    struct Case {
        const char* name;
        double step;  // the step the held stretch follows
        double gain;
        int fade;     // -1 fading out as it starts, 1 in, 0 none
    };
    for (const Case& c : {Case{"loud", 30000, 1.0, 0}, Case{"quiet", 3, 1.0, 0}, Case{"louder than the range", 90000, 2.5, 0},
                          Case{"negative", -20000, 0.5, 0}, Case{"fading out", 20000, 1.0, -1},
                          Case{"fading out while silent", 0.3, 1.0, -1},
                          Case{"fading in", 20000, 1.0, 1}, Case{"no gain", 20000, 0.0, 0}}) {
        SCOPED_TRACE(c.name);
        OutputStage bulk(44100), single(44100);
        std::vector<uint32_t> got(882);
        for (OutputStage* s : {&bulk, &single}) {
            s->process(100, -100, c.gain);
            s->process(100 + c.step, -100 - c.step / 2, c.gain);
            if (c.fade < 0)
                s->fadeOut();
            if (c.fade > 0)
                s->fadeIn();
        }
        const double l = 100 + c.step, r = -100 - c.step / 2;
        // Frames of a held level until long after it fell silent, then a
        // step and its frame.
        for (int frame = 0; frame < 60; ++frame) {
            SCOPED_TRACE(frame);
            bulk.processHeld(l, r, c.gain, got.data(), 882);
            for (int i = 0; i < 882; ++i)
                ASSERT_EQ(got[size_t(i)], single.process(l, r, c.gain)) << "sample " << i;
        }
        bulk.processHeld(l + 5000, r, c.gain, got.data(), 882);
        for (int i = 0; i < 882; ++i)
            ASSERT_EQ(got[size_t(i)], single.process(l + 5000, r, c.gain)) << "after the silence, sample " << i;
    }
}

TEST_F(OutputStageTest, TheLimiterIsStraightBelowTheKneeAndNeverPassesTheRange)
{
    for (int v : {0, 1, -1, 1000, -24576, 24576})
        EXPECT_EQ(OutputStage::limit(v), v);
    int previous = OutputStage::limit(OutputStage::Knee);
    for (double v = OutputStage::Knee; v < 1e7; v *= 1.01) {
        const int now = OutputStage::limit(v);
        ASSERT_GE(now, previous) << v;
        ASSERT_LE(now, 32767) << v;
        ASSERT_EQ(OutputStage::limit(-v), -now) << v;
        previous = now;
    }
    EXPECT_GT(previous, 32700);
}

// The level a full swing of each device reaches in the output at
// SOUND/Volume 100, both ways of mixing: the devices' own levels added as the
// machine adds them. A square wave's RMS is its amplitude.
constexpr double Silent = -1000;

struct LevelCase {
    const char* name;
    double left, right;  // dBFS
    void (*drive)(AY&, DAC&, DMA&, bool high);
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class OutputLevel : public Rig, public ::testing::WithParamInterface<std::tuple<LevelCase, int>> {};

TEST_P(OutputLevel, AFullSwingReachesItsStatedLevel)
{
    const auto& [c, bandLimited] = GetParam();
    opts.bandLimited = bandLimited;
    build();
    // 441 Hz: 50 cycles a second, toggled every 4064 T-states.
    run(60, [&](int64_t t) { c.drive(*ay, *dac, *dma, t / 4064 % 2 == 1); });
    const size_t from = lastStretch(0.5), to = rec->left.size();
    for (auto [side, want] : {std::pair{&rec->left, c.left}, std::pair{&rec->right, c.right}}) {
        if (want == Silent)
            EXPECT_EQ(rmsAc(*side, from, to), 0.0);
        else
            EXPECT_NEAR(dbfs(rmsAc(*side, from, to)), want, 0.2);
    }
}

void ayChannelA(AY& ay, DAC&, DMA&, bool high) { ay.writeRegister(8, high ? 15 : 0); }
void ayChannelB(AY& ay, DAC&, DMA&, bool high) { ay.writeRegister(9, high ? 15 : 0); }
void beeper(AY&, DAC& dac, DMA&, bool high) { dac.beeper().writePort(0xFE, high ? 0x10 : 0); }
void covox(AY&, DAC& dac, DMA&, bool high) { dac.writePort(0xFB, high ? 255 : 0); }
void soundrive(AY&, DAC& dac, DMA&, bool high) { dac.writePort(0x0F, high ? 255 : 0); }
void dmaConverter(AY&, DAC&, DMA& dma, bool high)
{
    dma.volume[0] = 63;
    dma.dac[0] = high ? 255 : 0;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OutputLevel,
    ::testing::Combine(::testing::Values(
                           // 16383 x 90 / 300 / 2 and x 10 / 300 / 2
                           LevelCase{"ayChannelA", -22.49, -41.58, ayChannelA},
                           LevelCase{"ayChannelB", -27.59, -27.59, ayChannelB},
                           // 14688 / 2
                           LevelCase{"beeper", -12.99, -12.99, beeper},
                           // 90 x 255 x 128 / 400 / 2
                           LevelCase{"covox", -19.01, -19.01, covox},
                           LevelCase{"soundrive", -19.01, Silent, soundrive},
                           // 255 x 63 / 2
                           LevelCase{"dmaConverter", -12.22, Silent, dmaConverter}),
                       ::testing::Values(0, 1)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "BandLimited" : "Sampled");
    });

TEST_F(Rig, EveryDeviceAtItsLoudestWrapsNowhere)
{
    opts.turboSound = true;
    opts.volume = MaxSoundVolume;
    opts.bandLimited = 0;  // each sample the level of one moment, to compare with the input
    build();
    for (int chip = 0; chip < 2; ++chip) {
        ay->writePort(0xFFFD, chip ? 0xFE : 0xFF);
        for (int c = 0; c < 3; ++c)
            ay->writeRegister(8 + c, 15);
        ay->writeRegister(7, 0x3F);  // every channel at its level, no generator
    }
    dma->volume = {63, 63, 63, 63};
    // Every device swings between silent and loudest every 3584 T-states:
    // 44.1 samples a half.
    const int half = 3584;
    run(30, [&](int64_t t) {
        const bool high = t / half % 2 == 1;
        const uint8_t v = high ? 255 : 0;
        for (uint16_t port : {0xFB, 0xDD, 0x0F, 0x1F, 0x4F, 0x5F})
            dac->writePort(port, v);
        dac->beeper().writePort(0xFE, high ? 0x10 : 0);
        for (int chip = 0; chip < 2; ++chip) {
            ay->writePort(0xFFFD, chip ? 0xFE : 0xFF);
            ay->writeRegister(7, high ? 0x3F : 0xFF);
            for (int c = 0; c < 3; ++c)
                ay->writeRegister(8 + c, high ? 15 : 0);
        }
        dma->dac = {v, v, v, v};
    });
    // The last ten frames: settled, each half on its side of 0 and far out,
    // never on the other side as a wrapped value would be.
    int16_t lowest = 0, highest = 0;
    for (const auto* side : {&rec->left, &rec->right})
        for (size_t i = lastStretch(0.2); i < side->size(); ++i) {
            const int64_t t = int64_t(i - 882) * 71680 / 882;  // the frame from before the run
            const int64_t edge = t % half;
            if (edge < 200 || edge > half - 200)
                continue;
            const int16_t v = (*side)[i];
            if (t / half % 2 == 1)
                ASSERT_GT(v, 20000) << "sample " << i;
            else
                ASSERT_LT(v, -20000) << "sample " << i;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    EXPECT_GT(highest, 30000) << "the limiter was reached";
    EXPECT_LT(lowest, -30000);
}

// A silent machine is 0 from the very first sample, as is the frame from
// before it ran; a tone starts from 0; a pause fades the stream to 0 and
// the resumed stream rises from there.
TEST_F(Rig, SilenceIsZeroFromTheFirstSampleAndThePausedStreamEndsThere)
{
    build();
    run(10);
    for (size_t i = 0; i < rec->left.size(); ++i) {
        ASSERT_EQ(rec->left[i], 0) << i;
        ASSERT_EQ(rec->right[i], 0) << i;
    }
    tone(*ay, 0, 200);
    run(10);
    ASSERT_GT(rmsAc(rec->left, lastStretch(0.1), rec->left.size()), 1000);
    sound->setPaused(true);
    EXPECT_TRUE(rec->paused);
    const size_t faded = rec->left.size();
    ASSERT_GE(faded, size_t(OutputStage::FadeSamples));
    EXPECT_EQ(rec->left.back(), 0);
    EXPECT_EQ(rec->right.back(), 0);
    for (size_t i = faded - OutputStage::FadeSamples + 1; i < faded; ++i)
        ASSERT_LE(std::abs(rec->left[i] - rec->left[i - 1]), 2500) << "no step while fading, sample " << i;
    sound->setPaused(false);
    run(3);
    EXPECT_LE(std::abs(rec->left[faded]), 100) << "the stream goes on from 0";
    EXPECT_GT(rmsAc(rec->left, lastStretch(0.04), rec->left.size()), 1000);
}

// An AY tone of period 2 (54.7 kHz) against one of period 200 at the same
// volume: band-limited, the first leaves at most 1 % of the second's AC
// level, sampled it folds back loud; the audible tone keeps its level and
// its pitch either way.
TEST_F(Rig, AToneFarAboveHearingLeavesNothingAudibleBandLimited)
{
    struct Heard {
        double high, low;  // RMS of period 2 and of period 200
        int lowRises;
    };
    auto hear = [&](int bandLimited) {
        opts.bandLimited = bandLimited;
        build();
        Heard h{};
        for (int period : {2, 200}) {
            tone(*ay, 0, period);
            // Long enough for the offset the tone brings to have gone.
            run(50);
            const size_t from = lastStretch(0.4), to = rec->left.size();
            (period == 2 ? h.high : h.low) = rmsAc(rec->left, from, to);
            if (period == 200)
                for (size_t i = from + 1; i < to; ++i)
                    h.lowRises += rec->left[i - 1] < 0 && rec->left[i] >= 0;
        }
        return h;
    };
    const Heard limited = hear(1);
    const Heard sampled = hear(0);
    EXPECT_LE(limited.high, 0.01 * limited.low) << limited.high << " against " << limited.low;
    EXPECT_GE(sampled.high, 0.1 * sampled.low) << "sampling at one instant folds it back";
    EXPECT_NEAR(dbfs(limited.low), dbfs(sampled.low), 0.5);
    // 3,584,000 / (32 x 200) = 560 Hz: 224 rises in 0.4 s.
    EXPECT_NEAR(limited.lowRises, 224, 1);
    EXPECT_NEAR(sampled.lowRises, 224, 1);
}

// The band-limited path moves the chip exactly as render does: the same
// levels at each update and the same generators after it.
TEST(AyRenderSteps, EndsWhereRenderEnds)
{
    std::mt19937 random(7);
    for (int ay35 : {0, 1}) {
        AyChip a, b;
        a.options.fastClock = b.options.fastClock = ay35;
        BandLimiter limiter;
        limiter.resize(4096);
        LevelSteps steps;
        for (int round = 0; round < 3000; ++round) {
            if (random() % 4 == 0) {
                const int reg = int(random() % 14);
                // Short periods, so that every generator wraps often.
                const uint8_t value = uint8_t(reg == 1 || reg == 3 || reg == 5 || reg == 12 ? 0 : random() % 24);
                a.writeRegister(reg, value);
                b.writeRegister(reg, value);
            }
            const int span = int(random() % 300);
            int la = 0, ra = 0, lb = 0, rb = 0;
            a.render(&la, &ra, span);
            b.renderSteps(&lb, &rb, span, steps);
            ASSERT_EQ(la, lb) << round;
            ASSERT_EQ(ra, rb) << round;
            ASSERT_TRUE(a.gen == b.gen) << round;
        }
    }
}

// Every phase of the step's edge adds up to exactly the step: the summed
// output settles on the level with nothing left over to drift.
TEST(BandLimiterKernel, EveryPhaseSumsToOneAndTheStepSettlesOnTheLevel)
{
    for (const BandLimiter::Row& row : BandLimiter::kernel()) {
        int64_t sum = 0;
        for (int32_t k : row)
            sum += k;
        ASSERT_EQ(sum, BandLimiter::Unity);
    }
    BandLimiter b;
    b.resize(100);
    b.step(10, 100, 1000, -3);
    std::vector<int64_t> l(100), r(100);
    b.take(100, l.data(), r.data());
    EXPECT_EQ(l[5], 0);
    EXPECT_EQ(l[99], 1000 * BandLimiter::Unity);
    EXPECT_EQ(r[99], -3 * BandLimiter::Unity);
    // The edge's middle, 10 + 100 / 256 samples after the step, lies about
    // Delay samples later.
    EXPECT_LT(l[8 + BandLimiter::Delay], 500 * BandLimiter::Unity);
    EXPECT_GT(l[10 + BandLimiter::Delay], 500 * BandLimiter::Unity);
}

// TurboSound: #FF on #FFFD puts the ports on chip 0, #FE on chip 1; each
// chip's tone is heard. Without it #FE selects register 14 of the one chip.
TEST_F(Rig, TurboSoundPlaysAToneOnEachChip)
{
    opts.turboSound = true;
    build();
    auto set = [&](int reg, uint8_t v) {
        ay->writePort(0xFFFD, uint8_t(reg));
        ay->writePort(0xBFFD, v);
    };
    ay->writePort(0xFFFD, 0xFF);
    set(0, 200), set(1, 0), set(7, 0x3E), set(8, 15);  // 560 Hz on chip 0's A
    ay->writePort(0xFFFD, 0xFE);
    set(4, 80), set(5, 0), set(7, 0x3B), set(10, 15);  // 1400 Hz on chip 1's C
    EXPECT_EQ(ay->chip.regs[4], 0);
    EXPECT_EQ(ay->second.regs[0], 0);
    EXPECT_EQ(ay->second.regs[10], 15);
    ay->writePort(0xFFFD, 10);
    uint8_t v = 0;
    ASSERT_TRUE(ay->readPort(0xFFFD, &v));
    EXPECT_EQ(v, 15) << "reads come from the selected chip";
    run(25);
    // Left is mostly A, right mostly C: each side carries its chip's tone.
    auto strength = [&](const std::vector<int16_t>& side, double hz) {
        const size_t from = lastStretch(0.4), to = side.size();
        double re = 0, im = 0;
        for (size_t i = from; i < to; ++i) {
            const double a = 2 * M_PI * hz * double(i) / sound->frequency();
            re += side[i] * std::cos(a);
            im += side[i] * std::sin(a);
        }
        return std::hypot(re, im) * 2 / double(to - from);
    };
    EXPECT_GT(strength(rec->left, 560), 2000);
    EXPECT_GT(strength(rec->right, 1400), 2000);
    EXPECT_LT(strength(rec->left, 1400), strength(rec->right, 1400) / 4);

    // Both chips and the selection survive a saved state.
    StateWriter out;
    ay->saveState(out);
    AY other;
    other.configure(ay->options());
    StateReader in(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(other.loadState(in));
    EXPECT_TRUE(in.finished());
    EXPECT_EQ(other.current, 1);
    EXPECT_EQ(other.second.regs, ay->second.regs);
    EXPECT_EQ(other.chip.regs, ay->chip.regs);
}

TEST_F(Rig, WithoutTurboSoundFEPicksRegister14OfTheOneChip)
{
    build();
    ay->writePort(0xFFFD, 0xFE);
    ay->writePort(0xBFFD, 0x5A);
    ay->writePort(0xFFFD, 8);
    ay->writePort(0xBFFD, 15);
    EXPECT_EQ(ay->chip.regs[14], 0x5A);
    EXPECT_EQ(ay->chip.regs[8], 15);
    EXPECT_EQ(ay->second.regs[8], 0);
}

// ULA/RealClock: a frame is TicksPerFrame T-states of the 3.5 MHz clock, so
// at 44100 Hz the Pentagon's 71680 make 903.168 samples a frame.
TEST_F(Rig, TheMachinesOwnClockGivesFramesOfItsOwnLength)
{
    opts.realClock = true;
    build();
    tone(*ay, 0, 200);
    run(126);
    const size_t samples = rec->left.size();
    // The frame from before the machine ran has 882; then 125 frames.
    EXPECT_NEAR(double(samples - 882) / 125, 903.168, 0.01);
    EXPECT_EQ(sound->ticksASecond(), CpuClockHz);
    int rises = 0;
    const size_t from = lastStretch(1.0);
    for (size_t i = from + 1; i < samples; ++i)
        rises += rec->left[i - 1] < 0 && rec->left[i] >= 0;
    // 3,500,000 / (32 x 200) = 546.9 Hz.
    EXPECT_NEAR(rises, 547, 1);
}

} // namespace
