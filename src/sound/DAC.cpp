#include "sound/DAC.h"

#include <algorithm>

#include "bus/DeviceState.h"
#include "sound/BandLimiter.h"
#include "sound/SoundLevel.h"

void LevelChanges::tell(LevelSteps& steps, int span, int* toldLeft, int* toldRight)
{
    for (int i = 0; i < count_; ++i) {
        const Change& c = changes_[size_t(i)];
        // A write from before the span (the machine ran without sound) is
        // heard at its start.
        const int offset = std::clamp(int(c.at) - steps.start(), 0, std::max(span, 0));
        steps.change(offset, c.left - *toldLeft, c.right - *toldRight);
        *toldLeft = c.left;
        *toldRight = c.right;
    }
    count_ = 0;
}

DAC::DAC() : beeper_(std::make_unique<Beeper>()) {}

void DAC::reset()
{
    covoxFB = covoxDD = 0;
    soundrive = {};
    noteChange();
}

bool DAC::writePort(uint16_t port, uint8_t value)
{
    const uint8_t low = uint8_t(port);
    // #0F, #1F, #4F, #5F: bits 4 and 6 pick the channel.
    if ((low & 0xAF) == 0x0F) {
        soundrive[((low >> 4) & 1) | ((low >> 5) & 2)] = value;
        noteChange();
        return false;
    }
    if (port & 4) {
        if (low != 0xDD)
            return true;
        covoxDD = value;
        noteChange();
        return false;
    }
    covoxFB = value;
    noteChange();
    return false;
}

void DAC::noteChange()
{
    if (!clock_)
        return;
    int l = 0, r = 0;
    levels(&l, &r);
    changes_.add(*clock_, l, r);
}

void DAC::render(int* left, int* right, int)
{
    changes_.clear();
    levels(left, right);
}

std::array<int, 10> DAC::madeOf() const
{
    return {volumes_.covoxFB, volumes_.covoxDD, volumes_.soundrive, covoxFB, covoxDD,
            soundrive[0], soundrive[1], soundrive[2], soundrive[3], 0};
}

void DAC::renderSteps(int* left, int* right, int span, LevelSteps& steps)
{
    if (changes_.empty()) {
        const std::array<int, 10> now = madeOf();
        if (now == toldFrom_) {
            *left = toldLeft_;
            *right = toldRight_;
            return;
        }
        toldFrom_ = now;
    } else {
        toldFrom_ = madeOf();
    }
    changes_.tell(steps, span, &toldLeft_, &toldRight_);
    levels(left, right);
    steps.change(span, *left - toldLeft_, *right - toldRight_);
    toldLeft_ = *left;
    toldRight_ = *right;
}

void DAC::levels(int* left, int* right) const
{
    // 64-bit, so that no volume can overflow the sum.
    const int64_t base = int64_t(volumes_.covoxFB) * covoxFB + int64_t(volumes_.covoxDD) * covoxDD;
    const int64_t l = base + int64_t(volumes_.soundrive) * (soundrive[0] + soundrive[1]);
    const int64_t r = base + int64_t(volumes_.soundrive) * (soundrive[2] + soundrive[3]);
    *left = clampLevel(l * 128 / 400 - 32768);
    *right = clampLevel(r * 128 / 400 - 32768);
}

// The tape is a quarter of the speaker's swing on top of it.
int DAC::Beeper::levelFor(int bit) const
{
    return clampLevel(int64_t(volume) * (bit + (ear ? 64 : 0)) * 64 / 100);
}

void DAC::Beeper::earChanged(uint32_t at, int bit)
{
    if (bit == ear)
        return;
    ear = bit;
    const int l = levelFor(level);
    changes_.add(at, l, l);
}

void DAC::Beeper::render(int* left, int* right, int)
{
    if (catchUp)
        catchUp(catchUpTarget);
    changes_.clear();
    *left = *right = levelFor(level);
}

void DAC::Beeper::renderSteps(int* left, int* right, int span, LevelSteps& steps)
{
    if (catchUp)
        catchUp(catchUpTarget);
    const int madeOf = volume << 9 | ear << 8 | level;
    if (changes_.empty() && madeOf == toldFrom_) {
        *left = toldLeft_;
        *right = toldRight_;
        return;
    }
    toldFrom_ = madeOf;
    changes_.tell(steps, span, &toldLeft_, &toldRight_);
    *left = *right = levelFor(level);
    steps.change(span, *left - toldLeft_, *right - toldRight_);
    toldLeft_ = *left;
    toldRight_ = *right;
}

bool DAC::Beeper::writePort(uint16_t port, uint8_t value)
{
    if (!(port & 1)) {
        const int was = level;
        level = (value & 0x10) ? 255 : 0;
        if (clock && level != was) {
            const int l = levelFor(level);
            changes_.add(*clock, l, l);
        }
    }
    return true;
}
namespace {

template <class Self, class IO>
void describeBeeper(Self& beeper, IO& io)
{
    io.u8(beeper.level);
    io.check(beeper.level == 0 || beeper.level == 255);
}

template <class Self, class IO>
void describeDac(Self& dac, IO& io)
{
    io.u8(dac.covoxFB);
    io.u8(dac.covoxDD);
    for (auto& v : dac.soundrive)
        io.u8(v);
}

}  // namespace

void DAC::Beeper::saveState(StateWriter& out) const { describeBeeper(*this, out); }

bool DAC::Beeper::loadState(StateReader& in)
{
    describeBeeper(*this, in);
    return !in.failed();
}

void DAC::saveState(StateWriter& out) const { describeDac(*this, out); }

bool DAC::loadState(StateReader& in)
{
    describeDac(*this, in);
    return !in.failed();
}
