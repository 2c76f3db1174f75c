/*
 * Reads a TZX file into a TapeImage: a list of blocks with their signal segments, and the order in
 * which they play. run() checks the header, then walks the file block by block; layoutOf() gives
 * each length and read() turns the body into segments, or into a Control for jumps, loops and
 * calls. Once all blocks are known, resolveOrder() follows those controls and writes out the play
 * order, so the player needs no notion of them. The first fault ends the parse with a reason in
 * the caller's string.
 */
#include "tape/Tzx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "io/LittleEndian.h"
#include "tape/Csw.h"

namespace {

constexpr char Signature[8] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A};
// The signature, then one byte each for the major and minor version; the first block's id comes
// next.
constexpr size_t HeaderSize = 10;
constexpr uint8_t MajorVersion = 1;

// What one file may make us hold or do: pulse entries expanded from
// samples and symbols, blocks, blocks in the play order, blocks walked to
// find it, and loops or calls open at once.
constexpr uint64_t MaxPulses = 32u << 20;
constexpr size_t MaxBlocks = 1u << 17;
// A tone segment weighs more than a pulse entry; it is charged as this many.
constexpr uint64_t ToneCost = 32;
constexpr uint64_t MaxOrder = 4u << 20;
// Counted apart from the order, because a loop around nothing but control blocks takes steps
// without ever adding to it.
constexpr uint64_t MaxSteps = 8u << 20;
// Loops and calls have a stack each, and the limit holds for each by itself.
constexpr size_t MaxNesting = 64;
// Jump states remembered to see a cycle; past this the caps above decide.
constexpr size_t MaxJumpStates = 1u << 16;

// Lowest byte first: 01 02 03 reads as 0x030201.
uint32_t get24(const uint8_t* p) { return get16(p) | uint32_t(p[2]) << 16; }

std::string hexId(uint8_t id)
{
    char s[8];
    snprintf(s, sizeof s, "0x%02X", id);
    return s;
}

// Numbered from 1 for the reader: index 0 with id 0x10 is "block 1 (0x10)".
std::string blockName(size_t index, uint8_t id) { return "block " + std::to_string(index + 1) + " (" + hexId(id) + ")"; }

// Printable ASCII, line breaks as spaces, trimmed.
std::string text(const uint8_t* p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        s += c == 0x0D || c == 0x0A ? ' ' : c >= 32 && c < 127 ? char(c) : '?';
    }
    const size_t end = s.find_last_not_of(' ');
    // A string of spaces only has no last character to keep and is erased whole.
    s.erase(end == std::string::npos ? 0 : end + 1);
    // On an empty string the search gives npos, and min turns that into erasing nothing.
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

// Where a block's length sits, after its id: fixed bytes first, then the
// rest as a count (of size bytes at offset) times unit.
struct Layout {
    // Covers the count field as well, so once this many bytes are known to be there the count can
    // be read. A new entry must keep offset + size within it.
    uint8_t fixed;
    uint8_t offset, size, unit;  // size 0: no count
};

Layout layoutOf(uint8_t id)
{
    switch (id) {
    case 0x10: return {0x04, 0x02, 2, 1};
    case 0x11: return {0x12, 0x0F, 3, 1};
    case 0x12: return {0x04, 0, 0, 0};
    // One count byte, then two bytes a pulse: 5 pulses make 1 + 5 * 2 = 11 bytes.
    case 0x13: return {0x01, 0x00, 1, 2};
    case 0x14: return {0x0A, 0x07, 3, 1};
    case 0x15: return {0x08, 0x05, 3, 1};
    case 0x20: return {0x02, 0, 0, 0};
    case 0x21: return {0x01, 0x00, 1, 1};
    case 0x22: return {0x00, 0, 0, 0};
    case 0x23: return {0x02, 0, 0, 0};
    case 0x24: return {0x02, 0, 0, 0};
    case 0x25: return {0x00, 0, 0, 0};
    case 0x26: return {0x02, 0x00, 2, 2};
    case 0x27: return {0x00, 0, 0, 0};
    case 0x28: return {0x02, 0x00, 2, 1};
    case 0x30: return {0x01, 0x00, 1, 1};
    case 0x31: return {0x02, 0x01, 1, 1};
    case 0x32: return {0x02, 0x00, 2, 1};
    case 0x33: return {0x01, 0x00, 1, 3};
    case 0x34: return {0x08, 0, 0, 0};
    case 0x35: return {0x14, 0x10, 4, 1};
    case 0x40: return {0x04, 0x01, 3, 1};
    case 0x5A: return {0x09, 0, 0, 0};
    // 0x18, 0x19, 0x2A, 0x2B and any id this program does not know: a
    // four-byte length first, the rule for blocks added to the format.
    default: return {0x04, 0x00, 4, 1};
    }
}

