#include <algorithm>

#include "config/Settings.h"
#include "sound/SoundOutput.h"
#include "io/LittleEndian.h"

namespace {

constexpr int HeaderSize = 44;

void makeHeader(uint8_t* h, int frequency, uint32_t dataBytes)
{
    const uint8_t start[16] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    std::copy(start, start + 16, h);
    put32(h + 4, 36 + dataBytes);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);  // stereo
    put32(h + 24, uint32_t(frequency));
    put32(h + 28, uint32_t(frequency) * 4);
    put16(h + 32, 4);  // bytes per sample frame
    put16(h + 34, 16); // bits per channel
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    put32(h + 40, dataBytes);
}

} // namespace

bool SNDWav::init(bool quiet)
{
    frequency_ = rate;
    samplesWritten_ = 0;
    if (path_.empty())
        return true;
    // The sizes are filled in by finish().
    uint8_t h[HeaderSize];
    makeHeader(h, frequency_, 0);
    if (!file_.open(path_) || !file_.write(h, sizeof h)) {
        if (!quiet)
            printf("WAV: writing %s failed: %s\n", path_.c_str(), file_.reason().c_str());
        file_.abort();
        failed_ = true;
        return false;
    }
    return true;
}

void SNDWav::failed(const std::string& reason)
{
    printf("WAV: writing %s failed: %s\n", path_.c_str(), reason.c_str());
    file_.abort();
    failed_ = true;
}

void SNDWav::write(const uint32_t* samples, int count)
{
    if (!file_.isOpen() || full_ || !samples || count <= 0)
        return;
    const uint32_t room = (maxDataBytes_ - samplesWritten_ * 4) / 4;
    const int take = uint32_t(count) > room ? int(room) : count;
    uint8_t chunk[256 * 4];
    for (int done = 0; done < take;) {
        const int n = std::min(take - done, 256);
        for (int i = 0; i < n; ++i)
            put32(chunk + i * 4, samples[done + i]);
        if (!file_.write(chunk, size_t(n) * 4)) {
            failed(file_.reason());
            return;
        }
        done += n;
        samplesWritten_ += uint32_t(n);
    }
    if (take < count) {
        full_ = true;
        printf("WAV: %s has reached the largest size a WAV file can have; the rest is not recorded\n",
               path_.c_str());
    }
}

bool SNDWav::finish()
{
    if (failed_)
        return false;
    if (!file_.isOpen())
        return true;
    uint8_t h[HeaderSize];
    makeHeader(h, frequency_, samplesWritten_ * 4);
    if (!file_.writeAt(0, h, sizeof h) || !file_.commit()) {
        failed(file_.reason());
        return false;
    }
    return true;
}
