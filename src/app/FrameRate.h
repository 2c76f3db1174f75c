#pragma once
#include <cstdint>

// Frames per second in tenths, measured every 10 frames from a wrapping
// 32-bit microsecond clock.
class FrameRate {
public:
    // framesPerStep: 1 in normal mode, the frames skipped in fast mode.
    void measure(uint32_t nowMicros, uint32_t framesPerStep)
    {
        const uint32_t delta = nowMicros - last_;
        last_ = nowMicros;
        // Two measurements in the same microsecond cannot be rated. Rounded
        // to the nearest tenth, so that a steady 50 frames a second shows
        // as 50.0 whichever side of 200 ms the host woke.
        if (delta != 0)
            fpsTenths_ = uint32_t((uint64_t(framesPerStep) * 100000000ull + delta / 2) / delta);
    }
    uint32_t fpsTenths() const { return fpsTenths_; }

private:
    uint32_t fpsTenths_ = 0;
    uint32_t last_ = 0;
};

// The host clock in microseconds, as the measurement wants it.
uint32_t microsNow();
