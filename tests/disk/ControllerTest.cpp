// The disk controller driven through its ports at chosen emulated times, as
// the processor would drive it, on a formatted disk.

#include <gtest/gtest.h>

#include <vector>

#include "formats/MachineImage.h"
#include "support/DiskMachine.h"
#include "support/ScreenText.h"

namespace {

using support::sectorBytes;

// Where things lie on a track that formatTrack laid down with 16 sectors of
// 256 bytes: sector k (from 0) of the track order.
constexpr uint32_t TrackLength = 6912;
constexpr uint32_t idMark(int k)
{
    return 160 + 368 * uint32_t(k);
}

class Controller : public support::DiskMachine {
protected:
    static constexpr uint64_t Revolution = uint64_t(TrackLength) * ByteTime;  // of the track's bytes
    static constexpr uint64_t Settle = 30 * Ms;  // after the steps of a verify, at the chip's 1 MHz

    void SetUp() override
    {
        DiskMachine::SetUp();
        computer_->memory.pagingFlags |= BetaPorts;
        insertDisk(0, 4);
    }

    void at(uint64_t t)
    {
        computer_->frameTicksTotal = t;
        cpu().frameTicks = 0;
    }
    uint64_t now() const { return computer_->frameTicksTotal + computer_->cpu.frameTicks; }
    uint8_t in(uint8_t port) { return computer_->bus.readPort(port); }
    void out(uint8_t port, uint8_t value) { computer_->bus.writePort(port, value); }
    bool busy() { return (in(0xFF) & BetaDisk::Intrq) == 0; }

    // Drive A, side 0, head load; the motor starts with a Type I command.
    // Leaves the time at a track revolution's start, head at cylinder 0.
    void startDrive()
    {
        at(Revolution);
        out(0xFF, 0x3C);
        out(0x1F, 0x08);  // Restore
        at(2 * Revolution);
        ASSERT_FALSE(busy());
    }

    // Starts a command and polls the request lines every `every` T-states
    // until it ends (INTRQ tested first, as TR-DOS does), calling onDrq at
    // each request for a byte; leaves the status in status_.
    template <typename OnDrq>
    void runCommand(uint8_t command, uint32_t every, OnDrq onDrq)
    {
        out(0x1F, command);
        for (int polls = 0; polls < 1000000; ++polls) {
            const uint8_t r = in(0xFF);
            if (r & BetaDisk::Intrq)
                break;
            if (r & BetaDisk::Drq)
                onDrq();
            at(now() + every);
        }
        status_ = in(0x1F);
    }

    // What a command hands over.
    std::vector<uint8_t> readAll(uint8_t command, uint32_t every)
    {
        std::vector<uint8_t> bytes;
        runCommand(command, every, [&] { bytes.push_back(in(0x7F)); });
        return bytes;
    }

    // Supplies bytes to a command whenever it asks; returns how many it took.
    size_t writeAll(uint8_t command, const std::vector<uint8_t>& bytes, uint32_t every)
    {
        size_t taken = 0;
        runCommand(command, every, [&] { out(0x7F, taken < bytes.size() ? bytes[taken++] : 0); });
        return taken;
    }

    // The sector as the sector table finds it on the track.
    const SectorInfo* sectorOnDisk(unsigned cylinder, unsigned side, int sector)
    {
        disks().selectTrack(0, cylinder, side, true);
        for (int i = 0; i < disks().currentTrack.sectorCount; ++i)
            if (disks().sectorTable[size_t(i)].id[2] == sector)
                return &disks().sectorTable[size_t(i)];
        return nullptr;
    }

    void waitForDrq()
    {
        for (int polls = 0; polls < 100000 && !(in(0xFF) & BetaDisk::Drq); ++polls)
            at(now() + 10);
        ASSERT_TRUE(in(0xFF) & BetaDisk::Drq);
    }

    // The next start of a revolution of the track's bytes.
    void toRevolutionStart() { at((now() / Revolution + 1) * Revolution); }

    // When a search for an ID field that starts at t ends: at the first ID
    // mark to pass under the head, or, finding none that will do, at the
    // fifth index pulse.
    static uint64_t firstIdAfter(uint64_t t)
    {
        const uint32_t head = uint32_t(t % Revolution / ByteTime);
        for (int k = 0; k < 16; ++k)
            if (idMark(k) >= head)
                return t + (idMark(k) - head) * uint64_t(ByteTime);
        return t + (TrackLength - head + idMark(0)) * uint64_t(ByteTime);
    }
    static uint64_t fifthIndexAfter(uint64_t t) { return (t / Revolution + 5) * Revolution; }

    // Restore, then steps in with the track register following the head,
    // so that the last direction is inward.
    void headTo(uint8_t cylinder)
    {
        out(0x1F, 0x08);
        at(now() + 10 * Ms);
        for (int i = 0; i < cylinder; ++i) {
            out(0x1F, 0x58);
            at(now() + 10 * Ms);
        }
        ASSERT_FALSE(busy());
        ASSERT_EQ(controller().headCylinder[0], cylinder);
        ASSERT_EQ(in(0x3F), cylinder);
    }

