#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "bus/DeviceState.h"
#include "support/FakeDevice.h"
#include "support/Scratch.h"
#include "support/StateRecords.h"
#include "support/Z80Code.h"
#include "video/FrameBuffer.h"
#include "support/TestMachine.h"

namespace {

// Every test starts from the defaults and leaves them behind.
class ComputerTest : public ::testing::Test {
    const support::SettingsGuard settingsGuard_;  // first made, last gone

protected:
    void SetUp() override
    {
        useTestSettings();
    }
};

// Only a number after the last ':' is a page; any other suffix is part of the name.
TEST(RomPath, PageSuffixFollowsTheLastColon)
{
    struct Case {
        const char* path;
        const char* file;
        long page;
    };
    const Case cases[] = {
        {"pentagon.rom", "pentagon.rom", 0},
        {"pentagon.rom:1", "pentagon.rom", 1},
        {"../../src/pentagon.rom:0", "../../src/pentagon.rom", 0},
        {"c:/roms/a.rom:2", "c:/roms/a.rom", 2},
        {"c:/roms/a.rom", "c:/roms/a.rom", 0},
        {"a.rom:-1", "a.rom", -1},
        {"a.rom:+1", "a.rom", 1},
        {"a.rom:99999999999999999999999", "a.rom", LONG_MAX},
        {"a.rom:", "a.rom:", 0},
        {"a.rom:abc", "a.rom:abc", 0},
        {"a.rom:3x", "a.rom:3x", 0},
        {"a.rom: 3", "a.rom: 3", 0},
        {"a.rom:-", "a.rom:-", 0},
    };
    for (const Case& c : cases) {
        const RomPath r = splitRomPath(c.path);
        EXPECT_EQ(r.file, c.file) << c.path;
        EXPECT_EQ(r.page, c.page) << c.path;
    }
}

TEST_F(ComputerTest, MissingRomReportsFailedAndTheMachineStillStarts)
{
    settings.romBasic48 = "/nonexistent/48.rom:1";
    FrameBuffer gfx;
    ::testing::internal::CaptureStdout();
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Ok!\nLoading ROM /nonexistent/48.rom:1: Failed!\n");
    computer.runFrame(0, true);
    EXPECT_EQ(computer.frameTicksTotal, 71680u);
}

// A file of three 16 KB pages, each filled with 0xA0 plus its page number.
class RomFiles : public ComputerTest, protected support::ScratchDir {
protected:
    void SetUp() override
    {
        ComputerTest::SetUp();
        std::string pages;
        for (int page = 0; page < 3; ++page)
            pages.append(16384, char(0xA0 + page));
        paged_ = write("paged.rom", pages);
    }
    std::string paged_;
};

TEST_F(RomFiles, EachSlotLoadsThePageItsSuffixNames)
{
    settings.romBasic128 = paged_ + ":0";
    settings.romBasic48 = paged_ + ":1";
    settings.romTrDos = paged_ + ":2";
    settings.romSystem = paged_;
    FrameBuffer gfx;
    ::testing::internal::CaptureStdout();
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Ok!\nLoading ROM " + paged_ + ":0: Ok!\nLoading ROM " + paged_ + ":1: Ok!\nLoading ROM " + paged_ +
                       ":2: Ok!\nLoading ROM " + paged_ + ": Ok!\n");
    const uint8_t want[4] = {0xA0, 0xA1, 0xA2, 0xA0};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(computer.memory.romPage(slot)[0], want[slot]) << "slot " << slot;
        EXPECT_EQ(computer.memory.romPage(slot)[16383], want[slot]) << "slot " << slot;
    }
}

