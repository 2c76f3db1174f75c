// Opening large settings files: many keys under one heading, and many
// headings. The time per entry should stay flat as the file grows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ini/ini.h"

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

// A head, then n lines made by `format` from the line's number (twice).
std::string numbered(int64_t n, const char* head, const char* format)
{
    std::string text = head;
    char line[64];
    for (long long i = 0; i < n; ++i) {
        snprintf(line, sizeof line, format, i, i);
        text += line;
    }
    return text;
}

// One heading holding n keys.
void BM_IniOpenKeys(benchmark::State& state)
{
    openAndClose(state, numbered(state.range(0), "[ROMS]\n", "Key%07lld = value %lld\n"));
}
BENCHMARK(BM_IniOpenKeys)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();

// n headings of one key each.
void BM_IniOpenHeadings(benchmark::State& state)
{
    openAndClose(state, numbered(state.range(0), "", "[Heading%07lld]\nKey=%lld\n"));
}
BENCHMARK(BM_IniOpenHeadings)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
