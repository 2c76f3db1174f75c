#include "sound/DMA.h"

#include <algorithm>

#include "bus/DeviceState.h"
#include "config/Settings.h"
#include "devices/Memory.h"
#include "sound/BandLimiter.h"
#include "sound/SoundManager.h"

namespace {

// The counters that raise requests, in channel order: timer 0's counters 0
// and 1, then timer 1's.
constexpr int requestTimer[4] = {0, 0, 1, 1};
constexpr int requestCounter[4] = {0, 1, 0, 1};

bool isRateGenerator(uint32_t mode)
{
    const uint32_t m = (mode >> 1) & 7;
    return m == 2 || m == 6;
}

} // namespace

DMA::DMA(const Memory& memory) : memory_(memory) { reset(); }

void DMA::reset()
{
    pageReg = volume = dac = {};
    counters = {};
    flipFlop = 0;
    baseAddress = baseCount = currentAddress = currentCount = {};
    status = command = 0;
    channelMode = {};
    temporary = 0;
    request = 0;
    mask = 0x0F;
    noteLevel();
}

bool DMA::isReset() const
{
    // Every register 0 but the mask, which a reset sets.
    struct Zero {
        const uint32_t* except;
        bool zero = true;
        void u32(const uint32_t& w) { zero = zero && (w == 0 || &w == except); }
    } check{&mask};
    describe(*this, check);
    return check.zero && mask == 0x0F;
}

bool DMA::readPort(uint16_t port, uint8_t* value)
{
    if ((port & 0xFF) != 0x77)
        return false;
    catchUp();
    const int h = port >> 8;
    const int channel = h >> 5;
    switch (h) {
    case 0x0C: case 0x2C: case 0x4C: case 0x6C:
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: {
        const uint32_t word = (h & 0x10) ? currentCount[channel] : currentAddress[channel];
        flipFlop ^= 1;
        *value = uint8_t(flipFlop ? word : word >> 8);
        return true;
    }
    case 0x8C:
        *value = uint8_t(status);
        status &= ~0x0Fu;
        return true;
    case 0xDC:
    case 0xFC:
        *value = uint8_t(temporary);
        return true;
    default:
        return false;
    }
}

bool DMA::writePort(uint16_t port, uint8_t v)
{
    if ((port & 0xFF) != 0x77)
        return true;
    catchUp();
    const int h = port >> 8;
    switch (h) {
    case 0x07: case 0x17: case 0x27: case 0x37:
        pageReg[h >> 4] = v;
        break;
    case 0x0C: case 0x2C: case 0x4C: case 0x6C:
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: {
        const int channel = h >> 5;
        uint32_t& base = (h & 0x10) ? baseCount[channel] : baseAddress[channel];
        base = flipFlop ? (base & 0x00FF) | uint32_t(v) << 8 : (base & 0xFF00) | v;
        flipFlop ^= 1;
        ((h & 0x10) ? currentCount[channel] : currentAddress[channel]) = base;
        break;
    }
    case 0x8C:
        command = v;
        break;
    case 0x9C:
        request = (v & 4) ? request | 1u << (v & 3) : request & ~(1u << (v & 3));
        break;
    case 0xAC:
        mask = (v & 4) ? mask | 1u << (v & 3) : mask & ~(1u << (v & 3));
        break;
    case 0xBC:
        channelMode[v & 3] = v >> 2;
        break;
    case 0xCC:
        flipFlop = 0;
        break;
    case 0xDC:
        reset();
        break;
    case 0xEC:
        mask = 0;
        break;
    case 0xFC:
        mask = v;
        break;
    // Timer 0 at xD, timer 1 at xE: a counter's data at 3x, 7x, Bx, the control word at Fx.
    case 0x3D: case 0x7D: case 0xBD:
    case 0x3E: case 0x7E: case 0xBE:
        writeTimerData(counters[(h & 3) - 1][h >> 6], v);
        break;
    case 0xFD:
    case 0xFE:
        writeTimerControl((h & 3) - 1, v);
        break;
    case 0x3F: case 0x7F: case 0xBF: case 0xFF:
        volume[h >> 6] = v & 0x3F;
        noteLevel();
        break;
    default:
        break;  // a port of the card that does nothing
    }
    return false;
}

void DMA::writeTimerControl(int timer, uint8_t v)
{
    const int n = v >> 6;
    if (n == 3)
        return;  // read-back: the counters cannot be read
    Counter& c = counters[timer][n];
    if (v & Counter::LoadBits) {
        c.mode = v & 0x3F;
        return;
    }
    // Latch.
    c.state = c.value | ((c.mode & Counter::LoadsLow) ? Counter::LatchedLoadsLow : 0) |
              ((c.mode & Counter::LoadsHigh) ? Counter::LatchedLoadsHigh : 0);
}

void DMA::writeTimerData(Counter& c, uint8_t v)
{
    if (c.state & Counter::LatchedLoadsLow)
        c.state = (c.mode & Counter::LoadsLow) ? Counter::LowNext : Counter::HighNext;
    c.reload = c.state == Counter::LowNext ? (c.reload & 0xFF00) | v : (c.reload & 0x00FF) | uint32_t(v) << 8;
    if ((c.mode & Counter::LoadBits) == Counter::LoadBits)
        c.state = c.state == Counter::LowNext ? Counter::HighNext : Counter::LowNext;
}

void DMA::render(int* left, int* right, int span) { hear(span, nullptr, left, right); }

void DMA::renderSteps(int* left, int* right, int span, LevelSteps& steps) { hear(span, &steps, left, right); }

