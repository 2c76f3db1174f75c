#include <gtest/gtest.h>

#include <vector>

#include "bus/DeviceState.h"
#include "devices/Keyboard.h"
#include "support/Scratch.h"
#include "support/Tapes.h"
#include "tape/TapeDeck.h"

namespace {

using support::tapeOf;

// A tone of `count` pulses of `length` T-states, then a stop when asked.
TapeBlock tone(uint32_t count, uint32_t length, bool stopAfter = false)
{
    TapeBlock b;
    TapeSegment s;
    s.kind = TapeSegment::Kind::Tone;
    s.count = count;
    s.length = length;
    b.segments = {s};
    b.stopAfter = stopAfter;
    return b;
}

class TapeDeckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Played by hand; the loader's own tests turn it on.
        deck_.options.detectLoader = 0;
        deck_.connect({&frames_, &ticks_}, &keyboard_, &beeper_, [](void*) { return false; }, nullptr);
    }
    // Bit 6 of a keyboard read at T-state t.
    bool earAt(uint32_t t)
    {
        ticks_ = t;
        uint8_t v = 0;
        keyboard_.readPort(0x7FFE, &v);
        return v & 0x40;
    }

    uint64_t frames_ = 0;
    uint32_t ticks_ = 0;
    Keyboard keyboard_;
    DAC::Beeper beeper_;
    TapeDeck deck_;
};

TEST_F(TapeDeckTest, EarFollowsTheTapeWhilePlayingAndReadsOneOtherwise)
{
    deck_.insert(tapeOf({tone(3, 100)}), "t");
    EXPECT_TRUE(earAt(0));  // stopped: as with no tape
    deck_.play();
    // The first pulse rises; each lasts 100 T-states.
    const std::vector<std::pair<uint32_t, bool>> expected = {{0, true}, {99, true}, {100, false}, {250, true}};
    for (const auto& [t, level] : expected)
        EXPECT_EQ(earAt(t), level) << t;
    EXPECT_TRUE(deck_.playing());
    earAt(300);  // the end: the deck stops by itself
    EXPECT_FALSE(deck_.playing());
    EXPECT_EQ(keyboard_.earSource, nullptr);
    EXPECT_TRUE(earAt(400));
    EXPECT_EQ(deck_.takeNews().back(), "Tape stopped at its end");
}

TEST_F(TapeDeckTest, AStopBlockStopsTheTapeAndPlayGoesOn)
{
    deck_.insert(tapeOf({tone(2, 100, true), tone(2, 100)}), "t");
    deck_.play();
    earAt(250);
    EXPECT_FALSE(deck_.playing());
    EXPECT_EQ(deck_.blockNumber(), 2u);
    EXPECT_EQ(deck_.takeNews().back(), "Tape stopped at block 2 of 2: F6 plays on");
    deck_.toggle();
    EXPECT_TRUE(deck_.playing());
    EXPECT_TRUE(earAt(260));
    EXPECT_FALSE(earAt(360));
}

TEST_F(TapeDeckTest, StoppedMidPulseItGoesOnWithWhatWasLeft)
{
    deck_.insert(tapeOf({tone(4, 100)}), "t");
    deck_.play();
    earAt(40);
    deck_.stop();
    ticks_ = 1000;
    deck_.play();
    EXPECT_TRUE(earAt(1059));
    EXPECT_FALSE(earAt(1060));
}

TEST_F(TapeDeckTest, TheSpeakerHearsTheTapeOnlyWithTapeSound)
{
    for (int sound : {1, 0}) {
        deck_.options.sound = sound;
        deck_.insert(tapeOf({tone(2, 100)}), "t");
        ticks_ = 0;
        deck_.play();
        deck_.catchUp();
        EXPECT_EQ(beeper_.ear, sound) << sound;
        EXPECT_NE(beeper_.catchUp, nullptr);
        deck_.stop();
        EXPECT_EQ(beeper_.ear, 0) << sound;
        EXPECT_EQ(beeper_.catchUp, nullptr);
    }
}

TEST_F(TapeDeckTest, RewindGoesBackToTheFirstBlock)
{
    deck_.insert(tapeOf({tone(1, 100), tone(1, 100)}), "t");
    deck_.play();
    earAt(150);
    EXPECT_EQ(deck_.blockNumber(), 2u);
    deck_.rewind();
    EXPECT_EQ(deck_.blockNumber(), 1u);
    EXPECT_TRUE(earAt(151));
}

TEST_F(TapeDeckTest, ItsStateComesBackWhereItWasAndBadStateIsRefused)
{
    deck_.insert(tapeOf({tone(10, 100), tone(10, 100)}), "t");
    deck_.play();
    earAt(1234);
    StateWriter saved;
    deck_.saveState(saved);
    const bool level = earAt(1234);
    earAt(1800);
    StateReader in(saved.bytes.data(), saved.bytes.size());
    ASSERT_TRUE(deck_.loadState(in));
    ticks_ = 1234;
    EXPECT_EQ(earAt(1234), level);
    EXPECT_EQ(deck_.blockNumber(), 2u);

    // A place beyond the tape.
    StateWriter bad = saved;
    bad.bytes[18] = 0x05;  // the play-order position
    StateReader badIn(bad.bytes.data(), bad.bytes.size());
    EXPECT_FALSE(deck_.loadState(badIn));
}

