#pragma once
// The last instructions the processor ran, while recording is on: each one's
// address and its four bytes as they were when it ran, enough to show its
// bytes and mnemonic after the code has changed. Off, it costs nothing; on,
// the frame loop takes its checked path and records before every step.

#include <array>
#include <cstdint>

#include "devices/Memory.h"

class History {
public:
    static constexpr int Size = 1000;

    struct Entry {
        uint16_t pc;
        uint8_t bytes[4];
    };

    // Switching on starts empty.
    void setRecording(bool on)
    {
        if (on && !recording_)
            clear();
        recording_ = on;
        if (on && onArmed)
            onArmed(armedTarget);
    }
    bool recording() const { return recording_; }

    void record(const Memory& memory, uint16_t pc)
    {
        Entry& e = entries_[next_];
        e.pc = pc;
        for (int i = 0; i < 4; ++i)
            e.bytes[i] = memory.readByte(uint16_t(pc + i));
        next_ = next_ + 1 == Size ? 0 : next_ + 1;
        if (count_ < Size)
            ++count_;
    }

    void clear() { next_ = count_ = 0; }
    int size() const { return count_; }
    // 0 the latest, size() - 1 the oldest kept.
    const Entry& back(int n) const
    {
        int at = next_ - 1 - n;
        return entries_[at < 0 ? at + Size : at];
    }

    // Told when recording starts, as Breakpoints does.
    void (*onArmed)(void* target) = nullptr;
    void* armedTarget = nullptr;

private:
    std::array<Entry, Size> entries_{};
    int next_ = 0;
    int count_ = 0;
    bool recording_ = false;
};
