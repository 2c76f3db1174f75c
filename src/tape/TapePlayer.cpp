/*
 * Turns the blocks of a tape image into timed stretches of signal, one per call to next(). A
 * cursor of order position, segment, pulse and pause part says what comes next; level_ and
 * pulseOpen_ carry the signal from one segment to the next. nextLoadable() looks ahead from that
 * cursor and notes the block it stops at in loadable_, and skipLoaded() then moves the cursor
 * there, so the two belong together in that order. setPlace() puts back a cursor that place()
 * gave, for the same tape.
 */
#include "tape/TapePlayer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t TicksPerMs = 3500;

uint32_t dataBits(const TapeSegment& s)
{
    // Three bytes with lastBits 6 give 2 * 8 + 6 = 22 bits. The cap of 8 keeps next() from
    // indexing past the last byte.
    return s.bytes.empty() ? 0 : uint32_t(s.bytes.size() - 1) * 8 + std::min<uint32_t>(s.lastBits, 8);
}

// The first Data segment of a block, or its segment count.
uint32_t dataSegment(const TapeBlock& b)
{
    uint32_t i = 0;
    while (i < b.segments.size() && b.segments[i].kind != TapeSegment::Kind::Data)
        ++i;
    return i;
}

bool hasSignal(const TapeBlock& b)
{
    // Pauses and bare level changes do not count, so nextLoadable() looks past a block made only
    // of them.
    return !b.silent && std::any_of(b.segments.begin(), b.segments.end(), [](const TapeSegment& s) {
        return s.kind != TapeSegment::Kind::Pause && s.kind != TapeSegment::Kind::Level;
    });
}

}  // namespace

void TapePlayer::insert(TapeImage image)
{
    image_ = std::move(image);
    rewind();
}

void TapePlayer::rewind()
{
    position_ = segment_ = pulse_ = 0;
    pausePart_ = 0;
    level_ = false;
    pulseOpen_ = false;
}

const TapeBlock* TapePlayer::block() const
{
    return atEnd() ? nullptr : &image_.blocks[image_.order[position_]];
}

TapePlayer::Stretch TapePlayer::next(bool is48K)
{
    using Kind = TapeSegment::Kind;
    // A stretch of 0 ticks means a stop to the caller, so anything without length must loop on
    // here instead of returning.
    for (;;) {
        if (atEnd())
            return {0, level_};
        const TapeBlock& b = image_.blocks[image_.order[position_]];
        if (segment_ >= b.segments.size()) {
            const bool stop = b.stopAfter || (b.stopIf48K && is48K);
            // The cursor moves on before the stop is reported, so the next call resumes with the
            // following block.
            ++position_;
            segment_ = pulse_ = 0;
            pausePart_ = 0;
            if (stop)
                return {0, level_};
            continue;
        }
        const TapeSegment& s = b.segments[segment_];
        switch (s.kind) {
        case Kind::Tone:
            // A tone of length 0 is passed over whole, without an edge.
            if (pulse_ < s.count && s.length) {
                ++pulse_;
                level_ = !level_;
                pulseOpen_ = true;
                return {s.length, level_};
            }
            break;
        case Kind::Pulses:
            while (pulse_ < s.pulses.size()) {
                const uint32_t entry = s.pulses[pulse_++];
                switch (entry & ~TapeSegment::LengthMask) {
                case TapeSegment::Toggle: level_ = !level_; break;
                case TapeSegment::Low: level_ = false; break;
                case TapeSegment::High: level_ = true; break;
                default: break;
                }
                // An entry of length 0 has still set the level, which the next entry then starts
                // from.
                if (const uint32_t ticks = entry & TapeSegment::LengthMask) {
                    pulseOpen_ = true;
                    return {ticks, level_};
                }
            }
            break;
        case Kind::Data:
            // Each bit is two pulses of equal length: pulse_ 19 is the second half of bit 9, read
            // from byte 1 by a shift of 6.
            if (pulse_ < dataBits(s) * 2) {
                const uint32_t bit = pulse_ / 2;
                const bool one = (s.bytes[bit / 8] >> (7 - bit % 8)) & 1;
                ++pulse_;
                level_ = !level_;
                if (const uint32_t ticks = one ? s.one : s.zero) {
                    pulseOpen_ = true;
                    return {ticks, level_};
                }
                continue;
            }
            break;
        case Kind::Pause: {
            const uint32_t total = s.length * TicksPerMs;
            // After an open low pulse, a 1000 ms pause gives 3500 ticks high, then 3,496,500 low.
            // After an open high pulse the edge already leads to low, and the pause is one
            // stretch.
            if (total && pausePart_ == 0) {
                // An edge ends the last pulse, if one is under way, and the
                // level it leaves lasts 1 ms; then the signal is low.
                if (pulseOpen_)
                    level_ = !level_;
                pulseOpen_ = false;
                pausePart_ = 1;
                if (level_)
                    return {std::min(total, TicksPerMs), true};
                pausePart_ = 2;
                return {total, false};
            }
            if (pausePart_ == 1) {
                pausePart_ = 2;
                level_ = false;
                if (total > TicksPerMs)
                    return {total - TicksPerMs, false};
            }
            break;
        }
        case Kind::Level:
            level_ = s.length != 0;
            // The level is now set outright, so a pause that follows adds no edge.
            pulseOpen_ = false;
            break;
        }
        ++segment_;
        pulse_ = 0;
        pausePart_ = 0;
    }
}