void DMA::hear(int span, LevelSteps* steps, int* left, int* right)
{
    // The sound asks every few samples; a card standing still with nothing
    // left to hear answers at once. Its time catches up when it moves again,
    // at the port write that starts it.
    if (standsStill() && changeCount_ == 0) {
        int l = 0, r = 0;
        levels(&l, &r);
        if (l == noted_[0] && r == noted_[1]) {
            *left = heard_[0];
            *right = heard_[1];
            return;
        }
    }
    const int64_t frameStart = int64_t(*clock_.completedFrames);
    // Outside the sound's frames (a render asked for by hand), up to now.
    const int64_t at = sound_ && sound_->mixing() ? frameStart + sound_->renderedTicks() + span : int64_t(clock_.now());
    const uint64_t t = uint64_t(std::max<int64_t>(at, 0));
    runTo(t);
    // Registers set by hand (a debugger, a test) are heard from now on.
    noteLevel();
    for (; changeCount_ > 0 && changes_[size_t(firstChange_)].at <= t; --changeCount_) {
        const Change& c = changes_[size_t(firstChange_)];
        if (steps) {
            // A change from before the span (the sound was not made then) is
            // heard at its start.
            const int64_t offset = int64_t(c.at) - frameStart - steps->start();
            steps->change(int(std::clamp<int64_t>(offset, 0, std::max(span, 0))), c.left - heard_[0], c.right - heard_[1]);
        }
        heard_[0] = c.left;
        heard_[1] = c.right;
        firstChange_ = (firstChange_ + 1) % Changes;
    }
    *left = heard_[0];
    *right = heard_[1];
}

void DMA::levels(int* left, int* right) const
{
    *left = int(dac[0] * volume[0] + dac[1] * volume[1]) - 32768;
    *right = int(dac[2] * volume[2] + dac[3] * volume[3]) - 32768;
}

void DMA::noteLevel()
{
    int l = 0, r = 0;
    levels(&l, &r);
    if (l == noted_[0] && r == noted_[1])
        return;
    noted_[0] = l;
    noted_[1] = r;
    if (changeCount_ == Changes) {
        const Change& oldest = changes_[size_t(firstChange_)];
        heard_[0] = oldest.left;
        heard_[1] = oldest.right;
        firstChange_ = (firstChange_ + 1) % Changes;
        --changeCount_;
    }
    changes_[size_t((firstChange_ + changeCount_++) % Changes)] = {now_, l, r};
}

// From one event to the next: a request counter leaving 0, which it does one
// T-state after reaching it, reloading as it goes; or, while a channel's
// request waits, the next T-state, since the controller moves one byte a
// T-state at most. Time with the controller off or every channel masked
// passes unused: the timers stand still.
void DMA::runTo(uint64_t t)
{
    while (now_ < t) {
        if (standsStill()) {
            now_ = t;
            return;
        }
        uint64_t step = (status >> 4 & ~mask & 0x0F) ? 1 : t - now_;
        for (int ch = 0; ch < 4; ++ch) {
            const Counter& c = counters[requestTimer[ch]][requestCounter[ch]];
            if (isRateGenerator(c.mode))
                step = std::min<uint64_t>(step, c.value + 1);
        }
        for (int ch = 0; ch < 4; ++ch) {
            Counter& c = counters[requestTimer[ch]][requestCounter[ch]];
            if (!isRateGenerator(c.mode))
                continue;
            if (c.value + 1 == step) {
                // A reload of 0 counts 65536.
                c.value = (c.reload - 1) & 0xFFFF;
                status |= 0x10u << ch;
            } else {
                c.value -= uint32_t(step);
            }
        }
        now_ += step;
        serveOneChannel();
    }
}

void DMA::serveOneChannel()
{
    int c = 0;
    while (c < 4 && ((mask >> c & 1) || !(status >> (4 + c) & 1)))
        ++c;
    if (c == 4)
        return;
    request &= ~(1u << c);
    status &= ~(0x10u << c);
    currentCount[c] = (currentCount[c] - 1) & 0xFFFF;
    if (currentCount[c] == 0) {
        status |= 1u << c;
        if (!(channelMode[c] & 4)) {
            mask |= 1u << c;
            return;
        }
        currentAddress[c] = baseAddress[c];
        currentCount[c] = baseCount[c];
    }
    // RAM ends at page 255, where page register 63 ends: higher page
    // registers wrap onto it, as unwired address lines would.
    const uint32_t a = currentAddress[c];
    const int page = int((4 * pageReg[c] + (a >> 14)) & 255);
    dac[c] = memory_.ramPage(page)[a & 0x3FFF];
    currentAddress[c] = ((channelMode[c] & 8) ? a - 1 : a + 1) & 0xFFFF;
    noteLevel();
}

// The registers, then (since version 2) the T-state the card has run to,
// which for a card standing still is now. Changes not yet heard are not kept:
// a state starts from the level its registers make.
void DMA::saveState(StateWriter& out) const
{
    describe(*this, out);
    out.put64(standsStill() ? clock_.now() : now_);
}

bool DMA::loadState(StateReader& in)
{
    describe(*this, in);
    // A record from before the card kept its own time, or a time that cannot
    // be the card's (after the machine's, or a second behind it, which the
    // catch-up at each frame never leaves it), goes on from the machine's
    // time: no state makes the card run long.
    const uint64_t machine = clock_.now();
    in.since(2).u64(now_, machine);
    if (now_ > machine || machine - now_ > 50 * uint64_t(MaxTicksPerFrame))
        now_ = machine;
    changeCount_ = 0;
    levels(&noted_[0], &noted_[1]);
    heard_[0] = noted_[0];
    heard_[1] = noted_[1];
    return !in.failed();
}