    uint8_t status_ = 0;
};

TEST_F(Controller, PortsAnswerOnlyWhileTrDosOpensThem)
{
    out(0xFF, 0x38);  // reset: not ready
    ASSERT_EQ(in(0x1F) & 0x80, 0x80);

    computer_->memory.pagingFlags &= ~BetaPorts;
    EXPECT_EQ(in(0x1F), 0x00) << "the Kempston joystick answers #1F";
    out(0x1F, 0x08);
    out(0x3F, 0x55);
    computer_->memory.pagingFlags |= BetaPorts;
    EXPECT_EQ(controller().state, WD1793::Idle) << "the Restore never reached the controller";
    EXPECT_EQ(in(0x3F), 0x00);

    // Every port with the low five bits set, whatever its high byte.
    computer_->bus.writePort(0x123F, 0x21);
    EXPECT_EQ(computer_->bus.readPort(0xAB3F), 0x21);
    EXPECT_EQ(computer_->bus.readPort(0x00BF), BetaDisk::Intrq);
}

TEST_F(Controller, IdleRaisesIntrqAgainAtEveryAccess)
{
    EXPECT_EQ(in(0xFF), 0x80);
    in(0x1F);
    EXPECT_EQ(controller().requests, 0) << "reading the status clears INTRQ";
    EXPECT_EQ(in(0xFF), 0x80) << "and the idle controller raises it again";
}

TEST_F(Controller, ASystemResetStopsTheDriveUntilATypeICommand)
{
    startDrive();
    out(0xFF, 0x38);  // bit 2 low
    out(0xFF, 0x3C);
    EXPECT_EQ(in(0xFF), 0x80);
    EXPECT_TRUE(in(0x1F) & 0x80) << "not ready";

    out(0x5F, 1);
    out(0x1F, 0x80);  // Read Sector
    EXPECT_EQ(in(0x1F), 0x90) << "ends at once: not ready, record not found";
    EXPECT_EQ(in(0xFF), 0x80);

    out(0x1F, 0x08);
    at(now() + 2 * Ms);
    EXPECT_FALSE(busy());
    EXPECT_EQ(readAll(0x80, 50), sectorBytes(0, 1));
    EXPECT_EQ(status_, 0x00);
}

// Restore from cylinder 5 at 30 ms a step: 1 ms, then five steps, the
// track register 0, 0xFF, 0xFE ... while stepping and 0 at the end.
TEST_F(Controller, RestoreStepsAtItsRateAndVerifyWaitsForAnId)
{
    startDrive();
    struct Probe {
        uint64_t after;
        bool busy;
        uint8_t head;
        uint8_t trackReg;
    };
    const uint64_t step = 30 * Ms;
    for (const bool polled : {true, false}) {
        SCOPED_TRACE(polled ? "polled along the way" : "caught up in one access");
        controller().headCylinder[0] = 5;
        out(0x3F, 5);
        const uint64_t t0 = now();
        out(0x1F, 0x03);
        if (polled) {
            for (const Probe p : {Probe{Ms - 1, true, 5, 5}, Probe{Ms, true, 4, 0}, Probe{Ms + step, true, 3, 0xFF},
                                  Probe{Ms + 4 * step, true, 0, 0xFC}, Probe{Ms + 5 * step - 1, true, 0, 0xFC}}) {
                SCOPED_TRACE(p.after);
                at(t0 + p.after);
                EXPECT_EQ(busy(), p.busy);
                EXPECT_EQ(controller().headCylinder[0], p.head);
                EXPECT_EQ(in(0x3F), p.trackReg);
            }
        }
        at(t0 + Ms + 5 * step);
        EXPECT_FALSE(busy());
        EXPECT_EQ(in(0x3F), 0);
        EXPECT_EQ(controller().headCylinder[0], 0);
        EXPECT_TRUE(in(0x1F) & 0x04) << "track 0";
    }

    // With V the head settles for 30 ms and then the next ID must pass:
    // here the search starts at a revolution's start, whose first ID mark
    // lies idMark(0) bytes on.
    controller().headCylinder[0] = 5;
    const uint64_t end = 10 * Revolution;
    at(end - Settle - Ms - 5 * step);
    out(0x1F, 0x07);
    at(end + idMark(0) * ByteTime - 1);
    EXPECT_TRUE(busy());
    at(end + idMark(0) * ByteTime);
    EXPECT_FALSE(busy());
    EXPECT_EQ(in(0x1F) & 0x10, 0) << "cylinder 0's ID says 0";
}

TEST_F(Controller, SeekToTheCurrentTrackTakesOneMillisecond)
{
    startDrive();
    out(0x7F, 0);
    const uint64_t t0 = now();
    out(0x1F, 0x13);
    at(t0 + Ms - 1);
    EXPECT_TRUE(busy());
    at(t0 + Ms);
    EXPECT_FALSE(busy());
    EXPECT_EQ(controller().headCylinder[0], 0);
}

TEST_F(Controller, SeekWithVerifyFindsTheCylinderOrReportsASeekError)
{
    startDrive();
    out(0x7F, 3);
    out(0x1F, 0x14);  // Seek, verify, 6 ms a step
    at(now() + 2 * Revolution);
    EXPECT_EQ(in(0x1F) & 0x11, 0);
    EXPECT_EQ(controller().headCylinder[0], 3);

    // No ID on an unformatted cylinder, nor beyond the disk's cylinders: a
    // seek error at the fifth index pulse of the search.
    struct Case {
        uint8_t from, to;
    };
    for (const Case c : {Case{3, 9}, Case{9, 86}}) {
        SCOPED_TRACE(int(c.to));
        out(0x7F, c.to);
        const uint64_t end = fifthIndexAfter(now() + Ms + (c.to - c.from) * 6 * Ms + Settle);
        out(0x1F, 0x14);
        at(end - 1);
        EXPECT_TRUE(busy());
        at(end);
        EXPECT_FALSE(busy());
        EXPECT_EQ(in(0x1F) & 0x11, 0x10);
    }

    // An empty drive never shows an ID: the search gives up after 20 s.
    disks().ejectDisk(0);
    out(0x7F, 0);
    const uint64_t end = now() + Ms + 86 * 6 * Ms + Settle + 1000 * uint64_t(TPF);
    out(0x1F, 0x14);
    at(end - 1);
    EXPECT_TRUE(busy());
    at(end);
    EXPECT_FALSE(busy());
    EXPECT_EQ(in(0x1F) & 0x11, 0x10);
}

// Every Type I command with V, once its steps are done and the head has
// settled, reads the IDs of the track under the head: one of them must name
// the track register's cylinder with a good CRC, or the command ends with a
// seek error at the fifth index pulse (and a CRC error when only bad CRCs
// named it).
TEST_F(Controller, AVerifyComparesTheIdsUnderTheHeadWithTheTrackRegister)
{
    struct Case {
        const char* what;
        uint8_t from;  // head and track register
        uint8_t command;
        uint8_t dataReg;
        int steps;
        uint8_t head, trackReg;
        uint8_t status;  // seek error and CRC error
    };
    const Case cases[] = {
        {"Step In", 0, 0x54, 0, 1, 1, 1, 0x00},
        {"Step In onto IDs that name cylinder 7", 1, 0x54, 0, 1, 2, 2, 0x10},
        {"Step In, the track register left behind", 0, 0x44, 0, 1, 1, 0, 0x10},
        {"Step Out", 2, 0x74, 0, 1, 1, 1, 0x00},
        {"Step onward onto IDs with bad CRCs", 2, 0x34, 0, 1, 3, 3, 0x18},
        {"Step Out at track 0, no step", 0, 0x64, 0, 0, 0, 0, 0x00},
        {"Seek onto IDs that name cylinder 7", 0, 0x14, 2, 2, 2, 2, 0x10},
        {"Seek", 3, 0x14, 1, 2, 1, 1, 0x00},
        {"Restore", 2, 0x04, 0, 2, 0, 0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        startDrive();
        formatTrack(0, 2, 0, 7);
        formatTrack(0, 3, 0, 3, 2);
        headTo(c.from);
        out(0x7F, c.dataReg);
        const uint64_t searched = now() + Ms + uint64_t(c.steps) * 6 * Ms + Settle;
        const uint64_t end = c.status ? fifthIndexAfter(searched) : firstIdAfter(searched);
        out(0x1F, c.command);
        at(end - 1);
        EXPECT_TRUE(busy());
        at(end);
        EXPECT_FALSE(busy());
        EXPECT_EQ(in(0x1F) & 0x18, c.status);
        EXPECT_EQ(controller().headCylinder[0], c.head);
        EXPECT_EQ(in(0x3F), c.trackReg);
    }
}

TEST_F(Controller, TheHeadStopsAtCylinderZeroAndEightySix)
{
    startDrive();
    for (int i = 0; i < 3; ++i) {
        out(0x1F, 0x60);  // Step Out
        at(now() + 10 * Ms);
    }
    EXPECT_EQ(controller().headCylinder[0], 0);
    for (int i = 0; i < 90; ++i) {
        out(0x1F, 0x50);  // Step In, track register follows
        at(now() + 10 * Ms);
    }
    EXPECT_EQ(controller().headCylinder[0], 86);
    EXPECT_EQ(in(0x3F), 90);
}

// Outward at track 0 no step is given: the track register becomes 0 at
// once, whatever it held, and a Seek ends there.
TEST_F(Controller, AStepOutwardAtTrackZeroClearsTheTrackRegister)
{
    struct Case {
        const char* what;
        uint8_t command;
        uint8_t trackReg;
        uint8_t dataReg;
    };
    for (const Case c : {Case{"Step Out, track register follows", 0x78, 0, 0},
                         Case{"Step Out from a track register gone astray", 0x70, 7, 0},
                         Case{"Step in the last direction, outward", 0x30, 3, 0},
                         Case{"Seek below a track register the head is not at", 0x10, 5, 2}}) {
        SCOPED_TRACE(c.what);
        startDrive();
        out(0x1F, 0x60);  // Step Out, so that the last direction is outward
        at(now() + 10 * Ms);
        out(0x3F, c.trackReg);
        out(0x7F, c.dataReg);
        out(0x1F, c.command);
        at(now() + 40 * Ms);
        EXPECT_FALSE(busy());
        EXPECT_EQ(in(0x3F), 0);
        EXPECT_EQ(controller().headCylinder[0], 0);
        EXPECT_EQ(in(0x1F) & 0x14, 0x04) << "track 0, no seek error";
    }
}

TEST_F(Controller, ReadSectorWaitsForItsSectorToPassUnderTheHead)
{
    startDrive();
    out(0x5F, 3);
    const uint64_t t0 = now();  // a revolution's start
    out(0x1F, 0x80);
    at(t0 + idMark(2) * ByteTime - 1);
    EXPECT_EQ(in(0xFF), 0x00);
    at(t0 + idMark(2) * ByteTime);
    EXPECT_EQ(in(0xFF), BetaDisk::Drq);
    EXPECT_EQ(in(0x7F), sectorBytes(0, 3)[0]);
}

// Read Sector and Write Sector look at the track under the head, for an ID
// that names the track register's cylinder with a good CRC; wherever the
// head is, they never move it. Without such an ID they end with record not
// found at the fifth index pulse, with a CRC error when only bad CRCs
// named the sector.
TEST_F(Controller, ASectorIsFoundWhereTheIdsUnderTheHeadNameTheTrackRegister)
{
    struct Case {
        const char* what;
        uint8_t head, trackReg;
        int foundOnTrack;  // the logical track whose sector 2 is read; -1 none
        uint8_t status;
    };
    const Case cases[] = {
        {"the track register where the head is", 3, 3, 6, 0x00},
        {"the track register behind the head", 3, 1, -1, 0x10},
        {"IDs naming cylinder 9, the track register too", 4, 9, 8, 0x00},
        {"IDs naming cylinder 9, the track register where the head is", 4, 4, -1, 0x10},
        {"IDs with bad CRCs", 5, 5, -1, 0x18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        startDrive();
        formatTrack(0, 4, 0, 9);
        formatTrack(0, 5, 0, 5, 2);
        headTo(c.head);
        out(0x3F, c.trackReg);
        out(0x5F, 2);
        if (c.foundOnTrack >= 0) {
            EXPECT_EQ(readAll(0x80, 50), sectorBytes(c.foundOnTrack, 2));
            EXPECT_EQ(status_, c.status);
            EXPECT_EQ(controller().headCylinder[0], c.head);
            continue;
        }
        for (const uint8_t command : {0x80, 0xA0}) {
            SCOPED_TRACE(command == 0x80 ? "Read Sector" : "Write Sector");
            toRevolutionStart();
            const uint64_t t0 = now();
            out(0x1F, command);
            at(t0 + 5 * Revolution - 1);
            EXPECT_TRUE(busy());
            EXPECT_EQ(in(0xFF) & BetaDisk::Drq, 0);
            at(t0 + 5 * Revolution);
            EXPECT_FALSE(busy());
            EXPECT_EQ(in(0x1F), c.status);
            EXPECT_EQ(controller().headCylinder[0], c.head);
        }
        EXPECT_EQ(disks().drives[0].changed, 0u) << "nothing written";
    }
}

// A snapshot of another program holds the controller's registers but not
// where the heads are: the selected drive's is taken to be where the track
// register says, as it is after TR-DOS's own seeks.
TEST_F(Controller, AForeignSnapshotPutsTheHeadAtItsTrackRegister)
{
    startDrive();
    MachineImage image = captureMachine(*computer_);
    image.devices.clear();
    image.beta = std::array<uint8_t, 5>{0x3C, 2, 1, 0, 0};
    ASSERT_TRUE(applyImage(*computer_, image));
    computer_->memory.pagingFlags |= BetaPorts;
    EXPECT_EQ(controller().headCylinder[0], 2);
    out(0x7F, 2);
    out(0x1F, 0x18);  // TR-DOS's seek to where it left the head: no step
    at(now() + 10 * Ms);
    EXPECT_EQ(controller().headCylinder[0], 2);
    EXPECT_EQ(readAll(0x80, 50), sectorBytes(4, 1));
    EXPECT_EQ(status_, 0x00);
}

// The machine's saved state holds a command under way: put back, the read
// goes on from the byte it had reached, as it did the first time.
TEST_F(Controller, ARestoredStateGoesOnWithTheReadUnderWay)
{
    auto takeUntilTheEnd = [this] {
        std::vector<uint8_t> bytes;
        for (int polls = 0; polls < 100000 && !(in(0xFF) & BetaDisk::Intrq); ++polls) {
            if (in(0xFF) & BetaDisk::Drq)
                bytes.push_back(in(0x7F));
            at(now() + 10);
        }
        return bytes;
    };
    startDrive();
    out(0x5F, 5);
    out(0x1F, 0x80);
    for (int i = 0; i < 100; ++i) {
        waitForDrq();
        in(0x7F);
    }
    const std::vector<uint8_t> state = computer_->saveState();
    const std::vector<uint8_t> rest = takeUntilTheEnd();
    const std::vector<uint8_t> sector = sectorBytes(0, 5);
    EXPECT_EQ(rest, std::vector<uint8_t>(sector.begin() + 100, sector.end()));
    ASSERT_TRUE(computer_->loadState(state));
    EXPECT_EQ(takeUntilTheEnd(), rest);
    EXPECT_EQ(in(0x1F), 0x00) << "no data lost, sector found";
}

// With delays, a byte not taken within one byte time is lost: the status
// says so and the data register holds a later byte.
TEST_F(Controller, ABytesNotTakenInTimeIsLostWithDelays)
{
    startDrive();
    out(0x5F, 1);
    const uint64_t first = now() + idMark(0) * ByteTime;
    out(0x1F, 0x80);
    at(first);
    ASSERT_EQ(in(0xFF), BetaDisk::Drq);
    at(first + 2 * ByteTime);
    EXPECT_EQ(in(0x1F) & 0x04, 0x04);
    EXPECT_EQ(in(0x7F), sectorBytes(0, 1)[2]);
    out(0x1F, 0xD0);

    // A processor far too slow gets a few bytes, all flagged lost.
    const std::vector<uint8_t> bytes = readAll(0x80, 40 * ByteTime);
    EXPECT_LT(bytes.size(), 10u);
    EXPECT_EQ(status_ & 0x04, 0x04);
}

// Without delays the waits end at once, but each byte still waits for the
// processor, however slow it is: nothing is lost either way.
TEST_F(Controller, WithoutDelaysEveryByteWaitsForTheProcessor)
{
    support::reconfigure(*computer_, [&](MachineConfig& m) { m.disk.keepDelays = 0; });
    startDrive();
    out(0x5F, 5);
    EXPECT_EQ(readAll(0x80, 5000), sectorBytes(0, 5));
    EXPECT_EQ(status_, 0x00);

    const std::vector<uint8_t> written(256, 0xA5);
    out(0x5F, 6);
    EXPECT_EQ(writeAll(0xA0, written, 5000), 256u);
    EXPECT_EQ(status_, 0x00);
    const SectorInfo* s = sectorOnDisk(0, 0, 6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(s->data, s->data + 256), written);
    EXPECT_EQ(s->dataCrcOk, 1);

    // Write Track too: every position of the track is asked for.
    out(0x7F, 1);
    out(0x1F, 0x18);
    std::vector<uint8_t> track(TrackLength, 0x4E);
    EXPECT_EQ(writeAll(0xF0, track, 500), size_t(TrackLength));
    EXPECT_EQ(status_ & 0x04, 0);
}

TEST_F(Controller, WithDelaysASlowWriterLosesData)
{
    startDrive();
    out(0x5F, 2);
    // Too late for the first byte: the command ends at once.
    EXPECT_EQ(writeAll(0xA0, std::vector<uint8_t>(256, 0x11), 40 * ByteTime), 0u);
    EXPECT_EQ(status_ & 0x04, 0x04);
    EXPECT_EQ(disks().drives[0].changed, 0u);

    // In time for the first, too slow after it: zeros fill the gaps.
    out(0x1F, 0xA0);
    waitForDrq();
    out(0x7F, 0x11);
    at(now() + 40 * ByteTime);
    EXPECT_EQ(in(0x1F) & 0x04, 0x04);
    const SectorInfo* s = sectorOnDisk(0, 0, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->data[0], 0x11);
    EXPECT_EQ(s->data[1], 0x00);
    EXPECT_EQ(disks().drives[0].changed, 1u);
}

TEST_F(Controller, AMultiSectorReadEndsWithRecordNotFoundAfterTheLast)
{
    startDrive();
    out(0x5F, 14);
    std::vector<uint8_t> expected;
    for (int s = 14; s <= 16; ++s) {
        const std::vector<uint8_t> b = sectorBytes(0, s);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(readAll(0x90, 50), expected);
    EXPECT_EQ(status_ & 0x1C, 0x10);
    EXPECT_EQ(in(0x5F), 17);
}

// With the m flag Write Sector goes on from sector to sector, each with its
// own bytes and CRC, and after the track's last finds no next one.
TEST_F(Controller, AMultiSectorWriteFillsEachSectorToTheTracksLast)
{
    struct Case {
        const char* what;
        int delays;
        uint32_t every;
    };
    for (const Case c : {Case{"with delays", 1, 50}, Case{"without delays", 0, 5000}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        support::reconfigure(*computer_, [&](MachineConfig& m) { m.disk.keepDelays = c.delays; });
        startDrive();
        std::vector<uint8_t> bytes(3 * 256);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + i / 256 + 3);
        out(0x5F, 14);
        size_t asked = 0;
        runCommand(0xB0, c.every, [&] { out(0x7F, asked < bytes.size() ? bytes[asked++] : 0); });
        EXPECT_EQ(asked, bytes.size()) << "one DRQ per byte, none past sector 16";
        EXPECT_EQ(status_ & 0x5C, 0x10) << "record not found, nothing lost";
        EXPECT_EQ(in(0x5F), 17);
        EXPECT_EQ(disks().drives[0].changed, 1u);

        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(14 + k);
            const SectorInfo* s = sectorOnDisk(0, 0, 14 + k);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(s->data, s->data + 256),
                      std::vector<uint8_t>(bytes.begin() + 256 * k, bytes.begin() + 256 * (k + 1)));
            EXPECT_EQ(s->dataCrcOk, 1);
        }
        struct Untouched {
            unsigned side;
            int sector;
        };
        for (const Untouched u : {Untouched{0, 13}, Untouched{0, 1}, Untouched{1, 14}}) {
            const SectorInfo* s = sectorOnDisk(0, u.side, u.sector);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(s->data, s->data + 256), sectorBytes(int(u.side), u.sector))
                << "side " << u.side << " sector " << u.sector;
        }
    }
}

// The marks and CRCs of a track written by Write Track: an ID field that
// Read Address returns, a data field that Read Sector reads, a deleted mark,
// a CRC that is wrong on purpose.
TEST_F(Controller, WriteTrackLaysDownFieldsThatReadBack)
{
    startDrive();
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; ++i)
        data[size_t(i)] = uint8_t((255 - i) & 0xBF);  // 0xF5-0xF7 would be taken as marks and CRCs
    auto sector = [&](std::vector<uint8_t>& t, uint8_t number, uint8_t mark, bool goodCrc) {
        t.insert(t.end(), 40, 0x4E);
        t.insert(t.end(), 12, 0x00);
        t.insert(t.end(), {0xF5, 0xF5, 0xF5, 0xFE, 0x00, 0x00, number, 0x01, 0xF7});
        t.insert(t.end(), 22, 0x4E);
        t.insert(t.end(), 12, 0x00);
        t.insert(t.end(), {0xF5, 0xF5, 0xF5, mark});
        t.insert(t.end(), data.begin(), data.end());
        if (goodCrc)
            t.push_back(0xF7);
        else
            t.insert(t.end(), {0x12, 0x34});
    };
    std::vector<uint8_t> track(60, 0x4E);
    sector(track, 7, 0xFB, true);
    sector(track, 8, 0xF8, true);
    sector(track, 9, 0xFB, false);
    track.resize(TrackLength, 0x4E);
    EXPECT_EQ(writeAll(0xF0, track, 50), size_t(TrackLength) - 5) << "each 0xF7 stands for two bytes";
    EXPECT_EQ(status_ & 0x04, 0);
    EXPECT_EQ(disks().drives[0].changed, 2u);

