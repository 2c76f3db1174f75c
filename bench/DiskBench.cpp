// A 16-sector read through the disk controller, as TR-DOS does it: our
// TR-DOS-like program in the TR-DOS ROM slot reads a whole track into memory,
// with the traps on and off, the delays on and off. Reported as the host time
// per read and, as counters, the emulated time it takes in frames and the
// emulated frames per host second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/TestMachine.h"
#include "../tests/support/TrDosImages.h"
#include "../tests/support/TrDosLike.h"
#include "debugger/Debugger.h"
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

// Each disk benchmark with the traps on and off, with the drive's delays and without.
void trapsAndDelays(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"traps", "delays"})->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});
    b->Unit(benchmark::kMillisecond);
}

void BM_DiskRead16Sectors(benchmark::State& state)
{
    useTestSettings();
    settings.resetTo = ResetBasic48;
    settings.traps = int(state.range(0));
    settings.noDelay = int(state.range(1));
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.reset();
    const std::vector<uint8_t> rom = support::trDosLikeRom(support::TrDosEntry::Jobs);
    std::copy(rom.begin(), rom.end(), computer.memory.romPage(2));
    DiskModel& disk = computer.betaDisk.disks;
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
BENCHMARK(BM_DiskRead16Sectors)->Apply(trapsAndDelays);

// The real TR-DOS reading 160 sectors (40 KB over ten tracks) through its
// entry #3D13, called again and again from RAM once a boot has set up the
// machine; skipped without the ROMs of the test data folder.
void BM_TrDosRead160Sectors(benchmark::State& state)
{
    const std::string roms = std::string(getenv("TOVEL_TESTDATA") ? getenv("TOVEL_TESTDATA") : TOVEL_TESTDATA_DEFAULT) + "/roms";
    if (access((roms + "/trdos.rom").c_str(), R_OK) != 0 || access((roms + "/pentagon-0.rom").c_str(), R_OK) != 0) {
        state.SkipWithError("no TR-DOS and Pentagon ROMs in the test data folder (set TOVEL_TESTDATA)");
        return;
    }
    useTestSettings();
    settings.romBasic128 = roms + "/pentagon-0.rom";
    settings.romBasic48 = roms + "/pentagon-1.rom";
    settings.romTrDos = roms + "/trdos.rom";
    settings.resetTo = ResetTrDos;
    settings.traps = int(state.range(0));
    settings.noDelay = int(state.range(1));

    // 1 REM: LD HL,#6000: LD DE,#0101: LD BC,#A005: CALL #3D13: RET (the file after the boot)
    // 2 CLEAR 24575
    support::Basic boot;
    boot.line(1)({support::Basic::Rem, 0x21, 0x00, 0x60, 0x11, 0x01, 0x01, 0x01, 0x05, 0xA0, 0xCD, 0x13, 0x3D, 0xC9});
    boot.line(2)({support::Basic::Clear}).number(24575);
    std::vector<uint8_t> data(160 * 256);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i ^ (i >> 8));
    const std::vector<uint8_t> trd = support::trdImage(
        {support::basicFile("boot", boot.program(), 1), support::codeFile("data", 0x6000, data)});
    char path[] = "/tmp/tovel-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, trd.data(), trd.size()) != ssize_t(trd.size())) {
        state.SkipWithError("cannot write a disk image in /tmp");
        return;
    }
    close(fd);
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    const Debugger debugger(computer);  // takes the machine at the breakpoint
    const int loaded = computer.betaDisk.disks.loadTrd(path, 0);
    unlink(path);
    if (loaded != 0) {
        state.SkipWithError("the disk image did not load");
        return;
    }
    computer.reset();
    for (int f = 0; f < 400; ++f)
        computer.runStepFrames(nullptr);

    // CALL 23872 then JR $ at 0x5F00, below the stack that CLEAR left.
    constexpr uint16_t caller = 0x5F00;
    const uint8_t code[] = {0xCD, 0x40, 0x5D, 0x18, 0xFE};
    for (size_t i = 0; i < sizeof code; ++i)
        computer.memory.writeByte(uint16_t(caller + i), code[i]);
    Z80Cpu& cpu = computer.cpu;
    uint64_t ticks = 0;
    int64_t reads = 0;
    for (auto _ : state) {
        cpu.pc = caller;
        cpu.sp = 0x5FE0;
        cpu.halted = 0;
        const uint64_t start = computer.frameTicksTotal + cpu.frameTicks;
        computer.breakpoints.toggle(caller + 3);
        while (!computer.debuggerActive)
            computer.runStepFrames(nullptr);
        computer.breakpoints.toggle(caller + 3);
        computer.setDebuggerActive(0);
        ticks += computer.frameTicksTotal + cpu.frameTicks - start;
        ++reads;
    }
    if (computer.memory.readByte(0x6000 + 0x1234) != data[0x1234])
        state.SkipWithError("the sectors did not arrive");
    state.counters["emulated frames"] = double(ticks) / double(reads) / double(settings.ticksPerFrame);
}
BENCHMARK(BM_TrDosRead160Sectors)->Apply(trapsAndDelays);

}  // namespace
