#pragma once
// The AY-3-8910 / YM2149 itself: sixteen registers, three tone channels, a
// noise generator and an envelope, mixed into a stereo level. Its
// generators run on emulated time, advanced by the T-states each render
// reports. It knows no ports: AY puts it on the bus.

#include <array>
#include <cstdint>

#include "sound/SoundOptions.h"

class LevelSteps;
class StateReader;
class StateWriter;

class AyChip {
public:
    // Everything the generators carry from one render to the next.
    struct Generators {
        uint64_t tick = 0;                // T-states rendered since reset
        std::array<uint32_t, 3> toneOut{};  // flip-flops of A, B, C: 0 or all ones
        uint32_t noiseOut = 0;            // 0 or all ones
        std::array<uint8_t, 3> amp{};     // fixed level index, 0 when the channel follows the envelope
        uint8_t envLevel = 0;             // 0..31
        std::array<uint16_t, 3> toneCount{};
        uint16_t noiseCount = 0;
        uint16_t envCount = 0;
        int envDir = 0;                   // +1 rising, -1 falling, 0 holding
        uint32_t noiseShift = 1;          // any start works but all ones, which locks up

        bool operator==(const Generators&) const = default;
    };

    // Level of each index 0..31: row 0 the AY's 16 logarithmic steps (each
    // value twice), row 1 the YM's 32 linear ones, index 1 silent on both.
    static const std::array<std::array<int, 32>, 2> volume;

    AyChip() { reset(); }

    // Registers cleared (R7 all ones: every tone and noise off) and the
    // generators stopped; the noise register runs on from where it was.
    void reset();
    // A store to register reg (0..15): masked to the register's width; R13
    // restarts the envelope.
    void writeRegister(int reg, uint8_t value);
    // Moves the generators on by span T-states and gives the levels the
    // channels then make, spread by SOUND/AYVolume.
    void render(int* left, int* right, int span);
    // As render, telling steps of every change of the level at the
    // generator step that made it.
    void renderSteps(int* left, int* right, int span, LevelSteps& steps);
    // Its saved state, both ways (see bus/DeviceState.h); its owner's
    // record holds it.
    template <class Self, class IO>
    static void describe(Self& self, IO& io);

    std::array<uint8_t, 16> regs{};
    Generators gen;
    AyOptions options;

    // The level last told to the band-limited path: not the chip's state,
    // only what its next changes are measured from.
    int toldLeft = 0, toldRight = 0;

private:
    // What the told level was worked out from: while none of it changes and
    // nothing that can sound moves, the level stands.
    bool toldKnown_ = false;
    bool toldYm_ = false;
    std::array<int, 6> toldPercent_{};

    void takeAmplitudes();
    void levels(int* left, int* right) const;
    // Generator steps until the next one that can change the level: at
    // least 1.
    uint32_t stepsToNextChange() const;
    void stepGenerators(uint32_t steps);
    void advance(uint32_t span);
    void advanceTone(int channel, uint32_t steps);
    void advanceNoise(uint32_t steps);
    void advanceEnvelope(uint32_t steps);
};
