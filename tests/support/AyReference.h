#pragma once
// The sound chip's render written the plain way, one T-state at a time: what
// the fast render in the product must match exactly, and what its speed is
// measured against.

#include <cstdint>

#include "config/Settings.h"
#include "sound/AY.h"

namespace support {

inline void referenceAyStep(const std::array<uint8_t, 16>& r, AY::Generators& g)
{
    for (int c = 0; c < 3; ++c) {
        ++g.toneCount[c];
        if (g.toneCount[c] >= r[2 * c] + 256 * r[2 * c + 1]) {
            g.toneCount[c] = 0;
            g.toneOut[c] = ~g.toneOut[c];
        }
    }
    ++g.noiseCount;
    if (g.noiseCount >= 2 * r[6]) {
        g.noiseCount = 0;
        const uint32_t s = g.noiseShift;
        g.noiseShift = ((s << 1) | 1) ^ (((s >> 16) ^ (s >> 13)) & 1);
        g.noiseOut = (g.noiseShift & (1u << 16)) ? ~0u : 0u;
    }
    ++g.envCount;
    if (g.envCount >= r[11] + 256 * r[12]) {
        g.envCount = 0;
        const int level = g.envLevel + g.envDir;
        if (level >= 0 && level <= 31) {
            g.envLevel = uint8_t(level);
            return;
        }
        switch (r[13]) {
        case 8:
        case 12:
            g.envLevel = uint8_t(level & 31);
            break;
        case 10:
        case 14:
            g.envDir = -g.envDir;
            g.envLevel = uint8_t(level + g.envDir);
            break;
        case 11:
        case 13:
            g.envLevel = 31;
            g.envDir = 0;
            break;
        default:
            g.envLevel = 0;
            g.envDir = 0;
            break;
        }
    }
}

// Renders the chip's present registers and generators in place, as its own
// render does.
inline void referenceAyRender(AY& ay, int* left, int* right, int span)
{
    const auto& r = ay.regs;
    AY::Generators& g = ay.gen;
    for (int c = 0; c < 3; ++c)
        g.amp[c] = (r[8 + c] & 0x10) ? 0 : uint8_t(2 * (r[8 + c] & 15) + 1);
    const uint64_t divider = ay.chip.options.fastClock ? 8 : 16;
    for (int t = 0; t < span; ++t) {
        ++g.tick;
        if (g.tick % divider == 0)
            referenceAyStep(r, g);
    }
    int64_t v[3];
    for (int c = 0; c < 3; ++c) {
        uint32_t index = (r[8 + c] & 0x10) ? g.envLevel : g.amp[c];
        index &= (r[7] & (1 << c)) ? ~0u : g.toneOut[c];
        index &= (r[7] & (8 << c)) ? ~0u : g.noiseOut;
        v[c] = AY::volume[ay.chip.options.ym ? 1 : 0][index];
    }
    const auto& p = ay.chip.options.volume;
    *left = int((v[0] * p[0] + v[1] * p[2] + v[2] * p[4]) / 300);
    *right = int((v[0] * p[1] + v[1] * p[3] + v[2] * p[5]) / 300);
}

}  // namespace support
