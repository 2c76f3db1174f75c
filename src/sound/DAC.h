#pragma once
// Covox on #FB and #DD, the four-channel Soundrive, and the speaker bit of
// #FE. Levels hold from one port write to the next; no timing of their own.

#include <array>
#include <cstdint>
#include <memory>

#include "bus/Device.h"
#include "sound/SoundOptions.h"

// The levels a device took at its port writes since it last rendered, with
// the T-state of each, for the band-limited path. Full, the last one gives
// way: only its time is lost.
class LevelChanges {
public:
    void add(uint32_t at, int left, int right)
    {
        if (count_ == Size)
            --count_;
        changes_[size_t(count_++)] = {at, left, right};
    }
    void clear() { count_ = 0; }
    bool empty() const { return count_ == 0; }
    // Tells steps of each change since the last; left and right are the
    // level last told, carried on.
    void tell(LevelSteps& steps, int span, int* toldLeft, int* toldRight);

private:
    static constexpr int Size = 32;
    struct Change {
        uint32_t at;
        int left, right;
    };
    std::array<Change, Size> changes_{};
    int count_ = 0;
};

class DAC : public SoundDevice, public Device {
public:
    // The speaker: bit 4 of every write to an even port.
    class Beeper : public SoundDevice, public Device {
    public:
        void render(int* left, int* right, int span) override;
        void renderSteps(int* left, int* right, int span, LevelSteps& steps) override;
        void reset() override {}
        bool readPort(uint16_t, uint8_t*) override { return false; }
        bool writePort(uint16_t port, uint8_t value) override;
        void showState(FrameBuffer&, bool) override {}
        void saveState(StateWriter& out) const override;
        bool loadState(StateReader& in) override;

        int level = 0;  // 0 or 255
        int volume = DacLevels{}.beeper;  // per cent
        // The machine's T-state within its frame, when writes are noted.
        const uint32_t* clock = nullptr;

        // The tape's signal, heard through the speaker as on the real
        // machine: 0 or 1, changed at T-state `at` of the frame.
        void earChanged(uint32_t at, int bit);
        int ear = 0;
        // Brings the tape up to now before a render; null while none plays.
        void (*catchUp)(void*) = nullptr;
        void* catchUpTarget = nullptr;

    private:
        int levelFor(int bit) const;
        LevelChanges changes_;
        int toldLeft_ = 0, toldRight_ = 0;
        int toldFrom_ = -1;  // the volume and level the told level was made of
    };

    DAC();

    void render(int* left, int* right, int span) override;
    void renderSteps(int* left, int* right, int span, LevelSteps& steps) override;
    void reset() override;
    bool readPort(uint16_t, uint8_t*) override { return false; }
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer&, bool) override {}
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    Beeper& beeper() { return *beeper_; }
    void configure(const DacLevels& levels)
    {
        volumes_ = levels;
        beeper_->volume = levels.beeper;
    }
    const DacLevels& volumes() const { return volumes_; }
    // Where the frame's T-state is read when a write comes, so the
    // band-limited path hears each change at its time; without one, at the
    // next render.
    void setClock(const uint32_t* frameTicks)
    {
        clock_ = frameTicks;
        beeper_->clock = frameTicks;
    }
    int covoxFB = 0;
    int covoxDD = 0;
    std::array<int, 4> soundrive{};  // A #0F, B #1F (left); C #4F, D #5F (right)

private:
    void levels(int* left, int* right) const;
    void noteChange();

    std::unique_ptr<Beeper> beeper_;
    DacLevels volumes_;
    const uint32_t* clock_ = nullptr;
    LevelChanges changes_;
    int toldLeft_ = 0, toldRight_ = 0;
    // The volumes and values the told level was made of: while they stand
    // and no write came, it stands.
    std::array<int, 10> toldFrom_{-1};
    std::array<int, 10> madeOf() const;
};
