// Tapes of our own loaded by the real ROMs: started by themselves, at once
// through the traps and in real time through the ROM's own loader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/TestMachine.h"
#include "tape/Tap.h"
#include "video/FrameBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t CodeStart = 0x8000, Marker = 0xC000;
constexpr size_t CodeLength = 3000;

Bytes header(uint8_t type, const std::string& name, uint16_t length, uint16_t param1, uint16_t param2)
{
    Bytes h = {type};
    std::string padded = name;
    padded.resize(10, ' ');
    h.insert(h.end(), padded.begin(), padded.end());
    for (uint16_t w : {length, param1, param2}) {
        h.push_back(uint8_t(w));
        h.push_back(uint8_t(w >> 8));
    }
    return tapBlock(0x00, h);
}

// 10 LOAD ""CODE: RANDOMIZE USR 32768, then a CODE block at 32768 that
// leaves its mark at 0xC000 and halts, followed by bytes of a pattern.
std::string loaderTape()
{
    const Bytes line = {0xEF, 0x22, 0x22, 0xAF, 0x3A, 0xF9, 0xC0, '3', '2', '7', '6', '8',
                        0x0E, 0x00, 0x00, 0x00, 0x80, 0x00, 0x0D};
    Bytes program = {0x00, 0x0A, uint8_t(line.size()), 0x00};
    program.insert(program.end(), line.begin(), line.end());
    Bytes code = {0xF3, 0x3E, 0x42, 0x32, uint8_t(Marker), uint8_t(Marker >> 8), 0x76};
    for (size_t i = code.size(); i < CodeLength; ++i)
        code.push_back(uint8_t(i * 7 + (i >> 8)));
    Bytes tape;
    for (const Bytes& b : {header(0, "loader", uint16_t(program.size()), 10, uint16_t(program.size())),
                           tapBlock(0xFF, program), header(3, "code", CodeLength, CodeStart, 32768),
                           tapBlock(0xFF, code)})
        tape.insert(tape.end(), b.begin(), b.end());
    return std::string(tape.begin(), tape.end());
}

// The blocks of a .tap as standard-speed blocks (0x10) of a TZX file; with
// turboLast the last block's bits are shorter (0x11: 800 and 1600 T-states),
// which the ROM's loader still reads but the trap does not take.
std::string tzxOf(const std::string& tap, bool turboLast)
{
    std::string tzx("ZXTape!\x1A\x01\x14", 10);
    for (size_t at = 0; at + 2 <= tap.size();) {
        const size_t length = uint8_t(tap[at]) | size_t(uint8_t(tap[at + 1])) << 8;
        if (turboLast && at + 2 + length == tap.size()) {
            const uint16_t words[] = {2168, 667, 735, 800, 1600, 3223};
            tzx += '\x11';
            for (uint16_t w : words)
                tzx += std::string{char(w & 0xFF), char(w >> 8)};
            tzx += std::string("\x08\xE8\x03", 3);
            tzx += std::string{char(length & 0xFF), char(length >> 8), '\0'} + tap.substr(at + 2, length);
        } else {
            tzx += std::string("\x10\xE8\x03", 3) + tap.substr(at, 2 + length);
        }
        at += 2 + length;
    }
    return tzx;
}

std::string loaderTzx(bool turboCode = false) { return tzxOf(loaderTape(), turboCode); }

constexpr uint16_t TurboStart = 0xA000;
constexpr size_t TurboLength = 1000;

