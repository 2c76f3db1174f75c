// A DeZog client's watchpoints over DZRP: the time the server spends on
// adding N watchpoints over the whole address space, on removing them one by
// one, and on the client leaving with them set (the session's end takes them
// all away). Each is the time the server answers nothing else.
//   tovel_bench --benchmark_filter=Dzrp

#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/support/TestMachine.h"
#include "machine/Computer.h"
#include "remote/DzrpClient.h"
#include "remote/DzrpSession.h"
#include "video/FrameBuffer.h"

namespace {

// 0x0000 to 0xFFFE, read and write, any bank.
const dzrptest::Bytes FullRange = {0x00, 0x00, 0, 0xFF, 0xFF, 3};

void send(dzrp::Session& session, uint8_t command, int times)
{
    for (int i = 0; i < times; ++i) {
        const dzrptest::Bytes bytes = dzrptest::frame(uint8_t(i % 254 + 1), command, FullRange);
        session.receive(bytes.data(), bytes.size());
        session.takeOutput();
    }
}

enum class Phase { Add, Remove, Leave };

void BM_DzrpWatchpoints(benchmark::State& state, Phase phase)
{
    useTestSettings();
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    const int count = int(state.range(0));
    for (auto _ : state) {
        if (phase != Phase::Add)
            state.PauseTiming();
        auto session = std::make_unique<dzrp::Session>(computer);
        send(*session, dzrp::CmdAddWatchpoint, count);
        if (phase == Phase::Add)
            state.PauseTiming();
        else
            state.ResumeTiming();
        if (phase == Phase::Remove)
            send(*session, dzrp::CmdRemoveWatchpoint, count);
        else if (phase == Phase::Leave)
            session.reset();
        if (phase != Phase::Add)
            state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    if (!computer.watchpoints.list().empty())
        state.SkipWithError("watchpoints left in the machine");
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK_CAPTURE(BM_DzrpWatchpoints, Add, Phase::Add)->Arg(1800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DzrpWatchpoints, Remove, Phase::Remove)->Arg(1800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DzrpWatchpoints, Leave, Phase::Leave)->Arg(1800)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