enum class Flow : uint8_t { None, Jump, LoopStart, LoopEnd, Call, Return };

// What a block does to the play order. The parser keeps one for every block, with flow None for
// those that simply play.
struct Control {
    Flow flow = Flow::None;
    int32_t value = 0;             // the jump, or the loop's repeats
    std::vector<int16_t> calls;  // a call sequence's targets, relative
};

// The count comes first here, while block 0x12 stores the length first.
TapeSegment tone(uint32_t count, uint32_t length)
{
    TapeSegment s;
    s.kind = TapeSegment::Kind::Tone;
    s.count = count;
    s.length = length;
    return s;
}

TapeSegment pulses(std::vector<uint32_t> entries)
{
    TapeSegment s;
    s.kind = TapeSegment::Kind::Pulses;
    s.pulses = std::move(entries);
    return s;
}

TapeSegment data(uint32_t zero, uint32_t one, const uint8_t* p, size_t n, uint8_t lastBits)
{
    TapeSegment s;
    s.kind = TapeSegment::Kind::Data;
    s.zero = zero;
    s.one = one;
    // A copy, so the image does not depend on the file's bytes after parsing.
    s.bytes.assign(p, p + n);
    s.lastBits = lastBits;
    return s;
}

// 0 ms is allowed: the player passes over such a pause without touching the level.
TapeSegment pause(uint32_t ms)
{
    TapeSegment s;
    s.kind = TapeSegment::Kind::Pause;
    s.length = ms;
    return s;
}

// Parses one file and is then used up, since run() moves the image out. It holds the file as a
// view and the reason as a reference, so both must outlive it.
class Parser {
public:
    Parser(std::span<const uint8_t> file, std::string& why) : file_(file), why_(why) {}

    std::optional<TapeImage> run()
    {
        // The size is tested first, which also makes the two version bytes below readable.
        if (file_.size() < HeaderSize || memcmp(file_.data(), Signature, sizeof Signature) != 0)
            return refuse("not a TZX file (no signature)");
        // Only the major version decides; any minor version of 1 is read.
        if (file_[8] > MajorVersion)
            return refuse("TZX version " + std::to_string(file_[8]) + "." + std::to_string(file_[9]) +
                          " is newer than this program reads (1.20)");
        // Each round moves on by at least the id byte, so the walk ends even on blocks of length
        // 0.
        for (size_t at = HeaderSize; at < file_.size();) {
            const size_t index = image_.blocks.size();
            const uint8_t id = file_[at];
            if (index == MaxBlocks)
                return refuse("the file holds more than " + std::to_string(MaxBlocks) + " blocks");
            const uint8_t* b = file_.data() + at + 1;
            const size_t left = file_.size() - at - 1;
            const Layout l = layoutOf(id);
            // Must come before the count is read, as the count lies within the fixed bytes.
            if (left < l.fixed)
                return refuse(blockName(index, id) + " is cut short by the end of the file");
            // Held in 64 bits: a four-byte count near its maximum plus the fixed part would wrap
            // in 32 and slip past the test against left.
            uint64_t length = l.fixed;
            if (l.size) {
                const uint8_t* c = b + l.offset;
                const uint64_t count = l.size == 1 ? c[0] : l.size == 2 ? get16(c) : l.size == 3 ? get24(c) : get32(c);
                length += count * l.unit;
            }
            if (length > left)
                return refuse(blockName(index, id) + " runs past the end of the file");
            TapeBlock block;
            block.id = id;
            Control control;
            if (!read(index, id, b, size_t(length), block, control))
                return std::nullopt;
            // Both lists grow together, so controls_[i] always belongs to blocks[i].
            // resolveOrder() relies on that.
            image_.blocks.push_back(std::move(block));
            controls_.push_back(std::move(control));
            at += 1 + size_t(length);
        }
        // One note for each unknown id, naming the first block that has it, however many follow.
        for (const auto& [id, u] : unknown_)
            image_.notes.push_back(blockName(u.first, id) + ": a kind of block this program does not know, skipped" +
                                   (u.count > 1 ? " (" + std::to_string(u.count) + " blocks of it)" : ""));
        // Has to wait for the last block, because a jump or call may lead forward to one not yet
        // read.
        if (!resolveOrder())
            return std::nullopt;
        // A member is not moved by a plain return; without the move the whole image would be
        // copied.
        return std::move(image_);
    }

private:
    // For faults of the file as a whole. Its result converts to the empty optional that run()
    // returns.
    std::nullopt_t refuse(std::string why)
    {
        why_ = std::move(why);
        return std::nullopt;
    }