// A loader of its own after the standard blocks: the CODE block reads a
// turbo block to TurboStart through the ROM's LD-BYTES entered past its
// start (as loaders of their own do, and where no trap acts), then leaves
// 0x42 at the mark, or 0x13 when the block did not load.
std::string ownLoaderTzx()
{
    const std::string standard = loaderTape();
    Bytes tape(standard.begin(), standard.end() - long(CodeLength) - 4);  // without the CODE block
    const uint8_t lo = uint8_t(TurboLength), hi = uint8_t(TurboLength >> 8);
    const Bytes code = {0xF3,                                // DI
                        0xDD, 0x21, 0x00, uint8_t(TurboStart >> 8),  // LD IX,TurboStart
                        0x11, lo, hi,                        // LD DE,TurboLength
                        0x3E, 0xFF, 0x37,                    // LD A,#FF: SCF
                        0xCD, 0x19, 0x80,                    // CALL #8019
                        0x3E, 0x42, 0x38, 0x02, 0x3E, 0x13,  // LD A,#42: JR C,+2: LD A,#13
                        0x32, uint8_t(Marker), uint8_t(Marker >> 8),  // LD (Marker),A
                        0xF3, 0x76,                          // DI: HALT
                        // LD-BYTES up to its first read of the port
                        0x14, 0x08, 0x15, 0x3E, 0x0F, 0xD3, 0xFE, 0x21, 0x3F, 0x05, 0xE5,
                        0xC3, 0x62, 0x05};                   // JP #0562
    tape.resize(tape.size() - 21);  // without the CODE header
    Bytes header = {0x03};
    const std::string name = "own       ";
    header.insert(header.end(), name.begin(), name.end());
    for (uint16_t w : {uint16_t(code.size()), CodeStart, uint16_t(32768)}) {
        header.push_back(uint8_t(w));
        header.push_back(uint8_t(w >> 8));
    }
    Bytes turbo;
    for (size_t i = 0; i < TurboLength; ++i)
        turbo.push_back(uint8_t(i * 13 + 5));
    for (const Bytes& b : {tapBlock(0x00, header), tapBlock(0xFF, code), tapBlock(0xFF, turbo)})
        tape.insert(tape.end(), b.begin(), b.end());
    return tzxOf(std::string(tape.begin(), tape.end()), true);
}

struct RomSetup {
    const char* name;
    const char* basic128;  // empty: none
    const char* basic48;
    ResetTarget resetTo;
};

const RomSetup setups[] = {
    {"48K", "", "48.rom", ResetBasic48},
    {"Spectrum 128", "128-0.rom", "128-1.rom", ResetBasic128},
    {"Pentagon", "pentagon-0.rom", "pentagon-1.rom", ResetBasic128},
};

class TapeLoad : public ::testing::Test {
    const support::SettingsGuard settingsGuard_;

protected:
    void SetUp() override
    {
        data_ = testDataDir();
        if (data_.empty())
            GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
        useTestSettings();
        settings.tapeAutoStart = 1;
        tap_ = dir_.write("prog.tap", loaderTape());
    }

    struct Result {
        long frames;        // until the mark, or the limit
        Bytes code;         // what is at CodeStart then
        std::string news;   // what the deck said
    };
    Result load(const RomSetup& setup, int traps, const std::string& tape = {})
    {
        settings.romBasic128 = *setup.basic128 ? data_ + "/roms/" + setup.basic128 : "";
        settings.romBasic48 = setup.basic48[0] == '/' ? setup.basic48 : data_ + "/roms/" + setup.basic48;
        settings.resetTo = setup.resetTo;
        settings.tapeTraps = traps;
        FrameBuffer gfx;
        Computer c(gfx, machineConfigFrom(settings), discardSound());
        c.reset();
        Result r{0, {}, {}};
        EXPECT_EQ(openFile(c, (tape.empty() ? tap_ : tape).c_str()), LoadedWhole);
        for (; r.frames < 3000 && c.memory.readByte(Marker) != 0x42; ++r.frames)
            c.runStepFrames(nullptr);
        for (size_t i = 0; i < CodeLength; ++i)
            r.code.push_back(c.memory.readByte(uint16_t(CodeStart + i)));
        for (const std::string& line : c.tape.takeNews())
            r.news += line + "\n";
        return r;
    }

    std::string data_, tap_;
    support::ScratchDir dir_;
};

