#pragma once
// The sound chip of the 128K machines on the bus: #FFFD selects a register
// (and reads it back), #BFFD writes it. The chip itself is AyChip. With
// SOUND/TurboSound a second chip sits beside the first, as on the boards
// Pentagon owners fit: #FF written to #FFFD puts the ports on chip 0, #FE on
// chip 1, and both are heard.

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
    void render(int* left, int* right, int span) override;
    void renderSteps(int* left, int* right, int span, LevelSteps& steps) override;

    // Both chips take the chip options; a second chip put away keeps its
    // registers for when it comes back.
    void configure(const SoundOptions& options);
    const SoundOptions& options() const { return options_; }

    // A store to register reg (0..15) as #BFFD makes it.
    void writeRegister(int reg, uint8_t value) { selected().writeRegister(reg, value); }

    int index = 0;  // selected register of chip 0
    AyChip chip;
    // The chip's registers and generators.
    std::array<uint8_t, 16>& regs = chip.regs;
    Generators& gen = chip.gen;

    // TurboSound: the second chip, its own selected register, and which
    // chip the ports reach (0 or 1).
    AyChip second;
    int secondIndex = 0;
    int current = 0;

    // The chip the ports reach: the second only while TurboSound is on.
    AyChip& selected() { return turbo() && current ? second : chip; }
    int& selectedIndex() { return turbo() && current ? secondIndex : index; }

private:
    bool turbo() const { return options_.turboSound; }
    SoundOptions options_;
    template <class Self, class IO>
    static void describe(Self& self, IO& io);
    void showRegisters(FrameBuffer& gfx, int x, const AyChip& shown, const char* title);
    void showBars(FrameBuffer& gfx, int x, int y, const AyChip& shown);
};
