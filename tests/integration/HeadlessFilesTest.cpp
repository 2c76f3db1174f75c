// tovel-headless given files it cannot use.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

// Runs tovel-headless in dir. A program blocked on a file is killed long
// before the test's own limit.
RunResult headless(const support::ScratchDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), TOVEL_HEADLESS_BIN);
    return runProgram(args, dir.path(), {}, 0, 30000);
}

// A FIFO would block the open until a writer came, and none comes.
TEST(HeadlessFiles, AFifoIsRefusedByEveryReaderWithoutBlocking)
{
    struct Case {
        const char* fifo;
        const char* ini;  // tovel.ini, unless the FIFO is tovel.ini
        std::vector<std::string> args;
        const char* said;
        int status;  // a missing tovel.ini, ROM or layout leaves the defaults and the run goes on
    };
    const Case cases[] = {
        {"tovel.ini", nullptr, {}, "Reading tovel.ini\nCannot open\n", 0},
        {"more.ini", "", {"-c", "more.ini"}, "Reading more.ini\nCannot open\n", 1},
        {"pipe.rom", "[ROMS]\nBasic128=pipe.rom\nBasic48=\nTRDos=\n", {}, "Loading ROM pipe.rom: Failed!\n", 0},
        {"keys", "[INPUT]\nKeyboard=keys\n", {}, "Keyboard layout keys cannot be opened", 0},
        {"game.sna", "", {"game.sna"}, "Loading game.sna: failed! (not a regular file)\n", 1},
        {"game.tap", "", {"game.tap"}, "Loading game.tap: failed! (not a regular file)\n", 1},
        {"game.trd.gz", "", {"game.trd.gz"}, "Loading game.trd.gz: failed to open! (not a regular file)", 1},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        ASSERT_EQ(::mkfifo(dir.path(c.fifo).c_str(), 0600), 0) << c.fifo;
        if (c.ini)
            dir.write("tovel.ini", c.ini);
        std::vector<std::string> args = {"--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = headless(dir, args);
        EXPECT_EQ(r.status, c.status) << c.fifo << " (128 + 9: it blocked the program)\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.fifo << ":\n" << r.out;
    }
}

// A run that cannot do what it was asked says why in one line and ends with
// status 1, so a script notices.
TEST(HeadlessFiles, WhatCannotBeDoneEndsTheRunWithStatus1)
{
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"short.sna"}, "Loading short.sna: Wrong file! (10 bytes; a .sna has 49179, 131103 or 147487)\n"},
        {{"missing.sna"}, "Loading missing.sna: failed! (No such file or directory)\n"},
        {{"notes.txt"}, "Unknown filetype .txt\n"},
        {{"disk.trd:1"}, "Loading disk.trd: failed to open! (No such file or directory)\n"},
        {{"disk.scl"}, "Loading disk.scl: failed to open! (No such file or directory)\n"},
        {{"disk.trd:4"}, "Loading disk.trd: drive 4 is not 0 to 3 (A to D), nothing loaded\n"},
        {{"-c", "missing.ini"}, "Reading missing.ini\nCannot open\n"},
        {{"-c", "new.ini"}, "Reading new.ini\nUnsupported version 0.200000\n"},
        {{"--configure", "good.ini", "-c", "missing.ini"}, "Reading missing.ini\nCannot open\n"},
        {{"--save", "out.txt"}, "cannot save out.txt: not a .sna, .z80, .szx or .trd name\n"},
        {{"--save", "out.trd"}, "Saving out.trd:no disk in drive A!\n"},
        {{"--save", "nowhere/out.sna"}, "Saving nowhere/out.sna : Failed!"},
        {{"--wav", "nowhere/out.wav"}, "Cannot initialize sound device WAV"},
        {{"--screenshot", "nowhere/shot.bmp"}, "Cannot write nowhere/shot.bmp: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        dir.write("short.sna", "0123456789");
        dir.write("notes.txt", "notes");
        dir.write("new.ini", "[MAIN]\nversion=0.2\n");
        dir.write("good.ini", "");
        std::vector<std::string> args = {"--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = headless(dir, args);
        EXPECT_EQ(r.status, 1) << c.args.back() << ":\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.args.back() << ":\n" << r.out;
        EXPECT_EQ(dir.entries(), 4u) << c.args.back() << ": a failed run leaves no file behind";
    }
}

// As tovel does: tovel.ini first, then each -c file in turn over it.
TEST(HeadlessFiles, EveryConfigureFileIsReadInTurn)
{
    const support::ScratchDir dir;
    for (const char* rom : {"first.rom", "second.rom", "third.rom"})
        dir.write(rom, std::string(16384, 'x'));
    dir.write("tovel.ini", "[ROMS]\nBasic128=\nBasic48=first.rom\nTRDos=\n");
    dir.write("a.ini", "[ROMS]\nBasic48=second.rom\nTRDos=first.rom\n");
    dir.write("b.ini", "[ROMS]\nBasic48=third.rom\n");
    const RunResult r = headless(dir, {"--frames", "1", "-c", "a.ini", "--configure", "b.ini"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> read, loaded;
    for (const std::string& line : lines(r.out)) {
        if (line.rfind("Reading ", 0) == 0)
            read.push_back(line.substr(8));
        if (line.find("Loading ROM ") != std::string::npos)
            loaded.push_back(line.substr(line.find("Loading ROM ") + 12));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"tovel.ini", "a.ini", "b.ini"})) << r.out;
    EXPECT_EQ(loaded, (std::vector<std::string>{"third.rom: Ok!", "first.rom: Ok!"})) << r.out;
}

// A recording that cannot be written to its end fails the run: a device
// full from the start, or a disk that fills up during the run.
TEST(HeadlessFiles, AWavThatCannotBeWrittenEndsTheRunWithStatus1)
{
    {
        const support::ScratchDir dir;
        const RunResult r = headless(dir, {"--frames", "1", "--wav", "/dev/full"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("WAV: writing /dev/full failed: No space left on device\n"), std::string::npos) << r.out;
    }
    const support::ScratchDir dir;
    dir.write("out.wav", "an earlier recording");
    RunResult r;
    {
        support::FileSizeLimit limit(64 * 1024);  // a second of sound is 176400 bytes
        r = headless(dir, {"--frames", "50", "--wav", "out.wav"});
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("WAV: writing out.wav failed: File too large\n"), std::string::npos) << r.out;
    EXPECT_TRUE(dir.read("out.wav") == "an earlier recording") << "the earlier file is kept";
    EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace
