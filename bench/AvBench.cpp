// Cost of the per-instruction video and sound work, and the silent
// back-end's pacing.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bus/IOManager.h"
#include "config/Settings.h"
#include "sound/DAC.h"
#include "sound/SoundManager.h"
#include "video/FrameBuffer.h"
#include "video/Recorder.h"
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

// Host time of recording one frame at scale 2: the picture and 882
// samples encoded and written, over a picture that changes everywhere a
// little each frame (attributes and border of a busy demo).
void BM_RecordFrame(benchmark::State& state, const char* name)
{
    FrameBuffer fb;
    Recorder recorder;
    Recorder::Options options;
    options.palette = defaultPalette;
    const std::string path = std::string(P_tmpdir) + "/tovel-bench-" + name;
    if (!recorder.start(path, options)) {
        state.SkipWithError(recorder.error().c_str());
        return;
    }
    std::vector<uint32_t> samples(882);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t level = uint16_t(int16_t(8000 * std::sin(double(i) * 0.05)));
        samples[i] = level | uint32_t(level) << 16;
    }
    int frame = 0;
    for (auto _ : state) {
        for (int cell = 0; cell < 40 * 30; ++cell)
            fb.fillBox(cell % 40 * 16, cell / 40 * 16, 16, 16, defaultPalette[size_t((cell + frame) / 7 % 16)]);
        fb.fillBox(0, (frame * 4) % 480, 640, 8, defaultPalette[size_t(frame % 8)]);
        recorder.addFrame(fb);
        recorder.addSamples(samples.data(), int(samples.size()));
        ++frame;
    }
    if (!recorder.finish())
        state.SkipWithError(recorder.error().c_str());
    std::remove(path.c_str());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_RecordFrame, mp4, "run.mp4")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_RecordFrame, mkv, "run.mkv")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_RecordFrame, webm, "run.webm")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_RecordFrame, gif, "run.gif")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
