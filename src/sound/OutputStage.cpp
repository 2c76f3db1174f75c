#include "sound/OutputStage.h"

#include <algorithm>
#include <cmath>

void OutputStage::setFrequency(int frequency)
{
    pole_ = std::exp(-2.0 * M_PI * CutoffHz / double(frequency > 0 ? frequency : 44100));
}

int16_t OutputStage::bend(double level)
{
    constexpr double top = 32767.0, knee = Knee, room = top - knee;
    const double size = std::fabs(level);
    // tanh meets the straight line with the same slope at the knee and
    // never reaches the top.
    const double bent = knee + room * std::tanh((size - knee) / room);
    const long v = std::lrint(std::min(bent, top));
    return int16_t(level < 0 ? -v : v);
}

void OutputStage::processHeld(double l, double r, double gain, uint32_t* out, int n)
{
    int i = 0;
    // Sample by sample until every further output is 0: the input stands
    // still, no fade moves the gain, and the decaying output, which only
    // shrinks, already rounds to 0 at the full gain.
    auto silent = [&] {
        return primed_ && inL_ == l && inR_ == r && fadeStep_ == 0 && std::fabs(outL_ * gain) < 0.5 &&
               std::fabs(outR_ * gain) < 0.5;
    };
    while (i < n && !silent())
        out[i++] = process(l, r, gain);
    if (i == n)
        return;
    std::fill(out + i, out + n, 0u);
    const double decay = std::pow(pole_, n - i);
    outL_ *= decay;
    outR_ *= decay;
}

void OutputStage::stepFade()
{
    fade_ += fadeStep_;
    if (fade_ <= 0 || fade_ >= 1) {
        fade_ = fade_ <= 0 ? 0 : 1;
        fadeStep_ = 0;
    }
}
