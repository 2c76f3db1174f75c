// Zipped and gzipped files open as the file inside; a damaged archive, one
// with nothing Tovel opens, or one that would inflate beyond any file Tovel
// opens, changes nothing.

#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "disk/DiskModel.h"
#include "formats/Archive.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Each test builds archives in the scratch folder with zipOf or gzOf and passes their paths to
// open(), which returns the load's result and leaves the printed text in said. The machine lasts
// for the whole test, so a disk loaded by one step stays in its drive until it is ejected or
// replaced.
class Archives : public ::testing::Test, protected support::ScratchDir {
protected:
    void SetUp() override { useTestSettings(); }

    std::string zipOf(const std::string& name, const Files& files)
    {
        const std::string at = path(name);
        int error = 0;
        // ZIP_TRUNCATE starts from an empty archive even if the name is already taken, so no
        // earlier member can remain.
        zip_t* z = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        for (const auto& [member, bytes] : files) {
            // The last argument, 0, leaves the bytes with the caller: libzip neither copies nor
            // frees them here. They must stay unchanged until zip_close has read them, which is
            // why the loop binds references into files and not copies.
            zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
            zip_file_add(z, member.c_str(), s, ZIP_FL_OVERWRITE);
        }
        EXPECT_EQ(zip_close(z), 0);  // compresses here, while the bytes still live
        return at;
    }
    std::string gzOf(const std::string& name, const std::string& bytes)
    {
        const std::string at = path(name);
        gzFile gz = gzopen(at.c_str(), "wb");
        // gzopen stores no member name in the header, so the name of the file inside can come only
        // from the archive's own: Game.trd.GZ holds Game.trd.
        gzwrite(gz, bytes.data(), unsigned(bytes.size()));
        gzclose(gz);
        return at;
    }
    int open(const std::string& at, const std::string& member = {})
    {
        ::testing::internal::CaptureStdout();
        // Without a member the path takes the ordinary route through openFile. With one,
        // openArchive is called directly, and printLoad prints its outcome and gives the result to
        // return.
        const int result = member.empty() ? openFile(computer, at.c_str()) : printLoad(openArchive(computer, at.c_str(), member));
        said = ::testing::internal::GetCapturedStdout();
        return result;
    }
    DiskModel& disks() { return computer.betaDisk.disks; }

    const support::SettingsGuard guard;
    FrameBuffer gfx;
    // Members are built in the order they are declared, so gfx has to stand above computer, whose
    // initializer takes it. They are destroyed in reverse, the guard after the machine.
    Computer computer{gfx, machineConfigFrom(settings), discardSound()};
    std::string said;
};

std::string disk(char fill) { return std::string(TrdSize, fill); }

TEST_F(Archives, AOneFileArchiveOpensAsItsFile)
{
    for (const bool gz : {false, true}) {
        SCOPED_TRACE(gz ? "gz" : "zip");
        // Without this, the disk of the zip pass would still be in drive A and could pass for the
        // one the gz pass should load.
        disks().ejectDisk(0);
        // The capitals in .GZ and .ZIP check that letter case does not matter. The zip's member
        // lies in a folder, which the image name drops but the message and the list keep.
        const std::string at = gz ? gzOf("Game.trd.GZ", disk('\x22')) : zipOf("game.ZIP", {{"dir/Game.trd", disk('\x22')}});
        ASSERT_EQ(open(at), LoadedWhole) << said;
        ASSERT_NE(disks().drives[0].buffer, nullptr);
        EXPECT_EQ(disks().imageName[0], path("Game.trd")) << "beside the archive";
        EXPECT_NE(said.find("Loading " + at + "/" + (gz ? "Game.trd" : "dir/Game.trd") + ": Ok!"), std::string::npos)
            << "the archive and its member, not the folder it was unpacked to\n" << said;
        const std::vector<std::string> expected = {gz ? "Game.trd" : "dir/Game.trd"};
        EXPECT_EQ(archivedFiles(at.c_str()), expected);
    }
    disks().ejectDisk(0);
}

