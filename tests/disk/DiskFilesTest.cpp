/*
 * Checks that disk images pass between files and the drives of a DiskModel unharmed, and that a
 * refused load or failed save leaves the old disk or file as it was. A test builds bytes with
 * patternedTrd or Archive, writes them to a scratch folder and passes the path to load or save. It
 * then compares the result, the printed text and the contents, which sectors reads in TR-DOS order
 * while expectGoodCrcs walks the tracks themselves. Both load and save overwrite output, so it has
 * to be checked before the next call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"
#include "support/Scratch.h"

namespace {

// Every sector different: its number in the first two bytes, then a pattern
// that shifts with it.
std::vector<uint8_t> patternedTrd(size_t size = TrdSize)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) {
        // Byte 3 of sector 2 is 2 * 13 + 3 * 7 + 1 = 48. The pattern is cut to a byte and repeats
        // after 256 sectors; the number in front tells those apart, as sector 258 starts with 2
        // and 1.
        const size_t block = i / 256, at = i % 256;
        image[i] = at == 0 ? uint8_t(block) : at == 1 ? uint8_t(block >> 8) : uint8_t(block * 13 + at * 7 + 1);
    }
    return image;
}

class DiskFilesTest : public ::testing::Test, protected support::ScratchDir {
protected:
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }

    // The disk as TR-DOS sees it, position by position; missing sectors as zeros.
    std::vector<uint8_t> sectors(int drive, unsigned positions = 2560)
    {
        // Starts as zeros, so a position for which trdSectorAt gives null needs no step of its
        // own. The default 2560 positions make 655360 bytes, a full TRD.
        std::vector<uint8_t> out(positions * 256);
        for (unsigned p = 0; p < positions; ++p) {
            if (const uint8_t* data = trdSectorAt(model, drive, p))
                std::memcpy(out.data() + p * 256, data, 256);
        }
        return out;
    }

    // Every sector of the drive with good ID and data CRCs.
    void expectGoodCrcs(int drive)
    {
        // Runs to MaxCylinders, not just over the 80 cylinders a TRD fills, so those past them
        // must be formatted too. A failed ASSERT leaves this helper but not the calling test.
        for (unsigned c = 0; c < MaxCylinders; ++c) {
            for (unsigned side = 0; side < 2; ++side) {
                model.selectTrack(drive, c, side, true);
                ASSERT_EQ(model.currentTrack.sectorCount, 16);
                for (int k = 0; k < 16; ++k)
                    ASSERT_TRUE(model.sectorTable[k].idCrcOk && model.sectorTable[k].dataCrcOk) << c << ":" << side;
            }
        }
    }

    int load(const std::string& path, int drive, bool scl = false)
    {
        ::testing::internal::CaptureStdout();
        const int result = scl ? model.loadScl(path.c_str(), drive) : model.loadTrd(path.c_str(), drive);
        output = ::testing::internal::GetCapturedStdout();
        return result;
    }

    int save(const std::string& path, int drive)
    {
        ::testing::internal::CaptureStdout();
        const int result = model.saveTrd(path.c_str(), drive);
        output = ::testing::internal::GetCapturedStdout();
        return result;
    }

    DiskModel model;
    std::string output;
};

TEST_F(DiskFilesTest, ATrdLoadsSectorBySectorAndSavesBackByteForByteInEveryInterleave)
{
    const std::vector<uint8_t> image = patternedTrd();
    const std::string trd = writeBytes("image.trd", image);
    for (int interleave = 0; interleave < 3; ++interleave) {
        // Set before the load, which lays the sectors down in this order. Reading by position must
        // still give the same bytes in each round.
        model.options.interleave = interleave;
        ASSERT_EQ(load(trd, 1), 0);
        EXPECT_EQ(output, "Loading " + trd + ": Ok!\n");
        EXPECT_EQ(model.imageName[1], trd);
        EXPECT_EQ(model.drives[1].changed, 0u);
        // The sectors lie round the track in the interleave's order.
        model.selectTrack(1, 7, 1, true);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(model.sectorTable[k].id[2], interleaveOrder(interleave)[k]);
        EXPECT_EQ(sectors(1), image);
        expectGoodCrcs(1);

        const std::string copy = path("copy" + std::to_string(interleave) + ".trd");
        ASSERT_EQ(save(copy, 1), 0);
        EXPECT_EQ(output, "Saving " + copy + ":Ok!\n");
        EXPECT_EQ(support::readFile(copy), image) << "interleave " << interleave;
    }
}

// Sectors past the end of a short image read as on a freshly formatted disk,
// whatever the drive held before.
TEST_F(DiskFilesTest, AShortTrdLeavesTheRestFormattedAndEmpty)
{
    ASSERT_EQ(load(writeBytes("full.trd", patternedTrd()), 0), 0);
    // One byte, then 3 sectors and 232 bytes of a fourth, then 17 sectors, one more than a track.
    // The full image loaded first would show through wherever a short load left old sectors in
    // place.
    for (size_t size : {size_t(1), size_t(1000), size_t(256 * 17)}) {
        const std::vector<uint8_t> shortImage = patternedTrd(size);
        ASSERT_EQ(load(writeBytes("short.trd", shortImage), 0), 0) << output;
        std::vector<uint8_t> expected(TrdSize);
        std::copy(shortImage.begin(), shortImage.end(), expected.begin());
        EXPECT_EQ(sectors(0), expected) << size;
        expectGoodCrcs(0);
    }
    // A longer one gives its first 2560 sectors.
    std::vector<uint8_t> longImage = patternedTrd(TrdSize + 4096);
    ASSERT_EQ(load(writeBytes("long.trd", longImage), 0), 0);
    longImage.resize(TrdSize);
    EXPECT_EQ(sectors(0), longImage);
}

// A file that cannot be a disk image leaves the drive as it was.
TEST_F(DiskFilesTest, AFileThatCannotBeLoadedChangesNothing)
{
    const std::vector<uint8_t> image = patternedTrd();
    const std::string good = writeBytes("good.trd", image);
    ASSERT_EQ(load(good, 2), 0);
    // A good load leaves this at 0, so setting it by hand shows whether a refused load touches the
    // flag.
    model.drives[2].changed = 1;

    const std::string huge = path("huge.trd");
    {
        // truncate needs an existing file, so an empty one is made first. It is then stretched to
        // 20 * 1048576 = 20971520 bytes without writing data, above the limit of 16649983.
        std::ofstream(huge).close();
        ASSERT_EQ(truncate(huge.c_str(), off_t(20) << 20), 0);
    }
    mkdir(path("folder.trd").c_str(), 0755);
    const std::string tiny = writeBytes("tiny.scl", {'S', 'I', 'N'});
    const std::string empty = writeBytes("empty.trd", {});
    struct Case {
        std::string path;
        bool scl;
        std::string message;
    };
    // The huge file goes to both loaders because they share the size limit. The three bytes of
    // tiny match the signature so far, but signature and file count need nine.
    const Case cases[] = {
        {path("missing.trd"), false, "failed to open! (No such file or directory)\n"},
        {path("folder.trd"), false, "failed to open! (Is a directory)\n"},
        {huge, false, "too large! (20971520 bytes; no disk image holds more than 16649983)\n"},
        {huge, true, "too large! (20971520 bytes; no disk image holds more than 16649983)\n"},
        {tiny, true, "not an SCL archive! (3 bytes, too short for its file count)\n"},
        {empty, false, "not a TRD image! (the file is empty)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.path, 2, c.scl), 1);
        EXPECT_EQ(output, "Loading " + c.path + ": " + c.message);
        EXPECT_EQ(model.imageName[2], good);
        EXPECT_EQ(model.drives[2].changed, 1u);
        EXPECT_EQ(sectors(2), image);
    }
    model.drives[2].changed = 0;
}

TEST_F(DiskFilesTest, AFailedSaveLeavesTheOldImageWholeAndTheDiskChanged)
{
    const std::vector<uint8_t> image = patternedTrd();
    ASSERT_EQ(load(writeBytes("disk.trd", image), 0), 0);
    model.drives[0].changed = 1;
    // Differs from the image in size and content, so a file cut, emptied or partly overwritten
    // would not compare equal.
    const std::vector<uint8_t> old(1000, 0x55);

    const std::string locked = writeBytes("locked.trd", old);
    chmod(locked.c_str(), 0444);
    EXPECT_EQ(save(locked, 0), 1);
    EXPECT_EQ(output, "Saving " + locked + ":failed to open! (the file is write-protected)\n");
    EXPECT_EQ(support::readFile(locked), old);

    const std::string full = writeBytes("full.trd", old);
    {
        // The image needs 655360 bytes, so the write fails partway. The limit ends with the block,
        // before the checks.
        const support::FileSizeLimit limit(100000);
        EXPECT_EQ(save(full, 0), 1);
    }
    EXPECT_EQ(output.rfind("Saving " + full + ":failed to write! (", 0), 0u) << output;
    EXPECT_EQ(support::readFile(full), old);
    EXPECT_EQ(model.drives[0].changed, 1u);
    EXPECT_EQ(entries(), 3u) << "no temporary file is left behind";

    EXPECT_EQ(save(path("empty.trd"), 3), 1);
    EXPECT_EQ(output, "Saving " + path("empty.trd") + ":no disk in drive D!\n");
    EXPECT_FALSE(exists("empty.trd"));
    model.drives[0].changed = 0;
}

// Sectors the TRD layout has no place for save as zeros.
TEST_F(DiskFilesTest, OnlyTrDosSectorsAreSaved)
{
    ASSERT_EQ(load(writeBytes("disk.trd", patternedTrd()), 0), 0);
    // The first sector has size code 2, and 128 << 2 = 512 bytes; the other two use the first 256.
    std::array<uint8_t, 512> ones;
    ones.fill(0xFF);
    SectorSpec specs[3];
    specs[0] = {{0, 0, 1, 2}, 0, 0, 0, ones.data(), 0};  // 512 bytes
    specs[1] = {{5, 0, 2, 1}, 0, 0, 0, ones.data(), 0};  // another cylinder's
    specs[2] = {{0, 0, 3, 1}, 0, 0, 0, ones.data(), 0};
    model.formatTrack(0, 0, 0, 3, specs);
    ASSERT_EQ(save(path("out.trd"), 0), 0);
    std::vector<uint8_t> expected = patternedTrd();
    // formatTrack replaces the whole track, so sectors 4 to 16 are gone as well. Of the three laid
    // down, just sector 3 has the right cylinder and size, and it belongs in bytes 512 to 767.
    std::fill_n(expected.begin(), 16 * 256, 0);
    std::fill_n(expected.begin() + 2 * 256, 256, 0xFF);
    EXPECT_EQ(support::readFile(path("out.trd")), expected);
}

// An archive of files each filled with its own number.
struct Archive {
    // The whole file: 9 bytes of signature and count, 14 for each header, the data, then 4 more.
    // Sizes 3 and 5 give 9 + 28 + 2048 + 4 = 2089 bytes.
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> headers;

    // A count of zero or more replaces the true number, so a test can promise more files than it
    // gives. A size is stored in one byte, so 255 is the largest.
    explicit Archive(const std::vector<unsigned>& sizes, int count = -1)
    {
        bytes = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', uint8_t(count < 0 ? sizes.size() : count)};
        for (size_t k = 0; k < sizes.size(); ++k) {
            std::vector<uint8_t> h = {'F', 'I', 'L', 'E', ' ', ' ', ' ', ' ', 'C', 0, 0x80, 0, 0, uint8_t(sizes[k])};
            h[4] = uint8_t('0' + k / 100);
            h[5] = uint8_t('0' + k / 10 % 10);
            h[6] = uint8_t('0' + k % 10);
            // High byte of the length: 3 sectors give the bytes 0 and 3, which is 768.
            h[12] = uint8_t(sizes[k]);  // length: the sectors' bytes
            headers.push_back(h);
            bytes.insert(bytes.end(), h.begin(), h.end());
        }
        for (size_t k = 0; k < sizes.size(); ++k)
            bytes.insert(bytes.end(), sizes[k] * 256, uint8_t(k + 1));
        bytes.insert(bytes.end(), 4, 0);  // checksum, not read
    }
};

TEST_F(DiskFilesTest, AnSclUnpacksOntoAFreshTrDosDisk)
{
    const Archive scl({3, 5});
    const std::string path = writeBytes("two.scl", scl.bytes);
    ASSERT_EQ(load(path, 1, true), 0);
    EXPECT_EQ(output, "Loading " + path + ": Ok!\n");
    EXPECT_EQ(model.imageName[1], path);
    EXPECT_EQ(model.drives[1].changed, 0u);
    expectGoodCrcs(1);

    const std::vector<uint8_t> disk = sectors(1);
    // Catalogue: the header, then the first sector and track of the file.
    for (int k = 0; k < 2; ++k) {
        // An entry is the 14 bytes of the archive's header plus two for the start. The first file
        // takes 3 sectors, so the second starts at sector 3 of track 1.
        const uint8_t* entry = disk.data() + k * 16;
        EXPECT_TRUE(std::equal(scl.headers[k].begin(), scl.headers[k].end(), entry)) << k;
        EXPECT_EQ(entry[14], k == 0 ? 0 : 3);
        EXPECT_EQ(entry[15], 1);
    }
    EXPECT_EQ(disk[32], 0) << "no third entry";
    // The ninth sector of track 0 holds the totals. Eight sectors are used from position 16 on, so
    // the next free one is 24, stored as sector 8 of track 1, and 2544 - 8 = 2536 remain, low byte
    // first.
    const uint8_t* system = disk.data() + 8 * 256;
    EXPECT_EQ(system[0xE1], 8);
    EXPECT_EQ(system[0xE2], 1);
    EXPECT_EQ(system[0xE3], 0x16);
    EXPECT_EQ(system[0xE4], 2);
    EXPECT_EQ(system[0xE5] | system[0xE6] << 8, 2536);
    EXPECT_EQ(system[0xE7], 0x10);
    // The files' sectors from logical track 1 on, nothing after them.
    for (unsigned p = 16; p < 2560; ++p) {
        const uint8_t want = p < 19 ? 1 : p < 24 ? 2 : 0;
        ASSERT_TRUE(std::all_of(disk.begin() + p * 256, disk.begin() + p * 256 + 256,
                                [&](uint8_t b) { return b == want; }))
            << "position " << p;
    }
}

// Files beyond the 2544 sectors of an empty disk go onto cylinders 80 to 85.
TEST_F(DiskFilesTest, AnSclThatFillsTheDiskLoadsWhole)
{
    std::vector<unsigned> sizes(10, 255);
    sizes.push_back(50);  // 2600 sectors
    const std::string path = writeBytes("full.scl", Archive(sizes).bytes);
    ASSERT_EQ(load(path, 0, true), 0) << output;
    // The last file sector lies at position 16 + 2600 - 1 = 2615, past the default 2560, so all
    // tracks are read.
    const std::vector<uint8_t> disk = sectors(0, MaxTracks * 16);
    const uint8_t* system = disk.data() + 8 * 256;
    EXPECT_EQ(system[0xE4], 11);
    // 2544 - 2600 is below zero; the count has to stop at 0 and not wrap round.
    EXPECT_EQ(system[0xE5] | system[0xE6] << 8, 0);
    EXPECT_EQ(system[0xE2] * 16 + system[0xE1], 16 + 2600);
    unsigned p = 16;
    for (size_t k = 0; k < sizes.size(); ++k) {
        for (unsigned s = 0; s < sizes[k]; ++s, ++p)
            ASSERT_EQ(disk[p * 256 + 255], k + 1) << "position " << p;
    }
}

// Whatever an archive promises, only what it holds and what fits is added;
// the drive then holds those files under the archive's name, and the last
// line names every file left out.
TEST_F(DiskFilesTest, AnSclAddsWhatFitsAndNamesWhatDoesNot)
{
    struct Case {
        const char* what;
        Archive archive;
        size_t cut;  // bytes taken off the end
        unsigned filesAdded;
        std::string messages;
    };
    const std::vector<unsigned> manyFiles(130, 1);
    // 11 * 255 = 2805 sectors against 172 * 16 - 16 = 2736 after the first track. Ten files take
    // 2550 and leave 186, too few for the eleventh.
    const std::vector<unsigned> tooLarge(11, 255);
    // The first cut takes the 4 closing bytes, the third file's sector and one byte of the second
    // file. One missing byte is enough to leave a file out whole.
    const Case cases[] = {
        {"data cut short", Archive({2, 3, 1}), 4 + 256 + 1, 1,
         "cannot add file! (FILE001 .C: the archive ends before its 3 sectors)\n"
         "cannot add file! (FILE002 .C: the archive ends before its 1 sector)\n"
         "1 of 3 files added, left out: FILE001 .C, FILE002 .C\n"},
        {"catalogue full", Archive(manyFiles), 0, 128,
         "cannot add file! (FILE128 .C: the catalogue holds 128 files)\n"
         "cannot add file! (FILE129 .C: the catalogue holds 128 files)\n"
         "128 of 130 files added, left out: FILE128 .C, FILE129 .C\n"},
        {"disk full", Archive(tooLarge), 0, 10,
         "cannot add file! (FILE010 .C: no room for its 255 sectors)\n"
         "10 of 11 files added, left out: FILE010 .C\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.archive.bytes;
        bytes.resize(bytes.size() - c.cut);
        const std::string path = writeBytes("bad.scl", bytes);
        // The cases share one path, so a name left by the case before would satisfy the check
        // below.
        model.imageName[3].clear();
        EXPECT_EQ(load(path, 3, true), LoadedInPart) << c.what;
        EXPECT_EQ(output, "Loading " + path + ": " + c.messages) << c.what;
        EXPECT_EQ(model.imageName[3], path) << c.what << ": the drive shows what it holds";
        const std::vector<uint8_t> disk = sectors(3);
        const uint8_t* system = disk.data() + 8 * 256;
        EXPECT_EQ(system[0xE4], c.filesAdded) << c.what;
        EXPECT_EQ(system[0xE7], 0x10) << c.what;
        // The catalogue's 128 entries of 16 bytes fill the eight sectors before this one exactly.
        // A 129th would land at its start, which has to stay zero.
        EXPECT_TRUE(std::all_of(system, system + 0xE1, [](uint8_t b) { return b == 0; })) << c.what;
        expectGoodCrcs(3);
        ASSERT_EQ(model.ejectDisk(3), 0);
    }
}

// A file that is no archive, or an archive none of whose files can be
// added, is refused whole: the disk in the drive stays as it was.
TEST_F(DiskFilesTest, AnSclOfWhichNothingCanBeAddedLeavesTheDriveAsItWas)
{
    const std::vector<uint8_t> image = patternedTrd();
    const std::string good = writeBytes("good.trd", image);
    ASSERT_EQ(load(good, 1), 0);

    std::vector<uint8_t> text(2000, 'x');
    // Without data and closing bytes, 9 + 14 = 23 bytes remain: a header and nothing behind it.
    std::vector<uint8_t> noData = Archive({1}).bytes;
    noData.resize(noData.size() - 256 - 4);
    // Promises two files but has one header. The data is cut as well, or its first bytes would
    // stand where the second header is expected.
    std::vector<uint8_t> cut = Archive({1}, 2).bytes;
    cut.resize(cut.size() - 256 - 4);
    // Empty files need no data, so the two headers present lack nothing themselves; the missing
    // third is enough to refuse the archive.
    std::vector<uint8_t> emptyFilesCut = Archive({0, 0}, 3).bytes;
    emptyFilesCut.resize(emptyFilesCut.size() - 4);
    std::vector<uint8_t> lowerCase = Archive({1}).bytes;
    lowerCase[0] = 's';
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const Case cases[] = {
        {"a TRD renamed", image, "not an SCL archive! (it does not begin with SINCLAIR)\n"},
        {"a text", text, "not an SCL archive! (it does not begin with SINCLAIR)\n"},
        {"a signature in lower case", lowerCase, "not an SCL archive! (it does not begin with SINCLAIR)\n"},
        {"no file's data", noData,
         "cannot add file! (FILE000 .C: the archive ends before its 1 sector)\n"
         "its one file cannot be added, nothing loaded\n"},
        {"headers cut short", cut,
         "cannot add file! (the archive's file headers run past its end: 2 headers need 28 bytes, it has 14)\n"
         "none of its 2 files can be added, nothing loaded\n"},
        {"headers of empty files cut short", emptyFilesCut,
         "cannot add file! (the archive's file headers run past its end: 3 headers need 42 bytes, it has 28)\n"
         "none of its 3 files can be added, nothing loaded\n"},
    };
    for (const Case& c : cases) {
        const std::string path = writeBytes("bad.scl", c.bytes);
        EXPECT_EQ(load(path, 1, true), NotLoaded) << c.what;
        EXPECT_EQ(output, "Loading " + path + ": " + c.message) << c.what;
        EXPECT_EQ(model.imageName[1], good) << c.what;
        EXPECT_EQ(sectors(1), image) << c.what;
    }
}

}  // namespace