TEST_F(TapeLoad, ALoaderAndCodeLoadAtOnceAndInRealTimeAlike)
{
    const std::string tape = loaderTape();
    const Bytes code(tape.end() - long(CodeLength) - 1, tape.end() - 1);
    for (const RomSetup& setup : setups) {
        const Result fast = load(setup, 1);
        const Result slow = load(setup, 0);
        EXPECT_LT(fast.frames, 3000) << setup.name << " with traps\n" << fast.news;
        EXPECT_LT(slow.frames, 3000) << setup.name << " in real time\n" << slow.news;
        EXPECT_TRUE(fast.code == code) << setup.name;
        EXPECT_TRUE(slow.code == code) << setup.name;
        // The real-time load waits for the tape's pilots and bits.
        EXPECT_LT(fast.frames + 300, slow.frames) << setup.name;
    }
}

TEST_F(TapeLoad, TheSameBlocksInATzxLoadAlike)
{
    const std::string tzx = dir_.write("prog.tzx", loaderTzx());
    const std::string tape = loaderTape();
    const Bytes code(tape.end() - long(CodeLength) - 1, tape.end() - 1);
    for (int traps : {1, 0}) {
        const Result r = load(setups[0], traps, tzx);
        EXPECT_LT(r.frames, 3000) << "traps " << traps << "\n" << r.news;
        EXPECT_TRUE(r.code == code) << "traps " << traps;
    }
}

// With the traps on, the ROM's loader takes the standard blocks at once and
// then finds a turbo block: the deck plays it to the loader in real time.
TEST_F(TapeLoad, ABlockTheTrapCannotTakePlaysToTheRomsLoader)
{
    const std::string tzx = dir_.write("turbo.tzx", loaderTzx(true));
    const std::string tape = loaderTape();
    const Bytes code(tape.end() - long(CodeLength) - 1, tape.end() - 1);
    const Result fast = load(setups[0], 1);
    const Result mixed = load(setups[0], 1, tzx);
    EXPECT_LT(mixed.frames, 3000) << mixed.news;
    EXPECT_TRUE(mixed.code == code);
    EXPECT_LT(fast.frames + 300, mixed.frames) << "the turbo block took its time";
}

TEST_F(TapeLoad, TheStartSaysWhatItDid)
{
    const std::string expected[] = {
        "Tape prog.tap, 4 blocks: reset into 48K BASIC, loading with LOAD \"\"",
        "Tape prog.tap, 4 blocks: reset, loading through the menu's Tape Loader",
        "Tape prog.tap, 4 blocks: reset, loading through the menu's Tape Loader",
    };
    for (size_t i = 0; i < std::size(setups); ++i) {
        const Result r = load(setups[i], 1);
        EXPECT_EQ(r.news.substr(0, r.news.find('\n')), expected[i]) << setups[i].name;
    }
}

// A ROM whose loader the traps do not know still gets LOAD "" typed, and
// the tape plays to its loader in real time.
TEST_F(TapeLoad, AnUnknownLoaderLoadsInRealTime)
{
    std::vector<uint8_t> rom = support::readFile(data_ + "/roms/48.rom");
    ASSERT_EQ(rom.size(), 16384u);
    // LD-BYTES with DI one instruction later: the same loader, not the known bytes.
    rom[0x0558] = 0xF3;
    rom[0x0559] = 0x15;
    const std::string path = dir_.write("other.rom", std::string(rom.begin(), rom.end()));
    const RomSetup other{"other", "", path.c_str(), ResetBasic48};
    const std::string tape = loaderTape();
    const Bytes code(tape.end() - long(CodeLength) - 1, tape.end() - 1);
    const Result fast = load(setups[0], 1);
    const Result r = load(other, 1);
    EXPECT_EQ(r.news.substr(0, r.news.find('\n')),
              "Tape prog.tap, 4 blocks: reset into 48K BASIC, loading with LOAD \"\" in real time (the traps do not "
              "know this ROM's loader)");
    EXPECT_LT(r.frames, 3000) << r.news;
    EXPECT_TRUE(r.code == code);
    EXPECT_LT(fast.frames + 300, r.frames) << "it took its time";
}

