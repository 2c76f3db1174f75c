#pragma once
// The host end of the sound path: opens an audio device and takes one frame
// of stereo samples at a time. A sample is a 32-bit word, left channel in
// bits 0-15 and right in bits 16-31, each a level biased by 0x8000.

#include <cstdint>
#include <cstdio>
#include <string>

struct _snd_pcm;

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // quiet: report nothing on failure (the back-end is only being tried).
    virtual bool init(bool quiet) = 0;
    // Returns once the device has taken the samples (or gave up on them).
    virtual void write(const uint32_t* samples, int count) = 0;
    virtual void pause(bool on) = 0;
    virtual const char* name() const = 0;
};

// Silent: takes nothing and paces the machine by the clock, 20 ms a frame.
class SNDNoSound : public SoundOutput {
public:
    bool init(bool) override { return true; }
    void write(const uint32_t* samples, int count) override;
    void pause(bool) override {}
    const char* name() const override { return "none"; }
};

// /dev/dsp.
class SNDOSS : public SoundOutput {
public:
    ~SNDOSS() override;
    bool init(bool quiet) override;
    void write(const uint32_t* samples, int count) override;
    void pause(bool) override {}
    const char* name() const override { return "OSS"; }

    // The fragment request for a sample rate: 8 fragments of 2^N bytes.
    static int fragmentRequest(int frequency);

private:
    int fd = -1;
};

// ALSA's "default" PCM, written in blocking mode: the write paces the machine.
class SNDALSA : public SoundOutput {
public:
    ~SNDALSA() override;
    bool init(bool quiet) override;
    void write(const uint32_t* samples, int count) override;
    void pause(bool on) override;
    const char* name() const override { return "ALSA"; }

private:
    _snd_pcm* pcm = nullptr;
    bool paused = false;
    bool canPause = false;
};

// Never waits: writes a 16-bit stereo WAV file at the sample rate it was
// opened with, or, with an empty path, throws the samples away. For runs
// without a window and for listening to the machine in tests. The file holds
// the mixed levels as plain signed samples (the bias taken off), and its
// header is brought up to date after every frame so that the file is
// complete whenever the program stops.
class SNDWav : public SoundOutput {
public:
    explicit SNDWav(std::string path = {}) : path_(std::move(path)) {}
    ~SNDWav() override;
    bool init(bool quiet) override;
    void write(const uint32_t* samples, int count) override;
    void pause(bool) override {}
    const char* name() const override { return "WAV"; }

    int frequency() const { return frequency_; }
    uint32_t samplesWritten() const { return samplesWritten_; }

private:
    void updateHeader();

    std::string path_;
    FILE* file = nullptr;
    int frequency_ = 0;
    uint32_t samplesWritten_ = 0;
};
