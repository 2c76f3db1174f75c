#pragma once
// The DMA sound card: two 8253-style interval timers raise transfer
// requests, an 8237-style four-channel controller answers each by moving one
// byte from RAM into that channel's converter, and the converters with their
// 6-bit volumes make the left (channels 0, 1) and right (2, 3) output. All of
// it sits on ports whose low byte is 0x77.
//
// It keeps no clock of its own: before any access to its ports it runs up to
// the emulated time, and a render runs it up to the instant the sound stands
// at. What a program reads is then the same however the sound is made, or
// whether it is made at all; each change of the output is noted with its
// T-state, and rendering only hears those changes.

#include <array>
#include <cstdint>

#include "bus/Clock.h"
#include "bus/Device.h"

class Memory;
class SoundManager;

class DMA : public Device, public SoundDevice, public TimetricDevice {
public:
    struct Counter {
        // Bits 4 and 5 of the control word and of mode: the bytes that data
        // writes load. A control word with neither latches the count.
        static constexpr uint32_t LoadsLow = 0x10;
        static constexpr uint32_t LoadsHigh = 0x20;
        static constexpr uint32_t LoadBits = LoadsLow | LoadsHigh;
        // state: the byte the next data write loads, or a latched count in
        // bits 0-15 with the load bits the counter had then.
        static constexpr uint32_t LowNext = 0;
        static constexpr uint32_t HighNext = 1;
        static constexpr uint32_t LatchedLoadsLow = 0x10000;
        static constexpr uint32_t LatchedLoadsHigh = 0x1000000;

        uint32_t value = 0;   // current count
        uint32_t reload = 0;  // count written by the CPU
        uint32_t state = 0;   // which byte the next data write is, or a latch
        uint32_t mode = 0;    // bits 0-5 of the control word
    };

    // Moves bytes from memory's RAM pages.
    explicit DMA(const Memory& memory);

    void reset() override;
    bool readPort(uint16_t port, uint8_t* value) override;
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer&, bool) override {}
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;
    int stateVersion() const override { return 2; }
    void render(int* left, int* right, int span) override;
    void renderSteps(int* left, int* right, int span, LevelSteps& steps) override;

    // The machine's time, and the sound that renders the card: its render
    // instants are the sound's position in the frame, which while the CPU is
    // halted trails the CPU's time. Without a sound, renders hear up to now.
    void setClock(const Clock& clock, const SoundManager* sound = nullptr)
    {
        clock_ = clock;
        sound_ = sound;
    }
    // Runs the card up to the machine's time.
    void catchUp() { runTo(clock_.now()); }
    // At each frame's start too, so that a card left alone never has more
    // than a frame to catch up.
    void startFrame() override { catchUp(); }
    void update(int) override {}
    void endFrame() override {}
    // The T-state the card has run to.
    uint64_t ranTo() const { return now_; }
    // Every register as a reset leaves it: nothing to play, nothing under way.
    bool isReset() const;

    std::array<uint32_t, 4> pageReg{};  // RAM pages 4n .. 4n + 3 form the channel's 64 KB
    std::array<uint32_t, 4> volume{};   // 0..63
    std::array<uint32_t, 4> dac{};      // the byte last moved, 0..255
    std::array<std::array<Counter, 3>, 2> counters{};
    uint32_t flipFlop = 0;  // 0: low byte next
    std::array<uint32_t, 4> baseAddress{}, baseCount{};
    std::array<uint32_t, 4> currentAddress{}, currentCount{};
    uint32_t status = 0;  // bits 0-3 terminal count, 4-7 request pending, per channel
    uint32_t command = 0;  // bit 2 disables the controller
    std::array<uint32_t, 4> channelMode{};  // bit 2 auto-initialise, bit 3 address down
    uint32_t temporary = 0;
    uint32_t mask = 0x0F;  // bits 0-3: channel masked
    uint32_t request = 0;

private:
    // Its saved state, both ways (see bus/DeviceState.h): every register a
    // 32-bit word, the counters' four fields each. A field added later goes
    // at the end with io.since(N), and stateVersion becomes N. Version 2
    // added the card's own time, which saveState and loadState handle.
    template <class Self, class IO>
    static void describe(Self& self, IO& io)
    {
        for (auto* words : {&self.pageReg, &self.volume, &self.dac, &self.baseAddress, &self.baseCount,
                            &self.currentAddress, &self.currentCount, &self.channelMode})
            for (auto& w : *words)
                io.u32(w);
        for (auto& timer : self.counters)
            for (auto& c : timer)
                for (auto* w : {&c.value, &c.reload, &c.state, &c.mode})
                    io.u32(*w);
        for (auto* w : {&self.flipFlop, &self.status, &self.command, &self.temporary, &self.mask, &self.request})
            io.u32(*w);
    }

    void writeTimerControl(int timer, uint8_t v);
    void writeTimerData(Counter& c, uint8_t v);
    // The controller off or every channel masked: time passes unused.
    bool standsStill() const { return (command & 4) || (mask & 0x0F) == 0x0F; }
    void runTo(uint64_t t);
    void serveOneChannel();
    void levels(int* left, int* right) const;
    // Notes the output's level at now_ when it changed.
    void noteLevel();
    // Runs to the render instant and hears the changes up to it, telling
    // steps (when given) when within the span each came.
    void hear(int span, LevelSteps* steps, int* left, int* right);

    const Memory& memory_;
    Clock clock_;
    const SoundManager* sound_ = nullptr;
    uint64_t now_ = 0;

    struct Change {
        uint64_t at;
        int left, right;
    };
    // The output's changes not yet heard, oldest first. Full (no sound
    // hears them), the oldest is taken as heard.
    static constexpr int Changes = 64;
    std::array<Change, Changes> changes_{};
    int firstChange_ = 0, changeCount_ = 0;
    int noted_[2] = {-32768, -32768};  // the level last noted
    int heard_[2] = {-32768, -32768};  // the level as rendered last
};
