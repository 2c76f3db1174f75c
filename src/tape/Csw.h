#pragma once
// Compressed square wave data: the length of every pulse in samples, one
// byte each, or a 0 and four bytes for a longer one ("RLE"), and the same
// packed once more with zlib ("Z-RLE"). A TZX CSW block holds it, as does a
// whole .csw file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tape/TapeImage.h"

namespace Csw {
constexpr uint8_t Rle = 1, ZRle = 2;
}

struct CswPulses {
    std::span<const uint8_t> data;  // as stored: RLE, or zlib around RLE
    uint8_t packing = Csw::Rle;
    uint32_t rate = 0;  // samples a second
    // The pulse count the container gives; the data must hold exactly
    // that many. None when it gives no count (a version 1 .csw).
    std::optional<uint32_t> count;
    // Pulses entries the caller still takes; more refuses the data.
    uint64_t budget = 0;
};

// Appends one TapeSegment Pulses entry per pulse to out, its length in
// T-states (a pulse too long for one entry goes on in Keep entries);
// false with the reason in why when the data does not unpack, holds a
// pulse count other than the one given, or overruns the budget. The
// entries appended so far stay on a refusal.
bool decodeCsw(const CswPulses& in, std::vector<uint32_t>& out, std::string& why);

// A whole .csw file (versions 1 and 2) as one block of pulses.
std::optional<TapeImage> parseCsw(std::span<const uint8_t> file, std::string& why);