TEST_F(TapeLoad, WithoutARomThatLoadsTapesItSaysSoAndOnlyInsertsTheTape)
{
    FrameBuffer gfx;
    Computer c(gfx, machineConfigFrom(settings), discardSound());
    const uint16_t pc = c.cpu.pc;
    EXPECT_EQ(openFile(c, tap_.c_str()), LoadedWhole);
    EXPECT_EQ(c.tape.takeNews(),
              std::vector<std::string>{"Tape prog.tap, 4 blocks in the deck, but no ROM in the slots can load a tape"});
    EXPECT_TRUE(c.tape.loaded());
    EXPECT_FALSE(c.tape.busy());
    EXPECT_EQ(c.cpu.pc, pc);
}

// Another ROM's code at LD-BYTES is never taken for the 48K ROM's.
TEST_F(TapeLoad, TheTrapLeavesOtherCodeAtTheRoutinesAddressAlone)
{
    FrameBuffer gfx;
    Computer c(gfx, machineConfigFrom(settings), discardSound());
    openFile(c, tap_.c_str());
    uint8_t* rom = c.memory.romPage(0);
    // At 0x0556: LD A,0x99; HALT.
    rom[0x0556] = 0x3E;
    rom[0x0557] = 0x99;
    rom[0x0558] = 0x76;
    c.reset(ResetBasic128);
    c.cpu.pc = 0x0556;
    c.cpu.iff1 = c.cpu.iff2 = 0;
    c.runStepFrames(nullptr);
    EXPECT_EQ(c.cpu.af >> 8, 0x99);
    EXPECT_EQ(c.tape.blockNumber(), 1u);
    EXPECT_FALSE(c.tape.playing());
}

// A machine of the 48K ROM with a tape in the deck that nothing started:
// the user types LOAD "" when the ROM is ready, or not at all.
class UserLoad : public TapeLoad {
protected:
    void SetUp() override
    {
        TapeLoad::SetUp();
        if (IsSkipped())
            return;
        settings.tapeAutoStart = 0;
        settings.romBasic128 = "";
        settings.romBasic48 = data_ + "/roms/48.rom";
        settings.resetTo = ResetBasic48;
        machine_ = std::make_unique<Computer>(gfx_, machineConfigFrom(settings), discardSound());
        machine_->reset();
        ASSERT_EQ(openFile(*machine_, dir_.write("own.tzx", ownLoaderTzx()).c_str()), LoadedWhole);
        run(100);
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            machine_->runStepFrames(nullptr);
    }
    // J (LOAD), "", Enter: each key held 4 frames and let go for 6.
    void typeLoad()
    {
        constexpr int J = 6 * 32 + 8, P = 5 * 32 + 1, SymbolShift = 7 * 32 + 2, Enter = 6 * 32 + 1;
        for (const auto& keys : {std::pair{J, 0}, {SymbolShift, P}, {SymbolShift, P}, {Enter, 0}}) {
            machine_->keyboard.press(keys.first);
            machine_->keyboard.press(keys.second);
            run(4);
            std::fill(std::begin(machine_->keyboard.rows), std::end(machine_->keyboard.rows), uint8_t(0xFF));
            run(6);
        }
    }
    // Frames until the loader leaves its mark, at most limit.
    int runToMark(int limit)
    {
        int f = 0;
        for (; f < limit && machine_->memory.readByte(Marker) == 0; ++f)
            machine_->runStepFrames(nullptr);
        return f;
    }
    bool turboLoaded() const
    {
        for (size_t i = 0; i < TurboLength; ++i)
            if (machine_->memory.readByte(uint16_t(TurboStart + i)) != uint8_t(i * 13 + 5))
                return false;
        return machine_->memory.readByte(Marker) == 0x42;
    }
    std::string news()
    {
        std::string text;
        for (const std::string& line : machine_->tape.takeNews())
            text += line + "\n";
        return text;
    }

