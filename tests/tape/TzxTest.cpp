// TZX files made here by hand, block by block, played through the tape
// player: each block gives the pulses its layout defines, the control
// blocks give the play order, and damaged files are refused by block.

#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tape/Csw.h"
#include "tape/TapePlayer.h"
#include "tape/Tzx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low size bytes of v, least significant first: le(35000, 3) takes 0x88B8 and gives B8
// 88 00. The largest shift is 8 * (size - 1), so size has to stay at 4 or less for a 32-bit value.
Bytes le(uint32_t v, int size)
{
    Bytes b;
    for (int i = 0; i < size; ++i)
        b.push_back(uint8_t(v >> 8 * i));
    return b;
}

// Everything above bit 15 is dropped, so a negative offset passed as uint16_t goes out in two's
// complement: -3 is 0xFFFD, written FD FF.
Bytes w(uint32_t v) { return le(v, 2); }

// Joins fields and blocks.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Adds no length of its own: where a layout has a length or count field, the caller puts it among
// the fields. The damaged files rely on this to write lengths that do not match the data.
Bytes block(uint8_t id, std::initializer_list<Bytes> fields)
{
    Bytes b{id};
    const Bytes f = cat(fields);
    b.insert(b.end(), f.begin(), f.end());
    return b;
}

// A block after the rule for newer ids: a four-byte length first.
Bytes longBlock(uint8_t id, std::initializer_list<Bytes> fields)
{
    const Bytes f = cat(fields);
    // The length counts the fields alone, not the id or itself, so longBlock(0x60, {}) is five
    // bytes: the id and four zeros.
    return cat({{id}, le(uint32_t(f.size()), 4), f});
}

