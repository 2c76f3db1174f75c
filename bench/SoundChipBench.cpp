// What the sound chips cost per produced sample.

#include <benchmark/benchmark.h>

#include <memory>

#include "config/Settings.h"
#include "machine/MachineConfig.h"
#include "devices/Memory.h"
#include "sound/AY.h"
#include "sound/DAC.h"
#include "sound/DMA.h"
#include "sound/SoundManager.h"
#include "support/AyReference.h"

namespace {

// Music as a tracker plays it: three tones, noise on one channel, one
// channel on a repeating envelope.
void playChord(AY& ay)
{
    const uint8_t regs[14] = {0xA8, 0x01, 0xFC, 0x00, 0x53, 0x00, 0x03, 0x30, 0x0F, 0x0C, 0x10, 0x40, 0x00, 0x0E};
    for (int r = 0; r < 14; ++r)
        ay.writeRegister(r, regs[r]);
}

// One sample every 82 T-states, as the sound manager asks at 44100 Hz.
// Arg 0: the product's render; arg 1: the per-T-state reference.
void BM_AyRenderPerSample(benchmark::State& state)
{
    settings = Settings::defaults();
    AY ay;
    playChord(ay);
    const bool reference = state.range(0) != 0;
    int left = 0, right = 0;
    for (auto _ : state) {
        if (reference)
            support::referenceAyRender(ay, &left, &right, 82);
        else
            ay.render(&left, &right, 82);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(reference ? "per-T-state reference" : "render");
}
BENCHMARK(BM_AyRenderPerSample)->Arg(0)->Arg(1);

// One frame of mixing, an update every 4 T-states, the beeper and the DAC
// alone (arg 0) or with a DMA card whose channels are all masked, as after
// a reset (arg 1).
void BM_SoundFrameMaskedDma(benchmark::State& state)
{
    settings = Settings::defaults();
    SoundManager sound(machineConfigFrom(settings).sound, settings.ticksPerFrame, std::make_unique<SNDWav>());
    DAC dac;
    sound.addDevice(&dac.beeper());
    sound.addDevice(&dac);
    Memory memory;
    std::unique_ptr<DMA> dma;
    if (state.range(0)) {
        dma = std::make_unique<DMA>(memory);  // masked: never reaches for memory
        sound.addDevice(dma.get());
    }
    for (auto _ : state) {
        sound.startFrame();
        for (int t = 4; t <= settings.ticksPerFrame; t += 4)
            sound.update(t);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "masked DMA card" : "no DMA card");
}
BENCHMARK(BM_SoundFrameMaskedDma)->Arg(0)->Arg(1);

} // namespace

namespace {

// A frame of the machine's four sound devices with the AY playing a chord,
// mixed the sampled way (arg 0) or band-limited (arg 1), an update every
// 10 T-states as instructions come. The difference between the two over
// the frame's 882 samples is what the band-limited path costs a sample.
void BM_SoundFrameAyChord(benchmark::State& state)
{
    settings = Settings::defaults();
    settings.bandLimited = int(state.range(0));
    SoundManager sound(machineConfigFrom(settings).sound, settings.ticksPerFrame, std::make_unique<SNDWav>());
    DAC dac;
    AY ay;
    Memory memory;
    DMA dma(memory);
    for (SoundDevice* d : std::initializer_list<SoundDevice*>{&dac.beeper(), &dac, &ay, &dma})
        sound.addDevice(d);
    playChord(ay);
    for (auto _ : state) {
        sound.startFrame();
        for (int t = 10; t <= settings.ticksPerFrame; t += 10)
            sound.update(t);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * 882,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) ? "band-limited" : "sampled");
}
BENCHMARK(BM_SoundFrameAyChord)->Arg(0)->Arg(1);

} // namespace
