#pragma once
// A tape as the loaders leave it and the deck plays it: blocks in the file's
// order, each a short program of pulses, and the order they play in once
// the file's jumps, loops and calls are followed. The loaders fill this
// alone; the player (tape/TapePlayer) turns it into edges in T-states.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One stretch of signal. Every pulse starts with an edge unless its entry
// in a Pulses list says otherwise; times are T-states of a 3.5 MHz clock.
struct TapeSegment {
    enum class Kind : uint8_t {
        Tone,    // count pulses of length each
        Pulses,  // pulses, one entry each (with its start in the top two bits)
        Data,    // bytes, most significant bit first, each bit two pulses:
                 // zero or one T-states; the last byte has lastBits bits
        Pause,   // length milliseconds of silence: the last edge ends after
                 // 1 ms, then the signal is low; 0 is no pause
        Level,   // the signal set to length (0 low, 1 high) with no pulse
    };
    Kind kind = Kind::Tone;
    uint32_t length = 0;
    uint32_t count = 0;
    uint32_t zero = 0, one = 0;
    uint8_t lastBits = 8;
    std::vector<uint32_t> pulses;
    std::vector<uint8_t> bytes;

    // A Pulses entry: the length in the low 30 bits; the top two bits say
    // how the pulse starts.
    static constexpr uint32_t LengthMask = 0x3FFFFFFF;
    static constexpr uint32_t Toggle = 0u << 30;  // an edge
    static constexpr uint32_t Keep = 1u << 30;    // no edge
    static constexpr uint32_t Low = 2u << 30;     // the signal low
    static constexpr uint32_t High = 3u << 30;    // the signal high
};

struct TapeBlock {
    // What the status line and the messages call it: "Program: hello",
    // "Bytes: screen", "Turbo data, 6914 bytes", "Pause 1000 ms", ...
    std::string description;
    uint8_t id = 0;  // the TZX block id; a .tap's blocks are 0x10
    std::vector<TapeSegment> segments;
    // The tape stops when this block has played (a TZX stop, a pause of 0).
    bool stopAfter = false;
    // It stops here when the machine is a 48K one.
    bool stopIf48K = false;
    // A block whose pilot, sync and bits have the ROM's timings: its
    // bytes (flag, data, checksum), which a trap may load at once. Empty
    // for anything else.
    std::vector<uint8_t> romData;
    // Says only what it is (information, a group's start, ...): no signal.
    bool silent = false;
};

struct TapeImage {
    std::vector<TapeBlock> blocks;
    // Indices into blocks, in the order the tape plays them.
    std::vector<uint32_t> order;
    // Lines the loader had to say about the file (unknown blocks skipped,
    // texts of the archive block); printed once when it is opened.
    std::vector<std::string> notes;
    // The file it was read from, so that a saved machine state can carry
    // the tape: its kind (".tap", ".tzx", ".csw") and its bytes.
    std::string extension;
    std::vector<uint8_t> file;
};

// The ROM's timings, which a .tap's blocks always have.
namespace RomTiming {
constexpr uint32_t Pilot = 2168, Sync1 = 667, Sync2 = 735, Zero = 855, One = 1710;
constexpr uint32_t HeaderPilots = 8063, DataPilots = 3223;  // flag < 128, else
constexpr uint32_t PauseMs = 1000;
}  // namespace RomTiming

// What a block of these bytes (flag, data, checksum) is called on the
// status line: "Program: hello", "Bytes: screen" for a ROM header, "Data,
// 6912 bytes" for what follows one.
std::string describeRomBlock(std::span<const uint8_t> bytes);

// A standard-speed block of these bytes (flag, data, checksum) followed by
// pauseMs, as a .tap block or a TZX block 0x10 describes it.
TapeBlock standardBlock(std::vector<uint8_t> bytes, uint32_t pauseMs);
