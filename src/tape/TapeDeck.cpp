/*
 * Turns the player's stretches of signal into a level at the machine's present time. catchUp()
 * does this on demand: port reads, the speaker, each new frame and most commands call it, and it
 * draws stretches until edgeAt_ lies ahead of the clock. While the tape plays, edgeAt_ is the
 * absolute end of the current stretch; stopped, remaining_ keeps what is left of it. readSeen()
 * and startFrame() start and pause the tape by how the port is read. connect() must come before
 * insert(), which needs the clock. Saving uses its own buffer, apart from the tape being played.
 */
#include "tape/TapeDeck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "bus/DeviceState.h"
#include "devices/Keyboard.h"
#include "io/InputFile.h"
#include "io/SafeWrite.h"
#include "io/Text.h"
#include "tape/Tap.h"
#include "video/FrameBuffer.h"

namespace {

// Past this many stretches a tape's length is not worth knowing to the
// T-state: the progress goes by blocks.
constexpr uint64_t MeasureLimit = 50'000'000;
// A tape being written that was there before may be this large.
constexpr uint64_t SavedTapeLimit = 64u << 20;
constexpr size_t NewsLimit = 64;
// A loader reads the EAR bit every few dozen T-states; the ROM's keyboard
// scan reads the port eight times a frame. So many reads in a row, none
// further apart than CloseRead, are a loader's.
constexpr uint64_t CloseRead = 2000;
constexpr uint32_t LoaderReads = 64;
// No loader has read for a second and a half: the program does something
// else. The ROM's loader itself reads nothing for a second once it hears
// the first edge, while the tape settles.
constexpr uint64_t LoaderQuiet = 3'500'000 * 3 / 2;

// lstat does not follow links, so a link to nothing counts as a file that is there and does not
// pass for a new tape.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

void TapeDeck::connect(Clock clock, Keyboard* keyboard, DAC::Beeper* beeper, bool (*is48K)(void*), void* machine)
{
    clock_ = clock;
    keyboard_ = keyboard;
    beeper_ = beeper;
    is48K_ = is48K;
    machine_ = machine;
}

void TapeDeck::insert(TapeImage image, std::string name)
{
    // The old tape is stopped while it is still in the player, since stopping first runs it up to
    // the present.
    stop();
    typing_ = false;
    for (const std::string& note : image.notes)
        say(note);
    // A second player runs through the whole tape to measure it. It takes its copy before the
    // image is moved into player_.
    TapePlayer scratch;
    scratch.insert(image);
    player_.insert(std::move(image));
    name_ = std::move(name);
    if (keyboard_) {
        // The watch stays on while a tape is in, even a stopped one, because that is how a
        // starting loader is heard.
        keyboard_->readWatch = &TapeDeck::readHook;
        keyboard_->watchTarget = this;
    }
    level_ = false;
    remaining_ = 0;
    blockPosition_ = 0;
    blockStartedAt_ = clock_.now();
    // How long each block plays, for the progress bar.
    startTicks_.assign(blockCount() + 1, 0);
    uint64_t t = 0, stretches = 0;
    uint32_t recorded = 0;
    while (!scratch.atEnd()) {
        if (++stretches > MeasureLimit) {
            // Without the table progress() counts blocks instead. The deck is already fully set up
            // here, so returning is enough.
            startTicks_.clear();
            return;
        }
        // The position is read after the stretch is drawn, so t is still the time before it, which
        // is where a newly reached block starts. Blocks of 100 and 50 ticks give 0, 100, 150.
        const TapePlayer::Stretch s = scratch.next(false);
        for (; recorded < scratch.position() && recorded < blockCount(); ++recorded)
            startTicks_[recorded + 1] = t;
        t += s.ticks;
    }
    // Blocks not reached by a stretch start at the total, which keeps the table one entry longer
    // than the play order.
    for (; recorded < blockCount(); ++recorded)
        startTicks_[recorded + 1] = t;
    startTicks_.back() = t;
}

void TapeDeck::eject()
{
    stop();
    typing_ = false;
    player_.insert({});
    name_.clear();
    if (keyboard_)
        keyboard_->readWatch = nullptr;
    startTicks_.clear();
}

void TapeDeck::play()
{
    if (!loaded() || playing_)
        return;
    if (player_.atEnd()) {
        say("The tape is at its end: Shift+F6 rewinds it");
        return;
    }
    // With detection on and no loader reading, nothing moves yet; readSeen() starts the tape when
    // one is heard.
    if (!options.detectLoader || loaderReading_)
        moving(true);
}

void TapeDeck::stop()
{
    typing_ = false;
    moving(false);
}

void TapeDeck::moving(bool on)
{
    if (on == playing_)
        return;
    if (!on) {
        // The tape may reach a stop or its end on the way.
        catchUp();
        // stopHere() has then already cleared the state and the hooks, and remaining_ must stay 0.
        if (!playing_)
            return;
    }
    const uint64_t now = clock_.now();
    if (on) {
        // The interrupted stretch is finished first: with 300 ticks left and the clock at 10000,
        // the next edge comes at 10300.
        edgeAt_ = now + remaining_;
        remaining_ = 0;
        if (blockPosition_ != player_.position()) {
            blockPosition_ = player_.position();
            blockStartedAt_ = now;
        }
    } else {
        remaining_ = edgeAt_ > now ? edgeAt_ - now : 0;
    }
    playing_ = on;
    hookUp(on);
}

bool TapeDeck::moveTo(uint32_t position)
{
    // The deck stops even if the position is then refused.
    stop();
    if (!player_.setPlace({position, 0, 0, position, 0, false, false}))
        return false;
    atBlockStart(position);
    return true;
}

// Setting edgeAt_ to now makes a deck that is still playing, as after rewind(), draw the block's
// first stretch at the next catchUp(). A stopped one does so once it starts, as remaining_ is 0.
void TapeDeck::atBlockStart(uint32_t position)
{
    remaining_ = 0;
    const uint64_t now = clock_.now();
    setLevel(false, now);
    edgeAt_ = now;
    blockPosition_ = position;
    blockStartedAt_ = now;
}

std::string TapeDeck::where() const
{
    return "block " + std::to_string(blockNumber()) + " of " + std::to_string(blockCount());
}

void TapeDeck::toggle()
{
    if (busy()) {
        stop();
        say("Tape stopped at " + where());
    } else if (loaded()) {
        // play() may leave the tape still, so playing_ is checked again. At the tape's end play()
        // has already said so, and no line is added here.
        play();
        if (playing_)
            say("Tape playing from " + where());
        else if (!player_.atEnd())
            say("Tape ready at " + where() + ": it plays when a program loads");
    } else {
        say("No tape in the deck: F3 opens one");
    }
}

void TapeDeck::rewind()
{
    catchUp();
    player_.rewind();
    atBlockStart(0);
    say(loaded() ? "Tape rewound" : "No tape in the deck: F3 opens one");
}

void TapeDeck::catchUp()
{
    if (!playing_)
        return;
    const uint64_t now = clock_.now();
    // Each edge is timed from the one before it, not from now, so a late call loses no tape time.
    // With edgeAt_ 1000, now 2500 and stretches of 855, two are drawn and edgeAt_ ends at 2710.
    while (edgeAt_ <= now) {
        const TapePlayer::Stretch s = player_.next(is48K_ && is48K_(machine_));
        // A stretch of no ticks is the player's sign to stop; without this return the loop would
        // not advance.
        if (s.ticks == 0) {
            stopHere();
            return;
        }
        if (player_.position() != blockPosition_) {
            blockPosition_ = player_.position();
            blockStartedAt_ = edgeAt_;
        }
        setLevel(s.level, edgeAt_);
        edgeAt_ += s.ticks;
    }
}

void TapeDeck::stopHere()
{
    playing_ = false;
    // The last stretch has run out, so a later play() draws the next one at once.
    remaining_ = 0;
    hookUp(false);
    if (player_.atEnd())
        say("Tape stopped at its end");
    else
        say("Tape stopped at " + where() +
            ": F6 plays on");
}

const TapeBlock* TapeDeck::nextLoadable()
{
    catchUp();
    return player_.nextLoadable();
}

void TapeDeck::skipLoaded()
{
    // The trap took the bytes in no tape time, so the stretch under way is dropped and a playing
    // tape goes on from now with what follows them.
    player_.skipLoaded();
    const uint64_t now = clock_.now();
    setLevel(false, now);
    edgeAt_ = now;
    remaining_ = 0;
    blockPosition_ = player_.position();
    blockStartedAt_ = now;
}

void TapeDeck::setLevel(bool level, uint64_t at)
{
    // The level is kept even with no speaker or with the sound off, because earBit() answers from
    // it.
    level_ = level;
    if (!beeper_)
        return;
    const int heard = level && playing_ && options.sound;
    if (heard != beeper_->ear) {
        // The speaker wants an offset into the current frame: with the frame begun at 70000, an
        // edge at 70250 is 250. An edge from before the frame is put at 0.
        const uint64_t frameStart = *clock_.completedFrames;
        beeper_->earChanged(at > frameStart ? uint32_t(at - frameStart) : 0, heard);
    }
}

void TapeDeck::hookUp(bool on)
{
    if (keyboard_) {
        keyboard_->earSource = on ? &TapeDeck::earBit : nullptr;
        keyboard_->earTarget = this;
    }
    if (beeper_) {
        beeper_->catchUp = on ? &TapeDeck::catchUpHook : nullptr;
        beeper_->catchUpTarget = this;
        // A tape that stops on a high level would otherwise leave the speaker's input high.
        if (!on && beeper_->ear) {
            const uint64_t now = clock_.now(), frameStart = *clock_.completedFrames;
            beeper_->earChanged(now > frameStart ? uint32_t(now - frameStart) : 0, 0);
        }
    }
}

uint8_t TapeDeck::earBit(void* deck)
{
    TapeDeck& d = *static_cast<TapeDeck*>(deck);
    // The level is only as recent as the last catch-up, so the tape runs to this very read before
    // the answer.
    d.catchUp();
    return d.level_ ? 0x40 : 0x00;
}

void TapeDeck::catchUpHook(void* deck) { static_cast<TapeDeck*>(deck)->catchUp(); }

void TapeDeck::readHook(void* deck) { static_cast<TapeDeck*>(deck)->readSeen(); }

void TapeDeck::readSeen()
{
    const uint64_t now = clock_.now();
    // The first read of a run sets the count to 0, so the 65th brings it to 64, where it is held.
    // One gap above 2000 T-states starts the count again but leaves loaderReading_ set; only the
    // long silence checked in startFrame() clears it.
    closeReads_ = now - lastRead_ <= CloseRead ? std::min(closeReads_ + 1, LoaderReads) : 0;
    lastRead_ = now;
    if (closeReads_ < LoaderReads)
        return;
    loaderReadAt_ = now;
    if (loaderReading_)
        return;
    loaderReading_ = true;
    if (!playing_ && options.detectLoader && loaded() && !player_.atEnd()) {
        moving(true);
        say("Tape playing from " + where() +
            ": a program loads");
    }
}

void TapeDeck::typeThenPlay(int wait, std::vector<Stroke> strokes) { type(wait, std::move(strokes), true); }

void TapeDeck::typeKeys(int wait, std::vector<Stroke> strokes) { type(wait, std::move(strokes), false); }

void TapeDeck::type(int wait, std::vector<Stroke> strokes, bool thenPlay)
{
    // Must come before typing_ is set, because stop() clears it. Keys typed without playing leave
    // a running tape alone.
    if (thenPlay)
        stop();
    typing_ = true;
    playAfterTyping_ = thenPlay;
    typingFrame_ = 0;
    typingWait_ = wait;
    strokes_ = std::move(strokes);
}

void TapeDeck::reset()
{
    // 0xFF in a row means no key down. Without this a typed key held at that moment could stay
    // pressed.
    if (typing_ && keyboard_)
        std::fill(std::begin(keyboard_->rows), std::end(keyboard_->rows), uint8_t(0xFF));
    typing_ = false;
}

void TapeDeck::startFrame()
{
    catchUp();
    // Silence brings no read to react to, so it is looked for once a frame.
    if (loaderReading_ && clock_.now() - loaderReadAt_ > LoaderQuiet) {
        loaderReading_ = false;
        closeReads_ = 0;
        if (playing_ && options.detectLoader) {
            // Not stop(), which would also end any typing under way.
            moving(false);
            say("Tape paused at " + where() +
                    ": no program loads");
        }
    }
    if (!typing_ || !keyboard_)
        return;
    // The typed keys alone: fast mode does not clear the matrix each frame.
    std::fill(std::begin(keyboard_->rows), std::end(keyboard_->rows), uint8_t(0xFF));
    // Negative during the wait. After it each stroke takes 10 frames: f 0 to 3 hold the first
    // stroke, 4 to 9 leave the keys up, and 10 presses the second.
    const long f = typingFrame_++ - typingWait_;
    if (f < 0)
        return;
    const size_t stroke = size_t(f / (HoldFrames + GapFrames));
    if (stroke >= strokes_.size()) {
        // Reached only after the last stroke's gap, with the matrix already cleared above, so no
        // typed key is down when the tape starts.
        typing_ = false;
        if (playAfterTyping_)
            play();
        return;
    }
    if (f % (HoldFrames + GapFrames) < HoldFrames)
        for (int key : strokes_[stroke].keys)
            keyboard_->press(key);
}

namespace {

// The file at path when it may be added to, or nothing with why.
std::optional<std::vector<uint8_t>> tapeToAddTo(const std::string& path, std::string& why)
{
    if (!lower(path).ends_with(".tap")) {
        why = "not a .tap name";
        return std::nullopt;
    }
    // An empty vector means a new tape may be written here; only nullopt is a refusal.
    if (!exists(path))
        return std::vector<uint8_t>{};
    FileContents old = readFileUpTo(path.c_str(), SavedTapeLimit);
    if (!old) {
        why = old.fault == FileContents::Fault::TooLarge ? std::string("it is too large to add to") : old.reason();
        return std::nullopt;
    }
    std::string parsed;
    // An empty file may be added to, though parseTap() refuses one, so it is not asked.
    if (!old.bytes.empty() && !parseTap(old.bytes, parsed)) {
        why = "it is not a .tap tape (" + parsed + ")";
        return std::nullopt;
    }
    return std::move(old.bytes);
}

}  // namespace

std::string TapeDeck::saveRefusal(const std::string& path)
{
    std::string why;
    // The same test the first saveBlock() makes, so both give the same answer for the same file;
    // nothing is written.
    return tapeToAddTo(path, why) ? std::string() : why;
}

bool TapeDeck::saveBlock(uint8_t flag, std::span<const uint8_t> data)
{
    const std::vector<uint8_t> block = tapBlock(flag, data);
    // The two length bytes are left out, as the description starts from the flag.
    const std::string what = describeRomBlock(std::span(block).subspan(2));
    // The first save settles the name, and later ones keep adding to that tape.
    if (saveName_.empty()) {
        saved_.clear();
        if (!options.saveFile.empty()) {
            // A tape named to be written goes on from what it holds.
            std::string why;
            std::optional<std::vector<uint8_t>> old = tapeToAddTo(options.saveFile, why);
            if (!old) {
                say("Cannot save " + what + " to " + options.saveFile + ": " + why);
                ++failedSaves_;
                return false;
            }
            saveName_ = options.saveFile;
            saved_ = std::move(*old);
        } else {
            saveName_ = freeNumberedName("tovel", ".tap");
            if (saveName_.empty()) {
                say("Cannot save " + what + ": no free tovelNNN.tap name in this folder");
                ++failedSaves_;
                return false;
            }
        }
    }
    // The whole tape is written each time, from a copy. saved_ takes the new block only after the
    // write succeeds, so a failed block does not turn up in the next save.
    std::vector<uint8_t> contents = saved_;
    contents.insert(contents.end(), block.begin(), block.end());
    std::string reason;
    if (!writeWholeFile(saveName_, contents.data(), contents.size(), &reason)) {
        say("Cannot save " + what + " to " + saveName_ + ": " + reason);
        ++failedSaves_;
        return false;
    }
    saved_ = std::move(contents);
    say("Saved " + what + " to " + saveName_);
    return true;
}

std::vector<std::string> TapeDeck::takeNews() { return std::exchange(news_, {}); }

void TapeDeck::say(std::string line)
{
    // When the list is full, the oldest line makes room.
    if (news_.size() >= NewsLimit)
        news_.erase(news_.begin());
    news_.push_back(std::move(line));
}

// At the tape's end the position equals the count, so it is held there: position 5 of 5 shows 5,
// not 6.
uint32_t TapeDeck::blockNumber() const { return std::min(player_.position() + 1, blockCount()); }

double TapeDeck::progress() const
{
    const uint32_t count = blockCount();
    if (count == 0)
        return 0;
    const uint32_t pos = player_.position();
    if (pos >= count)
        return 1;
    // Also keeps a tape with no playing time from dividing by zero below.
    if (startTicks_.size() != count + 1 || startTicks_.back() == 0)
        return double(pos) / count;
    const uint64_t now = clock_.now();
    const uint64_t blockLength = startTicks_[pos + 1] - startTicks_[pos];
    // Capped at the block's length, so the bar does not run into the next block. With starts 0,
    // 100, 150, being 25 ticks into the second block gives 125/150. A stopped tape shows its
    // block's start.
    const uint64_t into = playing_ && pos == blockPosition_ && now > blockStartedAt_
                              ? std::min(now - blockStartedAt_, blockLength)
                              : 0;
    return double(startTicks_[pos] + into) / double(startTicks_.back());
}

void TapeDeck::showState(FrameBuffer& gfx, bool running)
{
    if (!running || !playing_)
        return;
    char text[32];
    snprintf(text, sizeof text, "Tape %u/%u", blockNumber(), blockCount());
    constexpr int BarX = 540, BarY = 459, BarWidth = 90;
    // Set from the right, 8 pixels to a character, to end 8 before the bar: "Tape 3/12" starts at
    // 460.
    gfx.printOutlined(BarX - 8 - 8 * int(std::string(text).size()), 456, text, 0xFFFFFF, 0);
    const int done = std::clamp(int(progress() * BarWidth), 0, BarWidth);
    gfx.fillBox(BarX - 1, BarY - 1, BarWidth + 2, 6, 0);
    gfx.fillBox(BarX, BarY, done, 4, 0xFFFF00);
    gfx.fillBox(BarX + done, BarY, BarWidth - done, 4, 0x0000FF);
}

// Only the place on the tape is written, not the tape, which must be in the deck again before
// loadState(). The fields' order and widths must match the reads there.
void TapeDeck::saveState(StateWriter& out) const
{
    const TapePlayer::Place p = player_.place();
    out.put8(playing_);
    out.put8(level_);
    out.put64(edgeAt_);
    out.put64(remaining_);
    out.put32(p.position);
    out.put32(p.segment);
    out.put32(p.pulse);
    out.put32(p.loadable);
    out.put8(p.pausePart);
    out.put8(p.level);
    out.put8(p.pulseOpen);
    out.put32(blockPosition_);
    out.put64(blockStartedAt_);
    // Added later: a record without them is of a deck that heard no loader.
    out.put8(loaderReading_);
    out.put32(closeReads_);
    out.put64(lastRead_);
    out.put64(loaderReadAt_);
}

// Everything is read into locals and checked before the deck changes. setPlace() comes last in the
// test, so a record refused for another reason has not moved the player.
bool TapeDeck::loadState(StateReader& in)
{
    const uint8_t playing = in.get8(), level = in.get8();
    const uint64_t edgeAt = in.get64(), remaining = in.get64();
    TapePlayer::Place p;
    p.position = in.get32();
    p.segment = in.get32();
    p.pulse = in.get32();
    p.loadable = in.get32();
    p.pausePart = in.get8();
    const uint8_t placeLevel = in.get8(), pulseOpen = in.get8();
    p.level = placeLevel != 0;
    p.pulseOpen = pulseOpen != 0;
    const uint32_t blockPosition = in.get32();
    const uint64_t blockStartedAt = in.get64();
    uint8_t loaderReading = 0;
    uint32_t closeReads = 0;
    uint64_t lastRead = 0, loaderReadAt = 0;
    if (!in.finished()) {
        loaderReading = in.get8();
        closeReads = in.get32Below(LoaderReads + 1);
        lastRead = in.get64();
        loaderReadAt = in.get64();
    }
    if (playing > 1 || level > 1 || placeLevel > 1 || pulseOpen > 1 || loaderReading > 1 || (playing && !loaded()) ||
        in.failed() || !player_.setPlace(p))
        return false;
    typing_ = false;
    playing_ = playing;
    loaderReading_ = loaderReading;
    closeReads_ = closeReads;
    lastRead_ = lastRead;
    loaderReadAt_ = loaderReadAt;
    level_ = level;
    edgeAt_ = edgeAt;
    remaining_ = remaining;
    blockPosition_ = blockPosition;
    blockStartedAt_ = blockStartedAt;
    // The hooks are pointers and not part of the record, so they are set again from the restored
    // state.
    hookUp(playing_);
    if (keyboard_) {
        keyboard_->readWatch = loaded() ? &TapeDeck::readHook : nullptr;
        keyboard_->watchTarget = this;
    }
    return true;
}
