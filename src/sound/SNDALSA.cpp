#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>

#include "config/Settings.h"
#include "sound/SoundOutput.h"

namespace {

// While a back-end is only being tried, the library's own complaints about
// missing cards would spoil the one-line report.
void silentErrors(const char*, int, const char*, int, const char*, ...) {}

struct AlsaStep {
    const char* name;
    int result;
};

void check(int result, const char* step)
{
    if (result < 0)
        throw AlsaStep{step, result};
}

} // namespace

SNDALSA::~SNDALSA()
{
    if (pcm)
        snd_pcm_close(pcm);
}

bool SNDALSA::init(bool quiet)
{
    snd_pcm_hw_params_t* hwParams = nullptr;
    if (quiet)
        snd_lib_error_set_handler(silentErrors);
    bool ok = true;
    try {
        check(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0), "open default");
        check(snd_pcm_hw_params_malloc(&hwParams), "alloc params");
        check(snd_pcm_hw_params_any(pcm, hwParams), "init params");
        check(snd_pcm_hw_params_set_access(pcm, hwParams, SND_PCM_ACCESS_RW_INTERLEAVED), "set access type");
        check(snd_pcm_hw_params_set_format(pcm, hwParams, SND_PCM_FORMAT_S16_LE), "set sample format");
        unsigned rate = unsigned(this->rate);
        check(snd_pcm_hw_params_set_rate_near(pcm, hwParams, &rate, nullptr), "set frequency");
        if (int(rate) != this->rate) {
            // The mixer's frame buffer holds 1952 samples: 97600 Hz at most.
            if (quiet || rate < 50 || rate > 97600)
                throw AlsaStep{"Unsupported frequency", -EINVAL};
            this->rate = int(rate);
            printf("\n#Changing frequency to %i# ", int(rate));
        }
        check(snd_pcm_hw_params_set_channels(pcm, hwParams, 2), "set channels");
        unsigned bufferTime = 0;
        check(snd_pcm_hw_params_set_buffer_time_near(pcm, hwParams, &bufferTime, nullptr), "set buffer time");
        printf("\n#Sets %i usec buffer time# ", int(bufferTime));
        unsigned periodTime = 0;
        check(snd_pcm_hw_params_set_period_time_near(pcm, hwParams, &periodTime, nullptr), "set period time");
        printf("\n#Sets %i usec period time# ", int(periodTime));
        check(snd_pcm_hw_params(pcm, hwParams), "set params");
        canPause = snd_pcm_hw_params_can_pause(hwParams);
        snd_pcm_hw_params_free(hwParams);
        hwParams = nullptr;
        check(snd_pcm_prepare(pcm), "playback prepare");
    } catch (const AlsaStep& step) {
        if (!quiet)
            printf("ALSA: %s failed (%s)\n", step.name, snd_strerror(step.result));
        if (pcm)
            snd_pcm_close(pcm);
        pcm = nullptr;
        if (hwParams)
            snd_pcm_hw_params_free(hwParams);
        ok = false;
    }
    if (quiet)
        snd_lib_error_set_handler(nullptr);
    return ok;
}

void SNDALSA::write(const uint32_t* samples, int count)
{
    if (paused || !pcm || !samples || count <= 0)
        return;
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, snd_pcm_uframes_t(count));
    // After an underrun or an error the device needs preparing again; the
    // rest of this frame is lost.
    if (written < count)
        snd_pcm_prepare(pcm);
}

void SNDALSA::pause(bool on)
{
    if (!pcm) {
        paused = on;
        return;
    }
    if (on)
        paused = true;
    if (canPause) {
        snd_pcm_pause(pcm, on ? 1 : 0);
        if (!on)
            paused = false;
    } else if (on) {
        snd_pcm_drop(pcm);
    } else {
        paused = false;
    }
}
