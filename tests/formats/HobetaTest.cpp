// Hobeta files go onto the TR-DOS disk in the drive, or onto a fresh one;
// a damaged file changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "support/TrDosImages.h"
#include "video/FrameBuffer.h"

namespace {

// Writes Hobeta files into a scratch folder, opens them on an emulated machine and checks what
// drive 0 holds afterwards. File bytes go through file() to get a path, open() loads that path and
// keeps the printed text in said, and sector() reads the disk back. Expected contents come from
// disk images built by the support code. The machine lives for a whole test, so what one open()
// leaves in the drive is what the next one meets.
class Hobeta : public ::testing::Test, protected support::ScratchDir {
protected:
    void SetUp() override { useTestSettings(); }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }
    int open(const std::string& path)
    {
        ::testing::internal::CaptureStdout();
        const int result = openFile(computer, path.c_str());
        said = ::testing::internal::GetCapturedStdout();
        return result;
    }
    // Copies the 256 bytes out, so a sector read before an operation can be compared with the same
    // one afterwards. Where there is no sector the result is empty, so two reads of an empty drive
    // compare equal.
    std::vector<uint8_t> sector(unsigned position)
    {
        const uint8_t* s = trdSectorAt(computer.betaDisk.disks, 0, position);
        return s ? std::vector<uint8_t>(s, s + 256) : std::vector<uint8_t>();
    }

    const support::SettingsGuard guard;
    FrameBuffer gfx;
    // Members are built in order of declaration, so gfx must stay above the computer that is built
    // from it.
    Computer computer{gfx, machineConfigFrom(settings), discardSound()};
    std::string said;
};

std::vector<uint8_t> bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    // The cast wraps modulo 256: with seed 1 the run starts 1, 4, 7 and index 85 gives 0.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 3 + seed);
    return b;
}

TEST_F(Hobeta, AFileGoesOntoAFreshDiskAndThenOntoTheDiskInTheDrive)
{
    const support::TrDosFile first = support::codeFile("first", 0x8000, bytes(600, 1));
    const support::TrDosFile second = support::codeFile("second", 0x9000, bytes(300, 2));
    const std::string a = file("first.$C", support::hobetaImage(first));
    ASSERT_EQ(open(a), LoadedWhole) << said;
    EXPECT_EQ(computer.betaDisk.disks.imageName[0], a);
    EXPECT_EQ(computer.betaDisk.disks.drives[0].changed, 0u);
    ASSERT_EQ(open(file("second.$c", support::hobetaImage(second))), LoadedWhole) << said;
    EXPECT_EQ(computer.betaDisk.disks.imageName[0], a) << "the disk keeps its name";
    EXPECT_NE(computer.betaDisk.disks.drives[0].changed, 0u) << "and is to be saved";

    // The same disk as TR-DOS would have written it.
    const std::vector<uint8_t> expected = support::trdImage({first, second});
    // Position 0 is the start of the catalogue and 16 the first data sector. The 600 bytes of the
    // first file take three sectors, 16 to 18, so 19 shows that the second file follows directly.
    for (unsigned p : {0u, 16u, 17u, 18u, 19u})
        EXPECT_TRUE(sector(p) == std::vector<uint8_t>(expected.begin() + p * 256, expected.begin() + p * 256 + 256))
            << "position " << p;
}

TEST_F(Hobeta, ADamagedFileIsRefusedAndChangesNothing)
{
    const std::vector<uint8_t> good = support::hobetaImage(support::codeFile("data", 0x8000, bytes(700, 3)));
    std::vector<uint8_t> badSum = good;
    // Byte 15 is the low half of the stored checksum; the fields it covers stay intact.
    badSum[15] ^= 1;
    std::vector<uint8_t> renamed = good;
    // The reverse case: 'd' becomes 'D', which is 32 less and lowers the true sum by 32 * 257 =
    // 8224, while the stored one stays.
    renamed[0] = 'D';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    // A header is 17 bytes, so 16 is one too few. The 700 data bytes fill three sectors, 768
    // bytes, so dropping the last byte leaves the third incomplete.
    const Case cases[] = {
        {"checksum", badSum, "checksum"},
        {"header changed", renamed, "checksum"},
        {"short header", {good.begin(), good.begin() + 16}, "too short"},
        {"empty", {}, "too short"},
        {"short data", {good.begin(), good.end() - 1}, "ends before its 3 sectors"},
    };
    for (const bool inDrive : {false, true}) {
        computer.betaDisk.disks.ejectDisk(0);
        if (inDrive) {
            ASSERT_EQ(open(file("disk.trd", support::trdImage({}))), LoadedWhole);
        }
        // In the pass without a disk both vectors are empty, and the later comparison then shows
        // that still no sector can be read.
        const std::vector<uint8_t> catalogue = sector(0), system = sector(8);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (inDrive ? ", disk in the drive" : ", empty drive"));
            EXPECT_EQ(open(file("bad.$b", c.bytes)), NotLoaded);
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_EQ(computer.betaDisk.disks.drives[0].buffer != nullptr, inDrive);
            EXPECT_TRUE(sector(0) == catalogue && sector(8) == system);
        }
    }
    computer.betaDisk.disks.ejectDisk(0);
}

TEST_F(Hobeta, ADiskThatIsNotTrDosOrIsFullTakesNothing)
{
    const std::vector<uint8_t> file1 = support::hobetaImage(support::codeFile("data", 0x8000, bytes(300, 4)));
    std::vector<uint8_t> full = support::trdImage({});
    // The system sector is at position 8 and its free-sector count takes two bytes, so both are
    // cleared.
    full[8 * 256 + 0xE5] = full[8 * 256 + 0xE6] = 0;  // no free sector
    std::vector<uint8_t> foreign(TrdSize, 0xE5);
    for (const auto& [name, image, says] : {std::tuple{"full", full, "no room"},
                                            std::tuple{"foreign", foreign, "not a TR-DOS disk"}}) {
        SCOPED_TRACE(name);
        // The image itself must open, so that the refusal below comes from adding the file to it.
        ASSERT_EQ(open(file("disk.trd", image)), LoadedWhole);
        EXPECT_EQ(open(file("data.$#", file1)), NotLoaded);
        EXPECT_NE(said.find(says), std::string::npos) << said;
        EXPECT_EQ(computer.betaDisk.disks.drives[0].changed, 0u);
    }
    computer.betaDisk.disks.ejectDisk(0);
}

}  // namespace