TEST_F(Archives, OfSeveralFilesTheFirstOrTheOneNamedOpens)
{
    // The text file comes first on purpose: it must be passed over, so that a.trd counts as the
    // first file and the total is 2, not 3.
    const std::string at = zipOf("many.zip", {{"readme.txt", "hi"}, {"a.trd", disk('a')}, {"b.trd", disk('b')}});
    const std::vector<std::string> expected = {"a.trd", "b.trd"};
    EXPECT_EQ(archivedFiles(at.c_str()), expected) << "only what Tovel opens";
    ASSERT_EQ(open(at), LoadedWhole) << said;
    EXPECT_NE(said.find("a.trd, the first of its 2 files"), std::string::npos) << said;
    EXPECT_EQ(disks().imageName[0], path("a.trd"));
    ASSERT_EQ(open(at, "b.trd"), LoadedWhole) << said;
    EXPECT_EQ(disks().imageName[0], path("b.trd"));
    disks().ejectDisk(0);
}

TEST_F(Archives, ABadArchiveChangesNothing)
{
    std::string truncated;
    {
        const std::string whole = zipOf("whole.zip", {{"a.trd", disk('a')}});
        truncated = std::string(whole.size(), 0);
        FILE* f = fopen(whole.c_str(), "rb");
        truncated.resize(fread(truncated.data(), 1, truncated.size(), f) / 2);
        fclose(f);
    }
    // Whole but for its trailer: inflating it ends in a CRC error.
    gzOf("whole.trd.gz", disk('c'));
    std::string badCrc = read("whole.trd.gz");
    // A gzip ends in eight bytes, the CRC-32 and then the length, four each. Flipping the byte at
    // size - 8 spoils the checksum alone; the data and the length stay right.
    badCrc[badCrc.size() - 8] ^= 0xFF;
    // Opened the plain way, a FIFO blocks until someone writes to it.
    const std::string fifo = path("pipe.trd.gz");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* says;
    };
    // Each text is the part of the message that tells one refusal from another. For a gzip the
    // name decides what is inside: notes.txt.gz holds notes.txt, whose extension has no loader.
    const Case cases[] = {
        {"a bad CRC", write("crc.trd.gz", badCrc), "the archive is damaged! (incorrect data check)"},
        {"a FIFO", fifo, "failed to open"},
        {"not a zip", write("text.zip", "hello, this is text"), "not a zip archive"},
        {"cut short", write("cut.zip", truncated), "nothing loaded"},
        {"not a gzip", write("text.trd.gz", "hello"), "not a gzip file"},
        {"nothing to open", zipOf("docs.zip", {{"readme.txt", "hi"}}), "holds no file Tovel opens"},
        {"a gzip of something else", gzOf("notes.txt.gz", "hi"), "holds no file Tovel opens"},
        {"missing", path("none.zip"), "nothing loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.path), NotLoaded);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // All the cases share one machine whose drive A starts empty, so a disk left by any of
        // them would show here.
        EXPECT_EQ(disks().drives[0].buffer, nullptr);
    }
}

// 20 MB of zeros packs into a few kilobytes; the size the archive gives is
// refused before anything is inflated, as the message's figure shows.
TEST_F(Archives, AZipBombIsRefusedUnopened)
{
    const std::string zeros(20000000, '\0');
    // A zip records each member's size in its directory and a gzip keeps the length in its last
    // four bytes, so both can be judged without inflating. Both archives are built before the
    // first pass.
    for (const std::string& at : {zipOf("bomb.zip", {{"bomb.trd", zeros}}), gzOf("bomb.trd.gz", zeros)}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(open(at), NotLoaded);
        EXPECT_NE(said.find("too large! (20000000 bytes"), std::string::npos) << said;
        EXPECT_EQ(disks().drives[0].buffer, nullptr);
    }
}

}  // namespace
