// Runs the machine without a window or paced sound: for tests, benchmarks
// and scripted sessions.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "machine/Computer.h"
#include "sound/SoundOutput.h"
#include "video/FrameBuffer.h"

namespace {

void usage(const char* self)
{
    printf("Usage: %s [options] [file]\n"
           "\n"
           "Runs Tovel without a window and without paced sound.\n"
           "\n"
           "Options:\n"
           "  -c, --configure FILE   read FILE over tovel.ini\n"
           "  --frames N             run N frames (default 50)\n"
           "  --fast                 fast mode: draw only the last frame\n"
           "  --screenshot FILE.bmp  write the picture after the run\n"
           "  --wav FILE.wav         record the sound of the run\n"
           "  --bench                print frames, host seconds, frames per second, real-time factor\n"
           "  --help                 this text\n",
           self);
}

bool parseCount(const char* text, long* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < 0)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    long frames = 50;
    bool fast = false, bench = false;
    std::string screenshot, configFile, wavFile;

    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!strcmp(a, "--help") || !strcmp(a, "-?")) {
            usage(argv[0]);
            return 0;
        } else if ((!strcmp(a, "-c") || !strcmp(a, "--configure")) && hasValue) {
            configFile = argv[++i];
        } else if (!strcmp(a, "--frames") && hasValue && parseCount(argv[i + 1], &frames)) {
            ++i;
        } else if (!strcmp(a, "--fast")) {
            fast = true;
        } else if (!strcmp(a, "--screenshot") && hasValue) {
            screenshot = argv[++i];
        } else if (!strcmp(a, "--wav") && hasValue) {
            wavFile = argv[++i];
        } else if (!strcmp(a, "--bench")) {
            bench = true;
        } else if (a[0] != '-' && i == argc - 1) {
            settings.autoloadFile = a;
        } else {
            fprintf(stderr, "%s: bad option '%s'\n", argv[0], a);
            usage(argv[0]);
            return 2;
        }
    }

    loadSettings("tovel.ini");
    if (!configFile.empty())
        loadSettings(configFile.c_str());

    FrameBuffer gfx;
    // Nothing paces a headless run: the samples are kept or dropped at once.
    Computer computer(gfx, std::make_unique<SNDWav>(wavFile));

    const auto start = std::chrono::steady_clock::now();
    if (fast) {
        // One step of fast mode: every frame runs, only the last is drawn.
        computer.fastSkip = int(frames) - 1;
        if (frames > 0)
            computer.runStepFrames(nullptr);
    } else {
        for (long f = 0; f < frames; ++f)
            computer.runStepFrames(nullptr);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (bench) {
        const double fps = seconds > 0 ? double(frames) / seconds : 0;
        printf("frames: %ld\nhost seconds: %.3f\nframes per second: %.1f\nreal-time factor: %.2f\n", frames,
               seconds, fps, fps / 50.0);
    }
    if (!screenshot.empty() && !gfx.writeBmp(screenshot)) {
        fprintf(stderr, "Cannot write %s\n", screenshot.c_str());
        return 1;
    }
    return 0;
}