    toRevolutionStart();
    const std::vector<uint8_t> id = readAll(0xC0, 50);
    ASSERT_EQ(id.size(), 6u);
    EXPECT_EQ(id[2], 7);
    EXPECT_EQ(status_ & 0x08, 0) << "the ID's CRC is right";

    struct Case {
        uint8_t sector;
        uint8_t status;
    };
    for (const Case c : {Case{7, 0x00}, Case{8, 0x20}, Case{9, 0x08}}) {
        SCOPED_TRACE(int(c.sector));
        out(0x5F, c.sector);
        EXPECT_EQ(readAll(0x80, 50), data);
        EXPECT_EQ(status_, c.status);
    }
}

// A CRC asked for at the track's last position has room for one byte.
TEST_F(Controller, WriteTrackStoresNothingPastTheTrack)
{
    startDrive();
    const DiskImage& disk = disks().drives[0];
    const std::vector<uint8_t> before(disk.buffer.get(), disk.buffer.get() + disk.bufferSize);
    std::vector<uint8_t> track(TrackLength - 1, 0x4E);
    track[TrackLength - 3] = 0xF5;  // the CRC covers the last two positions
    track.push_back(0xF7);
    EXPECT_EQ(writeAll(0xF0, track, 50), size_t(TrackLength));
    EXPECT_EQ(status_ & 0x04, 0);

    const uint8_t* t = disk.trackData[0];
    const uint16_t crc = diskCrc(t + TrackLength - 2, 1);
    EXPECT_EQ(t[TrackLength - 1], crc >> 8);
    // Track 0's marks follow its bytes; the disk's other tracks follow them.
    EXPECT_EQ(disk.trackMarks[0], t + TrackLength);
    EXPECT_EQ(disk.trackMarks[0][0], 0x00) << "the mark bits of track 0's first bytes";
    for (uint32_t i = TrackStride; i < disk.bufferSize; ++i) {
        if (disk.buffer[i] != before[i]) {
            ADD_FAILURE() << "byte " << i << " of the disk changed";
            break;
        }
    }
}