    FrameBuffer gfx_;
    std::unique_ptr<Computer> machine_;
};

// The traps take the standard blocks while the deck stands still; the
// loader of the program's own that follows starts the deck by reading it.
TEST_F(UserLoad, ALoaderOfItsOwnAfterTrappedBlocksPlaysTheDeck)
{
    for (int traps : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "traps " << traps);
        support::reconfigure(*machine_, [&](MachineConfig& m) { m.tape.traps = traps; });
        machine_->tape.rewind();
        typeLoad();
        EXPECT_LT(runToMark(4000), 4000) << news();
        EXPECT_TRUE(turboLoaded());
        // The program has loaded: the tape plays out its last pause and
        // stops, once started; the ROM's loader, which reads nothing for a
        // second after the first edge it hears, does not pause it.
        run(100);
        EXPECT_FALSE(machine_->tape.playing());
        EXPECT_FALSE(machine_->tape.fastForward());
        const std::string said = news();
        const std::string expected =
            std::string(traps ? "Tape playing from block 4 of 5: a program loads\n" : "") + "Tape stopped at its end\n";
        EXPECT_TRUE(said.ends_with(expected)) << said;
        EXPECT_EQ(said.find("paused"), std::string::npos) << said;
        machine_->reset();
        machine_->memory.writeByte(Marker, 0);
        run(100);
    }
}

// F6 with no loader running leaves the tape where it is until LOAD "".
TEST_F(UserLoad, PlayedWithNothingLoadingTheTapeWaitsForALoader)
{
    const TapePlayer::Place start = machine_->tape.player().place();
    machine_->tape.toggle();
    EXPECT_NE(news().find("Tape ready at block 1 of 5: it plays when a program loads"), std::string::npos);
    run(600);
    EXPECT_TRUE(machine_->tape.player().place() == start);
    EXPECT_FALSE(machine_->tape.playing());
    EXPECT_FALSE(machine_->tape.fastForward());
    typeLoad();
    EXPECT_LT(runToMark(4000), 4000) << news();
    EXPECT_TRUE(turboLoaded());
}

// Stopped by hand while a loader reads, the tape stays where it is; F6
// plays on.
TEST_F(UserLoad, StoppedByHandTheTapeStaysStoppedWhileTheLoaderReads)
{
    support::reconfigure(*machine_, [](MachineConfig& m) { m.tape.traps = false; });
    typeLoad();
    run(100);
    ASSERT_TRUE(machine_->tape.playing()) << news();
    EXPECT_TRUE(machine_->tape.fastForward());
    EXPECT_NE(news().find("Tape playing from block 1 of 5: a program loads"), std::string::npos);
    machine_->tape.toggle();
    const TapePlayer::Place stopped = machine_->tape.player().place();
    run(300);
    EXPECT_TRUE(machine_->tape.player().place() == stopped);
    EXPECT_FALSE(machine_->tape.playing());
    machine_->tape.toggle();
    EXPECT_TRUE(machine_->tape.playing());
    EXPECT_LT(runToMark(4000), 4000) << news();
    EXPECT_TRUE(turboLoaded());
}

// Without DetectLoader the deck plays as it is told, loader or not.
TEST_F(UserLoad, WithoutDetectLoaderF6PlaysTheTapeAtOnce)
{
    support::reconfigure(*machine_, [](MachineConfig& m) { m.tape.detectLoader = false; });
    const TapePlayer::Place start = machine_->tape.player().place();
    machine_->tape.toggle();
    EXPECT_TRUE(machine_->tape.playing());
    run(100);
    EXPECT_FALSE(machine_->tape.player().place() == start);
    EXPECT_FALSE(machine_->tape.fastForward()) << "no loader reads it";
}

}  // namespace
