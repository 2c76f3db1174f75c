#pragma once
// The cassette deck: a tape played into the EAR bit of port #FE reads as the
// machine's time reaches each edge, heard through the speaker, stopped by
// the tape's stop blocks and at its end. It also keeps the tape the ROM's
// SAVE writes to, and types the keys that start a program after a reset.
//
// It hears a loader: a program reading port #FE over and over, close
// together, as every loader reads the EAR bit. With TAPE/DetectLoader the
// tape moves only while one reads, as if the machine worked the deck's
// motor: it starts when a loader starts and pauses when none has read for a
// while. It runs only while it plays: stopped, nothing of it is in the
// keyboard's answer or in the speaker's render.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bus/Clock.h"
#include "bus/Device.h"
#include "sound/DAC.h"
#include "tape/TapeImage.h"
#include "tape/TapePlayer.h"

class Keyboard;

struct TapeOptions {
    bool sound = true;         // the tape's signal heard with the speaker
    bool traps = true;         // the ROM's loader takes standard blocks at once
    bool autoStart = true;     // an opened tape resets into a ROM and starts loading
    bool detectLoader = true;  // the tape moves only while a loader reads it
    // Where the ROM's saves go; empty for a new tovelNNN.tap in the current folder.
    std::string saveFile;
    bool operator==(const TapeOptions&) const = default;
};

class TapeDeck : public Device, public TimetricDevice {
public:
    TapeOptions options;

    // What the deck reaches into, handed in by whoever builds the machine:
    // the time, the keyboard whose reads carry EAR, the speaker that sounds
    // the tape, and whether the machine is a 48K one now.
    void connect(Clock clock, Keyboard* keyboard, DAC::Beeper* beeper, bool (*is48K)(void*), void* machine);

    // The tape goes in rewound and stopped; the one before comes out.
    void insert(TapeImage image, std::string name);
    void eject();
    bool loaded() const { return !player_.empty(); }
    const std::string& name() const { return name_; }
    const TapePlayer& player() const { return player_; }

    // Plays the tape; with TAPE/DetectLoader only when a loader reads (the
    // next one to start plays it anyway).
    void play();
    void stop();
    void rewind();
    // Stopped at the start of the block at this play-order position; false
    // when the tape has no such place.
    bool moveTo(uint32_t position);
    // F6: plays a stopped tape, stops a playing one.
    void toggle();
    bool playing() const { return playing_; }
    // Playing, or typing the keys that will start it.
    bool busy() const { return playing_ || (typing_ && playAfterTyping_); }
    // A program has been reading the EAR bit as a loader does, and has not
    // stopped for long.
    bool loaderReading() const { return loaderReading_; }
    // The machine may run at full speed: while the keys of a tape's start
    // are typed, and while the tape plays to a loader.
    bool fastForward() const { return (typing_ && playAfterTyping_) || (playing_ && loaderReading_); }

    // The tape run up to the machine's present.
    void catchUp();
    // The block a trap may load at once, the tape run up to now first; null
    // when the next block with a signal is not one.
    const TapeBlock* nextLoadable();
    // Past the bytes of that block; a playing tape goes on from its pause.
    void skipLoaded();

    // One key press of a typed start: up to two matrix codes held together.
    struct Stroke {
        int keys[2];
    };
    // After `wait` frames types the strokes, each held a few frames and
    // let go a few, then plays the tape.
    void typeThenPlay(int wait, std::vector<Stroke> strokes);
    // The same without playing: a disk's program started by name.
    void typeKeys(int wait, std::vector<Stroke> strokes);
    static constexpr int HoldFrames = 4, GapFrames = 6;

    // The ROM saved a block: it goes at the end of the tape being written,
    // --tape-save's file or else a new tovelNNN.tap in the current folder.
    // False when it could not be written (said in the news).
    bool saveBlock(uint8_t flag, std::span<const uint8_t> data);
    const std::string& saveName() const { return saveName_; }
    // Saves that wrote nothing since the machine was built.
    int failedSaves() const { return failedSaves_; }
    // Why the ROM's SAVE may not add its blocks to this file: a name
    // without .tap, or a file there that is no tape, which a block added
    // would spoil. Empty when it may.
    static std::string saveRefusal(const std::string& path);

    // Lines for the status line and the console since the last call.
    std::vector<std::string> takeNews();
    void say(std::string line);

    // 1-based number of the block under way and the count; 0 of n before
    // the first has begun is never shown: the first block is 1.
    uint32_t blockNumber() const;
    uint32_t blockCount() const { return uint32_t(player_.image().order.size()); }
    // 0 to 1: how much of the tape's time has played.
    double progress() const;

    // Device
    // The machine's reset leaves the tape as it is, playing or not, but ends
    // a typed start: a reset or a snapshot from the user takes over.
    void reset() override;
    bool readPort(uint16_t, uint8_t*) override { return false; }
    bool writePort(uint16_t, uint8_t) override { return true; }
    void showState(FrameBuffer& gfx, bool running) override;
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    // TimetricDevice: each frame the tape catches up and the typing goes on.
    void startFrame() override;
    void update(int) override {}
    void endFrame() override {}

private:
    void hookUp(bool on);
    // Stopped at the start of this play-order position's block, the signal low.
    void atBlockStart(uint32_t position);
    // "block N of M", for the news.
    std::string where() const;
    void setLevel(bool level, uint64_t at);
    void stopHere();
    // The tape moves on, or holds where it is.
    void moving(bool on);
    void type(int wait, std::vector<Stroke> strokes, bool thenPlay);
    void readSeen();
    // Ticks of the tape before each block of the play order, and in all.
    void measure();

    static uint8_t earBit(void* deck);
    static void catchUpHook(void* deck);
    static void readHook(void* deck);

    TapePlayer player_;
    std::string name_;
    Clock clock_;
    Keyboard* keyboard_ = nullptr;
    DAC::Beeper* beeper_ = nullptr;
    bool (*is48K_)(void*) = nullptr;
    void* machine_ = nullptr;

    bool playing_ = false;
    bool level_ = false;
    uint64_t edgeAt_ = 0;  // when the stretch under way ends
    uint64_t remaining_ = 0;  // of the stretch under way when the tape stopped
    uint64_t blockStartedAt_ = 0;
    uint32_t blockPosition_ = 0;  // the play-order position blockStartedAt_ is of

    std::vector<uint64_t> startTicks_;  // per play-order position, then the total

    // Reads of port #FE: the last one's time, how many in a row came close
    // together, and when the last of a loader's came.
    uint64_t lastRead_ = 0;
    uint32_t closeReads_ = 0;
    uint64_t loaderReadAt_ = 0;
    bool loaderReading_ = false;

    bool typing_ = false;
    bool playAfterTyping_ = false;
    long typingFrame_ = 0;
    int typingWait_ = 0;
    std::vector<Stroke> strokes_;

    std::string saveName_;
    std::vector<uint8_t> saved_;
    int failedSaves_ = 0;
    std::vector<std::string> news_;
};
