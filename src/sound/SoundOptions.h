#pragma once
// How the machine's sound is made and heard: the chips' levels, the devices
// fitted and the output. The machine hands each part its own share.

#include <array>
#include <string>

#include "config/Settings.h"

// One AY or YM chip.
struct AyOptions {
    bool ym = false;        // the YM2149's 32 linear levels, not the AY's 16
    bool fastClock = false; // generators step every 8 T-states, not 16 (a 3.5 MHz chip)
    std::array<int, 6> volume{90, 10, 50, 50, 10, 90};  // A left, A right, B left, B right, C left, C right
    bool operator==(const AyOptions&) const = default;
};

// The Covox, Soundrive and beeper levels, in per cent.
struct DacLevels {
    int covoxFB = 90;
    int covoxDD = 90;
    int soundrive = 90;
    int beeper = 90;
    bool operator==(const DacLevels&) const = default;
};

struct SoundOptions {
    std::string device = "/dev/dsp";  // the back-end chosen when none is handed in
    int frequency = 44100;
    int volume = 100;          // the output's level in per cent of the machine's own
    bool bandLimited = true;
    bool realClock = false;    // frames of TicksPerFrame T-states at 3.5 MHz, not 20 ms
    AyOptions ay;
    bool turboSound = false;   // a second AY beside the first
    LedPosition ledAY{2, 2};
    DacLevels dac;
    bool operator==(const SoundOptions&) const = default;
};
