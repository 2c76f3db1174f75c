#include <gtest/gtest.h>

#include <vector>

#include "support/Tapes.h"
#include "tape/TapePlayer.h"

namespace {

using support::tapeOf;

// Every stretch up to the first stop.
std::vector<TapePlayer::Stretch> playToStop(TapePlayer& p, bool is48K = false)
{
    std::vector<TapePlayer::Stretch> out;
    for (auto s = p.next(is48K); s.ticks; s = p.next(is48K))
        out.push_back(s);
    return out;
}

TEST(TapePlayerTest, AStandardBlockPlaysPilotSyncBitsAndPause)
{
    TapeBlock b = standardBlock({0xFF, 0x80, 0x7F}, 2000);
    b.stopAfter = true;
    TapePlayer p;
    p.insert(tapeOf({b}));
    const auto s = playToStop(p);
    ASSERT_EQ(s.size(), RomTiming::DataPilots + 2 + 24 * 2 + 1);
    for (uint32_t i = 0; i < RomTiming::DataPilots; ++i)
        ASSERT_EQ(s[i].ticks, RomTiming::Pilot);
    EXPECT_TRUE(s[0].level);  // the first edge rises
    EXPECT_EQ(s[RomTiming::DataPilots].ticks, RomTiming::Sync1);
    EXPECT_EQ(s[RomTiming::DataPilots + 1].ticks, RomTiming::Sync2);
    const size_t bits = RomTiming::DataPilots + 2;
    // 0xFF: eight ones; 0x80: a one then seven zeros, each bit two equal pulses.
    EXPECT_EQ(s[bits].ticks, RomTiming::One);
    EXPECT_EQ(s[bits + 15].ticks, RomTiming::One);
    EXPECT_EQ(s[bits + 16].ticks, RomTiming::One);
    EXPECT_EQ(s[bits + 18].ticks, RomTiming::Zero);
    for (size_t i = 1; i < bits + 48; ++i)
        ASSERT_NE(s[i].level, s[i - 1].level) << i;
    // 48 edges after the pilot's odd count leave the last pulse high: the
    // pause's edge ends it, and the signal stays low.
    EXPECT_FALSE(s[bits + 48].level);
    EXPECT_EQ(s[bits + 48].ticks, 2000u * 3500);
    EXPECT_TRUE(p.atEnd());
    EXPECT_EQ(p.next(false).ticks, 0u);
}

TEST(TapePlayerTest, PulseEntriesSayHowEachPulseStarts)
{
    TapeBlock b;
    TapeSegment s;
    s.kind = TapeSegment::Kind::Pulses;
    s.pulses = {100 | TapeSegment::High, 200 | TapeSegment::Keep, 0, 300 | TapeSegment::Low, 400};
    b.segments = {s};
    TapePlayer p;
    p.insert(tapeOf({b}));
    const auto got = playToStop(p);
    ASSERT_EQ(got.size(), 4u);
    const bool levels[] = {true, true, false, true};
    const uint32_t ticks[] = {100, 200, 300, 400};
    // The entry of 0 T-states toggles with no time; 300 starts low whatever came before.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].ticks, ticks[i]) << i;
        EXPECT_EQ(got[i].level, levels[i]) << i;
    }
}

// The ROM's loader times every pulse up to the edge that ends it: the last
// one before a pause too, whichever level it had.
TEST(TapePlayerTest, APausesEdgeEndsTheLastPulseThenTheSignalIsLow)
{
    for (const size_t pulses : {1, 2}) {
        TapeBlock b;
        TapeSegment tone, pause;
        tone.kind = TapeSegment::Kind::Tone;
        tone.count = uint32_t(pulses);
        tone.length = 100;
        pause.kind = TapeSegment::Kind::Pause;
        pause.length = 2;
        b.segments = {tone, pause};
        TapePlayer p;
        p.insert(tapeOf({b}));
        const auto s = playToStop(p);
        ASSERT_EQ(s.size(), pulses == 1 ? 2u : 4u) << pulses;
        const bool lastHigh = pulses == 1;
        EXPECT_EQ(s[pulses - 1].level, lastHigh);
        if (lastHigh) {
            EXPECT_FALSE(s[1].level);
            EXPECT_EQ(s[1].ticks, 7000u);
        } else {
            EXPECT_TRUE(s[2].level);  // the edge, and 1 ms at its level
            EXPECT_EQ(s[2].ticks, 3500u);
            EXPECT_FALSE(s[3].level);
            EXPECT_EQ(s[3].ticks, 3500u);
        }
    }
}

TEST(TapePlayerTest, StopsAtStopBlocksAndFor48KOnlyOnA48KMachine)
{
    TapeBlock stop48;
    stop48.silent = true;
    stop48.stopIf48K = true;
    const TapeImage t = tapeOf({standardBlock({0x00, 1}, 0), stop48, standardBlock({0xFF, 2}, 0)});
    for (const bool is48K : {false, true}) {
        TapePlayer p;
        p.insert(t);
        playToStop(p, is48K);
        EXPECT_EQ(p.atEnd(), !is48K);
        EXPECT_EQ(p.position(), is48K ? 2u : 3u);
    }
}

TEST(TapePlayerTest, ATrapTakesTheNextStandardBlockUntilItsBytesBegin)
{
    TapeBlock info;
    info.silent = true;
    TapeBlock turbo = standardBlock({0xFF, 9}, 0);
    turbo.romData.clear();
    TapePlayer p;
    p.insert(tapeOf({info, standardBlock({0x00, 1, 1}, 1000), turbo}));
    const TapeBlock* b = p.nextLoadable();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->romData.size(), 3u);
    // Part of the pilot played: still the same block.
    for (int i = 0; i < 100; ++i)
        p.next(false);
    EXPECT_EQ(p.nextLoadable(), b);
    p.skipLoaded();
    EXPECT_EQ(p.position(), 1u);
    // What is left of the block is its pause; the turbo block plays in real time.
    EXPECT_EQ(p.nextLoadable(), nullptr);
    auto s = p.next(false);
    EXPECT_EQ(s.ticks, 1000u * 3500);
    EXPECT_FALSE(s.level);
    s = p.next(false);
    EXPECT_EQ(p.position(), 2u);
    EXPECT_EQ(s.ticks, RomTiming::Pilot);
}

}  // namespace
