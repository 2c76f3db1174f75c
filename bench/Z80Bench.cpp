// Emulated speed of the bare CPU on the instruction exerciser: whole frames
// of zexdoc with nothing else attached. Reported as emulated MHz (millions
// of T-states per host second).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/z80/ZexRunner.h"

namespace {

std::vector<uint8_t> loadZexdoc()
{
    const char* env = std::getenv("TOVEL_TESTDATA");
    std::string dir = env && *env ? env : TOVEL_TESTDATA_DEFAULT;
    std::ifstream file(dir + "/z80/zexdoc.com", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Frames of the CPU's ticksPerFrame T-states as the frame loop runs them,
// without devices and interrupts. The exerciser's output is not served: its
// BDOS entry just returns. The second argument is SYSTEM/ExactZ80.
void BM_ZexdocFrames(benchmark::State& state)
{
    std::vector<uint8_t> program = loadZexdoc();
    if (program.empty()) {
        state.SkipWithError("zexdoc.com not found (set TOVEL_TESTDATA)");
        return;
    }
    auto runner = std::make_unique<ZexRunner>(program);
    runner->rig.cpu.options.exactZ80 = state.range(1) != 0;
    const HandlerTable& decoder = state.range(1) ? exactMainTable : mainTable;
    const uint32_t frame = runner->rig.cpu.ticksPerFrame;
    const int frames = int(state.range(0));
    uint64_t ticks = 0;
    for (auto _ : state) {
        Z80Cpu& cpu = runner->rig.cpu;
        uint64_t start = cpu.totalTicks;
        for (int k = 0; k < frames; ++k) {
            while (cpu.frameTicks < frame)
                cpu.step(decoder);
            cpu.frameTicks -= frame;
            if (cpu.halted) {  // the program ran to its end: start it again
                state.PauseTiming();
                runner = std::make_unique<ZexRunner>(program);
                runner->rig.cpu.options.exactZ80 = state.range(1) != 0;
                state.ResumeTiming();
                break;
            }
        }
        ticks += runner->rig.cpu.totalTicks >= start ? runner->rig.cpu.totalTicks - start : 0;
    }
    state.counters["MHz"] = benchmark::Counter(double(ticks) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ZexdocFrames)->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond);

}  // namespace
