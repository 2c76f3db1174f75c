#include "sound/DAC.h"

#include "bus/DeviceState.h"
#include "config/Settings.h"
#include "sound/SoundLevel.h"

DAC::DAC() : beeper_(std::make_unique<Beeper>()) {}

void DAC::reset()
{
    covoxFB = covoxDD = 0;
    soundrive = {};
}

bool DAC::writePort(uint16_t port, uint8_t value)
{
    const uint8_t low = uint8_t(port);
    // #0F, #1F, #4F, #5F: bits 4 and 6 pick the channel.
    if ((low & 0xAF) == 0x0F) {
        soundrive[((low >> 4) & 1) | ((low >> 5) & 2)] = value;
        return false;
    }
    if (port & 4) {
        if (low != 0xDD)
            return true;
        covoxDD = value;
        return false;
    }
    covoxFB = value;
    return false;
}

void DAC::render(int* left, int* right, int)
{
    // 64-bit, so that no volume in the settings file can overflow the sum.
    const int64_t base = int64_t(settings.covoxFBVolume) * covoxFB + int64_t(settings.covoxDDVolume) * covoxDD;
    const int64_t l = base + int64_t(settings.soundriveVolume) * (soundrive[0] + soundrive[1]);
    const int64_t r = base + int64_t(settings.soundriveVolume) * (soundrive[2] + soundrive[3]);
    *left = clampLevel(l * 128 / 400 - 32768);
    *right = clampLevel(r * 128 / 400 - 32768);
}

void DAC::Beeper::render(int* left, int* right, int)
{
    *left = *right = clampLevel(int64_t(settings.beeperVolume) * level * 64 / 100);
}

bool DAC::Beeper::writePort(uint16_t port, uint8_t value)
{
    if (!(port & 1))
        level = (value & 0x10) ? 255 : 0;
    return true;
}
void DAC::Beeper::saveState(StateWriter& out) const { out.put8(uint8_t(level)); }

bool DAC::Beeper::loadState(StateReader& in)
{
    level = in.get8();
    return level == 0 || level == 255;
}

void DAC::saveState(StateWriter& out) const
{
    for (int v : {covoxFB, covoxDD, soundrive[0], soundrive[1], soundrive[2], soundrive[3]})
        out.put8(uint8_t(v));
}

bool DAC::loadState(StateReader& in)
{
    for (int* v : {&covoxFB, &covoxDD, &soundrive[0], &soundrive[1], &soundrive[2], &soundrive[3]})
        *v = in.get8();
    return true;
}
