#pragma once
// Covox on #FB and #DD, the four-channel Soundrive, and the speaker bit of
// #FE. Levels hold from one port write to the next; no timing of their own.

#include <array>
#include <cstdint>
#include <memory>

#include "bus/Device.h"

class SoundManager;

class DAC : public SoundDevice, public Device {
public:
    // The speaker: bit 4 of every write to an even port.
    class Beeper : public SoundDevice, public Device {
    public:
        Beeper(Computer* owner, IOManager& bus) : Device(owner, bus, false) {}
        void render(int* left, int* right, int span) override;
        void reset() override {}
        bool readPort(uint16_t, uint8_t*) override { return false; }
        bool writePort(uint16_t port, uint8_t value) override;
        void showState(FrameBuffer&, bool) override {}

        int level = 0;  // 0 or 255
    };

    // The beeper goes on the normal list of the bus, the DAC itself on the
    // late one, and both into the mix, the beeper first.
    DAC(Computer* owner, IOManager& bus, SoundManager& sound);
    ~DAC() override;

    void render(int* left, int* right, int span) override;
    void reset() override;
    bool readPort(uint16_t, uint8_t*) override { return false; }
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer&, bool) override {}

    Beeper& beeper() { return *beeper_; }
    int covoxFB = 0;
    int covoxDD = 0;
    std::array<int, 4> soundrive{};  // A #0F, B #1F (left); C #4F, D #5F (right)

private:
    SoundManager& sound;
    std::unique_ptr<Beeper> beeper_;
};