    // For faults of one block. It always gives false, so a reader can report and return in one
    // statement.
    bool fail(size_t index, uint8_t id, const std::string& what)
    {
        why_ = blockName(index, id) + " " + what;
        return false;
    }

    // Takes entries from the allowance that all blocks of the file share. Comparing before
    // subtracting keeps the unsigned count from wrapping, and a refusal leaves it as it was.
    bool spend(uint64_t entries, size_t index, uint8_t id)
    {
        if (entries > pulsesLeft_)
            return fail(index, id, "holds more pulses than this program takes");
        pulsesLeft_ -= entries;
        return true;
    }

    // b points just past the id and n is the length worked out by layoutOf(), so the fixed bytes
    // are known to be present. Ids with the default layout are sure of only their four length
    // bytes and must check for more themselves. Blocks that make no sound are marked silent, which
    // keeps nextLoadable() from stopping at them. A false return always comes with why_ set.
    bool read(size_t index, uint8_t id, const uint8_t* b, size_t n, TapeBlock& block, Control& control)
    {
        switch (id) {
        case 0x10: {
            std::vector<uint8_t> bytes(b + 4, b + n);
            // This replaces the whole block, including the id that run() had put in.
            block = standardBlock(std::move(bytes), get16(b));
            block.description = describeRomBlock(block.romData);
            return true;
        }
        case 0x11: return turbo(index, b, n, block);
        case 0x12:
            block.segments.push_back(tone(get16(b + 2), get16(b)));
            block.description = "Tone, " + std::to_string(get16(b + 2)) + " pulses of " + std::to_string(get16(b)) + " T-states";
            return true;
        case 0x13: {
            std::vector<uint32_t> entries;
            for (size_t i = 0; i < b[0]; ++i)
                entries.push_back(get16(b + 1 + 2 * i));
            block.segments.push_back(pulses(std::move(entries)));
            block.description = "Pulse sequence, " + std::to_string(b[0]) + " pulses";
            return true;
        }
        case 0x14: {
            const uint8_t bits = b[4];
            // The bit count matters only when there is data; with an empty body any value passes.
            if (n > 0x0A && (bits == 0 || bits > 8))
                return fail(index, id, "uses " + std::to_string(bits) + " bits of its last byte");
            if (n > 0x0A)
                block.segments.push_back(data(get16(b), get16(b + 2), b + 0x0A, n - 0x0A, bits));
            block.segments.push_back(pause(get16(b + 5)));
            block.description = "Pure data, " + std::to_string(n - 0x0A) + " bytes";
            return true;
        }
        case 0x15: return direct(index, b, n, block);
        case 0x18: return csw(index, b, n, block);
        case 0x19: return generalized(index, b, n, block);
        case 0x20:
            // A length of 0 is not an empty pause but a stop. The block then has no segments, so
            // the player reaches its end, and the stop, at once.
            if (get16(b)) {
                block.segments.push_back(pause(get16(b)));
                block.description = "Pause " + std::to_string(get16(b)) + " ms";
            } else {
                block.stopAfter = true;
                block.description = "Stop the tape";
            }
            return true;
        case 0x21:
            block.silent = true;
            block.description = "Group: " + text(b + 1, b[0]);
            return true;
        case 0x22:
            block.silent = true;
            block.description = "Group end";
            return true;
        case 0x23:
            control.flow = Flow::Jump;
            // Signed and relative to this block: 0xFFFF is -1, the block before.
            control.value = int16_t(get16(b));
            block.silent = true;
            block.description = "Jump";
            return true;
        case 0x24:
            control.flow = Flow::LoopStart;
            control.value = get16(b);
            block.silent = true;
            block.description = "Loop of " + std::to_string(get16(b));
            return true;
        case 0x25:
        case 0x27:
            control.flow = id == 0x25 ? Flow::LoopEnd : Flow::Return;
            block.silent = true;
            block.description = id == 0x25 ? "Loop end" : "Return";
            return true;
        case 0x26:
            control.flow = Flow::Call;
            // The targets are signed too, and count from the call block itself.
            for (size_t i = 0; i < get16(b); ++i)
                control.calls.push_back(int16_t(get16(b + 2 + 2 * i)));
            block.silent = true;
            block.description = "Call sequence";
            return true;
        case 0x2A:
            block.silent = true;
            block.stopIf48K = true;
            block.description = "Stop the tape on a 48K machine";
            return true;
        case 0x2B: {
            // Four bytes of length, then the level: the fifth byte must be there before b[4] is
            // read.
            if (n < 5)
                return fail(index, id, "has no level");
            TapeSegment s;
            s.kind = TapeSegment::Kind::Level;
            // A Level segment takes no time; its length field serves as the flag, 1 for high.
            s.length = b[4] ? 1 : 0;
            block.segments.push_back(s);
            block.description = b[4] ? "Signal high" : "Signal low";
            return true;
        }
        case 0x30:
            block.silent = true;
            block.description = text(b + 1, b[0]);
            return true;
        case 0x31:
            block.silent = true;
            block.description = "Message: " + text(b + 2, b[1]);
            return true;
        case 0x32: return archive(index, b, n, block);
        case 0x35:
            block.silent = true;
            block.description = "Custom info: " + text(b, 0x10);
            return true;
        case 0x28:
        case 0x33:
        case 0x34:
        case 0x40:
        case 0x5A:
            block.silent = true;
            block.description = id == 0x28   ? "Select block"
                                : id == 0x33 ? "Hardware type"
                                : id == 0x34 ? "Emulation info"
                                : id == 0x40 ? "Snapshot"
                                             : "Glue";
            return true;
        default: {
            block.silent = true;
            block.description = "Unknown block " + hexId(id);
            // try_emplace leaves an existing entry alone, so the first index stays. A new entry
            // starts at 0 and the line below makes it 1.
            auto [it, fresh] = unknown_.try_emplace(id, Unknown{index, 0});
            ++it->second.count;
            return true;
        }
        }
    }

