// The controller driven by a program of ours in the TR-DOS ROM slot, entered
// from RAM through 0x3D00 while the 48K BASIC ROM is paged in, with and
// without the traps and the delays.

#include <gtest/gtest.h>

#include <vector>

#include "support/DiskMachine.h"
#include "support/TrDosLike.h"

namespace {

using support::DiskJob;
using support::sectorBytes;

constexpr uint16_t SystemSectorAt = 0x9000, RunAt = 0x9100, SourceAt = 0xA000, ReadBackAt = 0xA100;
// Sectors 14-16 of logical track 1 (cylinder 0, side 1), then 1-3 of track 2.
constexpr int RunTrack = 1, RunSector = 14, RunCount = 6;
constexpr int WriteTrack = 5, WriteSector = 3;  // cylinder 2, side 1
constexpr int SectorsMoved = 1 + RunCount + 1 + 1;

class TrDosProgram : public support::DiskMachine {
protected:
    void SetUp() override
    {
        DiskMachine::SetUp();
        computer_->reset(ResetBasic48);
        const std::vector<uint8_t> rom = support::trDosLikeRom(support::TrDosEntry::Jobs);
        std::copy(rom.begin(), rom.end(), computer_->memory.romPage(2));
        insertDisk();
        source_.resize(256);
        for (int i = 0; i < 256; ++i)
            source_[size_t(i)] = uint8_t(i * 5 + 1);
    }

    struct Result {
        uint64_t ticks = 0;
        std::vector<uint8_t> statuses;
    };

    // Runs the jobs from RAM until the caller halts.
    Result run(const std::vector<DiskJob>& jobs)
    {
        Memory& m = computer_->memory;
        const std::vector<uint8_t> caller = support::jobCaller(jobs);
        for (size_t i = 0; i < caller.size(); ++i)
            m.writeByte(uint16_t(support::JobAreaAt + i), caller[i]);
        for (size_t i = 0; i < source_.size(); ++i)
            m.writeByte(uint16_t(SourceAt + i), source_[i]);
        EXPECT_TRUE(computer_->memory.pagingFlags & TrDosArmed) << "the 48K BASIC ROM is paged in";
        cpu().pc = support::JobCallerAt;
        const uint64_t start = cpu().totalTicks;
        for (int frame = 0; frame < 3000 && !cpu().halted; ++frame)
            computer_->runStepFrames(nullptr);
        EXPECT_TRUE(cpu().halted) << "the jobs did not end";
        EXPECT_GE(cpu().pc, 0x8000) << "back in RAM";
        Result r;
        r.ticks = cpu().totalTicks - start;
        for (size_t k = 0; k < jobs.size(); ++k)
            r.statuses.push_back(m.readByte(uint16_t(support::jobAddress(int(k)) + 6)));
        return r;
    }

    std::vector<uint8_t> memory(uint16_t at, size_t size) const
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(computer_->memory.readByte(uint16_t(at + i)));
        return bytes;
    }

    std::vector<uint8_t> source_;
};

