// Saving and opening a Profi 1024 machine as .szx: 64 pages through zlib,
// with a mix of empty and busy pages as a program leaves them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "sound/SoundOutput.h"
#include "video/FrameBuffer.h"

namespace {

struct Machine1024 {
    Machine1024()
    {
        settings = Settings::defaults();
        settings.romBasic128 = settings.romBasic48 = settings.romTrDos = "";
        settings.memoryModel = Profi1024;
        computer = std::make_unique<Computer>(gfx, machineConfigFrom(settings), std::make_unique<SNDWav>());
        computer->reset(ResetBasic128);
        // Half the pages hold varied bytes, half are empty.
        uint32_t x = 12345;
        for (int p = 0; p < 64; p += 2)
            for (size_t k = 0; k < Memory::PageSize; ++k) {
                x = x * 1103515245 + 12345;
                computer->memory.ramPage(p)[k] = uint8_t((k & 0xFF) < 0x80 ? x >> 16 : k);
            }
        path = "/tmp/tovel-bench-" + std::to_string(getpid()) + ".szx";
    }
    ~Machine1024() { std::remove(path.c_str()); }
    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
    std::string path;
};

// The loaders' and savers' reports go to /dev/null while this lives; the
// benchmark's own report comes after.
class Quiet {
public:
    Quiet() : saved_(dup(1))
    {
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void BM_SaveSzx1024(benchmark::State& state)
{
    Machine1024 m;
    const Quiet quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(saveFile(*m.computer, m.path.c_str()));
}
BENCHMARK(BM_SaveSzx1024)->Unit(benchmark::kMillisecond);

void BM_LoadSzx1024(benchmark::State& state)
{
    Machine1024 m;
    const Quiet quiet;
    saveFile(*m.computer, m.path.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(openFile(*m.computer, m.path.c_str()));
}
BENCHMARK(BM_LoadSzx1024)->Unit(benchmark::kMillisecond);

}  // namespace