    bool turbo(size_t index, const uint8_t* b, size_t n, TapeBlock& block)
    {
        const uint32_t pilot = get16(b), sync1 = get16(b + 2), sync2 = get16(b + 4);
        const uint32_t zero = get16(b + 6), one = get16(b + 8), pilots = get16(b + 10);
        const uint8_t bits = b[12];
        // Cannot go below zero, since run() has checked that the 0x12 fixed bytes are part of n.
        const size_t size = n - 0x12;
        if (size && (bits == 0 || bits > 8))
            return fail(index, 0x11, "uses " + std::to_string(bits) + " bits of its last byte");
        // The segments play in the order they are pushed: pilot, sync, data, pause. skipLoaded()
        // goes to the segment after the data, so the pause must follow it directly.
        block.segments.push_back(tone(pilots, pilot));
        block.segments.push_back(pulses({sync1, sync2}));
        if (size)
            block.segments.push_back(data(zero, one, b + 0x12, size, bits));
        block.segments.push_back(pause(get16(b + 13)));
        using namespace RomTiming;
        // Only a block with exactly the ROM's timings and whole bytes gets romData, which is what
        // lets nextLoadable() offer it. The number of pilot pulses is not compared. Any other
        // block has to be played as a signal.
        if (pilot == Pilot && sync1 == Sync1 && sync2 == Sync2 && zero == Zero && one == One && bits == 8 && size) {
            block.romData.assign(b + 0x12, b + n);
            block.description = describeRomBlock(block.romData);
        } else {
            block.description = "Turbo data, " + std::to_string(size) + " bytes";
        }
        return true;
    }

