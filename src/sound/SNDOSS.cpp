#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "config/Settings.h"
#include "sound/SoundOutput.h"

SNDOSS::~SNDOSS()
{
    if (fd >= 0)
        ::close(fd);
}

int SNDOSS::fragmentRequest(int frequency)
{
    const int shift = frequency <= 8000 ? 8 : frequency <= 16000 ? 9 : frequency <= 32000 ? 10 : 11;
    return 0x00080000 | shift;
}

bool SNDOSS::init(bool quiet)
{
    try {
        fd = ::open("/dev/dsp", O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            throw "open(\"/dev/dsp\")";
        int format = AFMT_S16_LE;
        if (ioctl(fd, SNDCTL_DSP_SETFMT, &format) < 0)
            throw "SNDCTL_DSP_SETFMT";
        format = AFMT_S16_LE;
        if (ioctl(fd, SNDCTL_DSP_SETFMT, &format) < 0 || format != AFMT_S16_LE)
            throw "SNDCTL_DSP_SAMPLESIZE";
        int stereo = 1;
        if (ioctl(fd, SNDCTL_DSP_STEREO, &stereo) < 0)
            throw "SNDCTL_DSP_STEREO";
        int speed = rate;
        if (ioctl(fd, SNDCTL_DSP_SPEED, &speed) < 0)
            throw "SNDCTL_DSP_SPEED";
        int fragments = fragmentRequest(rate);
        if (ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragments) < 0)
            throw "SNDCTL_DSP_SETFRAGMENT";
        return true;
    } catch (const char* step) {
        if (!quiet)
            printf("OSS: %s failed\n", step);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        return false;
    }
}

void SNDOSS::write(const uint32_t* samples, int count)
{
    if (fd < 0 || !samples || count <= 0)
        return;
    const int bytes = count * 4;
    audio_buf_info info;
    while (ioctl(fd, SNDCTL_DSP_GETOSPACE, &info) >= 0 && info.bytes < bytes)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // A short write loses the rest of the frame; the next one starts afresh.
    [[maybe_unused]] ssize_t written = ::write(fd, samples, bytes);
}
