#pragma once
// What every back-end and the WAV writer hear: the mixed levels with their
// constant offset taken off as the machine's output capacitor does, brought
// to the SOUND/Volume level, and limited so that nothing wraps. Out come
// plain signed 16-bit stereo samples, left in bits 0-15, right in 16-31.

#include <cstdint>

class OutputStage {
public:
    // The corner of the offset-removing high-pass: far below hearing, so a
    // 20 Hz tone loses a quarter of a decibel.
    static constexpr double CutoffHz = 5.0;
    // Past this the limiter bends the level towards the sample range.
    static constexpr int Knee = 24576;
    static constexpr int FadeSamples = 256;

    explicit OutputStage(int frequency = 44100) { setFrequency(frequency); }
    void setFrequency(int frequency);

    // One sample of the summed device levels. The first sample after a
    // restart is taken as the resting level: the output starts at 0.
    uint32_t process(double left, double right, double gain)
    {
        if (!primed_) {
            // Carries on from the output as it stands: 0 at the very start.
            inL_ = left;
            inR_ = right;
            primed_ = true;
        }
        outL_ = pole_ * (outL_ + left - inL_);
        outR_ = pole_ * (outR_ + right - inR_);
        inL_ = left;
        inR_ = right;
        if (fadeStep_ != 0)
            stepFade();
        const double g = gain * fade_;
        const uint16_t outLeft = uint16_t(limit(outL_ * g));
        const uint16_t outRight = uint16_t(limit(outR_ * g));
        return outLeft | uint32_t(outRight) << 16;
    }
    // n samples of an input held at (left, right) into out: what n calls of
    // process give. Once the high-pass has decayed below the last half step
    // of the output, the rest is silence and the decay is taken in one
    // multiplication (its state then differs from n single steps only by
    // the rounding of that power).
    void processHeld(double left, double right, double gain, uint32_t* out, int n);
    // The last input once more.
    uint32_t hold(double gain) { return process(inL_, inR_, gain); }

    // The next input is a new kind of level (the other mixing path): it
    // carries on from where the output stands instead of jumping.
    void restart() { primed_ = false; }
    // The output fades from where it stands to 0, or back up, over
    // FadeSamples samples, so that a stream that stops or starts makes no
    // step.
    void fadeOut() { fadeStep_ = -1.0 / FadeSamples; }
    void fadeIn() { fadeStep_ = 1.0 / FadeSamples; }
    bool faded() const { return fade_ <= 0.0; }

    // The limiter alone: linear up to Knee, then bent smoothly so that no
    // value, however large, passes the sample range.
    static int16_t limit(double level)
    {
        if (level <= Knee && level >= -Knee)  // rounded half away from 0: no call into the library
            return int16_t(level < 0 ? int(level - 0.5) : int(level + 0.5));
        return bend(level);
    }

private:
    static int16_t bend(double level);
    void stepFade();

    double pole_ = 0;
    bool primed_ = false;
    double inL_ = 0, inR_ = 0;    // the last input
    double outL_ = 0, outR_ = 0;  // the high-pass's last output
    double fade_ = 1.0;
    double fadeStep_ = 0;
};