    // Samples of one bit each, high for 1: a pulse for each run of equal
    // samples, its level given outright.
    bool direct(size_t index, const uint8_t* b, size_t n, TapeBlock& block)
    {
        const uint32_t perSample = get16(b);
        const uint8_t bits = b[4];
        const size_t size = n - 0x08;
        if (size && (bits == 0 || bits > 8))
            return fail(index, 0x15, "uses " + std::to_string(bits) + " bits of its last byte");
        // Samples without length would leave run at 0 and the recording without a single pulse.
        if (size && perSample == 0)
            return fail(index, 0x15, "has samples of 0 T-states");
        const uint8_t* d = b + 0x08;
        // As for data bits: 3 bytes with 4 bits used in the last are 2 * 8 + 4 = 20 samples.
        const uint64_t samples = size ? uint64_t(size - 1) * 8 + bits : 0;
        std::vector<uint32_t> entries;
        uint64_t run = 0;
        // Starts at the first sample's level, so the first change ends a real run and not an empty
        // one.
        bool level = samples && (d[0] & 0x80);
        // Writes out the run gathered so far, in T-states, and leaves it at 0. A run too long for
        // one entry is split; as each piece states its level outright, no edge appears between
        // them.
        auto flush = [&] {
            while (run) {
                if (!spend(1, index, 0x15))
                    return false;
                const uint64_t part = std::min<uint64_t>(run, TapeSegment::LengthMask);
                entries.push_back(uint32_t(part) | (level ? TapeSegment::High : TapeSegment::Low));
                run -= part;
            }
            return true;
        };
        for (uint64_t i = 0; i < samples; ++i) {
            const bool high = (d[i / 8] >> (7 - i % 8)) & 1;
            // With 79 T-states a sample, the bits 1110 give a high pulse of 237 and a low one of
            // 79.
            if (high != level) {
                if (!flush())
                    return false;
                level = high;
            }
            run += perSample;
        }
        // The last run has no change after it to flush it.
        if (!flush())
            return false;
        if (!entries.empty())
            block.segments.push_back(pulses(std::move(entries)));
        block.segments.push_back(pause(get16(b + 2)));
        block.description = "Direct recording, " + std::to_string(samples) + " samples";
        return true;
    }

    bool csw(size_t index, const uint8_t* b, size_t n, TapeBlock& block)
    {
        // The length takes 4 bytes; pause, rate, packing and pulse count take 2 + 3 + 1 + 4 = 10.
        if (n < 4 + 10)
            return fail(index, 0x18, "is too short for its fields");
        CswPulses in;
        in.rate = get24(b + 6);
        in.packing = b[9];
        in.count = get32(b + 10);
        in.data = std::span<const uint8_t>(b + 14, n - 14);
        // The decoder gets what is left of the file's allowance, so that it can stop before
        // filling memory.
        in.budget = pulsesLeft_;
        std::vector<uint32_t> entries;
        std::string fault;
        if (!decodeCsw(in, entries, fault))
            return fail(index, 0x18, "has CSW data that " + fault);
        // Charged directly and not through spend(): decodeCsw() must keep to in.budget, or this
        // would wrap.
        pulsesLeft_ -= entries.size();
        block.segments.push_back(pulses(std::move(entries)));
        block.segments.push_back(pause(get16(b + 4)));
        block.description = "CSW recording, " + std::to_string(*in.count) + " pulses";
        return true;
    }

    // A symbol's pulses: the first starts as its flags say, the rest are
    // edges; a pulse of 0 ends the symbol early.
    struct Symbol {
        std::vector<uint32_t> entries;
    };

    // Reads a table of definitions, each a flag byte and perSymbol two-byte lengths. The caller
    // must have checked that count * (1 + 2 * perSymbol) bytes are there.
    static std::vector<Symbol> symbols(const uint8_t* p, size_t count, size_t perSymbol)
    {
        std::vector<Symbol> table(count);
        // The step is a whole definition even when a 0 has ended the symbol early, as the unused
        // lengths still take their place in the file.
        for (size_t i = 0; i < count; ++i, p += 1 + 2 * perSymbol) {
            for (size_t k = 0; k < perSymbol; ++k) {
                const uint32_t length = get16(p + 1 + 2 * k);
                if (!length)
                    break;
                // The flag's low two bits go straight into the top two of the first entry: flag 3
                // with length 500 gives 0xC00001F4. The level constants of TapeSegment must
                // therefore keep the flag's numbering.
                table[i].entries.push_back(length | (k ? TapeSegment::Toggle : uint32_t(p[0] & 3) << 30));
            }
        }
        return table;
    }

