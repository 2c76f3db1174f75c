#pragma once
// The host end of the sound path: opens an audio device and takes one frame
// of stereo samples at a time. A sample is a 32-bit word, left channel in
// bits 0-15 and right in bits 16-31, each a plain signed 16-bit value.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "io/SafeWrite.h"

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
    // Takes no samples at all, so none need be mixed for it.
    virtual bool silent() const { return false; }
    // How long the frames now written last, for a back-end that keeps time
    // by the clock rather than by the samples it plays.
    virtual void setFrameTime(std::chrono::nanoseconds) {}

    // The sample rate to open at; a back-end that settles on another leaves
    // that here.
    int rate = 44100;
};

// Silent: takes nothing and paces the machine by the clock, 20 ms a frame
// (or what the machine's own clock makes a frame).
class SNDNoSound : public SoundOutput {
public:
    bool init(bool) override { return true; }
    void write(const uint32_t* samples, int count) override;
    void pause(bool) override {}
    const char* name() const override { return "none"; }
    bool silent() const override { return true; }
    void setFrameTime(std::chrono::nanoseconds frame) override { frame_ = frame; }

private:
    std::chrono::steady_clock::time_point due_{};  // when the next frame may go
    std::chrono::nanoseconds frame_ = std::chrono::milliseconds(20);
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
// without a window and for listening to the machine in tests. It is
// recorded beside its name and put in place by finish(), so a recording
// that fails never replaces an earlier file with a broken one.
class SNDWav : public SoundOutput {
public:
    // The RIFF size field, 36 + the data bytes, is 32 bits: a recording
    // stops at the last whole sample that keeps it from wrapping.
    static constexpr uint32_t MaxDataBytes = (0xFFFFFFFFu - 36) & ~3u;

    explicit SNDWav(std::string path = {}, uint32_t maxDataBytes = MaxDataBytes)
        : path_(std::move(path)), maxDataBytes_(maxDataBytes & ~3u)
    {
    }
    ~SNDWav() override { finish(); }
    bool init(bool quiet) override;
    void write(const uint32_t* samples, int count) override;
    void pause(bool) override {}
    const char* name() const override { return "WAV"; }

    // Completes the header and puts the file in place. False, with a
    // message, when the recording could not be written; later calls give the
    // same answer.
    bool finish();

    int frequency() const { return frequency_; }
    uint32_t samplesWritten() const { return samplesWritten_; }

private:
    void failed(const std::string& reason);

    std::string path_;
    uint32_t maxDataBytes_;
    SafeWrite file_;
    int frequency_ = 0;
    uint32_t samplesWritten_ = 0;
    bool failed_ = false;
    bool full_ = false;
};
