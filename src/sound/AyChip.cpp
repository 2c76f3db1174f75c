#include "sound/AyChip.h"

#include <algorithm>

#include "bus/DeviceState.h"
#include "sound/BandLimiter.h"
#include "sound/SoundLevel.h"

namespace {

// Bits kept by each register.
constexpr uint8_t registerMask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                      0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

std::array<std::array<int, 32>, 2> makeVolumeTables()
{
    // 5^(k/15) - 1, times 4096: steps of about 0.93 dB.
    constexpr int ay[16] = {0, 463, 980, 1555, 2195, 2908, 3701, 4584,
                            5567, 6662, 7880, 9237, 10747, 12428, 14300, 16383};
    std::array<std::array<int, 32>, 2> t{};
    for (int i = 0; i < 32; ++i) {
        t[0][i] = ay[i / 2];
        t[1][i] = i == 1 ? 0 : i * 528;
    }
    return t;
}

// How a count that wraps to 0 at `period` moves on by `steps`: the new count
// and the number of wraps. A count already at or past the period (which was
// just lowered) wraps at the next step.
struct Wraps {
    uint32_t count;
    uint32_t wraps;
};

Wraps countOn(uint32_t count, uint32_t period, uint32_t steps)
{
    if (period == 1)  // every step wraps: a silent chip's periods after reset
        return {0, steps};
    const uint32_t first = count < period ? period - count : 1;
    if (steps < first)
        return {count + steps, 0};
    const uint32_t rest = steps - first;
    if (rest < period)  // the usual case: no division
        return {rest, 1};
    return {rest % period, 1 + rest / period};
}

// The noise shift register after n shifts. Up to 14 shifts at once: the bits
// that feed back during them (16 and 13) are still bits of the old value.
uint32_t shiftNoise(uint32_t s, uint32_t n)
{
    while (n > 0) {
        const uint32_t k = std::min<uint32_t>(n, 14);
        const uint32_t feedback = ~(s ^ (s >> 3)) >> (14 - k) & ((1u << k) - 1);
        s = s << k | feedback;
        n -= k;
    }
    return s;
}

} // namespace

const std::array<std::array<int, 32>, 2> AyChip::volume = makeVolumeTables();

void AyChip::reset()
{
    regs = {};
    regs[7] = 0xFF;
    const uint32_t shift = gen.noiseShift;
    toldKnown_ = false;
    gen = Generators{};
    gen.noiseShift = shift;
}

void AyChip::writeRegister(int reg, uint8_t value)
{
    toldKnown_ = false;
    regs[reg] = value & registerMask[reg];
    if (reg == 13) {
        gen.envCount = 0;
        const bool attack = value & 4;
        gen.envLevel = attack ? 0 : 31;
        gen.envDir = attack ? 1 : -1;
    }
}

inline void AyChip::takeAmplitudes()
{
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const uint8_t r = regs[8 + c];
        gen.amp[c] = (r & 0x10) ? 0 : uint8_t(2 * (r & 15) + 1);
    }
}

inline void AyChip::levels(int* left, int* right) const
{
    const auto& table = volume[options.ym ? 1 : 0];
    const uint32_t mixer = regs[7];
    const uint32_t noise = gen.noiseOut;
    int64_t v[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        // A disabled tone or noise counts as always high.
        const uint32_t toneOff = 0u - (mixer >> c & 1), noiseOff = 0u - (mixer >> (c + 3) & 1);
        const uint32_t level = gen.amp[c] ? gen.amp[c] : gen.envLevel;
        v[c] = table[level & (gen.toneOut[c] | toneOff) & (noise | noiseOff) & 31];
    }
    const auto& pct = options.volume;
    *left = clampLevel((v[0] * pct[0] + v[1] * pct[2] + v[2] * pct[4]) / 300);
    *right = clampLevel((v[0] * pct[1] + v[1] * pct[3] + v[2] * pct[5]) / 300);
}

// Runs for every sample: everything it calls is inlined.
[[gnu::flatten]] void AyChip::render(int* left, int* right, int span)
{
    takeAmplitudes();
    if (span > 0)
        advance(uint32_t(span));
    levels(left, right);
}

namespace {

// Steps until a count that wraps at `period` wraps next.
inline uint32_t stepsToWrap(uint32_t count, uint32_t period)
{
    return count < period ? period - count : 1;
}

}  // namespace

uint32_t AyChip::stepsToNextChange() const
{
    // Only what feeds a channel that can sound: index 0 and 1 are silent on
    // both chips, so a fixed volume of 0, or an envelope resting at the
    // bottom, makes the channel's tone and noise of no account.
    uint32_t n = UINT32_MAX;
    const uint32_t mixer = regs[7];
    bool envelope = false, noise = false;
    for (int c = 0; c < 3; ++c) {
        const bool follows = gen.amp[c] == 0;
        if (follows ? gen.envLevel <= 1 && gen.envDir == 0 : gen.amp[c] <= 1)
            continue;
        if (!(mixer >> c & 1))
            n = std::min(n, stepsToWrap(gen.toneCount[c], std::max(1, regs[2 * c] | regs[2 * c + 1] << 8)));
        noise |= !(mixer >> (c + 3) & 1);
        envelope |= follows;
    }
    if (noise)
        n = std::min(n, stepsToWrap(gen.noiseCount, std::max(1, 2 * regs[6])));
    if (envelope && gen.envDir != 0)
        n = std::min(n, stepsToWrap(gen.envCount, std::max(1, regs[11] | regs[12] << 8)));
    return n;
}