    // The pilot part is a list of symbols with repeats, the data part a packed stream of symbol
    // numbers, each with its own table. Pulses gather in entries and go out as one segment
    // whenever a tone or a data segment has to come between, or at the end.
    bool generalized(size_t index, const uint8_t* b, size_t n, TapeBlock& block)
    {
        constexpr uint8_t Id = 0x19;
        if (n < 0x12)
            return fail(index, Id, "is too short for its fields");
        const uint32_t totalPilot = get32(b + 6), totalData = get32(b + 12);
        // A symbol count of 0 stands for 256, which does not fit in the byte.
        const size_t pilotPulses = b[10], pilotSymbols = b[11] ? b[11] : 256;
        const size_t dataPulses = b[16], dataSymbols = b[17] ? b[17] : 256;
        uint32_t bitsPerSymbol = 0;
        // The fewest bits that can number every symbol: 1 symbol needs 0, 2 need 1, 3 need 2 and
        // 256 need 8.
        while ((size_t(1) << bitsPerSymbol) < dataSymbols)
            ++bitsPerSymbol;
        const uint8_t* p = b + 0x12;
        const uint8_t* end = b + n;
        // Everything the counts call for must lie inside the block.
        uint64_t need = 0;
        // Each pilot run is a symbol byte and a two-byte repeat. Two symbols of 2 pulses and 2
        // runs need 2 * 5 + 2 * 3 = 16 bytes.
        if (totalPilot)
            need += pilotSymbols * (1 + 2 * pilotPulses) + uint64_t(totalPilot) * 3;
        // The stream is rounded up to whole bytes: 152 symbols of 1 bit take 19.
        if (totalData)
            need += dataSymbols * (1 + 2 * dataPulses) + (uint64_t(totalData) * bitsPerSymbol + 7) / 8;
        // The reads through p further down have no bounds checks of their own and depend on this
        // one.
        if (need > uint64_t(end - p))
            return fail(index, Id, "holds less than its symbol counts call for");
        std::vector<uint32_t> entries;
        auto flushPulses = [&] {
            if (!entries.empty())
                block.segments.push_back(pulses(std::move(entries)));
            // A vector that has been moved from may hold anything, so it is cleared before it is
            // filled again.
            entries.clear();
        };
        // A long run of single edges is a tone, held as one segment.
        auto isTone = [](const std::vector<uint32_t>& s, uint32_t repeats) {
            // Only a toggling pulse will do, since a Tone segment flips the level each time.
            // Callers pass s[0] on as a plain length, which relies on Toggle setting no bits.
            return s.size() == 1 && (s[0] & ~TapeSegment::LengthMask) == TapeSegment::Toggle && repeats >= 16;
        };
        if (totalPilot) {
            const auto table = symbols(p, pilotSymbols, pilotPulses);
            p += pilotSymbols * (1 + 2 * pilotPulses);
            // Counted first, so that a file asking too much is refused before it takes the memory.
            uint64_t count = 0;
            for (uint32_t i = 0; i < totalPilot; ++i) {
                const uint8_t* run = p + 3 * i;
                // The second pass below indexes the table without a test and relies on this one.
                if (run[0] >= pilotSymbols)
                    return fail(index, Id, "plays pilot symbol " + std::to_string(run[0]) + " of " +
                                               std::to_string(pilotSymbols));
                const auto& s = table[run[0]].entries;
                // A pilot of 8063 single edges is charged 32, not 8063, while a two-pulse symbol
                // played 100 times is charged 200.
                count += isTone(s, get16(run + 1)) ? ToneCost : s.size() * get16(run + 1);
            }
            if (!spend(count, index, Id))
                return false;
            entries.reserve(count);
            // p moves along with the runs, so that it ends where the data symbols' table begins.
            for (uint32_t i = 0; i < totalPilot; ++i, p += 3) {
                const auto& s = table[p[0]].entries;
                const uint32_t repeats = get16(p + 1);
                if (isTone(s, repeats)) {
                    // Pulses gathered earlier must go out first, or they would play after the
                    // tone.
                    flushPulses();
                    block.segments.push_back(tone(repeats, s[0]));
                    continue;
                }
                // A symbol without pulses adds nothing, so its repeats are not counted out.
                for (uint32_t r = 0; r < repeats && !s.empty(); ++r)
                    entries.insert(entries.end(), s.begin(), s.end());
            }
        }
        if (totalData) {
            const auto table = symbols(p, dataSymbols, dataPulses);
            p += dataSymbols * (1 + 2 * dataPulses);
            const size_t streamBytes = (uint64_t(totalData) * bitsPerSymbol + 7) / 8;
            auto twoEqualEdges = [](const Symbol& s) {
                return s.entries.size() == 2 && s.entries[0] == s.entries[1] &&
                       (s.entries[0] & ~TapeSegment::LengthMask) == TapeSegment::Toggle;
            };
            // Symbols are packed from the highest bit down. At 2 bits each, symbol 5 is bits 10
            // and 11, taken from byte 1 with shifts of 5 and 4.
            auto symbolAt = [&](uint32_t i) {
                uint32_t symbol = 0;
                // The bit position is 64 bits wide, as a large symbol number times its bits can
                // exceed 32.
                for (uint64_t bit = uint64_t(i) * bitsPerSymbol, k = 0; k < bitsPerSymbol; ++k, ++bit)
                    symbol = symbol << 1 | ((p[bit / 8] >> (7 - bit % 8)) & 1);
                return symbol;
            };
            // One bit a symbol means exactly two symbols. If each is two equal pulses that both
            // begin with an edge, the stream is just what a Data segment plays, and its bytes can
            // be kept as they are.
            if (bitsPerSymbol == 1 && twoEqualEdges(table[0]) && twoEqualEdges(table[1])) {
                // The ROM's way of sending bits, at any speed: one data segment.
                if (!spend(1, index, Id))
                    return false;
                // The pilot and sync pulses still waiting in entries have to come before the data.
                flushPulses();
                // 10 symbols fill one byte and 2 bits of the next, so lastBits is 2; a multiple of
                // 8 uses the last byte whole.
                const uint8_t lastBits = totalData % 8 ? uint8_t(totalData % 8) : 8;
                block.segments.push_back(data(table[0].entries[0], table[1].entries[0], p, streamBytes, lastBits));
            } else {
                // With one symbol the stream is empty: symbolAt gives 0 throughout.
                uint64_t count = 0;
                if (bitsPerSymbol == 0) {
                    count = table[0].entries.size() * uint64_t(totalData);
                } else {
                    for (uint32_t i = 0; i < totalData; ++i) {
                        const uint32_t symbol = symbolAt(i);
                        // Possible when the number of symbols is no power of two: 3 symbols take 2
                        // bits, and the stream can then hold a 3. The copy loop below relies on
                        // this test.
                        if (symbol >= dataSymbols)
                            return fail(index, Id, "sends data symbol " + std::to_string(symbol) + " of " +
                                                       std::to_string(dataSymbols));
                        count += table[symbol].entries.size();
                    }
                }
                // Asked before any memory is reserved, so a refusal costs none.
                if (!spend(count, index, Id))
                    return false;
                entries.reserve(entries.size() + count);
                // With count 0 no symbol has a pulse, and the loop is skipped: totalData alone
                // could ask for billions of empty rounds.
                for (uint32_t i = 0; i < totalData && count; ++i) {
                    const auto& s = table[symbolAt(i)].entries;
                    entries.insert(entries.end(), s.begin(), s.end());
                }
            }
        }
        // Whatever is still gathered belongs before the pause.
        flushPulses();
        block.segments.push_back(pause(get16(b + 4)));
        block.description = "Generalized data, " + std::to_string(totalData) + " symbols";
        return true;
    }

