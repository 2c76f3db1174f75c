#pragma once
// Band-limited sound: every change of a device's level goes in as a step
// whose edge is smoothed by a windowed sinc, placed at the change's exact
// time between two samples. The samples are then the devices' output
// integrated against a low-pass, so tones far above hearing leave nothing
// behind instead of folding back as audible tones, as sampling the level
// at one instant does.
//
// Changes are kept as differences and summed on the way out, so a step costs
// Taps additions per side and a sample one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class BandLimiter {
public:
    static constexpr int Taps = 32;
    static constexpr int Phases = 256;     // positions between two samples
    static constexpr int Unity = 1 << 15;  // each phase's taps sum to this
    // A step shows in the output this many samples after its time.
    static constexpr int Delay = Taps / 2;

    // Room for frames of up to `samples` samples; clears everything.
    void resize(int samples);
    int capacity() const { return capacity_; }

    // A change of the level by (left, right) at sample index + phase /
    // Phases of the frame being filled.
    void step(int index, int phase, int left, int right)
    {
        if (index < 0)
            index = phase = 0;
        if (index > capacity_)
            index = capacity_;
        if (index + Taps > high_)
            high_ = index + Taps;
        const int32_t* k = kernel()[size_t(phase)].data();
        int64_t* l = &diffL_[size_t(index)];
        int64_t* r = &diffR_[size_t(index)];
        for (int j = 0; j < Taps; ++j) {
            l[j] += int64_t(left) * k[j];
            r[j] += int64_t(right) * k[j];
        }
    }

    // The level of the first n samples of the frame, in Unity units, into
    // left and right; what the later changes left behind moves to the front
    // for the next frame.
    void take(int n, int64_t* left, int64_t* right);
    // No change waits to be taken: every sample of the next take is the
    // level as it stands, which is (levelLeft(), levelRight()).
    bool settled() const { return high_ == 0; }
    int64_t levelLeft() const { return sumL_; }
    int64_t levelRight() const { return sumR_; }

    using Row = std::array<int32_t, Taps>;
    static const std::vector<Row>& kernel();

private:
    int capacity_ = 0;
    std::vector<int64_t> diffL_, diffR_;  // capacity_ + Taps entries
    int64_t sumL_ = 0, sumR_ = 0;
    int high_ = 0;  // every difference from here on is 0
};

// What a sound device tells the band-limited path while it renders: each
// change of its level, at its time. Handed to SoundDevice::renderSteps by
// the sound manager.
class LevelSteps {
public:
    // T-states from the frame's start to the span's start: the frame number
    // of a time the device noted itself, less this, is its offset.
    int start() const { return from_; }
    // The device's level changed by (left, right) `offset` T-states into the
    // span.
    void change(int offset, int left, int right)
    {
        if (!limiter_ || (left | right) == 0)
            return;
        emittedL_ += left;
        emittedR_ += right;
        int64_t at = carry_ + (int64_t(from_) + offset) * frequency_;
        if (at < 0)
            at = 0;
        const int64_t index = at / ticksPerSecond_;
        const int phase = int((at % ticksPerSecond_) * BandLimiter::Phases / ticksPerSecond_);
        limiter_->step(int(index < INT32_MAX ? index : INT32_MAX), phase, left, right);
    }

private:
    friend class SoundManager;
    BandLimiter* limiter_ = nullptr;  // null: changes are dropped
    int from_ = 0;
    int64_t carry_ = 0;
    int64_t frequency_ = 44100;
    int64_t ticksPerSecond_ = 3584000;
    int64_t emittedL_ = 0, emittedR_ = 0;
};
