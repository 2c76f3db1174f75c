#pragma once
// A WAV reader and a one-device fixture for the sound tests.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/IOManager.h"
#include "config/Settings.h"
#include "sound/AY.h"
#include "sound/DAC.h"
#include "sound/SoundManager.h"
#include "sound/SoundOutput.h"
#include "support/Scratch.h"

using support::readFile;

inline uint32_t le32(const std::vector<uint8_t>& b, size_t o)
{
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
}

inline uint16_t le16(const std::vector<uint8_t>& b, size_t o)
{
    return uint16_t(b[o] | b[o + 1] << 8);
}

struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> left, right;
};

// Only the layout our own writer produces: RIFF, fmt, data.
inline Wav readWav(const std::string& path)
{
    const auto b = readFile(path);
    Wav w;
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || std::string(b.begin() + 36, b.begin() + 40) != "data" ||
        le32(b, 4) != b.size() - 8 || le32(b, 40) != b.size() - 44 || le16(b, 20) != 1)
        return w;
    w.channels = le16(b, 22);
    w.rate = int(le32(b, 24));
    w.bits = le16(b, 34);
    for (size_t o = 44; o + 4 <= b.size(); o += 4) {
        w.left.push_back(int16_t(le16(b, o)));
        w.right.push_back(int16_t(le16(b, o + 2)));
    }
    return w;
}

// On the bus and in the mix as the machine puts them.
inline void attach(IOManager& bus, SoundManager& sound, AY& ay)
{
    bus.addDevice(&ay, true);
    sound.addDevice(&ay);
}

inline void attach(IOManager& bus, SoundManager& sound, DAC& dac)
{
    bus.addDevice(&dac.beeper(), false);
    bus.addDevice(&dac, true);
    sound.addDevice(&dac.beeper());
    sound.addDevice(&dac);
}

// One sound device D on a bus of its own, mixed by a sound manager that
// drops its samples, with the default options.
template <class D>
class OneSoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        sound = std::make_unique<SoundManager>(SoundOptions{}, 71680, std::make_unique<SNDWav>());
        testing::internal::GetCapturedStdout();
        device = std::make_unique<D>();
        attach(bus, *sound, *device);
    }
    void TearDown() override
    {
        sound.reset();
        device.reset();
    }

    IOManager bus;
    std::unique_ptr<SoundManager> sound;
    std::unique_ptr<D> device;
};
