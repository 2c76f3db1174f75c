#pragma once
// Mixes every sound device into 16-bit stereo frames, one frame of samples
// per emulated frame, and hands each finished frame to the host back-end,
// whose write is what holds the machine to real time.
//
// The frame buffer holds the mix as the devices' levels stand at each
// update, biased by 0x8000. What the back-end gets comes through the output
// stage: from that mix, or with SOUND/BandLimited from the band-limited
// path beside it, which hears every change at its time.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bus/Device.h"
#include "sound/BandLimiter.h"
#include "sound/OutputStage.h"
#include "sound/SoundOptions.h"
#include "sound/SoundOutput.h"

class SoundManager : public TimetricDevice {
public:
    static constexpr int BufferSamples = 1952;  // a frame at up to 97600 Hz
    static constexpr uint32_t Silence = 0x80008000u;

    // Uses the given back-end (the silent one when it cannot be opened).
    // Without one, chooses by the options' device: the one it names, or
    // ALSA, OSS and the silent one in turn. The options' rate is asked of
    // the back-end; the frame length is TicksPerFrame.
    explicit SoundManager(const SoundOptions& options = {}, int ticksPerFrame = 71680,
                          std::unique_ptr<SoundOutput> output = nullptr);
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void startFrame() override;
    void update(int ticks) override;
    void endFrame() override;

    // Level, band limiting, clock and frame length from the next frame on;
    // the device and its rate stay as they were opened.
    void configure(const SoundOptions& options, int ticksPerFrame);

    void addDevice(SoundDevice* device);
    void removeDevice(SoundDevice* device);
    // In the order they are mixed.
    const std::vector<SoundDevice*>& soundDevices() const { return devices; }
    // The T-state of this frame up to which the devices were rendered: part
    // of the machine's state, since each render advances them by the span
    // since the last.
    int renderedTicks() const { return lastTick; }
    void setRenderedTicks(int ticks);
    // Fades the stream out before the back-end pauses, and in again after.
    void setPaused(bool on);

    SoundOutput& soundOutput() { return *output; }
    // Hears every batch the back-end is handed, as signed samples (null for
    // the silent back-end's silence): a recording of the run.
    using Tap = std::function<void(const uint32_t* samples, int count)>;
    void setTap(Tap t) { tap = std::move(t); }
    // The frame being mixed; empty with the silent back-end.
    const uint32_t* samples() const { return buffer.empty() ? nullptr : buffer.data(); }
    // The frame as the back-end was last handed it: signed samples.
    const std::vector<uint32_t>& lastOutput() const { return out; }
    // update has samples to make: a back-end that takes them, and a frame started.
    bool mixing() const { return !buffer.empty() && frameSize != 0; }
    // Samples a frame: 0 until the first frame starts.
    int frameSamples() const { return frameSize; }
    uint32_t minimumSpan() const { return minSpan; }
    int frequency() const { return freq; }
    // T-states a second of emulated time: TicksPerFrame x 50, or with
    // ULA/RealClock the Z80's clock.
    int64_t ticksASecond() const { return ticksPerSecond; }

private:
    void open(std::unique_ptr<SoundOutput> chosen, bool quiet);
    void renderBandLimited(int64_t span, int64_t* left, int64_t* right);
    // Hands the frame just mixed, S samples, through the output stage.
    // holding: the last level again, as the stream fades.
    void handOver(int samples, bool holding = false);

    struct Told {
        bool known = false;  // the device's level has been heard once
        int64_t left = 0, right = 0;
    };

    int lastTick = 0;
    int writePos = 0;
    uint32_t minSpan = 1;
    std::vector<uint32_t> buffer;
    std::unique_ptr<SoundOutput> output;
    Tap tap;
    std::vector<SoundDevice*> devices;
    int frameSize = 0;           // S: fixed at the first frame
    int thisFrame = 0;           // samples of the frame being mixed
    int64_t carry = 0;           // with RealClock: the frame's start between two samples
    int64_t nextCarry = 0;
    bool bandLimited = false;    // this frame goes the band-limited way
    bool mixedAny = false;       // an update has produced since the start
    std::vector<uint32_t> out;   // the frame for the back-end
    std::vector<int64_t> levelL, levelR;
    OutputStage stage;
    BandLimiter limiter;
    LevelSteps steps;
    std::vector<Told> told;      // per device, in devices' order
    int freq = 0;                // F, as the back-end was opened with it
    SoundOptions options_;
    int framing_ = 71680;        // TPF as configured, taken at the start of every frame
    int ticksPerFrame = 0;       // TPF of the frame being mixed
    int64_t ticksPerSecond = 0;  // TPF x 50
};
