#pragma once
// The sound chip of the 128K machines on the bus: #FFFD selects a register
// (and reads it back), #BFFD writes it. The chip itself is AyChip.

#include <array>
#include <cstdint>

#include "bus/Device.h"
#include "sound/AyChip.h"

class AY : public Device, public SoundDevice {
public:
    using Generators = AyChip::Generators;
    static constexpr const std::array<std::array<int, 32>, 2>& volume = AyChip::volume;

    AY();

    void reset() override;
    bool readPort(uint16_t port, uint8_t* value) override;
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer& gfx, bool running) override;
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;
    void render(int* left, int* right, int span) override { chip.render(left, right, span); }

    // A store to register reg (0..15) as #BFFD makes it.
    void writeRegister(int reg, uint8_t value) { selected().writeRegister(reg, value); }

    int index = 0;  // selected register
    AyChip chip;
    // The chip's registers and generators.
    std::array<uint8_t, 16>& regs = chip.regs;
    Generators& gen = chip.gen;

private:
    // The chip the ports reach: the only one, until a second sits beside it.
    AyChip& selected() { return chip; }

};