Bytes tzx(std::initializer_list<Bytes> blocks)
{
    // Ten bytes come before the first block: 0x1A is at index 7, the major version at 8 and the
    // minor at 9. The damaged-file test patches the header by these indexes.
    Bytes file{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
    const Bytes b = cat(blocks);
    file.insert(file.end(), b.begin(), b.end());
    return file;
}

// The file has the length before the count, the reverse of Expect::edges: tone(700, 3) matches
// edges(3, 700).
Bytes tone(uint32_t length, uint32_t count) { return block(0x12, {w(length), w(count)}); }

Bytes zlibbed(const Bytes& raw)
{
    // compress takes the room it has in size and leaves there what it wrote. The buffer is then
    // cut to that, or the unused tail would become part of the block's data.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

TapeImage parsed(const Bytes& file)
{
    std::string why;
    auto image = parseTzx(file, why);
    // A refused file fails the test with the parser's reason, but not fatally: the caller gets an
    // empty image and its own checks still run.
    EXPECT_TRUE(image) << why;
    return image ? *image : TapeImage{};
}

struct Pulse {
    uint32_t ticks;
    bool level;
    bool operator==(const Pulse&) const = default;
};

// GoogleTest finds this by name and argument type, so a mismatch prints pulses as 200H or 300L.
void PrintTo(const Pulse& p, std::ostream* os) { *os << p.ticks << (p.level ? "H" : "L"); }

// The whole tape as the player gives it, stopping at nothing.
std::vector<Pulse> play(const TapeImage& image)
{
    TapePlayer p;
    p.insert(image);
    std::vector<Pulse> out;
    // 0 ticks can also mean a stop in the middle of the tape, so such a stretch is dropped and the
    // next call goes on behind it; only atEnd() finishes the loop.
    while (!p.atEnd())
        if (const auto s = p.next(false); s.ticks)
            out.push_back({s.ticks, s.level});
    return out;
}

// What a case expects, built up in pulses.
struct Expect {
    std::vector<Pulse> pulses;
    // The level of the last pulse added. It starts low so that the first edge rises, as it does in
    // the player.
    bool level = false;
    Expect& edges(uint32_t count, uint32_t ticks)
    {
        // The level flips before the pulse is stored: edges(3, 700) on a fresh Expect gives 700H,
        // 700L, 700H.
        for (uint32_t i = 0; i < count; ++i)
            pulses.push_back({ticks, level = !level});
        return *this;
    }
    Expect& at(bool high, uint32_t ticks)
    {
        // The level is set, not flipped, so two calls with the same level make two stretches with
        // no edge between them. Later edges go on from the level given here.
        pulses.push_back({ticks, level = high});
        return *this;
    }
    // Bits most significant first, each two edges.
    Expect& bits(const Bytes& bytes, uint32_t count, uint32_t zero, uint32_t one)
    {
        // count is in bits and may end inside a byte: {0xA0, 0xF0} with 12 gives 1010 0000 1111
        // and leaves the last four bits out. With two edges a bit, the level afterwards is the one
        // before the call.
        for (uint32_t i = 0; i < count; ++i)
            edges(2, (bytes[i / 8] >> (7 - i % 8)) & 1 ? one : zero);
        return *this;
    }
    // A pause after a pulse: the edge that ends it, 1 ms at the level it
    // leaves when that is high, then low.
    Expect& pauseMs(uint32_t ms)
    {
        // At 3500 T-states a millisecond, pauseMs(5) after a high pulse adds 17500L alone, and
        // pauseMs(2) after a low one adds 3500H and 3500L. For 1 ms after a low pulse the low part
        // would have 0 ticks, which the comparing test takes out.
        level = !level;
        if (level)
            return at(true, 3500).at(false, ms * 3500 - 3500);
        return at(false, ms * 3500);
    }
};

struct BlockCase {
    const char* name;
    Bytes file;
    std::vector<Pulse> pulses;
};

std::vector<BlockCase> blockCases()
{
    using namespace RomTiming;
    // A byte of 0 says that the run's length follows in four bytes, so 0, 5, 0, 0, 0 is one run of
    // 5. At 100 T-states a sample the three runs last 200, 300 and 500.
    const Bytes rle{2, 3, 0, 5, 0, 0, 0};  // 2, 3 and 5 samples
    // Generalized blocks give every symbol the full width of its table, so a shorter symbol is
    // filled up with w(0), which adds no pulse. In GeneralizedSymbolStarts four symbols need two
    // bits each, and 0x1B is 00 01 10 11: symbols 0 to 3 in turn. In CswLongPulse 2^24 samples of
    // 100 T-states are 1677721600; what exceeds LengthMask follows as a second stretch at the same
    // level.
    return {
        {"Standard", tzx({block(0x10, {w(2), w(3), {0xFF, 0x81, 0x7E}})}),
         Expect{}.edges(DataPilots, Pilot).edges(1, Sync1).edges(1, Sync2).bits({0xFF, 0x81, 0x7E}, 24, Zero, One).pauseMs(2).pulses},
        {"Turbo, 12 bits",
         tzx({block(0x11, {w(1000), w(300), w(400), w(200), w(500), w(5), {4}, w(2), le(2, 3), {0xA0, 0xF0}})}),
         Expect{}.edges(5, 1000).edges(1, 300).edges(1, 400).bits({0xA0, 0xF0}, 12, 200, 500).pauseMs(2).pulses},
        {"PureTone", tzx({tone(700, 3)}), Expect{}.edges(3, 700).pulses},
        {"PulseSequence", tzx({block(0x13, {{3}, w(100), w(200), w(300)})}),
         Expect{}.edges(1, 100).edges(1, 200).edges(1, 300).pulses},
        {"PureData", tzx({block(0x14, {w(100), w(200), {8}, w(0), le(1, 3), {0x81}})}),
         Expect{}.bits({0x81}, 8, 100, 200).pulses},
        // Samples 1111 0000 0011 at 50 T-states each: three runs, levels as given.
        {"DirectRecording", tzx({block(0x15, {w(50), w(1), {4}, le(2, 3), {0xF0, 0x30}})}),
         Expect{}.at(true, 200).at(false, 300).at(true, 100).pauseMs(1).pulses},
        // 35000 samples a second: 100 T-states each.
        {"CswRle", tzx({longBlock(0x18, {w(0), le(35000, 3), {1}, le(3, 4), rle})}),
         Expect{}.edges(1, 200).edges(1, 300).edges(1, 500).pulses},
        // 2^24 samples: longer than one entry holds, so it goes on without an edge.
        {"CswLongPulse", tzx({longBlock(0x18, {w(0), le(35000, 3), {1}, le(1, 4), {0}, le(1 << 24, 4)})}),
         Expect{}.edges(1, TapeSegment::LengthMask).at(true, 1677721600 - TapeSegment::LengthMask).pulses},
        {"CswZRle", tzx({longBlock(0x18, {w(3), le(35000, 3), {2}, le(3, 4), zlibbed(rle)})}),
         Expect{}.edges(1, 200).edges(1, 300).edges(1, 500).pauseMs(3).pulses},
        // Pilot: symbol 0 a single edge of 1000 twenty times, symbol 1 two
        // edges twice; data: 1 and 0 as two equal edges, four bits 1010.
        {"GeneralizedRomLike",
         tzx({longBlock(0x19, {w(0), le(2, 4), {2}, {2}, le(4, 4), {2}, {2},
                               {0}, w(1000), w(0), {0}, w(300), w(400),  // pilot symbols
                               {0}, w(20), {1}, w(2),                    // pilot runs
                               {0}, w(200), w(200), {0}, w(500), w(500),  // data symbols
                               {0xA0}})}),
         Expect{}.edges(20, 1000).edges(1, 300).edges(1, 400).edges(1, 300).edges(1, 400).bits({0xA0}, 4, 200, 500).pulses},
        // Four data symbols of two bits, each starting its own way: forced
        // high, no edge, forced low (then an edge), and two edges.
        {"GeneralizedSymbolStarts",
         tzx({longBlock(0x19, {w(1), le(0, 4), {0}, {0}, le(4, 4), {2}, {4},
                               {3}, w(100), w(0), {1}, w(200), w(0), {2}, w(300), w(50), {0}, w(400), w(400),
                               {0x1B}})}),
         Expect{}.at(true, 100).at(true, 200).at(false, 300).edges(1, 50).edges(2, 400).pauseMs(1).pulses},
        {"PauseAfterHigh", tzx({tone(700, 1), block(0x20, {w(5)})}), Expect{}.edges(1, 700).pauseMs(5).pulses},
        {"SignalLevel", tzx({longBlock(0x2B, {{1}}), tone(100, 2)}), Expect{}.at(true, 0).edges(2, 100).pulses},
    };
}

TEST(TzxTest, EachBlockGivesThePulsesItDescribes)
{
    for (const BlockCase& c : blockCases()) {
        SCOPED_TRACE(c.name);
        // A copy, since c is const and the pulses of no length have to go. Expect needs them only
        // to carry a level: in SignalLevel, at(true, 0) makes the next edge fall, so 100L and 100H
        // are left.
        std::vector<Pulse> want = c.pulses;
        // A level set with no time is no stretch.
        std::erase_if(want, [](const Pulse& p) { return p.ticks == 0; });
        EXPECT_EQ(play(parsed(c.file)), want);
    }
}

// The blocks the tape plays, by their place in the file (from 0).
TEST(TzxTest, JumpsLoopsAndCallsGiveThePlayOrder)
{
    // The order counts places over all blocks of the file, so jumps, loops, calls and returns take
    // up numbers although they do not appear in the order themselves.
    const Bytes a = tone(100, 1), b = tone(200, 1), c = tone(300, 1);
    const Bytes ret = block(0x27, {}), loopEnd = block(0x25, {});
    // Offsets count from the jump block itself. JumpBackThenOn goes from 0 to 3, on to 4, back by
    // 3 to 1, on to 2 and ahead to 5, which plays 3, 1, 5.
    auto jump = [](int16_t by) { return block(0x23, {w(uint16_t(by))}); };
    // times is the total number of passes, not of repeats: loop(3) plays its body three times and
    // loop(1) once.
    auto loop = [](uint16_t times) { return block(0x24, {w(times)}); };
    // Call offsets count from the call block, here block 0, and each return leads to the next call
    // in its list. After the last one, block 1 jumps by 6 to block 7, so block 6 is not played. A
    // jump to the place just after the last block is valid and ends the tape, as in JumpToTheEnd.
    const struct {
        const char* name;
        Bytes file;
        std::vector<uint32_t> order;
    } cases[] = {
        {"JumpForward", tzx({a, jump(2), b, c}), {0, 3}},
        {"JumpBackThenOn", tzx({jump(3), a, jump(3), b, jump(-3), c}), {3, 1, 5}},
        {"Loop", tzx({a, loop(3), b, loopEnd, c}), {0, 2, 2, 2, 4}},
        {"LoopOfOnePlaysOnce", tzx({loop(1), b, loopEnd}), {1}},
        {"NestedLoops", tzx({loop(2), a, loop(2), b, loopEnd, loopEnd}), {1, 3, 3, 1, 3, 3}},
        // Calls go out to 2, 4 and 2 again; then the jump passes the called blocks.
        {"CallSequence", tzx({block(0x26, {w(3), w(2), w(4), w(2)}), jump(6), a, ret, b, ret, c, a}), {2, 4, 2, 7}},
        {"ReturnWithoutCallIsPassed", tzx({a, ret, loopEnd, b}), {0, 3}},
        {"JumpToTheEnd", tzx({a, jump(2), b}), {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.file).order, c.order);
    }
}

TEST(TzxTest, StopBlocksStopThePlayer)
{
    // A pause of 0 stops the tape; "stop if 48K" only on a 48K machine.
    const TapeImage t = parsed(tzx({tone(100, 1), block(0x20, {w(0)}), tone(200, 1), longBlock(0x2A, {}), tone(300, 1)}));
    // Both stop blocks stay in the order, unlike jumps and loops: whether the second one stops
    // depends on the machine, which is known only when next() is called.
    ASSERT_EQ(t.order.size(), 5u);
    // A stop takes one call that returns 0 ticks, and the call after it plays on. Without a 48K
    // machine the second stop block takes no call: the fourth next() already gives 300.
    for (const bool is48K : {false, true}) {
        TapePlayer p;
        p.insert(t);
        EXPECT_EQ(p.next(is48K).ticks, 100u);
        EXPECT_EQ(p.next(is48K).ticks, 0u);
        EXPECT_EQ(p.next(is48K).ticks, 200u);
        EXPECT_EQ(p.next(is48K).ticks, is48K ? 0u : 300u);
    }
}

TEST(TzxTest, RomTimedBlocksLoadAtOnceAndAreNamed)
{
    using namespace RomTiming;
    Bytes header{0x00, 0x03, 's', 'c', 'r', 'e', 'e', 'n', ' ', ' ', ' ', ' ', 0x00, 0x1B, 0x00, 0x40, 0x00, 0x80, 0};
    // The last byte is the XOR of the 18 before it, here 0xD4, so that all 19 bytes together XOR
    // to 0.
    for (size_t i = 0; i < 18; ++i)
        header[18] ^= header[i];
    // The pilot count is HeaderPilots whatever the flag byte in d says; only the pilot's length
    // and the bits used in the last byte vary.
    auto turbo = [](uint32_t pilot, uint8_t bits, const Bytes& d) {
        return block(0x11, {w(pilot), w(Sync1), w(Sync2), w(Zero), w(One), w(HeaderPilots), {bits}, w(1000),
                            le(uint32_t(d.size()), 3), d});
    };
    // A turbo block gets romData only if its timing is the ROM's and its last byte is used in
    // full. One T-state more in the pilot, or 7 bits in place of 8, leaves romData empty, and the
    // block has to play in real time.
    const TapeImage t = parsed(tzx({block(0x10, {w(1000), w(uint32_t(header.size())), header}),
                                    turbo(Pilot, 8, header), turbo(Pilot + 1, 8, {0xFF, 1, 2, 3, 4}),
                                    turbo(Pilot, 7, {0xFF, 1, 2, 3, 4}), block(0x10, {w(0), w(4), {0xFF, 1, 2, 3}})}));
    ASSERT_EQ(t.blocks.size(), 5u);
    EXPECT_EQ(t.blocks[0].romData, header);
    EXPECT_EQ(t.blocks[0].description, "Bytes: screen");
    EXPECT_EQ(t.blocks[1].romData, header);
    EXPECT_EQ(t.blocks[1].description, "Bytes: screen");
    EXPECT_TRUE(t.blocks[2].romData.empty());
    EXPECT_EQ(t.blocks[2].description, "Turbo data, 5 bytes");
    EXPECT_TRUE(t.blocks[3].romData.empty());
    // Four bytes less the flag and the checksum. The description does not depend on a matching
    // checksum: 0xFF, 1 and 2 XOR to 0xFC, not 3.
    EXPECT_EQ(t.blocks[4].description, "Data, 2 bytes");
    // The turbo block's pilot count is its own; the standard block's follows its flag.
    EXPECT_EQ(t.blocks[1].segments[0].count, HeaderPilots);
    EXPECT_EQ(t.blocks[4].segments[0].count, DataPilots);
}

TEST(TzxTest, InformationIsKeptAndUnknownBlocksSkipped)
{
    // Text goes in without a terminator or a length, so each block below puts its own length byte
    // in front, or pads to a fixed width as the 16 characters of 0x35 do.
    auto str = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // The lengths have to add up, or the parser would take the next block's id from the wrong
    // byte. For 0x32, 14 is one byte for the count, 7 for the title entry and 6 for the year.
    const Bytes file = tzx({
        block(0x21, {{6}, str("Loader")}),
        block(0x30, {{9}, str("Side A\r  ")}),
        block(0x32, {w(14), {2}, {0x00}, {5}, str("Game!"), {0x03}, {4}, str("1985")}),
        block(0x31, {{5}, {4}, str("Stop")}),
        block(0x33, {{1}, {0, 1, 2}}),
        block(0x34, {Bytes(8, 0)}),
        block(0x35, {str("CUSTOM INFO"), Bytes(5, ' '), le(2, 4), {1, 2}}),
        block(0x5A, {str("XTape!"), {0x1A, 1, 20}}),
        block(0x28, {w(4), {1}, w(1), {0}}),
        tone(500, 2),
        longBlock(0x60, {{1, 2, 3}}),
        longBlock(0x60, {}),
        block(0x22, {}),
        tone(600, 1),
    });
    const TapeImage t = parsed(file);
    // The blocks between the tones leave the signal alone: the pulse of 600 comes out high because
    // the two edges of 500 before it ended low.
    EXPECT_EQ(play(t), Expect{}.edges(2, 500).edges(1, 600).pulses);
    // Skipped blocks keep their place in the list, which is why the descriptions can be looked up
    // by position in the file.
    ASSERT_EQ(t.blocks.size(), 14u);
    EXPECT_EQ(t.blocks[0].description, "Group: Loader");
    EXPECT_EQ(t.blocks[1].description, "Side A");
    EXPECT_EQ(t.blocks[2].description, "Archive info: Game!");
    EXPECT_EQ(t.blocks[3].description, "Message: Stop");
    EXPECT_EQ(t.blocks[6].description, "Custom info: CUSTOM INFO");
    // Notes count blocks from 1, so the first 0x60 at index 10 is block 11. The second one adds no
    // note of its own but raises the count in the first.
    EXPECT_EQ(t.notes, (std::vector<std::string>{"Title: Game!", "Year: 1985",
                                                 "block 11 (0x60): a kind of block this program does not know, "
                                                 "skipped (2 blocks of it)"}));
}

TEST(TzxTest, DamagedFilesAreRefusedNamingTheBlock)
{
    auto cswBlock = [](uint8_t packing, uint32_t count, const Bytes& d) {
        return longBlock(0x18, {w(0), le(44100, 3), {packing}, le(count, 4), d});
    };
    // 300 runs of 65535 two-pulse symbols: more pulses than any tape needs.
    Bytes manyRuns = cat({w(0), le(300, 4), {2}, {1}, le(0, 4), {0}, {0}, {0}, w(100), w(100)});
    // Three bytes a run are enough for 300 * 65535 * 2 = 39321000 pulses, so a small file could
    // ask for a huge amount of memory if the parser set no limit.
    for (int i = 0; i < 300; ++i)
        manyRuns = cat({manyRuns, {0}, w(65535)});
    Bytes noSignature = tzx({tone(100, 1)});
    noSignature[7] = 0;
    Bytes version2 = tzx({tone(100, 1)});
    version2[8] = 2;
    Bytes manyBlocks = tzx({});
    // 0x22 has no fields, so each byte added is a whole block: 131073 of them, one more than the
    // limit.
    manyBlocks.resize(manyBlocks.size() + (1 << 17) + 1, 0x22);
    // A zlib stream ends in a four-byte checksum. Taking three bytes off leaves the packed data
    // whole but the stream unfinished, which has to be told apart from damaged data.
    const Bytes packed = zlibbed({1});
    const Bytes standardCut = tzx({block(0x10, {w(0), w(10), {1, 2, 3}})});
    // Blocks are numbered from 1 in the messages. JumpCycle goes 1, 3, 2, 3 and so on, while
    // JumpBeforeALoop opens block 1's loop again on each round without closing it.
    // LoopsPastAnyTape does end, but only after 65535 * 65535 tones, so the play order needs a
    // limit of its own. In GeneralizedDataSymbolOutOfRange three symbols take two bits, and the
    // top bits of 0xC0 give 3 where 2 is the highest.
    const struct {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {
        {"NoSignature", noSignature, "no signature"},
        {"NewerMajorVersion", version2, "version 2.20"},
        {"ShortHeader", Bytes(noSignature.begin(), noSignature.begin() + 9), "no signature"},
        {"FieldsCutShort", tzx({tone(100, 1), {0x11, 1, 2, 3}}), "block 2 (0x11) is cut short"},
        {"LengthPastTheEnd", standardCut, "block 1 (0x10) runs past the end of the file"},
        {"LongLengthPastTheEnd", cat({tzx({}), {0x60, 0xFF, 0xFF, 0xFF, 0xFF, 0}}), "block 1 (0x60) runs past"},
        {"UsedBitsNine", tzx({block(0x14, {w(1), w(2), {9}, w(0), le(1, 3), {0}})}), "block 1 (0x14) uses 9 bits"},
        {"CswNotZlib", tzx({cswBlock(2, 3, {1, 2, 3, 4})}), "block 1 (0x18) has CSW data that does not unpack (the zlib stream is damaged)"},
        {"CswZlibCut", tzx({cswBlock(2, 1, Bytes(packed.begin(), packed.end() - 3))}),
         "does not unpack (the zlib stream ends early)"},
        {"CswTooFewPulses", tzx({cswBlock(1, 4, {1, 2, 3})}), "holds 3 pulses where it says 4"},
        {"CswTooManyPulses", tzx({cswBlock(2, 2, zlibbed({1, 2, 3}))}), "more pulses than the 2"},
        {"CswCutInsideALength", tzx({cswBlock(1, 2, {1, 0, 5, 0})}), "ends inside a pulse's length"},
        {"CswRateZero", tzx({longBlock(0x18, {w(0), le(0, 3), {1}, le(1, 4), {1}})}), "has CSW data that is recorded at a sample rate of 0"},
        {"CswUnknownPacking", tzx({cswBlock(3, 1, {1})}), "is packed in an unknown way (3)"},
        {"GeneralizedTablesPastItsLength", tzx({longBlock(0x19, {w(0), le(0, 4), {0}, {0}, le(9, 4), {1}, {2}})}),
         "block 1 (0x19) holds less than its symbol counts call for"},
        {"GeneralizedPilotSymbolOutOfRange",
         tzx({longBlock(0x19, {w(0), le(1, 4), {1}, {1}, le(0, 4), {0}, {0}, {0}, w(100), {1}, w(1)})}),
         "plays pilot symbol 1 of 1"},
        {"GeneralizedDataSymbolOutOfRange",
         tzx({longBlock(0x19, {w(0), le(0, 4), {0}, {0}, le(1, 4), {1}, {3}, {0}, w(1), {0}, w(2), {0}, w(3), {0xC0}})}),
         "sends data symbol 3 of 3"},
        {"TooManyPulses", tzx({longBlock(0x19, {manyRuns})}), "holds more pulses than this program takes"},
        {"TooManyBlocks", manyBlocks, "the file holds more than 131072 blocks"},
        {"LevelMissing", tzx({longBlock(0x2B, {})}), "block 1 (0x2B) has no level"},
        {"JumpToItself", tzx({tone(100, 1), block(0x23, {w(0)})}), "block 2 (0x23) jumps to itself"},
        {"JumpOutside", tzx({block(0x23, {w(uint16_t(-1))})}), "block 1 (0x23) leads to block 0, outside the tape"},
        {"JumpCycle", tzx({block(0x23, {w(2)}), tone(100, 1), block(0x23, {w(uint16_t(-1))})}),
         "block 3 (0x23) jumps round a cycle that never ends"},
        {"JumpBeforeALoop", tzx({block(0x24, {w(2)}), tone(100, 1), block(0x23, {w(uint16_t(-2))})}),
         "block 1 (0x24) opens more loops"},
        {"CallsItself", tzx({block(0x26, {w(1), w(0)})}), "block 1 (0x26) calls deeper"},
        {"CallOutside", tzx({block(0x26, {w(1), w(5)})}), "block 1 (0x26) leads to block 6, outside the tape"},
        {"LoopsPastAnyTape",
         tzx({block(0x24, {w(65535)}), block(0x24, {w(65535)}), tone(100, 1), block(0x25, {}), block(0x25, {})}),
         "block 1 (0x24) makes the tape play on without end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(parseTzx(c.file, why));
        // Only a part of the message is compared, so the wording around it may change; the block
        // number and id are checked where the case includes them.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(TzxTest, CswFilesPlayFromTheirOwnFirstLevel)
{
    const Bytes signature{'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', ' ', 'S', 'q', 'u', 'a', 'r', 'e', ' ',
                          'W', 'a', 'v', 'e', 0x1A};
    const Bytes rle{2, 3};
    // The 2 after the polarity is the length of a header extension, the {0, 0} behind the 16-byte
    // name. The parser has to step over it to find the packed data.
    auto version2 = [&](uint32_t count, uint8_t polarity) {
        return cat({signature, {2, 0}, le(35000, 4), le(count, 4), {Csw::ZRle, polarity, 2}, Bytes(16, 'x'), {0, 0},
                    zlibbed(rle)});
    };
    std::string why;
    // This header has no pulse count, so the data runs to the end of the file. Polarity 1 starts
    // high: 2 samples at 100 T-states each are 200H, then 3 are 300L.
    const auto v1 = parseCsw(cat({signature, {1, 1}, w(35000), {Csw::Rle, 1, 0, 0, 0}, rle}), why);
    ASSERT_TRUE(v1) << why;
    EXPECT_EQ(play(*v1), (std::vector<Pulse>{{200, true}, {300, false}}));
    // Polarity 0 makes the first pulse low, where a tape otherwise begins with a rising edge.
    const auto v2 = parseCsw(version2(2, 0), why);
    ASSERT_TRUE(v2) << why;
    EXPECT_EQ(play(*v2), (std::vector<Pulse>{{200, false}, {300, true}}));
    // The same two runs with a count of 3: a count in the header has to match what unpacks.
    EXPECT_FALSE(parseCsw(version2(3, 0), why));
    EXPECT_EQ(why, "the CSW data holds 2 pulses where it says 3");
}

}  // namespace
