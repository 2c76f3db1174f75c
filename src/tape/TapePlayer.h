#pragma once
// Plays a tape image as a signal: stretches of T-states at one level, block
// after block in the tape's play order. The deck asks for the next stretch
// as emulated time reaches it; a trap asks which block comes next and skips
// its bytes once they are in memory.

#include <cstdint>

#include "tape/TapeImage.h"

class TapePlayer {
public:
    struct Stretch {
        uint32_t ticks = 0;  // 0: the tape stops here
        bool level = false;
    };

    void insert(TapeImage image);
    const TapeImage& image() const { return image_; }
    bool empty() const { return image_.order.empty(); }

    // Back to the start, the signal low.
    void rewind();
    // The next stretch of signal. At a block that stops the tape (and at a
    // stop for 48K machines when is48K) it gives one stretch of 0 ticks and
    // goes on past it on the next call; at the end it keeps giving 0.
    Stretch next(bool is48K);
    bool atEnd() const { return position_ >= image_.order.size(); }
    bool level() const { return level_; }

    // Where the tape is: an index into the play order (its size at the end).
    uint32_t position() const { return position_; }
    // The block at position, or null at the end.
    const TapeBlock* block() const;

    // The block that plays next with a signal, when its bytes have not
    // begun to play (a pilot may have): a trap loads it at once. Null when
    // none or at the end.
    const TapeBlock* nextLoadable();
    // Past the bytes of the block nextLoadable gave, to its pause.
    void skipLoaded();

    // Where the player stands, for a machine's saved state.
    struct Place {
        uint32_t position = 0, segment = 0, pulse = 0, loadable = 0;
        uint8_t pausePart = 0;
        bool level = false;
        bool pulseOpen = false;
        bool operator==(const Place&) const = default;
    };
    Place place() const { return {position_, segment_, pulse_, loadable_, pausePart_, level_, pulseOpen_}; }
    // False, with the player as it was, when the place lies outside the tape.
    bool setPlace(const Place& p);
    // The play-order position of the block start the player stands at, or
    // of the next block when only the pause of this one is left; NoBoundary
    // within a block's signal.
    static constexpr uint32_t NoBoundary = UINT32_MAX;
    uint32_t boundary() const;

private:
    TapeImage image_;
    uint32_t position_ = 0;  // in image_.order
    uint32_t segment_ = 0;   // in the block's segments
    uint32_t pulse_ = 0;     // within the segment: pulse, or bit * 2 + half
    uint8_t pausePart_ = 0;  // within a pause: 0 before, 1 after its 1 ms, 2 done
    uint32_t loadable_ = 0;  // where nextLoadable found its block
    bool level_ = false;
    bool pulseOpen_ = false;  // a pulse has begun that no edge has ended yet
};
