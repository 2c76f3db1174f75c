// A 16-sector read through the disk controller, as TR-DOS does it: our
// TR-DOS-like program in the TR-DOS ROM slot reads a whole track into memory,
// with the traps on and off, the delays on and off. Reported as the host time
// per read and, as counters, the emulated time it takes in frames and the
// emulated frames per host second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "../tests/support/TestMachine.h"
#include "../tests/support/TrDosLike.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"

namespace {

// Runs the jobs from RAM until the caller halts; the emulated T-states to the HALT.
uint64_t runJobs(Computer& computer, const std::vector<support::DiskJob>& jobs)
{
    const std::vector<uint8_t> caller = support::jobCaller(jobs);
    for (size_t i = 0; i < caller.size(); ++i)
        computer.memory.writeByte(uint16_t(support::JobAreaAt + i), caller[i]);
    Z80Cpu& cpu = computer.cpu;
    cpu.pc = support::JobCallerAt;
    cpu.halted = 0;
    const uint64_t start = computer.frameTicksTotal + cpu.frameTicks;
    while (!cpu.halted)
        computer.runStepFrames(nullptr);
    // The halted frame ran to its end; the HALT came haltTicks into it.
    return computer.frameTicksTotal - uint64_t(settings.ticksPerFrame) + cpu.haltTicks - start;
}

void BM_DiskRead16Sectors(benchmark::State& state)
{
    useTestSettings();
    settings.resetTo = ResetBasic48;
    settings.traps = int(state.range(0));
    settings.noDelay = int(state.range(1));
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    computer.reset();
    const std::vector<uint8_t> rom = support::trDosLikeRom(support::TrDosEntry::Jobs);
    std::copy(rom.begin(), rom.end(), computer.memory.romPage(2));
    BetaDisk& disk = computer.betaDisk;
    disk.createDisk(0, 86, 2);
    SectorSpec specs[16];
    for (int s = 0; s < 16; ++s) {
        specs[s].id = {0, 0, uint8_t(s + 1), 1};
        specs[s].dataSource = SectorSpec::zeros();
    }
    for (unsigned side = 0; side < 2; ++side)
        disk.formatTrack(0, 0, side, 16, specs);
    computer.fastSkip = 0;
    runJobs(computer, {{0, 0, 0, 0, 0}});

    uint64_t ticks = 0;
    int64_t reads = 0;
    for (auto _ : state) {
        ticks += runJobs(computer, {{1, 1, 1, 16, 0x9000}});
        ++reads;
    }
    const double frames = double(ticks) / double(reads) / double(settings.ticksPerFrame);
    state.counters["emulated frames"] = frames;
    state.counters["emulated fps"] = benchmark::Counter(double(ticks) / double(settings.ticksPerFrame),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiskRead16Sectors)
    ->ArgNames({"traps", "delays"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
