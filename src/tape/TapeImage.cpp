/*
 * Builds a block with the ROM's timings and names blocks from their bytes. standardBlock() keeps
 * the bytes twice: in the Data segment, to be played as pulses, and in romData, for loading at
 * once. It leaves the description empty for its caller to fill, as parseTap() does with
 * describeRomBlock().
 */
#include "tape/TapeImage.h"

#include <cstdio>
#include <utility>

TapeBlock standardBlock(std::vector<uint8_t> bytes, uint32_t pauseMs)
{
    using namespace RomTiming;
    TapeBlock b;
    b.id = 0x10;
    // Flag 0 gets 8063 pilot pulses and flag 255 gets 3223, as does a block with no bytes.
    const bool header = !bytes.empty() && bytes[0] < 128;
    TapeSegment pilot;
    pilot.kind = TapeSegment::Kind::Tone;
    pilot.length = Pilot;
    pilot.count = header ? HeaderPilots : DataPilots;
    TapeSegment sync;
    sync.kind = TapeSegment::Kind::Pulses;
    sync.pulses = {Sync1, Sync2};
    TapeSegment data;
    data.kind = TapeSegment::Kind::Data;
    data.zero = Zero;
    data.one = One;
    // Copied here because the vector is moved into romData below.
    data.bytes = bytes;
    TapeSegment pause;
    pause.kind = TapeSegment::Kind::Pause;
    pause.length = pauseMs;
    b.segments = {pilot, sync, data, pause};
    b.romData = std::move(bytes);
    return b;
}

std::string describeRomBlock(std::span<const uint8_t> bytes)
{
    // A header: flag 0, type, a ten-character name, three words, checksum.
    if (bytes.size() == 19 && bytes[0] == 0 && bytes[1] <= 3) {
        static const char* const types[4] = {"Program", "Number array", "Character array", "Bytes"};
        std::string name;
        for (size_t i = 2; i < 12; ++i) {
            const uint8_t c = bytes[i];
            name += c >= 32 && c < 127 ? char(c) : '?';
        }
        // Names are padded with spaces to ten characters.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return std::string(types[bytes[1]]) + ": " + name;
    }
    // A data block's size leaves out flag and checksum: 6914 bytes show as 6912.
    char text[48];
    if (bytes.empty())
        snprintf(text, sizeof text, "Empty block");
    else if (bytes[0] == 0)
        snprintf(text, sizeof text, "Header, %zu bytes", bytes.size());
    else
        snprintf(text, sizeof text, "Data, %zu bytes", bytes.size() >= 2 ? bytes.size() - 2 : size_t(0));
    return text;
}