TEST_F(RomFiles, OnlyAWholePageLoadsAndAnythingLessKeepsTheSlot)
{
    write("short.rom", "ABC");
    write("empty.rom", "");
    write("page and a bit.rom", std::string(16384 + 100, 'x'));
    write("odd:name.rom", std::string(16384, char(0xC0)));
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    uint8_t* slot = computer.memory.romPage(1);
    struct Case {
        std::string rom;
        uint8_t loaded;  // what the slot holds after it, 0x55 when it keeps its fill
    };
    const Case cases[] = {
        {paged_ + ":2", 0xA2},
        {path("odd:name.rom"), 0xC0},  // a suffix that is not a number is part of the name
        {path("short.rom"), 0x55},
        {path("empty.rom"), 0x55},
        {path("page and a bit.rom") + ":1", 0x55},
        {path(), 0x55},
        {path() + ":1", 0x55},
        {paged_ + ":3", 0x55},
        {paged_ + ":99", 0x55},
        {paged_ + ":-1", 0x55},
        {paged_ + ":562949953421311", 0x55},
        {paged_ + ":9223372036854775807", 0x55},
        {paged_ + ":99999999999999999999999", 0x55},
        {paged_ + ":abc", 0x55},
        {paged_ + ":1x", 0x55},
        {paged_ + ":", 0x55},
    };
    for (const Case& c : cases) {
        std::fill(slot, slot + 16384, 0x55);
        ::testing::internal::CaptureStdout();
        computer.loadRom(c.rom.c_str(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Loading ROM " + c.rom + ": " + (c.loaded == 0x55 ? "Failed!\n" : "Ok!\n"));
        EXPECT_EQ(std::count(slot, slot + 16384, c.loaded), 16384) << c.rom;
    }
}

TEST_F(ComputerTest, StepRunsOneFrameNormallyAndSkipPlusOneInFastMode)
{
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    struct Case {
        int fastSkip;
        int frames;
    };
    for (const Case c : {Case{0, 1}, Case{3, 4}, Case{-1, 0}}) {
        computer.fastSkip = c.fastSkip;
        const uint64_t before = computer.frameTicksTotal;
        EXPECT_EQ(computer.runStepFrames(nullptr), c.frames) << "fastSkip " << c.fastSkip;
        EXPECT_EQ(computer.frameTicksTotal - before, uint64_t(c.frames) * 71680u);
    }
}

TEST_F(ComputerTest, ResetResetsTheDevicesAfterTheCpu)
{
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    // A device that restarts its own clock from the CPU's place in the
    // frame when it is reset: it must be reset after the CPU, not only before.
    FakeDevice device;
    uint32_t startTicks = 0xFFFFFFFF;
    uint16_t startPc = 0xFFFF;
    device.onReset = [&] {
        startTicks = computer.cpu.frameTicks;
        startPc = computer.cpu.pc;
    };
    computer.bus.addDevice(&device, true);
    computer.cpu.frameTicks = 1234;
    computer.cpu.pc = 0x8000;
    computer.reset();
    EXPECT_EQ(startTicks, 0u);
    EXPECT_EQ(startPc, 0x0000);
}

// The order in which the bus offers ports decides which device answers:
// the disk ports before the Soundrive's and the joystick's, the paging
// ports before the AY's.
TEST_F(ComputerTest, TheMachineIsAssembledInItsListOrder)
{
    FrameBuffer gfx;
    Computer c(gfx, machineConfigFrom(settings), discardSound());
    using Devices = std::vector<Device*>;
    EXPECT_EQ(c.bus.normalDevices(), (Devices{&c.ula, &c.betaDisk, &c.memory, &c.keyboard, &c.dac.beeper(), &c.dma, &c.tape}));
    EXPECT_EQ(c.bus.lateDevices(), (Devices{&c.mouse, &c.dac, &c.ay}));
    EXPECT_EQ(c.soundManager.soundDevices(),
              (std::vector<SoundDevice*>{&c.dac.beeper(), &c.dac, &c.ay, &c.dma}));
}

// The bus's decode may only spare calls: a port outside a device's decode
// is one the device answers no read of, consumes no write of, and ignores.
// Every paging model, with the disk ports and the cache open, and the AY
// with a register selected, so that each device decodes all it can.
TEST_F(ComputerTest, EveryPortOutsideADevicesDecodeIsOneItIgnores)
{
    for (int model : {Pent128, Pent512, Scorp256, ATM512, Profi1024, Scorp1024}) {
        settings.memoryModel = model;
        settings.cacheSize = 16384;
        FrameBuffer gfx;
        Computer c(gfx, machineConfigFrom(settings), discardSound());
        c.ay.index = 7;
        for (const DeviceRow& row : c.devices()) {
            c.memory.pagingFlags |= BetaPorts;
            StateWriter before, after;
            row.device->saveState(before);
            int wrong = 0;
            for (uint32_t p = 0; p < 0x10000; ++p) {
                const uint16_t port = uint16_t(p);
                uint8_t value = 0x5A;
                if (!row.reads.matches(port) && row.device->readPort(port, &value))
                    ++wrong;
                if (!row.writes.matches(port) && !row.device->writePort(port, uint8_t(p)))
                    ++wrong;
            }
            c.memory.pagingFlags |= BetaPorts;
            row.device->saveState(after);
            EXPECT_EQ(wrong, 0) << row.name << " model " << model;
            EXPECT_TRUE(before.bytes == after.bytes) << row.name << " model " << model;
        }
    }
}

// A program of ours that keeps every device busy: border and speaker,
// screen bytes, the AY's tone and envelope, the Covox, and RAM paging.
void loadBusyProgram(Computer& c)
{
    support::Z80Code code;
    code.org(0x8000)({0xF3, 0x31, 0x00, 0x80})  // DI; LD SP,0x8000
        .label("loop")({0x3C, 0xD3, 0xFE})  // INC A; OUT (#FE),A
        ({0x01, 0xFD, 0xFF, 0x16, 0x07, 0xED, 0x51, 0x06, 0xBF, 0x1E, 0x3E, 0xED, 0x59})  // R7 = 0x3E
        ({0x01, 0xFD, 0xFF, 0x16, 0x00, 0xED, 0x51, 0x06, 0xBF, 0xED, 0x79})  // R0 = A
        ({0x01, 0xFD, 0xFF, 0x16, 0x08, 0xED, 0x51, 0x06, 0xBF, 0x1E, 0x1F, 0xED, 0x59})  // R8: envelope
        ({0x01, 0xFD, 0xFF, 0x16, 0x0D, 0xED, 0x51, 0x06, 0xBF, 0x1E, 0x0E, 0xED, 0x59})  // R13 = 14
        ({0xD3, 0xFB})  // Covox
        ({0x21, 0x00, 0x40, 0x77, 0x2C, 0x77})  // LD HL,0x4000; LD (HL),A; INC L; LD (HL),A
        ({0x32, 0x00, 0xC0, 0xE6, 0x07, 0x01, 0xFD, 0x7F, 0xED, 0x79})  // LD (0xC000),A; AND 7; OUT (C),A
        ({0x06, 0x40}).label("wait").rel(0x10, "wait")  // a short delay
        .abs({0xC3}, "loop");
    uint16_t addr = 0x8000;
    for (uint8_t byte : code.image(0x8000, 0x80))
        c.memory.writeByte(addr++, byte);
    c.cpu.pc = 0x8000;
}

// Two machines, the first running the busy program.
class StateTest : public ComputerTest {
protected:
    void SetUp() override
    {
        ComputerTest::SetUp();
        first = std::make_unique<Computer>(gfxA, machineConfigFrom(settings), discardSound());
        second = std::make_unique<Computer>(gfxB, machineConfigFrom(settings), discardSound());
    }
    void runFirst(int frames)
    {
        loadBusyProgram(*first);
        for (int frame = 0; frame < frames; ++frame)
            first->runStepFrames(nullptr);
    }

    FrameBuffer gfxA, gfxB;
    std::unique_ptr<Computer> first, second;
};

TEST_F(StateTest, ASavedStateRunsOnAsTheMachineItCameFrom)
{
    runFirst(20);
    ASSERT_TRUE(second->loadState(first->saveState()));
    for (int frame = 0; frame < 20; ++frame) {
        first->runStepFrames(nullptr);
        second->runStepFrames(nullptr);
        const uint32_t* samples = first->soundManager.samples();
        ASSERT_TRUE(std::equal(samples, samples + first->soundManager.frameSamples(), second->soundManager.samples()))
            << "frame " << frame;
    }
    EXPECT_TRUE(first->saveState() == second->saveState());
    EXPECT_TRUE(std::equal(gfxA.frameBuffer(), gfxA.frameBuffer() + 640 * 480, gfxB.frameBuffer()));
    EXPECT_NE(first->ay.regs[0], 0) << "the program ran";
}

TEST_F(StateTest, AStateThatDoesNotFitChangesNothing)
{
    runFirst(5);
    const std::vector<uint8_t> good = first->saveState();
    const std::vector<uint8_t> kept = second->saveState();
    // After the two bytes that mark a state with versions, the first
    // record's name, "Z80", starts at byte 3; its version at 6, its length
    // at 8 and its data at 12.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"cut in the processor's record", {good.begin(), good.begin() + 20}},
        {"cut in the memory's RAM", {good.begin(), good.begin() + good.size() / 2}},
        {"one byte short", {good.begin(), good.end() - 1}},
        {"one byte over", good},
        {"another record's name", good},
        {"a record longer than the state", good},
        {"a point in the frame past any frame", good},
    };
    cases[4].data.push_back(0);
    cases[5].data[3] = 'X';
    std::fill(cases[6].data.begin() + 8, cases[6].data.begin() + 12, 0xFF);  // the processor record's length
    std::fill(cases[7].data.begin() + 12 + 39, cases[7].data.begin() + 12 + 43, 0xF0);  // its frameTicks
    for (const Case& c : cases) {
        EXPECT_FALSE(second->loadState(c.data)) << c.what;
        EXPECT_TRUE(second->saveState() == kept) << c.what;
    }
}

using support::appendRecord;
using support::recordsOf;
using support::SavedRecord;
using support::unversioned;
using support::versioned;

// A snapshot keeps the memory in its own form and may come from a build
// with other devices: by name, what is there loads and the rest is left.
TEST_F(StateTest, ByNameAStateLoadsTheRecordsTheMachineKnows)
{
    runFirst(5);
    std::vector<uint8_t> state = first->saveState("Memory");
    appendRecord(state, "Gadget", {1, 2, 3});
    const std::vector<uint8_t> memory = [&] {
        StateWriter out;
        second->memory.saveState(out);
        return out.bytes;
    }();
    EXPECT_FALSE(second->loadState(state)) << "not the whole machine";
    ASSERT_TRUE(second->loadStateByName(state));
    EXPECT_TRUE(second->saveState("Memory") == first->saveState("Memory"));
    StateWriter after;
    second->memory.saveState(after);
    EXPECT_TRUE(after.bytes == memory) << "no record, left as it was";

    const std::vector<uint8_t> kept = second->saveState();
    std::vector<uint8_t> badAy = first->saveState("Memory");
    appendRecord(badAy, "AY", {7});
    EXPECT_FALSE(second->loadStateByName(badAy));
    EXPECT_TRUE(second->saveState() == kept);
}

// A state without versions, as builds before them saved it, loads with its
// records as version 1 of each device's.
TEST_F(StateTest, AStateFromBeforeVersionsLoadsAsVersionOne)
{
    runFirst(5);
    const std::vector<uint8_t> state = first->saveState();
    std::vector<SavedRecord> records = recordsOf(state);
    ASSERT_EQ(versioned(records), state) << "read back as written";
    // Those still at version 1 are as the builds before versions wrote them.
    std::erase_if(records, [](const SavedRecord& r) { return r.version != 1; });
    ASSERT_FALSE(records.empty());
    ASSERT_TRUE(second->loadStateByName(unversioned(records)));
    std::vector<SavedRecord> loaded = recordsOf(second->saveState());
    std::erase_if(loaded, [&](const SavedRecord& r) {
        return std::none_of(records.begin(), records.end(), [&](const SavedRecord& k) { return k.name == r.name; });
    });
    ASSERT_EQ(loaded.size(), records.size());
    for (size_t k = 0; k < records.size(); ++k)
        EXPECT_TRUE(loaded[k].data == records[k].data) << records[k].name;
}

// A record of a later build than this one is refused, named, with both
// versions; the machine stays as it was, by position and by name.
TEST_F(StateTest, ARecordOfALaterVersionIsRefusedAndChangesNothing)
{
    runFirst(5);
    std::vector<SavedRecord> records = recordsOf(first->saveState());
    const std::vector<uint8_t> kept = second->saveState();
    for (SavedRecord& r : records)
        if (r.name == "AY")
            r.version = uint16_t(first->ay.stateVersion() + 1);
    const std::string expected = "the AY's state is version " + std::to_string(first->ay.stateVersion() + 1) +
                                 ", this build reads up to " + std::to_string(first->ay.stateVersion());
    std::string why;
    EXPECT_FALSE(second->loadState(versioned(records), &why));
    EXPECT_EQ(why, expected);
    EXPECT_TRUE(second->saveState() == kept);
    why.clear();
    EXPECT_FALSE(second->loadStateByName(versioned(records), nullptr, &why));
    EXPECT_EQ(why, expected);
    EXPECT_TRUE(second->saveState() == kept);

    records = recordsOf(first->saveState());
    records.front().version = 0;  // no version is 0
    EXPECT_FALSE(second->loadState(versioned(records)));
    EXPECT_TRUE(second->saveState() == kept);
}

TEST_F(ComputerTest, StatusShowsFrameRateAndCpuLoadBar)
{
    FrameBuffer gfx, expected;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.cpu.haltTicks = 71680 / 4;
    computer.drawStatus(500);

    expected.fillBox(16, 450, 25, 2, 0xFF0000);
    expected.fillBox(41, 450, 75, 2, 0x0000FF);
    expected.printOutlined(16, 456, "50.0fps", 0xFFFFFF, 0);
    EXPECT_TRUE(std::equal(gfx.frameBuffer(), gfx.frameBuffer() + 640 * 480, expected.frameBuffer()));
    EXPECT_EQ(computer.cpu.haltTicks, 0u) << "the bar is shown once per halt";
}

TEST_F(ComputerTest, StatusWithoutHaltHasNoBar)
{
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    computer.drawStatus(0);
    EXPECT_EQ(gfx.pixel(16, 450), 0u);
    EXPECT_EQ(gfx.pixel(116, 450), 0u);
}

}  // namespace
