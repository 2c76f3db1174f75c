#include "formats/TapeImage.h"

#include <utility>

TapeBlock standardBlock(std::vector<uint8_t> bytes, uint32_t pauseMs)
{
    using namespace RomTiming;
    TapeBlock b;
    b.id = 0x10;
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
    data.bytes = bytes;
    TapeSegment pause;
    pause.kind = TapeSegment::Kind::Pause;
    pause.length = pauseMs;
    b.segments = {pilot, sync, data, pause};
    b.romData = std::move(bytes);
    return b;
}
