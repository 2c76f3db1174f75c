#include "sound/OutputStage.h"

#include <algorithm>
#include <cmath>

void OutputStage::setFrequency(int frequency)
{
    pole_ = std::exp(-2.0 * M_PI * CutoffHz / double(frequency > 0 ? frequency : 44100));
}

int16_t OutputStage::limit(double level)
{
    constexpr double top = 32767.0, knee = Knee, room = top - knee;
    const double size = std::fabs(level);
    if (size <= knee)  // rounded half away from 0: no call into the library
        return int16_t(level < 0 ? int(level - 0.5) : int(level + 0.5));
    // tanh meets the straight line with the same slope at the knee and
    // never reaches the top.
    const double bent = knee + room * std::tanh((size - knee) / room);
    const long v = std::lrint(std::min(bent, top));
    return int16_t(level < 0 ? -v : v);
}

uint32_t OutputStage::process(double l, double r, double gain)
{
    if (!primed_) {
        // Carries on from the output as it stands: 0 at the very start.
        inL_ = l;
        inR_ = r;
        primed_ = true;
    }
    outL_ = pole_ * (outL_ + l - inL_);
    outR_ = pole_ * (outR_ + r - inR_);
    inL_ = l;
    inR_ = r;
    if (fadeStep_ != 0) {
        fade_ += fadeStep_;
        if (fade_ <= 0 || fade_ >= 1) {
            fade_ = fade_ <= 0 ? 0 : 1;
            fadeStep_ = 0;
        }
    }
    const double g = gain * fade_;
    const uint16_t outLeft = uint16_t(limit(outL_ * g));
    const uint16_t outRight = uint16_t(limit(outR_ * g));
    return outLeft | uint32_t(outRight) << 16;
}