    bool archive(size_t index, const uint8_t* b, size_t n, TapeBlock& block)
    {
        static const char* const Labels[] = {"Title",  "Publisher", "Author", "Year",  "Language",
                                             "Type",   "Price",     "Loader", "Origin"};
        block.silent = true;
        block.description = "Archive info";
        const uint8_t* p = b + 3;
        const uint8_t* end = b + n;
        // The layout vouches for only the two length bytes, so the count in b[2] needs this check
        // first.
        if (n < 3)
            return fail(index, 0x32, "is too short for its fields");
        for (size_t i = 0; i < b[2]; ++i) {
            // Each text is a type byte, a length byte and the characters. The first half makes
            // sure p[1] exists before the second half reads it.
            if (end - p < 2 || end - p - 2 < p[1])
                return fail(index, 0x32, "has a text running past its length");
            const std::string value = text(p + 2, p[1]);
            // The type picks the label by index; 0xFF is a comment, and types beyond the list are
            // shown as plain info.
            const std::string label = p[0] < std::size(Labels) ? Labels[p[0]] : p[0] == 0xFF ? "Comment" : "Info";
            if (!value.empty()) {
                image_.notes.push_back(label + ": " + value);
                // Type 0 is the title, which also names the block.
                if (p[0] == 0)
                    block.description = "Archive info: " + value;
            }
            p += 2 + p[1];
        }
        return true;
    }