const TapeBlock* TapePlayer::nextLoadable()
{
    for (uint32_t p = position_; p < image_.order.size(); ++p) {
        const TapeBlock& b = image_.blocks[image_.order[p]];
        if (p == position_) {
            // The block under way still loads at once while its bytes have not begun.
            const uint32_t d = dataSegment(b);
            // Begun means past the data, inside it, or beyond the first segment of a block that
            // has no data.
            const bool started = segment_ > d || (segment_ == d && pulse_ > 0) || (segment_ > 0 && d == b.segments.size());
            if (!started && hasSignal(b)) {
                loadable_ = p;
                return b.romData.empty() ? nullptr : &b;
            }
            continue;
        }
        if (!hasSignal(b))
            continue;
        loadable_ = p;
        // The search ends at the first block with a signal even if it cannot load at once, since
        // that block plays before the ones behind it.
        return b.romData.empty() ? nullptr : &b;
    }
    return nullptr;
}

void TapePlayer::skipLoaded()
{
    if (loadable_ >= image_.order.size())
        return;
    position_ = loadable_;
    segment_ = dataSegment(image_.blocks[image_.order[position_]]) + 1;
    pulse_ = 0;
    pausePart_ = 0;
    // Low with no pulse open, so the pause that follows starts without an edge.
    level_ = false;
    pulseOpen_ = false;
}

uint32_t TapePlayer::boundary() const
{
    // A pulse still open from the block before keeps a block's start from counting as one.
    if (atEnd() || (segment_ == 0 && pulse_ == 0 && pausePart_ == 0 && !pulseOpen_))
        return position_;
    const std::vector<TapeSegment>& segments = block()->segments;
    for (size_t k = segment_; k < segments.size(); ++k)
        if (segments[k].kind != TapeSegment::Kind::Pause)
            return NoBoundary;
    return position_ + 1;
}

bool TapePlayer::setPlace(const Place& p)
{
    const size_t blocks = image_.order.size();
    // Every check comes before the first assignment. An index equal to the size is valid and means
    // the end.
    if (p.position > blocks || p.loadable > blocks || p.pausePart > 2)
        return false;
    if (p.position < blocks) {
        const TapeBlock& b = image_.blocks[image_.order[p.position]];
        if (p.segment > b.segments.size())
            return false;
    } else if (p.segment || p.pulse || p.pausePart) {
        return false;
    }
    position_ = p.position;
    segment_ = p.segment;
    // The pulse is not checked against the segment: next() takes one past the end as a finished
    // segment.
    pulse_ = p.pulse;
    loadable_ = p.loadable;
    pausePart_ = p.pausePart;
    level_ = p.level;
    pulseOpen_ = p.pulseOpen;
    return true;
}