TEST_F(Controller, WriteProtectionRefusesWritesAndShowsOnTypeI)
{
    support::reconfigure(*computer_, [](MachineConfig& m) { m.disk.writeProtect[0] = 1; });
    startDrive();
    EXPECT_EQ(in(0x1F) & 0x40, 0x40);
    out(0x5F, 1);
    EXPECT_EQ(writeAll(0xA0, std::vector<uint8_t>(256, 0x77), 50), 0u);
    EXPECT_EQ(status_, 0x40);
    EXPECT_EQ(writeAll(0xF0, std::vector<uint8_t>(TrackLength, 0x77), 50), 0u);
    EXPECT_EQ(status_, 0x40);
    EXPECT_EQ(disks().drives[0].changed, 0u);
    EXPECT_EQ(readAll(0x80, 50), sectorBytes(0, 1));
}

TEST_F(Controller, ACommandWhileBusyIsIgnoredAndForceInterruptStopsAny)
{
    startDrive();
    out(0x7F, 3);
    out(0x1F, 0x18);  // Seek to 3, 6 ms a step
    out(0x1F, 0x08);  // ignored
    EXPECT_EQ(controller().command, 0x18);
    at(now() + 4 * Ms);  // one step done
    out(0x1F, 0xD0);
    EXPECT_FALSE(busy());
    at(now() + 100 * Ms);
    EXPECT_EQ(controller().headCylinder[0], 1) << "no further step";
    EXPECT_EQ(in(0x3F), 1);
}