    // Follows the jumps, loops and calls from the first block to the end.
    bool resolveOrder()
    {
        // start is the block after the loop's opening, and left the passes still to go, the one
        // under way included.
        struct Loop {
            uint32_t start, left;
        };
        // block is the call sequence itself, and next the index of the target to take when a
        // Return comes.
        struct Call {
            uint32_t block, next;
        };
        std::vector<Loop> loops;
        std::vector<Call> calls;
        std::set<std::vector<uint32_t>> jumpStates;
        const size_t count = image_.blocks.size();
        size_t last = 0;  // the last control block followed, to name in a refusal
        auto target = [&](size_t from, int32_t by, size_t& to) {
            const int64_t t = int64_t(from) + by;
            // A target equal to count is allowed: it is the end of the tape, and the walk stops
            // there.
            if (t < 0 || t > int64_t(count))
                return fail(from, image_.blocks[from].id, "leads to block " + std::to_string(t + 1) + ", outside the tape");
            // Callers pass at as both from and to. That works because from is a copy and to is
            // written last.
            to = size_t(t);
            return true;
        };
        uint64_t steps = 0;
        for (size_t at = 0; at < count;) {
            if (++steps > MaxSteps || image_.order.size() > MaxOrder) {
                // The outermost open loop gets the blame; its start is one past the block that
                // opened it. Without one, it is the last jump or call followed.
                const size_t culprit = loops.empty() ? last : loops.front().start - 1;
                return fail(culprit, image_.blocks[culprit].id, "makes the tape play on without end");
            }
            const Control& c = controls_[at];
            switch (c.flow) {
            case Flow::None:
                image_.order.push_back(uint32_t(at));
                ++at;
                break;
            case Flow::Jump: {
                last = at;
                if (c.value == 0)
                    return fail(at, 0x23, "jumps to itself");
                // Where the walk goes from a jump depends only on the block and the open loops and
                // calls. If the same state comes back, it will come back forever. A jump inside a
                // loop is not caught by mistake, as left differs on each pass.
                if (jumpStates.size() < MaxJumpStates) {
                    std::vector<uint32_t> state{uint32_t(at)};
                    for (const Loop& l : loops)
                        state.insert(state.end(), {l.start, l.left});
                    for (const Call& k : calls)
                        state.insert(state.end(), {k.block, k.next});
                    if (!jumpStates.insert(std::move(state)).second)
                        return fail(at, 0x23, "jumps round a cycle that never ends");
                }
                if (!target(at, c.value, at))
                    return false;
                break;
            }
            case Flow::LoopStart:
                last = at;
                if (loops.size() == MaxNesting)
                    return fail(at, 0x24, "opens more loops than this program follows");
                // A repeat count of 0 is taken as 1, so the body plays once; left at 0 would wrap
                // at the loop's end.
                loops.push_back({uint32_t(at + 1), uint32_t(std::max(c.value, 1))});
                ++at;
                break;
            case Flow::LoopEnd:
                // With 3 repeats, left goes 3, 2, 1, 0: two returns to the start and three passes
                // in all. A loop end with no loop open is passed over.
                if (!loops.empty() && --loops.back().left) {
                    at = loops.back().start;
                } else {
                    if (!loops.empty())
                        loops.pop_back();
                    ++at;
                }
                break;
            case Flow::Call:
                last = at;
                // A call without targets does nothing, and must not reach calls[0] below.
                if (c.calls.empty()) {
                    ++at;
                    break;
                }
                if (calls.size() == MaxNesting)
                    return fail(at, 0x26, "calls deeper than this program follows");
                // next is 1 because target 0 is taken right away.
                calls.push_back({uint32_t(at), 1});
                if (!target(at, c.calls[0], at))
                    return false;
                break;
            case Flow::Return: {
                // A Return outside any call is passed over.
                if (calls.empty()) {
                    ++at;
                    break;
                }
                Call& k = calls.back();
                const Control& from = controls_[k.block];
                if (k.next < from.calls.size()) {
                    last = k.block;
                    // Counted from the call block, not from the Return. A call at block 5 with
                    // targets 2 and 6 plays from 7 up to a Return, then from 11 up to a Return,
                    // and goes on at 6.
                    const int16_t by = from.calls[k.next++];
                    if (!target(k.block, by, at))
                        return false;
                } else {
                    // Must be read before pop_back(), which ends the life of k.
                    at = k.block + 1;
                    calls.pop_back();
                }
                break;
            }
            }
        }
        return true;
    }

    // The index of the first block with an unknown id, and how many blocks have it.
    struct Unknown {
        size_t first;
        size_t count;
    };

    std::span<const uint8_t> file_;
    std::string& why_;
    TapeImage image_;
    // Parallel to image_.blocks, entry for entry.
    std::vector<Control> controls_;
    std::map<uint8_t, Unknown> unknown_;
    // Shared by the whole file, so many modest blocks cannot add up to more than one large one.
    uint64_t pulsesLeft_ = MaxPulses;
};

}  // namespace

std::optional<TapeImage> parseTzx(std::span<const uint8_t> file, std::string& why)
{
    // why is written only on a refusal; on success it keeps what it held.
    return Parser(file, why).run();
}
