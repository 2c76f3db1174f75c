// Opening large settings files: many keys under one heading, and many
// headings. The time per entry should stay flat as the file grows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "config/ini.h"

namespace {

// A file in the temporary folder, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& text)
    {
        const char* dir = getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/tovel-ini-bench-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd >= 0)
            close(fd);
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void openAndClose(benchmark::State& state, const std::string& text)
{
    const TempFile file(text);
    for (auto _ : state) {
        ini_t* ini = ini_openFile(file.path().c_str(), "ri", ";#");
        if (!ini) {
            state.SkipWithError("open failed");
            return;
        }
        ini_closeFile(ini);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// One heading holding n keys.
void BM_IniOpenKeys(benchmark::State& state)
{
    std::string text = "[ROMS]\n";
    char line[64];
    for (int64_t i = 0; i < state.range(0); ++i) {
        snprintf(line, sizeof line, "Key%07lld = value %lld\n", static_cast<long long>(i), static_cast<long long>(i));
        text += line;
    }
    openAndClose(state, text);
}
BENCHMARK(BM_IniOpenKeys)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();

// n headings of one key each.
void BM_IniOpenHeadings(benchmark::State& state)
{
    std::string text;
    char line[64];
    for (int64_t i = 0; i < state.range(0); ++i) {
        snprintf(line, sizeof line, "[Heading%07lld]\nKey=%lld\n", static_cast<long long>(i), static_cast<long long>(i));
        text += line;
    }
    openAndClose(state, text);
}
BENCHMARK(BM_IniOpenHeadings)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
