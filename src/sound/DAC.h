#pragma once
// Covox on #FB and #DD, the four-channel Soundrive, and the speaker bit of
// #FE. Levels hold from one port write to the next; no timing of their own.

#include <array>
#include <cstdint>
#include <memory>

#include "bus/Device.h"

class DAC : public SoundDevice, public Device {
public:
    // The speaker: bit 4 of every write to an even port.
    class Beeper : public SoundDevice, public Device {
    public:
        void render(int* left, int* right, int span) override;
        void reset() override {}
        bool readPort(uint16_t, uint8_t*) override { return false; }
        bool writePort(uint16_t port, uint8_t value) override;
        void showState(FrameBuffer&, bool) override {}
        void saveState(StateWriter& out) const override;
        bool loadState(StateReader& in) override;

        int level = 0;  // 0 or 255
    };

    DAC();

    void render(int* left, int* right, int span) override;
    void reset() override;
    bool readPort(uint16_t, uint8_t*) override { return false; }
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer&, bool) override {}
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    Beeper& beeper() { return *beeper_; }
    int covoxFB = 0;
    int covoxDD = 0;
    std::array<int, 4> soundrive{};  // A #0F, B #1F (left); C #4F, D #5F (right)

private:
    std::unique_ptr<Beeper> beeper_;
};
