/*
 * Checks the disk model from the bytes upward: the CRC, the layout of tracks, formatting, the scan
 * that fills the sector table, and what happens to a changed disk on eject or at the end. The
 * track tests write through formatTrack or put, then call selectTrack with true, which rebuilds
 * currentTrack and sectorTable for the checks. The eject tests attach a ScriptedUi that gives
 * prepared answers and records the questions, so both the outcome and the order of prompts can be
 * compared. That pointer has to be taken back before the model goes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "disk/DiskModel.h"
#include "disk/HostUi.h"
#include "support/Scratch.h"

namespace {

TEST(DiskCrc, StartsAfterTheSyncBytesAndGivesTheKnownIdCrc)
{
    // Three sync bytes from a start of 0xFFFF give 0xCDB4. The second call passes no start value
    // and begins from that state, so callers hand over just the mark and what follows it.
    const uint8_t sync[] = {0xA1, 0xA1, 0xA1};
    EXPECT_EQ(diskCrc(sync, 3, 0xFFFF), 0xCDB4);
    const uint8_t id[] = {0xFE, 0x00, 0x00, 0x01, 0x01};
    EXPECT_EQ(diskCrc(id, sizeof id), 0xFA0C);
}

class DiskModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(model.createDisk(0, MaxCylinders, 2), 0);
    }

    // Sixteen 256-byte sectors of cylinder c in the given order.
    std::vector<SectorSpec> sixteen(unsigned c, const std::array<uint8_t, 16>& order)
    {
        std::vector<SectorSpec> specs(16);
        for (int k = 0; k < 16; ++k) {
            // Cylinder, side, number and size code, where code 1 means 128 << 1 = 256 bytes. The
            // side byte stays 0 even when the sectors are laid on side 1.
            specs[k].id = {uint8_t(c), 0, order[k], 1};
            specs[k].dataSource = SectorSpec::zeros();
        }
        return specs;
    }

    // Counts on the current track, so selectTrack has to come first.
    int marksSet() const
    {
        const CurrentTrack& t = model.currentTrack;
        int n = 0;
        for (uint32_t i = 0; i < t.length; ++i)
            n += t.isMark(i);
        return n;
    }

    DiskModel model;
};

TEST_F(DiskModelTest, ANewDiskIsZeroTracksOfMarksAndBytesCylinderMajor)
{
    const DiskImage& disk = model.drives[0];
    // A track takes 7776 bytes: 6912 of data, then 6912 / 8 = 864 of marks, one bit for each data
    // byte. Cylinder 85, side 1 is therefore track 85 * 2 + 1 = 171.
    EXPECT_EQ(disk.bufferSize, 86u * 2 * 7776);
    EXPECT_EQ(disk.changed, 0u);
    for (unsigned track = 0; track < MaxTracks; ++track) {
        EXPECT_EQ(disk.trackLength[track], 6912u);
        EXPECT_EQ(disk.trackData[track], disk.buffer.get() + track * 7776);
        EXPECT_EQ(disk.trackMarks[track], disk.trackData[track] + 6912);
    }
    // One revolution in a fifth of a second of 50 frames.
    model.selectTrack(0, 85, 1, true);
    EXPECT_EQ(model.currentTrack.data, disk.trackData[171]);
    // 716800 / 6912 in whole numbers is 103.
    EXPECT_EQ(model.currentTrack.byteTime, 71680u * 10 / 6912);
    EXPECT_EQ(model.currentTrack.sectorCount, 0);
}

TEST_F(DiskModelTest, NoTrackPastTheLastCylinderOrInAnEmptyDrive)
{
    // Just past the last cylinder, far past it, a third side, and two empty drives. Side 2 of
    // cylinder 0 would work out as track 2, which exists, so the side needs a check of its own.
    const std::tuple<int, unsigned, unsigned> none[] = {{0, 86, 0}, {0, 200, 1}, {0, 0, 2}, {1, 0, 0}, {3, 5, 1}};
    for (const auto& [drive, cylinder, side] : none) {
        // Makes a real track current first, so the null below has to come from the second call.
        model.selectTrack(0, 0, 0, false);
        model.selectTrack(drive, cylinder, side, true);
        EXPECT_EQ(model.currentTrack.data, nullptr) << drive << ":" << cylinder << ":" << side;
        EXPECT_EQ(model.currentTrack.sectorCount, 0);
    }
}

TEST_F(DiskModelTest, EveryInterleaveFormatsSixteenGoodSectorsInItsOrder)
{
    const std::array<uint8_t, 16> expected[] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16},
        {1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5, 16, 11, 6},
    };
    for (int interleave = 0; interleave < 3; ++interleave) {
        ASSERT_EQ(interleaveOrder(interleave), expected[interleave]);
        const unsigned c = 40 + interleave;
        // The temporary vector lives until the end of this statement, so its data pointer is good
        // for the call but must not be kept.
        model.formatTrack(0, c, 1, 16, sixteen(c, interleaveOrder(interleave)).data());
        model.selectTrack(0, c, 1, true);
        const CurrentTrack& t = model.currentTrack;
        ASSERT_EQ(t.sectorCount, 16);
        for (int k = 0; k < 16; ++k) {
            const SectorInfo& s = model.sectorTable[k];
            EXPECT_EQ(s.id, (std::array<uint8_t, 4>{uint8_t(c), 0, expected[interleave][k], 1}));
            EXPECT_TRUE(s.idCrcOk);
            EXPECT_TRUE(s.dataCrcOk);
            EXPECT_EQ(s.dataLength, 256);
            ASSERT_NE(s.data, nullptr);
            EXPECT_EQ(s.data[-1], 0xFB);
            EXPECT_EQ(s.idField[-1], 0xFE);
        }
        // Gap, sync and the index mark, then 368 bytes a sector, 0x4E to the end.
        EXPECT_EQ(t.data[95], 0xFC);
        // 96 + 16 * 368 = 5984. The last sector's 256 data bytes and 2 CRC bytes end exactly
        // there, and the remaining 928 bytes are filler.
        EXPECT_EQ(model.sectorTable[15].data + 258, t.data + 5984);
        EXPECT_EQ(std::count(t.data + 5984, t.data + t.length, 0x4E), 6912 - 5984);
        EXPECT_EQ(marksSet(), 3 + 16 * 6);  // the sync before each ID and data mark
    }
    // Out of the table's range: in order.
    EXPECT_EQ(interleaveOrder(3), expected[0]);
    EXPECT_EQ(interleaveOrder(-1), expected[0]);
}

TEST_F(DiskModelTest, FormatLaysDownTheCrcsAndDataItIsGiven)
{
    std::array<uint8_t, 1024> bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    // After the ID come the ID CRC value, the ID CRC mode, the data CRC mode, the data and the
    // data CRC value. Mode 0 computes the CRC, 1 writes the given value, 2 writes a wrong one. A
    // null data pointer leaves the ID without a data field.
    std::vector<SectorSpec> specs(5);
    specs[0] = {{1, 1, 1, 1}, 0, 2, 0, SectorSpec::zeros(), 0};  // bad ID CRC
    specs[1] = {{1, 1, 2, 1}, 0, 0, 2, SectorSpec::zeros(), 0};  // bad data CRC
    specs[2] = {{1, 1, 3, 3}, 0, 0, 0, bytes.data(), 0};         // 1024 bytes copied
    specs[3] = {{1, 1, 4, 0}, 0, 0, 0, nullptr, 0};              // no data field
    specs[4] = {{1, 1, 5, 1}, 0xFA0C, 1, 1, SectorSpec::zeros(), 0x1234};
    model.formatTrack(0, 1, 0, 5, specs.data());
    model.selectTrack(0, 1, 0, true);
    ASSERT_EQ(model.currentTrack.sectorCount, 5);
    const SectorInfo* s = model.sectorTable.data();
    EXPECT_FALSE(s[0].idCrcOk);
    EXPECT_TRUE(s[0].dataCrcOk);
    const uint8_t id0[] = {0xFE, 1, 1, 1, 1};
    const uint16_t good = diskCrc(id0, 5);
    // A wrong CRC is the good one with its bits inverted: 0xFA0C would go down as 0x05 and 0xF3.
    EXPECT_EQ(s[0].idCrc, (std::array<uint8_t, 2>{uint8_t(~good >> 8), uint8_t(~good)}));
    EXPECT_TRUE(s[1].idCrcOk);
    EXPECT_FALSE(s[1].dataCrcOk);
    EXPECT_TRUE(s[2].dataCrcOk);
    EXPECT_EQ(s[2].dataLength, 1024);
    EXPECT_EQ(std::memcmp(s[2].data, bytes.data(), 1024), 0);
    EXPECT_EQ(s[3].data, nullptr);
    EXPECT_EQ(s[3].dataLength, 0);
    EXPECT_TRUE(s[3].idCrcOk);
    // Given CRCs go down as given, high byte first.
    EXPECT_EQ(s[4].idCrc, (std::array<uint8_t, 2>{0xFA, 0x0C}));
    EXPECT_FALSE(s[4].idCrcOk);
    EXPECT_EQ(s[4].data[256], 0x12);
    EXPECT_EQ(s[4].data[257], 0x34);
}

// What Write Track can leave on a track: far more ID marks than sectors fit,
// and fields cut off by the end of the track.
TEST_F(DiskModelTest, TheSectorTableKeepsTheFirstIdsAndReadsNothingPastTheTrack)
{
    model.selectTrack(0, 3, 0, false);
    // A reference to the model's own member, so it shows the new state after each later
    // selectTrack.
    CurrentTrack& t = model.currentTrack;
    // An ID every 8 bytes gives 6912 / 8 = 864 of them, numbered in order. A single marked 0xA1
    // before the 0xFE is enough for the scan.
    for (uint32_t i = 0; i + 8 <= t.length; i += 8) {
        t.put(i, 0xA1, true);
        const uint8_t field[] = {0xFE, 3, 0, uint8_t(i / 8), 1, 0, 0};
        for (int k = 0; k < 7; ++k)
            t.put(i + 1 + k, field[k], false);
    }
    model.selectTrack(0, 3, 0, true);
    ASSERT_EQ(t.sectorCount, MaxSectorTable);
    for (int k = 0; k < MaxSectorTable; ++k)
        EXPECT_EQ(model.sectorTable[k].id[2], uint8_t(k));

    // An ID whose data field would run past the end has none; an ID mark in
    // the last bytes is no ID.
    std::memset(t.data, 0x4E, t.length);
    std::memset(t.marks, 0, t.length / 8);
    // The ID starts at 6712 and its data at 6734, so 256 bytes and a CRC would end at 6992, past
    // the track's 6912. The mark at 6911 has no room for ID bytes behind it.
    const uint32_t at = t.length - 200;
    const uint8_t id[] = {0xFE, 3, 0, 1, 1};
    t.put(at, 0xA1, true);
    for (int k = 0; k < 5; ++k)
        t.put(at + 1 + k, id[k], false);
    t.put(at + 20, 0xA1, true);
    t.put(at + 21, 0xFB, false);
    t.put(t.length - 2, 0xA1, true);
    t.put(t.length - 1, 0xFE, false);
    // The bytes were changed behind the model's back. With no drive current, the next call cannot
    // take the track as already selected and keep the old table.
    t.drive = -1;
    model.selectTrack(0, 3, 0, true);
    ASSERT_EQ(t.sectorCount, 1);
    EXPECT_EQ(model.sectorTable[0].data, nullptr);
    EXPECT_EQ(model.sectorTable[0].dataLength, 0);
}

TEST_F(DiskModelTest, AFormatThatCannotBeLaidDownEndsTheProgram)
{
    std::vector<SectorSpec> specs = sixteen(0, interleaveOrder(0));
    specs.push_back(specs[0]);
    specs.push_back(specs[0]);
    specs.push_back(specs[0]);
    // 96 + 19 * 368 = 7088 bytes exceed 6912, while eighteen sectors would need 6720. EXPECT_EXIT
    // runs the call in a child process, so the model here goes on unharmed.
    EXPECT_EXIT(model.formatTrack(0, 0, 0, int(specs.size()), specs.data()), ::testing::ExitedWithCode(2),
                "")
        << "nineteen 256-byte sectors do not fit";
    specs.resize(1);
    // Size code 6 means 128 << 6 = 8192 bytes, more than a whole track.
    specs[0].id[3] = 6;
    EXPECT_EXIT(model.formatTrack(0, 0, 0, 1, specs.data()), ::testing::ExitedWithCode(2), "");
}

// Answers the eject prompt from a script and remembers what it was asked.
class ScriptedUi : public HostUi {
public:
    Answer answer = Answer::Cancel;
    std::string name;
    std::vector<std::string> asked;

    Answer askSaveChanged(int drive, const std::string&) override
    {
        asked.push_back(std::string("changed ") + char('A' + drive));
        return answer;
    }
    std::string askSaveName(int drive, const std::string& image) override
    {
        asked.push_back(std::string("name ") + char('A' + drive) + " " + image);
        return name;
    }
    void cannotSave(const std::string& path) override { asked.push_back("cannot " + path); }
};

class EjectTest : public DiskModelTest, protected support::ScratchDir {
protected:
    void SetUp() override
    {
        DiskModelTest::SetUp();
        model.setHostUi(&ui);
        insertChangedDisk();
    }
    void insertChangedDisk()
    {
        // A case that kept its disk leaves the flag set; it is cleared so that no question about
        // the old disk gets in the way.
        model.drives[2].changed = 0;
        ASSERT_EQ(model.createDisk(2, MaxCylinders, 2), 0);
        model.formatTrack(2, 0, 0, 16, sixteen(0, interleaveOrder(0)).data());
        model.imageName[2] = "games/disk.trd";
        model.drives[2].changed = 1;
    }
    void TearDown() override
    {
        // The model's own eject at the end must not ask again.
        for (DiskImage& d : model.drives)
            d.changed = 0;
        // ui belongs to the derived fixture and is destroyed before the model in the base class,
        // which would otherwise be left with a dangling pointer.
        model.setHostUi(nullptr);
    }

    bool holdsDisk() const { return model.drives[2].buffer != nullptr; }

    ScriptedUi ui;
};

TEST_F(EjectTest, AnUnchangedDiskGoesWithoutAQuestion)
{
    model.drives[2].changed = 0;
    EXPECT_EQ(model.ejectDisk(2), 0);
    EXPECT_FALSE(holdsDisk());
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(model.imageName[2], "");
}

TEST_F(EjectTest, AChangedDiskGoesOnlyAsTheAnswerSays)
{
    struct Case {
        HostUi::Answer answer;
        std::string name;
        int result;
        bool kept;
        std::vector<std::string> asked;
    };
    const std::string saved = path("saved.trd");
    const std::string unwritable = path("no/such/folder.trd");
    // A result of 1 goes with a disk that stays. A failed save counts as such, so changes are not
    // lost to a bad path.
    const Case cases[] = {
        {HostUi::Answer::Cancel, "", 1, true, {"changed C"}},
        {HostUi::Answer::No, "", 0, false, {"changed C"}},
        // The name dialog closed without a name: a change of mind, so the disk stays.
        {HostUi::Answer::Yes, "", 1, true, {"changed C", "name C games/disk.trd"}},
        {HostUi::Answer::Yes, unwritable, 1, true, {"changed C", "name C games/disk.trd", "cannot " + unwritable}},
        {HostUi::Answer::Yes, saved, 0, false, {"changed C", "name C games/disk.trd"}},
    };
    for (const Case& c : cases) {
        insertChangedDisk();
        ui.asked.clear();
        ui.answer = c.answer;
        ui.name = c.name;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(model.ejectDisk(2), c.result);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(holdsDisk(), c.kept);
        EXPECT_EQ(ui.asked, c.asked);
        EXPECT_EQ(model.imageName[2], c.kept ? "games/disk.trd" : "");
    }
    EXPECT_EQ(support::readFile(saved).size(), TrdSize);
}

TEST_F(EjectTest, BeforeTheEndEveryChangedDiskIsOfferedUntilOneIsToStay)
{
    ASSERT_EQ(model.createDisk(0, 1, 1), 0);
    model.drives[0].changed = 1;
    ASSERT_EQ(model.createDisk(1, 1, 1), 0);  // unchanged: no question
    const std::string saved = path("a.trd");
    ui.answer = HostUi::Answer::Yes;
    ui.name = saved;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(model.saveChangedDisks());
    ::testing::internal::GetCapturedStdout();
    // The new disk in drive A has no image name, hence the space at the end of its name question.
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"changed A", "name A ", "changed C", "name C games/disk.trd"}));
    // Both went to the one name given, and each drive now goes by it, unchanged.
    EXPECT_EQ(model.imageName[0], saved);
    EXPECT_EQ(model.imageName[2], saved);
    EXPECT_EQ(model.drives[0].changed | model.drives[2].changed, 0u);
    EXPECT_TRUE(holdsDisk());

    // Cancel at the first keeps everything, and asks about nothing after it.
    model.drives[0].changed = model.drives[2].changed = 1;
    ui.asked.clear();
    ui.answer = HostUi::Answer::Cancel;
    EXPECT_FALSE(model.saveChangedDisks());
    EXPECT_EQ(ui.asked, std::vector<std::string>{"changed A"});
    EXPECT_EQ(model.drives[2].changed, 1u);
}

TEST_F(EjectTest, AModelThatGoesAsksNobodyAndWritesNothing)
{
    // Makes the scratch folder current until the test ends, so a file saved under a bare name
    // while the model is destroyed would show in entries.
    const support::InFolder here(path());
    {
        DiskModel gone;
        gone.setHostUi(&ui);
        ASSERT_EQ(gone.createDisk(0, 1, 1), 0);
        gone.drives[0].changed = 1;
        gone.setHostUi(nullptr);  // the headless answers would save
    }
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(entries(), 0u);
}

TEST_F(EjectTest, WithoutAWindowAChangedDiskIsSavedUnderANameNotTaken)
{
    model.setHostUi(nullptr);
    const support::InFolder here(path());
    // Takes the first name the model would choose. From games/disk.trd the folder and extension
    // are dropped, and the second choice gets -2, written to the current folder.
    write("disk.changed.trd", "keep me");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(model.ejectDisk(2), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Drive C changed. Save? Yes\nSaving disk.changed-2.trd:Ok!\n");
    EXPECT_EQ(read("disk.changed.trd"), "keep me");
    EXPECT_EQ(support::readFile(path("disk.changed-2.trd")).size(), TrdSize);

    // A disk from no file is named after its drive.
    ASSERT_EQ(model.createDisk(1, 1, 1), 0);
    // A value other than 1 also counts as changed.
    model.drives[1].changed = 2;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(model.ejectDisk(1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Drive B changed. Save? Yes\nSaving drive-B.trd:Ok!\n");
    EXPECT_TRUE(exists("drive-B.trd"));
}

}  // namespace
