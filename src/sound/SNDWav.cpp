#include <algorithm>

#include "config/Settings.h"
#include "sound/SoundOutput.h"
#include "machine/LittleEndian.h"

namespace {

constexpr int headerSize = 44;

} // namespace

SNDWav::~SNDWav()
{
    if (file)
        fclose(file);
}

bool SNDWav::init(bool quiet)
{
    frequency_ = settings.soundFrequency;
    samplesWritten_ = 0;
    if (path_.empty())
        return true;
    file = fopen(path_.c_str(), "wb");
    if (!file) {
        if (!quiet)
            printf("WAV: fopen(\"%s\") failed\n", path_.c_str());
        return false;
    }
    updateHeader();
    return true;
}

void SNDWav::updateHeader()
{
    const uint32_t dataBytes = samplesWritten_ * 4;
    uint8_t h[headerSize] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(h + 4, 36 + dataBytes);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);  // stereo
    put32(h + 24, uint32_t(frequency_));
    put32(h + 28, uint32_t(frequency_) * 4);
    put16(h + 32, 4);  // bytes per sample frame
    put16(h + 34, 16); // bits per channel
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    put32(h + 40, dataBytes);
    fseek(file, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, file);
    fseek(file, 0, SEEK_END);
}

void SNDWav::write(const uint32_t* samples, int count)
{
    if (!file || !samples || count <= 0)
        return;
    // WAV wants plain signed samples: take the bias off both channels.
    uint8_t chunk[256 * 4];
    int done = 0;
    while (done < count) {
        const int n = std::min(count - done, 256);
        for (int i = 0; i < n; ++i)
            put32(chunk + i * 4, samples[done + i] ^ 0x80008000u);
        if (fwrite(chunk, 4, size_t(n), file) != size_t(n))
            return;
        done += n;
        samplesWritten_ += uint32_t(n);
    }
    updateHeader();
    fflush(file);
}
