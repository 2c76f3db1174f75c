/*
 * Checks how a file's name decides what is loaded or saved, and what the user is told. Tests that
 * need a machine build their own, with test settings and a scratch folder, so none depends on
 * another. Sample files go in through openFile and disks come out through saveFile; the returned
 * status, the exact text printed and the state of the drives or the written files are then
 * compared. Two tests walk the table from fileFormats(), so a row added there is tested too and
 * must agree with saveKind and saveRefusal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <string>

#include "config/Settings.h"
#include "disk/DiskModel.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "support/TrDosImages.h"
#include "video/FrameBuffer.h"

namespace {

// 0 only when the file was loaded: the headless run's exit status rests on it.
TEST(FileTypes, ExtensionFromTheLastDotInAnyCaseChoosesTheLoader)
{
    // The guard has to be made before useTestSettings changes the global settings.
    const support::SettingsGuard guard;
    useTestSettings();
    const support::ScratchDir dir;
    // The size of a 48K .sna: a 27-byte header and 49152 bytes of RAM.
    const std::string game = dir.write("Game.Sna", std::string(49179, '\0'));
    const std::string trd = dir.write("Disk.TRD", std::string(TrdSize, '\x11'));
    // The signature and a count of 0 files. The length is given because the ninth byte is a zero,
    // at which a plain string would end.
    const std::string scl = dir.write("a.scl", std::string("SINCLAIR\0", 9));
    std::string v1(30 + 49152, '\0');
    // The header is 30 bytes, with the PC at bytes 6 and 7, low byte first, so this makes it
    // 0x0080. A PC of zero would announce a longer header of a later version. Byte 12 stays 0, so
    // the RAM that follows is taken as uncompressed.
    v1[6] = 0x80;  // a PC: version 1
    const std::string z80 = dir.write("Game.Z80", v1);
    // An 8-byte file header, then one block: its name, its length in four bytes, low byte first,
    // and its data. The escape \45 is octal for 37, the number of zeros added after it.
    const std::string szx = dir.write("Game.SZX", std::string("ZXST\1\4\7\0Z80R\45\0\0\0", 16) + std::string(37, '\0'));
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    struct Case {
        std::string path;
        int result;
        std::string output;
        int drive;  // the drive the file went to, -1 for none
    };
    // A number after the last colon picks the drive, decimal or hexadecimal, and text after the
    // number is ignored. A number outside 0 to 3 is refused and quoted as typed, even one too long
    // for 64 bits. Where no number follows, as in .trd:x, the colon stays part of the extension.
    const Case cases[] = {
        {game, 0, "Loading " + game + ": Ok!\n", -1},
        {"/nonexistent/GAME.SNA", 1, "Loading /nonexistent/GAME.SNA: failed! (No such file or directory)\n", -1},
        {z80, 0, "Loading " + z80 + ": Ok!\n", -1},
        {szx, 0, "Loading " + szx + ": Ok!\n", -1},
        {trd, 0, "Loading " + trd + ": Ok!\n", 0},
        {trd + ":2", 0, "Loading " + trd + ": Ok!\n", 2},
        {trd + ":0x3", 0, "Loading " + trd + ": Ok!\n", 3},
        {scl + ":1", 0, "Loading " + scl + ": Ok!\n", 1},
        {trd + ":1 and more", 0, "Loading " + trd + ": Ok!\n", 1},
        {"/nonexistent/Disk.SCL:1", 1, "Loading /nonexistent/Disk.SCL: failed to open! (No such file or directory)\n", -1},
        {trd + ":-5", 1, "Loading " + trd + ": drive -5 is not 0 to 3 (A to D), nothing loaded\n", -1},
        {trd + ":0x10", 1, "Loading " + trd + ": drive 0x10 is not 0 to 3 (A to D), nothing loaded\n", -1},
        {trd + ":4", 1, "Loading " + trd + ": drive 4 is not 0 to 3 (A to D), nothing loaded\n", -1},
        {trd + ":99999999999", 1, "Loading " + trd + ": drive 99999999999 is not 0 to 3 (A to D), nothing loaded\n", -1},
        {trd + ":99999999999999999999", 1, "Loading " + trd + ": drive 99999999999999999999 is not 0 to 3 (A to D), nothing loaded\n", -1},
        {"/nonexistent/disk.trd.bak", 1, "Unknown filetype .bak\n", -1},
        {"/nonexistent/disk.trd:x", 1, "Unknown filetype .trd:x\n", -1},
        {"/nonexistent/README", 1, "Unknown filetype: /nonexistent/README has no extension\n", -1},
        {"/nonexistent/a.d/README", 1, "Unknown filetype: /nonexistent/a.d/README has no extension\n", -1},
    };
    for (const Case& c : cases) {
        // Emptying the drives first means that any buffer found afterwards came from this case.
        for (int d = 0; d < DriveCount; ++d)
            computer.betaDisk.disks.ejectDisk(d);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(openFile(computer, c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.path;
        // With c.drive at -1 no d matches, so a snapshot or a refused file must leave all the
        // drives empty.
        for (int d = 0; d < DriveCount; ++d)
            EXPECT_EQ(computer.betaDisk.disks.drives[d].buffer != nullptr, d == c.drive) << c.path << " drive " << d;
    }
}

// F2 with a disk image name saves drive A, whatever the letter case.
TEST(FileTypes, SavingADiskImageSavesDriveA)
{
    const support::SettingsGuard guard;
    useTestSettings();
    const support::ScratchDir dir;
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    std::string image(TrdSize, '\0');
    // Three times the sector index plus 0 to 6, so sectors saved out of order would show. Byte 513
    // is 2 * 3 + 513 % 7 = 8.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char(i / 256 * 3 + i % 7);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(computer.betaDisk.disks.loadTrd(dir.write("a.trd", image).c_str(), 0), 0);
    // Drive B gets a different disk, so saving the wrong drive would fail the comparison below.
    ASSERT_EQ(computer.betaDisk.disks.loadTrd(dir.write("b.trd", std::string(1000, 'b')).c_str(), 1), 0);
    EXPECT_EQ(saveFile(computer, dir.path("Copy.Trd").c_str()), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.read("Copy.Trd"), image);
}

// The extension of the file name alone says what to save: a ".sna" in a
// folder's name or before another extension must never turn a disk image's
// name into a snapshot.
TEST(FileTypes, SaveKindGoesByTheExtensionOfTheFileNameAlone)
{
    // Only what follows the last dot of the last path component counts, so dir.sna/game and
    // dir.trd/ have no extension. A drive suffix is not accepted here, unlike in openFile:
    // disk.trd:1 names nothing to save.
    const std::pair<const char*, SaveKind> cases[] = {
        {"game.sna", SaveKind::Snapshot},         {"GAME.SNA", SaveKind::Snapshot},
        {"/home/me/Game.Sna", SaveKind::Snapshot}, {"disk.trd.sna", SaveKind::Snapshot},
        {"disk.TRD", SaveKind::DiskImage},        {"x.sna.trd", SaveKind::DiskImage},
        {"dir.sna/game.trd", SaveKind::DiskImage}, {"game.SNA.trd", SaveKind::DiskImage},
        {"game.sna.bak", SaveKind::None},         {"disk.trd.old", SaveKind::None},
        {"game.z80", SaveKind::Snapshot},         {"snapshot", SaveKind::None},
        {"GAME.SZX", SaveKind::Snapshot},         {"game.z80.bak", SaveKind::None},
        {"game.sn", SaveKind::None},              {"dir.sna/game", SaveKind::None},
        {"dir.trd/", SaveKind::None},             {"disk.trd:1", SaveKind::None},
        {"", SaveKind::None},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(saveKind(name), kind) << name;
}

// A name that asks for nothing writes nothing and says why; a disk image's
// name never gets a snapshot, whatever dots stand before its extension.
TEST(FileTypes, SaveFileWritesWhatTheExtensionNamesOrRefuses)
{
    const support::SettingsGuard guard;
    useTestSettings();
    const support::ScratchDir dir;
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(computer.betaDisk.disks.loadTrd(dir.write("a.trd", std::string(TrdSize, 'a')).c_str(), 0), 0);
    ::testing::internal::GetCapturedStdout();
    // The folder must exist, or dir.sna/game.trd would fail for want of a place and not show how
    // its name is read.
    ASSERT_EQ(mkdir(dir.path("dir.sna").c_str(), 0755), 0);

    struct Case {
        std::string name;
        int result;
        size_t size;  // of the file written, 0 for none
        std::string said;
    };
    // The snapshot is a 128K .sna: 49179 bytes as for 48K, 4 more of header and the five other 16K
    // banks, 49179 + 4 + 81920 = 131103. The space before Ok! differs between the two kinds of
    // save, and the match is exact.
    const Case cases[] = {
        {"dir.sna/game.trd", 0, TrdSize, ":Ok!\n"},
        {"x.sna.trd", 0, TrdSize, ":Ok!\n"},
        {"x.trd.SNA", 0, 131103, " : Ok!\n"},
        {"dir.sna/game", 1, 0, " : not a .sna, .z80, .szx or .trd name (it has no extension), nothing saved\n"},
        {"game.sna.bak", 1, 0, " : not a .sna, .z80, .szx or .trd name, nothing saved\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path(c.name);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(saveFile(computer, path.c_str()), c.result) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Saving " + path + c.said) << c.name;
        // A refused name has no file to read, so its size counts as 0; the next line makes sure
        // that nothing was left behind.
        EXPECT_EQ(c.size ? dir.read(c.name).size() : size_t(0), c.size) << c.name;
        EXPECT_EQ(dir.exists(c.name), c.size != 0) << c.name;
    }
}

// Every row of the table opens its kind of file, whatever the letter case of
// its extension, and a disk image goes to the drive its name asks for.
TEST(FileTypes, EachRegisteredExtensionOpensItsKindInAnyLetterCase)
{
    const support::SettingsGuard guard;
    useTestSettings();
    const support::ScratchDir dir;
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    // A file each format loads whole; a new row needs one here.
    const std::map<std::string, std::string> samples = {
        {".sna", std::string(49179, '\0')},
        {".trd", std::string(TrdSize, '\x11')},
        {".scl", std::string("SINCLAIR\0", 9)},
        {".z80", [] { std::string v1(30 + 49152, '\0'); v1[6] = 0x80; return v1; }()},
        {".szx", std::string("ZXST\1\4\7\0Z80R\45\0\0\0", 16) + std::string(37, '\0')},
        {".tap", std::string("\3\0\xFF\1\xFE", 5)},
        {".tzx", std::string("ZXTape!\x1A\1\x14\x10\xE8\3\3\0\xFF\1\xFE", 18)},
        {".csw", std::string("Compressed Square Wave\x1A\1\1\x44\xAC\1\0\0\0\0\x10\x20", 34)},
        {".$?", [] {
             const std::vector<uint8_t> h = support::hobetaImage(support::codeFile("file", 0, {}, 0));
             return std::string(h.begin(), h.end());
         }()},
    };
    for (const FileFormat& format : fileFormats()) {
        // Stops here with the extension named; otherwise samples.at below would throw for a row
        // without a sample.
        ASSERT_TRUE(samples.count(format.extension)) << format.extension << " has no sample";
        std::string upper = format.extension, mixed = format.extension;
        for (size_t i = 0; i < upper.size(); ++i) {
            // toupper is undefined for negative values, which a plain char may hold, hence the
            // cast.
            upper[i] = char(toupper(static_cast<unsigned char>(upper[i])));
            // Odd positions take the capital, so .sna becomes .SnA. An extension without letters,
            // such as .$?, gives the same name three times.
            if (i % 2)
                mixed[i] = upper[i];
        }
        for (const std::string& ext : {std::string(format.extension), upper, mixed}) {
            const std::string file = dir.write("file" + ext, samples.at(format.extension));
            const bool disk = format.kind == FileKind::DiskImage;
            for (int d = 0; d < DriveCount; ++d)
                computer.betaDisk.disks.ejectDisk(d);
            ::testing::internal::CaptureStdout();
            // Drive 1 is asked for because it is not the default: a suffix that was ignored would
            // put the disk in drive 0 and fail the checks below.
            EXPECT_EQ(openFile(computer, (disk ? file + ":1" : file).c_str()), LoadedWhole) << ext;
            const std::string said = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(said, "Loading " + file + ": Ok!\n") << ext;
            for (int d = 0; d < DriveCount; ++d)
                EXPECT_EQ(computer.betaDisk.disks.drives[d].buffer != nullptr, disk && d == 1) << ext << " drive " << d;
            // The stored name is without the :1. For other kinds it must be empty, which also
            // shows that ejecting the previous disk cleared it.
            EXPECT_EQ(computer.betaDisk.disks.imageName[1], disk ? file : std::string()) << ext;
        }
    }
}

// The rows that save are what F2 and --save take, in any letter case, and
// what a refusal names; the others are refused.
TEST(FileTypes, TheRowsThatSaveAreTheNamesSaveTakes)
{
    // An extension that cannot be saved, used to get the refusal's list of those that can.
    const std::string refusal = saveRefusal("x.none");
    for (const FileFormat& format : fileFormats()) {
        std::string upper = format.extension;
        for (char& c : upper)
            c = char(toupper(static_cast<unsigned char>(c)));
        // A row without a save function can only be opened, so its names must give None whatever
        // its kind.
        const SaveKind expected = format.save ? format.kind : SaveKind::None;
        for (const std::string& name : {"x" + std::string(format.extension), "dir/X" + upper}) {
            EXPECT_EQ(saveKind(name.c_str()), expected) << name;
            // An empty refusal means that the name is accepted, so exactly one of the two holds
            // for each row.
            EXPECT_EQ(saveRefusal(name.c_str()).empty(), format.save != nullptr) << name;
        }
        const std::string ext(format.extension);
        // In the message an extension is followed by a comma or a space, as in ".z80, .szx or".
        // Asking for that character keeps an extension from being found as the start of a longer
        // one.
        const bool named = refusal.find(ext + " ") != std::string::npos || refusal.find(ext + ",") != std::string::npos;
        EXPECT_EQ(named, format.save != nullptr) << refusal;
    }
}

}  // namespace