// Walks from one change to the next: the generators move in the same jumps
// as render's, cut where the level may change, so the chip ends in the state
// render would leave.
[[gnu::flatten]] void AyChip::renderSteps(int* left, int* right, int span, LevelSteps& steps)
{
    takeAmplitudes();
    const int stepShift = options.fastClock ? 3 : 4;
    if (span > 0 && toldKnown_ && toldYm_ == options.ym && toldPercent_ == options.volume) {
        // Most spans of most music: nothing that can sound moves in them.
        const uint32_t total = uint32_t(((gen.tick + uint32_t(span)) >> stepShift) - (gen.tick >> stepShift));
        if (total < stepsToNextChange()) {
            advance(uint32_t(span));
            *left = toldLeft;
            *right = toldRight;
            return;
        }
    }
    toldKnown_ = true;
    toldYm_ = options.ym;
    toldPercent_ = options.volume;
    // A register written during the span sounds from its start.
    int l = 0, r = 0;
    levels(&l, &r);
    steps.change(0, l - toldLeft, r - toldRight);
    toldLeft = l;
    toldRight = r;
    if (span > 0) {
        const uint64_t from = gen.tick;
        gen.tick += uint32_t(span);
        const uint32_t total = uint32_t((gen.tick >> stepShift) - (from >> stepShift));
        // T-states from the span's start to its first generator step.
        const int first = int((((from >> stepShift) + 1) << stepShift) - from);
        uint32_t done = 0;
        while (done < total) {
            const uint32_t n = std::min(total - done, stepsToNextChange());
            stepGenerators(n);
            done += n;
            levels(&l, &r);
            if (l != toldLeft || r != toldRight) {
                steps.change(first + int((done - 1) << stepShift), l - toldLeft, r - toldRight);
                toldLeft = l;
                toldRight = r;
            }
        }
    }
    *left = toldLeft;
    *right = toldRight;
}

// Jumps from one generator step to the next instead of walking the T-states:
// the generators step on every T-state whose number is a multiple of 8 or 16,
// and each generator's wraps in that many steps follow from its count.
void AyChip::advance(uint32_t span)
{
    const int stepShift = options.fastClock ? 3 : 4;  // 8 or 16 T-states a step
    const uint64_t from = gen.tick;
    gen.tick += span;
    const uint32_t steps = uint32_t((gen.tick >> stepShift) - (from >> stepShift));
    if (steps == 0)
        return;
    stepGenerators(steps);
}

inline void AyChip::stepGenerators(uint32_t steps)
{
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
        advanceTone(c, steps);
    advanceNoise(steps);
    advanceEnvelope(steps);
}

void AyChip::advanceTone(int c, uint32_t steps)
{
    const uint32_t period = std::max(1, regs[2 * c] | regs[2 * c + 1] << 8);
    const Wraps w = countOn(gen.toneCount[c], period, steps);
    gen.toneCount[c] = uint16_t(w.count);
    if (w.wraps & 1)
        gen.toneOut[c] = ~gen.toneOut[c];
}

void AyChip::advanceNoise(uint32_t steps)
{
    const uint32_t period = std::max(1, 2 * regs[6]);
    const Wraps w = countOn(gen.noiseCount, period, steps);
    gen.noiseCount = uint16_t(w.count);
    if (w.wraps == 0)
        return;
    gen.noiseShift = shiftNoise(gen.noiseShift, w.wraps);
    gen.noiseOut = (gen.noiseShift & 0x10000) ? ~0u : 0u;
}

void AyChip::advanceEnvelope(uint32_t steps)
{
    const uint32_t period = std::max(1, regs[11] | regs[12] << 8);
    const Wraps w = countOn(gen.envCount, period, steps);
    gen.envCount = uint16_t(w.count);
    uint32_t moves = w.wraps;
    int level = gen.envLevel;
    while (moves > 0 && gen.envDir != 0) {
        // Moves until the level leaves 0..31.
        const uint32_t toEdge = uint32_t(gen.envDir > 0 ? 32 - level : level + 1);
        if (moves < toEdge) {
            level += gen.envDir * int(moves);
            break;
        }
        moves -= toEdge;
        const int out = gen.envDir > 0 ? 32 : -1;
        switch (regs[13]) {
        case 8:
        case 12:  // the ramp repeats
            level = out & 31;
            break;
        case 10:
        case 14:  // turns, playing the end level twice
            gen.envDir = -gen.envDir;
            level = out + gen.envDir;
            break;
        case 11:
        case 13:
            level = 31;
            gen.envDir = 0;
            break;
        default:
            level = 0;
            gen.envDir = 0;
            break;
        }
    }
    gen.envLevel = uint8_t(level);
}

template <class Self, class IO>
void AyChip::describe(Self& self, IO& io)
{
    if constexpr (IO::Reading)
        self.toldKnown_ = false;
    auto& gen = self.gen;
    io.raw(self.regs.data(), self.regs.size());
    io.u64(gen.tick);
    for (size_t c = 0; c < 3; ++c) {
        io.u32(gen.toneOut[c]);
        io.u8(gen.amp[c]);
        io.u16(gen.toneCount[c]);
    }
    io.u32(gen.noiseOut);
    io.u8(gen.envLevel);
    io.u16(gen.noiseCount);
    io.u16(gen.envCount);
    // Stored one up, so that falling is 0.
    uint8_t direction = uint8_t(gen.envDir + 1);
    io.u8(direction);
    if constexpr (IO::Reading)
        gen.envDir = int(direction) - 1;
    io.u32(gen.noiseShift);
    io.check(gen.envDir <= 1 && gen.envLevel < 32 && gen.amp[0] < 32 && gen.amp[1] < 32 && gen.amp[2] < 32 &&
             gen.noiseShift != 0);
}

template void AyChip::describe(const AyChip&, StateWriter&);
template void AyChip::describe(AyChip&, StateReader&);