TEST_F(Controller, TheMotorRunsOnForTwoSecondsWhileTheHeadIsLoaded)
{
    startDrive();  // its Restore started at Revolution, plus the 1 ms wait
    const uint64_t stops = Revolution + Ms + 100 * TPF;
    at(stops);
    EXPECT_EQ(in(0x1F) & 0x80, 0) << "ready";
    at(stops + 1);
    EXPECT_EQ(in(0x1F) & 0x80, 0x80) << "stopped";
    out(0x5F, 1);
    out(0x1F, 0x80);
    EXPECT_EQ(in(0x1F), 0x90);

    // Without the head-load bit the motor does not stop.
    out(0xFF, 0x34);
    out(0x1F, 0x08);
    at(now() + 1000 * TPF);
    EXPECT_EQ(in(0x1F) & 0x80, 0);
}

// One revolution times both the index pulse and the head over the track's
// bytes, so the pulse comes as the track's first byte passes, turn after turn.
TEST_F(Controller, IndexPulsesShowInTheTypeIStatusAsTheTrackStarts)
{
    startDrive();
    const uint64_t pulse = TPF * 200 / 1000;
    for (uint64_t turn : {50u, 51u, 400u}) {
        SCOPED_TRACE(turn);
        at(turn * Revolution - 5 * Ms);
        out(0x1F, 0x08);  // the motor runs again
        at(turn * Revolution - 1);
        EXPECT_EQ(in(0x1F) & 0x02, 0x00);
        at(turn * Revolution);
        EXPECT_EQ(in(0x1F) & 0x02, 0x02);
        at(turn * Revolution + pulse - 1);
        EXPECT_EQ(in(0x1F) & 0x02, 0x02);
        at(turn * Revolution + pulse);
        EXPECT_EQ(in(0x1F) & 0x02, 0x00);
    }

    disks().ejectDisk(0);
    at(500 * Revolution);
    EXPECT_EQ(in(0x1F) & 0x02, 0x00) << "no disk, no index";
}

