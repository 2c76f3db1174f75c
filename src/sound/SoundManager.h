#pragma once
// Mixes every sound device into 16-bit stereo frames, one frame of samples
// per emulated frame, and hands each finished frame to the host back-end,
// whose write is what holds the machine to real time.

#include <cstdint>
#include <memory>
#include <vector>

#include "bus/Device.h"
#include "sound/SoundOutput.h"

class SoundManager : public TimetricDevice {
public:
    static constexpr int BufferSamples = 1952;  // a frame at up to 97600 Hz
    static constexpr uint32_t Silence = 0x80008000u;

    // Uses the given back-end (the silent one when it cannot be opened).
    // Without one, chooses by SOUND/Device: the one it names, or ALSA, OSS
    // and the silent one in turn.
    explicit SoundManager(std::unique_ptr<SoundOutput> output = nullptr);
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void startFrame() override;
    void update(int ticks) override;
    void endFrame() override;

    void addDevice(SoundDevice* device);
    void removeDevice(SoundDevice* device);
    // In the order they are mixed.
    const std::vector<SoundDevice*>& soundDevices() const { return devices; }
    // The T-state of this frame up to which the devices were rendered: part
    // of the machine's state, since each render advances them by the span
    // since the last.
    int renderedTicks() const { return lastTick; }
    void setRenderedTicks(int ticks);
    void setPaused(bool on);

    SoundOutput& soundOutput() { return *output; }
    // The frame being mixed; empty with the silent back-end.
    const uint32_t* samples() const { return buffer.empty() ? nullptr : buffer.data(); }
    // update has samples to make: a back-end that takes them, and a frame started.
    bool mixing() const { return !buffer.empty() && frameSize != 0; }
    // Samples a frame: 0 until the first frame starts.
    int frameSamples() const { return frameSize; }
    uint32_t minimumSpan() const { return minSpan; }
    int frequency() const { return freq; }

private:
    static int checkedFrequency();
    static int checkedTicksPerFrame();
    void open(std::unique_ptr<SoundOutput> chosen, bool quiet);

    int lastTick = 0;
    int writePos = 0;
    uint32_t minSpan = 1;
    std::vector<uint32_t> buffer;
    std::unique_ptr<SoundOutput> output;
    std::vector<SoundDevice*> devices;
    int frameSize = 0;           // S: fixed at the first frame
    int freq = 0;                // F, as the back-end was opened with it
    int ticksPerFrame = 0;       // TPF, taken at the start of every frame
    int64_t ticksPerSecond = 0;  // TPF x 50
};