TEST_F(TrDosProgram, ReadsAndWritesTheSameBytesWithAndWithoutTrapsAndDelays)
{
    const std::vector<DiskJob> jobs = {
        {0, 0, 0, 0, 0},
        {1, 0, 9, 1, SystemSectorAt},
        {1, RunTrack, RunSector, RunCount, RunAt},
        {2, WriteTrack, WriteSector, 1, SourceAt},
        {1, WriteTrack, WriteSector, 1, ReadBackAt},
    };
    std::vector<uint8_t> expectedRun;
    for (int s = 0; s < RunCount; ++s) {
        const int t = RunTrack + (RunSector - 1 + s) / 16, sector = (RunSector - 1 + s) % 16 + 1;
        const std::vector<uint8_t> b = sectorBytes(t, sector);
        expectedRun.insert(expectedRun.end(), b.begin(), b.end());
    }

    struct Case {
        const char* what;
        int traps;
        int delays;
        uint64_t ticks = 0;
    };
    Case cases[] = {{"traps off, delays on", 0, 1}, {"traps on, delays on", 1, 1}, {"traps off, no delays", 0, 0},
                    {"traps on, no delays", 1, 0}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        support::reconfigure(*computer_, [&](MachineConfig& m) {
            m.disk.traps = c.traps;
            m.disk.keepDelays = c.delays;
        });
        const Result r = run(jobs);
        c.ticks = r.ticks;
        EXPECT_EQ(r.statuses[0] & 0x04, 0x04) << "the Restore found track 0";
        EXPECT_EQ(std::vector<uint8_t>(r.statuses.begin() + 1, r.statuses.end()), std::vector<uint8_t>(jobs.size() - 1, 0));
        EXPECT_EQ(memory(SystemSectorAt, 256), sectorBytes(0, 9));
        EXPECT_EQ(memory(RunAt, expectedRun.size()), expectedRun);
        EXPECT_EQ(memory(ReadBackAt, 256), source_);
        disks().selectTrack(0, WriteTrack / 2, WriteTrack % 2, true);
        const SectorInfo& written = disks().sectorTable[WriteSector - 1];
        ASSERT_EQ(written.id[2], WriteSector);
        EXPECT_EQ(std::vector<uint8_t>(written.data, written.data + 256), source_);
        EXPECT_EQ(written.dataCrcOk, 1);
        EXPECT_EQ(disks().drives[0].changed, 1u);
    }

    // With delays every byte takes its time under the head; without them
    // the program sets the pace, and the traps shorten it.
    EXPECT_GT(cases[0].ticks, uint64_t(SectorsMoved) * 256 * ByteTime);
    EXPECT_LT(cases[2].ticks, cases[0].ticks);
    EXPECT_LT(cases[3].ticks, cases[2].ticks);
}

// The traps act within one instruction: at the INI of the read loop the
// whole sector goes to memory; at the OUTI of the write loop all but the
// first byte, which the loop has already sent, and the last, which it
// sends itself so that the controller ends the sector as usual. The delay
// loop after the seek to cylinder 1 turns once instead of 16 * 256 times.
TEST_F(TrDosProgram, TheTrapsMoveASectorInOneInstructionAndCutTheDelayShort)
{
    struct Case {
        int traps;
        uint8_t function;
        uint16_t loop;
        std::vector<int> moves;  // HL's advance at each arrival at the loop's INI or OUTI
        int delayTurns;
    };
    const Case cases[] = {{1, 1, 0x3FEC, {256}, 1}, {1, 2, 0x3FD1, {1, 254, 1}, 1},
                          {0, 1, 0x3FEC, std::vector<int>(256, 1), 16 * 256},
                          {0, 2, 0x3FD1, std::vector<int>(256, 1), 16 * 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "traps " << c.traps << ", function " << int(c.function));
        SetUp();
        support::reconfigure(*computer_, [&](MachineConfig& m) { m.disk.traps = c.traps; });
        run({{0, 0, 0, 0, 0}});
        Memory& m = computer_->memory;
        const std::vector<uint8_t> caller = support::jobCaller({{c.function, 2, 1, 1, 0xB000}});
        for (size_t i = 0; i < caller.size(); ++i)
            m.writeByte(uint16_t(support::JobAreaAt + i), caller[i]);
        for (size_t i = 0; i < source_.size(); ++i)
            m.writeByte(uint16_t(0xB000 + i), source_[i]);
        cpu().pc = support::JobCallerAt;
        cpu().halted = 0;

        // One instruction at a time, as the debugger steps.
        computer_->setDebuggerActive(1);
        std::vector<int> moves;
        int delayTurns = 0;
        for (int i = 0; i < 200000 && !cpu().halted; ++i) {
            const bool atLoop = cpu().pc == c.loop;
            delayTurns += cpu().pc == 0x3E01;
            const uint16_t hl = cpu().hl;
            computer_->runFrame(1, false);
            if (atLoop)
                moves.push_back(uint16_t(cpu().hl - hl));
        }
        EXPECT_TRUE(cpu().halted);
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(delayTurns, c.delayTurns);
        EXPECT_EQ(m.readByte(support::jobAddress(0) + 6), 0x00);
        if (c.function == 1) {
            EXPECT_EQ(memory(0xB000, 256), sectorBytes(2, 1));
        } else {
            disks().selectTrack(0, 1, 0, true);
            const SectorInfo& s = disks().sectorTable[0];
            EXPECT_EQ(std::vector<uint8_t>(s.data, s.data + 256), source_);
            EXPECT_EQ(s.dataCrcOk, 1);
        }
    }
}