TEST_F(Controller, ReadTrackIssuedInAnIndexPulseStartsAtTheNext)
{
    startDrive();
    at(52 * Revolution - 5 * Ms);
    out(0x1F, 0x08);  // the motor runs again
    at(52 * Revolution + 10);
    ASSERT_EQ(in(0x1F) & 0x02, 0x02);
    out(0x1F, 0xE0);
    at(53 * Revolution - 1);
    EXPECT_EQ(in(0xFF) & BetaDisk::Drq, 0) << "not before the next pulse";
    at(53 * Revolution);
    ASSERT_NE(in(0xFF) & BetaDisk::Drq, 0);
    EXPECT_EQ(in(0x7F), disks().drives[0].trackData[0][0]);
}

// Read Track hands over the track as a format laid it down, one DRQ a byte,
// from the index pulse to the next: gaps, sync marks, the ID and data
// fields and their CRCs.
TEST_F(Controller, ReadTrackDeliversEveryByteFromIndexToIndex)
{
    // Cylinder 1, side 1: logical track 3.
    std::vector<uint8_t> expected;
    auto put = [&](size_t n, uint8_t value) { expected.insert(expected.end(), n, value); };
    auto field = [&](const std::vector<uint8_t>& bytes) {
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        const uint16_t crc = diskCrc(bytes.data(), bytes.size());
        expected.insert(expected.end(), {uint8_t(crc >> 8), uint8_t(crc)});
    };
    put(80, 0x4E);
    put(12, 0x00);
    put(3, 0xC2);
    put(1, 0xFC);
    for (int s = 1; s <= 16; ++s) {
        put(50, 0x4E);
        put(12, 0x00);
        put(3, 0xA1);
        field({0xFE, 1, 0, uint8_t(s), 1});
        put(22, 0x4E);
        put(12, 0x00);
        put(3, 0xA1);
        std::vector<uint8_t> data = {0xFB};
        const std::vector<uint8_t> b = sectorBytes(3, s);
        data.insert(data.end(), b.begin(), b.end());
        field(data);
    }
    ASSERT_EQ(expected.size(), 5984u);
    put(TrackLength - expected.size(), 0x4E);

    struct Case {
        const char* what;
        int delays;
        uint32_t every;
    };
    for (const Case c : {Case{"with delays", 1, 50}, Case{"without delays", 0, 500}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        support::reconfigure(*computer_, [&](MachineConfig& m) { m.disk.keepDelays = c.delays; });
        startDrive();
        out(0xFF, 0x2C);  // side 1
        out(0x7F, 1);
        out(0x1F, 0x18);
        at(now() + 10 * Ms);
        ASSERT_FALSE(busy());

        at(now() + Revolution / 2);
        const uint64_t index = (now() / Revolution + 1) * Revolution;
        std::vector<uint8_t> bytes;
        std::vector<uint64_t> when;
        runCommand(0xE0, c.every, [&] {
            when.push_back(now());
            bytes.push_back(in(0x7F));
        });
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(status_, 0x00) << "nothing lost";
        if (c.delays && !when.empty()) {
            EXPECT_GE(when.front(), index);
            EXPECT_LT(when.front(), index + c.every) << "the first byte comes with the pulse";
            EXPECT_GE(when.back(), index + (TrackLength - 1) * ByteTime);
            EXPECT_LT(when.back(), index + Revolution) << "the last before the next pulse";
        }
    }
}

TEST_F(Controller, ADiskTakenOutDuringACommandIsNeverTouched)
{
    startDrive();
    out(0x5F, 1);
    out(0x1F, 0xA0);
    waitForDrq();
    out(0x7F, 0x11);
    disks().ejectDisk(0);
    for (int i = 0; i < 300; ++i) {
        at(now() + ByteTime);
        if (in(0xFF) & BetaDisk::Drq)
            out(0x7F, 0x22);
    }
    EXPECT_FALSE(busy());
}

// Each indicator stays for 20 drawings of the status line; moving the head
// over a track beats writing, writing beats reading.
TEST_F(Controller, TheIndicatorShowsTheLastTransfersForTwentyDrawingsEach)
{
    support::reconfigure(*computer_, [](MachineConfig& m) { m.disk.led = {100, 200}; });
    startDrive();
    // What the status line shows at the indicator, as one string per drawing.
    auto drawings = [&](int n) {
        std::vector<std::string> seen;
        for (int i = 0; i < n; ++i) {
            gfx_.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0);
            computer_->drawStatus(500);
            std::string what = "nothing";
            for (const auto& [text, colour] : {std::pair<std::string, uint32_t>{"<-A:000:01", 0x0000FF},
                                               {"<-A:000:02", 0x0000FF}, {"->A:000:02", 0xFF0000}, {"<-> A:003:02", 0xFF00FF},
                                               {"<\\> A:003:02", 0xFF00FF}, {"<|> A:003:02", 0xFF00FF}}) {
                FrameBuffer expected;
                expected.printOutlined(100, 200, text.c_str(), colour, 0);
                bool same = true;
                for (int y = 199; y < 217 && same; ++y)
                    for (int x = 99; x < 102 + 8 * 12 && same; ++x)
                        same = gfx_.pixel(x, y) == expected.pixel(x, y);
                if (same)
                    what = text;
            }
            seen.push_back(what);
        }
        return seen;
    };
    auto times = [](const std::string& text, int n) { return std::vector<std::string>(size_t(n), text); };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    EXPECT_EQ(drawings(1), times("nothing", 1));
    out(0x5F, 1);
    readAll(0x80, 50);
    EXPECT_EQ(drawings(21), join(times("<-A:000:01", 20), times("nothing", 1)));

    out(0x5F, 2);
    writeAll(0xA0, std::vector<uint8_t>(256, 0x33), 50);
    readAll(0x80, 50);
    EXPECT_EQ(drawings(41), join(join(times("->A:000:02", 20), times("<-A:000:02", 20)), times("nothing", 1)));

    out(0xFF, 0x2C);  // side 1
    out(0x7F, 1);
    out(0x1F, 0x18);
    at(now() + 10 * Ms);
    writeAll(0xF0, std::vector<uint8_t>(TrackLength, 0x4E), 50);
    EXPECT_EQ(drawings(21), join(join(join(times("<-> A:003:02", 8), times("<\\> A:003:02", 8)),
                                      times("<|> A:003:02", 4)),
                                 times("nothing", 1)));

    support::reconfigure(*computer_, [](MachineConfig& m) { m.disk.led = {-1, 0}; });
    out(0xFF, 0x3C);  // side 0, where sector 2 is
    readAll(0x80, 50);
    EXPECT_EQ(drawings(1), times("nothing", 1)) << "hidden";
    EXPECT_EQ(controller().readLed, 20);
}

TEST_F(Controller, TheDebuggerPanelShowsTheRegisters)
{
    startDrive();
    out(0x3F, 0x12);
    out(0x5F, 0x34);
    out(0x7F, 0x56);
    beta().showState(gfx_, false);
    EXPECT_EQ(fontText(gfx_, 560, 256, 8, 7),
              "BETADISK\nStte: 00\nCmd:  08\nData: 56\nTrk:  12\nSec:  34\nStts: 24");
}

}  // namespace
