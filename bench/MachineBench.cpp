// The whole machine on busy code: zexdoc running in RAM with every device
// attached, in normal mode (picture and sound each frame) and in fast mode
// (one picture in 50 frames, no sound), and in normal mode with the sound chip
// playing a chord, and in normal mode with one watchpoint set (on memory the
// program never touches, so every instruction pays the check). Reported as
// emulated MHz and as the real-time factor (emulated frames per host second
// / 50).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/support/TestMachine.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"

namespace {

std::vector<uint8_t> zexdoc()
{
    const char* env = std::getenv("TOVEL_TESTDATA");
    const std::string dir = env && *env ? env : TOVEL_TESTDATA_DEFAULT;
    std::ifstream file(dir + "/z80/zexdoc.com", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void BM_MachineFrames(benchmark::State& state)
{
    const std::vector<uint8_t> program = zexdoc();
    if (program.empty()) {
        state.SkipWithError("zexdoc.com not found (set TOVEL_TESTDATA)");
        return;
    }
    useTestSettings();
    settings.resetTo = ResetRam;
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.reset();
    Memory& m = computer.memory;
    for (size_t i = 0; i < program.size(); ++i)
        m.writeByte(uint16_t(0x100 + i), program[i]);
    m.writeByte(0x0005, 0xC9);  // the BDOS entry returns at once
    m.writeByte(0x0006, 0x00);  // and names the top of memory the program uses for its stack
    m.writeByte(0x0007, 0xF0);
    computer.cpu.pc = 0x0100;
    const bool playing = state.range(1) != 0;
    if (playing) {
        // Three tones, noise on one, a repeating envelope on another.
        const uint8_t regs[14] = {0xA8, 0x01, 0xFC, 0x00, 0x53, 0x00, 0x03, 0x30, 0x0F, 0x0C, 0x10, 0x40, 0x00, 0x0E};
        for (int r = 0; r < 14; ++r) {
            computer.bus.writePort(0xFFFD, uint8_t(r));
            computer.bus.writePort(0xBFFD, regs[r]);
        }
    }

    const bool watching = state.range(2) != 0;
    if (watching) {
        Watchpoint w;
        w.first = w.last = 0x4000;
        computer.watchpoints.add(w);
    }

    const bool fast = state.range(0) != 0;
    constexpr int Frames = 50;
    computer.fastSkip = fast ? Frames - 1 : 0;
    const uint64_t start = computer.cpu.totalTicks;
    int64_t frames = 0;
    for (auto _ : state) {
        if (fast)
            computer.runStepFrames(nullptr);
        else
            for (int f = 0; f < Frames; ++f)
                computer.runStepFrames(nullptr);
        frames += Frames;
    }
    state.counters["MHz"] =
        benchmark::Counter(double(computer.cpu.totalTicks - start) / 1e6, benchmark::Counter::kIsRate);
    state.counters["realtime"] = benchmark::Counter(double(frames) / 50.0, benchmark::Counter::kIsRate);
    if (playing && computer.ay.regs[8] != 0x0F)
        state.SkipWithError("the program changed the sound chip's registers");
    if (watching && computer.breakpoints.lastStop().kind == StopReason::Watch)
        state.SkipWithError("the program touched the watched address");
    state.SetLabel(std::string(fast ? "fast mode" : "normal mode") + (playing ? ", sound chip playing" : "") +
                   (watching ? ", one watchpoint" : ""));
    useTestSettings();
}

// Args: fast mode, sound chip playing, one watchpoint.
BENCHMARK(BM_MachineFrames)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