// TR-DOS finds the head with a command built from the sector count, so a
// count's bits choose what the controller meets before the run: 96 a Step
// Out at track 0, which must leave the track register at 0; 160 a Write
// Sector and 255 a Write Track that the program never feeds, which must end
// without delays too. Reads go above the job caller, writes take the ROM
// and RAM from address 0.
TEST_F(TrDosProgram, RunsOfEveryCountTrDosUsesMoveTheirSectors)
{
    struct Case {
        uint8_t function;
        int count;
    };
    const Case cases[] = {{1, 1}, {1, 16}, {1, 95}, {1, 96}, {2, 1}, {2, 16}, {2, 95}, {2, 96}, {2, 160}, {2, 255}};
    constexpr uint16_t ReadTo = 0x8100;
    constexpr int FromTrack = 1, ToTrack = 2;
    for (const Case& c : cases) {
        for (const int traps : {0, 1}) {
            for (const int delays : {0, 1}) {
                SCOPED_TRACE(testing::Message() << (c.function == 1 ? "read " : "write ") << c.count << ", traps "
                                                << traps << ", delays " << delays);
                SetUp();
                support::reconfigure(*computer_, [&](MachineConfig& m) {
                    m.disk.traps = traps;
                    m.disk.keepDelays = delays;
                });
                // A sector read first leaves the sector register on a sector
                // that a stray Write Sector finds.
                const DiskJob job = c.function == 1 ? DiskJob{1, FromTrack, 1, uint8_t(c.count), ReadTo}
                                                    : DiskJob{2, ToTrack, 1, uint8_t(c.count), 0x0000};
                const Result r = run({{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0x4000}, job});
                EXPECT_EQ(r.statuses[2], 0x00);
                // One case's first wrong sector ends that case alone.
                [&] {
                    for (int k = 0; k < c.count; ++k) {
                        if (c.function == 1) {
                            ASSERT_EQ(memory(uint16_t(ReadTo + 256 * k), 256),
                                      sectorBytes(FromTrack + k / 16, k % 16 + 1))
                                << "sector " << k;
                            continue;
                        }
                        // The job area and the stack change after their sectors are written.
                        if (k >= 0x70 && k < 0x80)
                            continue;
                        disks().selectTrack(0, unsigned(ToTrack + k / 16) / 2, unsigned(ToTrack + k / 16) % 2, true);
                        const SectorInfo& s = disks().sectorTable[size_t(k % 16)];
                        ASSERT_EQ(s.id[2], k % 16 + 1);
                        // Below 0x4000 the program's own ROM was paged in while it wrote.
                        const uint8_t* tdos = computer_->memory.romPage(2) + 256 * k;
                        const std::vector<uint8_t> source =
                            k < 64 ? std::vector<uint8_t>(tdos, tdos + 256) : memory(uint16_t(256 * k), 256);
                        ASSERT_EQ(std::vector<uint8_t>(s.data, s.data + 256), source) << "sector " << k;
                    }
                }();
            }
        }
    }
}

// A job that cannot be done ends with the controller's status, as TR-DOS
// would report it: no such sector, and a write-protected disk.
TEST_F(TrDosProgram, TheControllersRefusalsReachTheProgram)
{
    for (const int traps : {0, 1}) {
        SCOPED_TRACE(traps);
        SetUp();
        support::reconfigure(*computer_, [&](MachineConfig& m) {
            m.disk.traps = traps;
            m.disk.writeProtect[0] = 1;
        });
        const Result r = run({{0, 0, 0, 0, 0}, {1, 3, 17, 1, RunAt}, {2, 3, 1, 1, SourceAt}});
        EXPECT_EQ(r.statuses[0] & 0x40, 0x40) << "the Restore sees the protection";
        EXPECT_EQ(r.statuses[1], 0x10);
        EXPECT_EQ(r.statuses[2], 0x40);
        EXPECT_EQ(disks().drives[0].changed, 0u);
    }
}

}  // namespace
