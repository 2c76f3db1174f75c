// Cost of the per-instruction video and sound work, and the silent
// back-end's pacing.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bus/IOManager.h"
#include "config/Settings.h"
#include "sound/DAC.h"
#include "sound/SoundManager.h"
#include "video/FrameBuffer.h"
#include "video/ULA.h"

namespace {

// One rendered frame with an update every 4 T-states (a short instruction).
void BM_UlaFrame(benchmark::State& state)
{
    FrameBuffer fb;
    ULA ula(fb);
    std::array<uint8_t, 16384> screen{};
    for (size_t i = 0; i < screen.size(); ++i)
        screen[i] = uint8_t(i * 37);
    uint8_t* page = screen.data();
    ula.setScreenSource(&page);
    for (auto _ : state) {
        ula.startFrame();
        for (int t = 4; t <= settings.ticksPerFrame; t += 4)
            ula.update(t);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UlaFrame);

// One frame of mixing the beeper and the DAC, written to nowhere.
void BM_SoundFrame(benchmark::State& state)
{
    SoundManager sound(SoundOptions{}, 71680, std::make_unique<SNDWav>());
    DAC dac;
    sound.addDevice(&dac.beeper());
    sound.addDevice(&dac);
    IOManager bus;
    bus.addDevice(&dac.beeper(), false);
    bus.addDevice(&dac, true);
    int n = 0;
    for (auto _ : state) {
        sound.startFrame();
        for (int t = 4; t <= settings.ticksPerFrame; t += 4) {
            if ((t & 1023) == 0)
                bus.writePort(0xFE, uint8_t(++n & 0x10));
            sound.update(t);
        }
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFrame);

// Should sit at 20 ms an iteration.
void BM_SilentBackEndPacing(benchmark::State& state)
{
    SNDNoSound none;
    for (auto _ : state)
        none.write(nullptr, 882);
}
BENCHMARK(BM_SilentBackEndPacing)->Unit(benchmark::kMillisecond)->Iterations(25)->UseRealTime();

} // namespace