TEST_F(TapeDeckTest, ATypedStartHoldsItsKeysThenPlaysAndAResetEndsIt)
{
    deck_.insert(tapeOf({tone(100, 100)}), "t");
    const int enter = 6 * 32 + 1;
    deck_.typeThenPlay(2, {{{enter, 0}}});
    const uint8_t held[] = {0xFF, 0xFF, 0xFE, 0xFE, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (size_t frame = 0; frame < std::size(held); ++frame) {
        EXPECT_TRUE(deck_.busy()) << frame;
        EXPECT_FALSE(deck_.playing()) << frame;
        deck_.startFrame();
        EXPECT_EQ(keyboard_.rows[6], held[frame]) << frame;
    }
    deck_.startFrame();
    EXPECT_TRUE(deck_.playing());

    deck_.stop();
    deck_.typeThenPlay(0, {{{enter, 0}}});
    deck_.startFrame();
    EXPECT_EQ(keyboard_.rows[6], 0xFE);
    deck_.reset();
    EXPECT_FALSE(deck_.busy());
    EXPECT_EQ(keyboard_.rows[6], 0xFF);
    for (int i = 0; i < 20; ++i)
        deck_.startFrame();
    EXPECT_FALSE(deck_.playing());
}

TEST_F(TapeDeckTest, TheProgressGoesByTheTapesTime)
{
    deck_.insert(tapeOf({tone(1, 100), tone(3, 100)}), "t");
    EXPECT_DOUBLE_EQ(deck_.progress(), 0);
    deck_.play();
    earAt(200);
    EXPECT_DOUBLE_EQ(deck_.progress(), 0.5);
    earAt(400);
    EXPECT_DOUBLE_EQ(deck_.progress(), 1);
}

// A program reading the port `count` times, `gap` T-states apart, from t.
struct Reads {
    uint32_t count, gap;
};

class LoaderTest : public TapeDeckTest {
protected:
    void SetUp() override
    {
        TapeDeckTest::SetUp();
        deck_.options.detectLoader = 1;
        deck_.insert(tapeOf({tone(100000, 100)}), "t");
    }
    // Reads from t on; the time after the last.
    uint32_t read(uint32_t t, Reads r)
    {
        for (uint32_t i = 0; i < r.count; ++i, t += r.gap)
            earAt(t);
        return t;
    }
    // Frames go by: the deck looks at them as each starts.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            frames_ += 71680;
            deck_.startFrame();
        }
    }
};

TEST_F(LoaderTest, ReadsCloseTogetherAreALoaderAndAKeyboardScanIsNot)
{
    struct Case {
        const char* what;
        Reads reads;
        bool loader;
    };
    const Case cases[] = {
        {"the ROM's LD-EDGE", {200, 59}, true},
        {"a loader slower between bytes", {200, 1900}, true},
        {"the ROM's keyboard scan", {8, 40}, false},
        {"reads too far apart", {500, 2500}, false},
    };
    for (const Case& c : cases) {
        deck_.rewind();
        frames(80);
        EXPECT_FALSE(deck_.loaderReading()) << c.what;
        read(0, c.reads);
        EXPECT_EQ(deck_.loaderReading(), c.loader) << c.what;
        EXPECT_EQ(deck_.playing(), c.loader) << c.what;
        EXPECT_EQ(deck_.fastForward(), c.loader) << c.what;
    }
}

TEST_F(LoaderTest, ALoaderStartsTheTapeAndItPausesWhenTheReadsStop)
{
    EXPECT_FALSE(deck_.playing());
    read(1000, {100, 59});
    EXPECT_TRUE(deck_.playing());
    EXPECT_EQ(deck_.takeNews(), std::vector<std::string>{"Tape playing from block 1 of 1: a program loads"});
    frames(70);  // under a second and a half
    EXPECT_TRUE(deck_.playing());
    frames(5);
    EXPECT_FALSE(deck_.playing());
    EXPECT_FALSE(deck_.fastForward());
    EXPECT_EQ(deck_.takeNews(), std::vector<std::string>{"Tape paused at block 1 of 1: no program loads"});
    // Paused, the tape holds where it was.
    const TapePlayer::Place paused = deck_.player().place();
    frames(100);
    EXPECT_TRUE(deck_.player().place() == paused);
}

TEST_F(LoaderTest, F6PlaysOnlyForALoaderAndStopsWhileOneReads)
{
    deck_.toggle();
    EXPECT_FALSE(deck_.playing());
    EXPECT_EQ(deck_.takeNews(),
              std::vector<std::string>{"Tape ready at block 1 of 1: it plays when a program loads"});
    uint32_t t = read(0, {100, 59});
    EXPECT_TRUE(deck_.playing());
    deck_.toggle();
    EXPECT_FALSE(deck_.playing());
    // The loader reads on: the tape stays stopped until F6 plays it.
    t = read(t, {100, 59});
    EXPECT_FALSE(deck_.playing());
    deck_.toggle();
    EXPECT_TRUE(deck_.playing());
}

TEST_F(LoaderTest, WhatItHeardComesBackWithTheState)
{
    read(0, {100, 59});
    StateWriter saved;
    deck_.saveState(saved);
    frames(80);
    ASSERT_FALSE(deck_.loaderReading());
    StateReader in(saved.bytes.data(), saved.bytes.size());
    ASSERT_TRUE(deck_.loadState(in));
    EXPECT_TRUE(in.finished());
    EXPECT_TRUE(deck_.loaderReading());
    EXPECT_TRUE(deck_.playing());
}

}  // namespace
