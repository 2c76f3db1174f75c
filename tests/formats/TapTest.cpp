/*
 * Tests how .tap images are parsed and how a whole machine opens them from disk. The helpers wrap
 * bytes with tapBlock and join the results, so a test states a good or broken tape as one sum of
 * blocks. The Tap tests hand those bytes straight to parseTap and look at the blocks, the notes or
 * the reason for refusal. The TapFile test writes them to a scratch folder and goes through
 * openFile, with a playing tape already in the deck.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "tape/Tap.h"
#include "video/FrameBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The left side is taken by value and returned, so sums can be chained and neither operand
// changes.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A header block for a program of this name, as SAVE writes it.
Bytes programHeader(const std::string& name)
{
    Bytes h = {0x00};  // the type: a program
    std::string padded = name;
    // Pads a short name with spaces and cuts a longer one, so the name field is ten bytes either
    // way.
    padded.resize(10, ' ');
    h.insert(h.end(), padded.begin(), padded.end());
    h.insert(h.end(), {0x10, 0x00, 0x0A, 0x00, 0x10, 0x00});
    return tapBlock(0x00, h);
}

TEST(Tap, BlocksPlayWithTheRomsTimingsAndSayWhatTheyAre)
{
    const Bytes file = programHeader("hello") + tapBlock(0xFF, Bytes{1, 2, 3});
    std::string why;
    const auto tape = parseTap(file, why);
    ASSERT_TRUE(tape) << why;
    ASSERT_EQ(tape->blocks.size(), 2u);
    EXPECT_EQ(tape->order, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(tape->blocks[0].description, "Program: hello");
    // The count leaves out the flag and the checksum: three bytes here, though romData below holds
    // five.
    EXPECT_EQ(tape->blocks[1].description, "Data, 3 bytes");
    // Flag, data and the checksum the ROM writes.
    EXPECT_EQ(tape->blocks[1].romData, (Bytes{0xFF, 1, 2, 3, 0xFF ^ 1 ^ 2 ^ 3}));
    // The flag byte decides the pilot: 0x00 gives the header's, 0xFF the data block's.
    EXPECT_EQ(tape->blocks[0].segments[0].count, RomTiming::HeaderPilots);
    EXPECT_EQ(tape->blocks[1].segments[0].count, RomTiming::DataPilots);
    EXPECT_EQ(tape->blocks[1].segments.back().length, RomTiming::PauseMs);
    EXPECT_TRUE(tape->notes.empty());
}

TEST(Tap, AnEmptyBlockIsSkippedWithANote)
{
    // A length word of zero with nothing after it. The skipped block still counts in the note's
    // numbering.
    const Bytes file = Bytes{0, 0} + tapBlock(0xFF, Bytes{7});
    std::string why;
    const auto tape = parseTap(file, why);
    ASSERT_TRUE(tape) << why;
    EXPECT_EQ(tape->blocks.size(), 1u);
    ASSERT_EQ(tape->notes.size(), 1u);
    EXPECT_EQ(tape->notes[0], "Block 1 is empty and was skipped");
}

TEST(Tap, ABrokenFileIsRefusedNamingTheBlock)
{
    const Bytes good = tapBlock(0xFF, Bytes{1, 2, 3});
    struct Case {
        const char* what;
        Bytes file;
        const char* says;
    };
    // The good block in front is block 1, so the broken one after it must be reported as block 2.
    // In the fourth case the length says 10 and only the bytes 1 and 2 follow.
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"empty blocks only", {0, 0, 0, 0}, "it holds no block with anything in it"},
        {"a length cut in two", good + Bytes{5}, "block 2 is cut off in its length"},
        {"a length past the end", good + Bytes{10, 0, 1, 2}, "block 2 is 10 bytes long but the file ends 2 bytes"},
        {"the first block short", Bytes{0xFF, 0xFF, 0}, "block 1 is 65535 bytes long"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(parseTap(c.file, why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

class TapFile : public ::testing::Test {
protected:
    FrameBuffer gfx_;
    Computer computer_{gfx_, support::testConfig(), discardSound()};
    support::ScratchDir dir_;
};

// A bad tape says which file and which block, and the tape in the deck
// stays where it was.
TEST_F(TapFile, ABadTapeLeavesTheDeckAsItWas)
{
    const std::string good = dir_.write("good.tap", str(tapBlock(0xFF, Bytes{1, 2}) + tapBlock(0xFF, Bytes{3})));
    ASSERT_EQ(openFile(computer_, good.c_str()), LoadedWhole);
    // Played by hand: nothing in this machine reads it.
    computer_.tape.options.detectLoader = false;
    computer_.tape.play();
    // Moves the tape off its start, so a rewind or a fresh insert would show in place().
    for (int i = 0; i < 60; ++i)
        computer_.runStepFrames(nullptr);
    const auto before = computer_.tape.player().place();
    ASSERT_EQ(computer_.tape.blockNumber(), 1u);

    // The first block is whole, so the refusal comes only after part of the file has parsed.
    const std::string bad = dir_.write("bad.tap", str(tapBlock(0xFF, Bytes{1}) + Bytes{9, 0, 1}));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openFile(computer_, bad.c_str()), NotLoaded);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Loading " + bad + ": Wrong file! (block 2 is 9 bytes long but the file ends 1 bytes after its start)\n");
    EXPECT_EQ(computer_.tape.name(), "good.tap");
    // No frame runs between the two readings of place(), so any difference comes from the refused
    // file.
    EXPECT_TRUE(computer_.tape.player().place() == before);
    EXPECT_TRUE(computer_.tape.playing());
}

}  // namespace
