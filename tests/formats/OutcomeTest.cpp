// What each loader and saver comes to: done, done in part or refused, the
// line that says so and the lines around it, with nothing printed on the way.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "disk/DiskModel.h"
#include "formats/FileFormats.h"
#include "io/Outcome.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "tape/Tap.h"
#include "video/FrameBuffer.h"

namespace {

using Lines = std::vector<std::string>;

// A Hobeta file of one one-sector file: its header's checksum counts each of
// the first 15 bytes 257 times, plus its position.
std::string hobeta()
{
    std::string h = std::string("prog    C", 9) + std::string(8, '\0');
    h[14] = 1;
    unsigned sum = 0;
    for (unsigned i = 0; i < 15; ++i)
        sum += uint8_t(h[i]) * 257u + i;
    h[15] = char(sum & 0xFF);
    h[16] = char(sum >> 8);
    return h + std::string(256, 'x');
}

// An SCL archive of A and B, one sector each, that ends before B's.
std::string sclWithoutB()
{
    std::string s("SINCLAIR\2", 9);
    for (const char* name : {"A       B", "B       B"})
        s += std::string(name, 9) + std::string("\0\0\0\0\1", 5);
    return s + std::string(256, 'a');
}

// A .szx that names its tape, linked.tap in its own folder, without holding it.
std::string szxNamingTape()
{
    std::string f("ZXST\1\4\7\0Z80R\45\0\0\0", 16);
    f += std::string(37, '\0');
    std::string chunk(28, '\0');
    chunk[0] = 1;  // the second block
    const std::string name = "linked.tap";
    chunk[8] = char(name.size());
    chunk += name;
    const uint32_t n = uint32_t(chunk.size());
    f += "TAPE";
    f += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return f + chunk;
}

class Outcomes : public ::testing::Test, protected support::ScratchDir {
protected:
    void SetUp() override { useTestSettings(); }

    // The zip of the named files, in order.
    std::string zipOf(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::string at = path(name);
        int error = 0;
        zip_t* z = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [member, bytes] : files)
            zip_file_add(z, member.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
        EXPECT_EQ(zip_close(z), 0);
        return at;
    }

    // What work returns, having printed nothing.
    template <typename Work>
    Outcome quietly(Work work)
    {
        ::testing::internal::CaptureStdout();
        Outcome o = work();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        return o;
    }

    const support::SettingsGuard guard;
    FrameBuffer gfx;
    Computer computer{gfx, support::testConfig(), discardSound()};
};

TEST_F(Outcomes, EachLoaderSaysWhatBecameOfItsFile)
{
    std::string v1(30 + 49152, '\0');
    v1[6] = 0x80;  // a PC: version 1
    const std::string tap(reinterpret_cast<const char*>(tapBlock(0xFF, std::vector<uint8_t>{1, 2, 3}).data()), 7);
    mkdir(path("folder.sna").c_str(), 0700);

    struct Case {
        std::string file;  // its name in the scratch folder, then ":N" for a drive
        std::string bytes;  // what it holds; none: the file is not there
        Outcome::Kind kind;
        std::string says;  // the message after "Loading PATH: "
        Lines leading = {};
        Lines notes = {};
        bool write = true;
    };
    const std::string at = path("");
    const Case cases[] = {
        {"good.sna", std::string(49179, '\0'), Outcome::Done, "Ok!"},
        {"short.sna", std::string(10, '\0'), Outcome::Refused, "Wrong file! (10 bytes; a .sna has 49179, 131103 or 147487)"},
        {"gone.sna", "", Outcome::Refused, "failed! (No such file or directory)", {}, {}, false},
        {"folder.sna", "", Outcome::Refused, "failed! (Is a directory)", {}, {}, false},
        {"good.z80", v1, Outcome::Done, "Ok!"},
        {"short.z80", "Z80", Outcome::Refused, "Wrong file! (shorter than a header)"},
        {"good.szx", std::string("ZXST\1\4\7\0Z80R\45\0\0\0", 16) + std::string(37, '\0'), Outcome::Done, "Ok!"},
        {"tapeless.szx", szxNamingTape(), Outcome::Done, "Ok!", {},
         {"Tape " + at + "linked.tap is not there (No such file or directory): the deck is empty"}},
        {"good.trd:1", std::string(TrdSize, 't'), Outcome::Done, "Ok!"},
        {"empty.trd:1", "", Outcome::Refused, "not a TRD image! (the file is empty)"},
        {"gone.trd:1", "", Outcome::Refused, "failed to open! (No such file or directory)", {}, {}, false},
        {"good.scl:1", std::string("SINCLAIR\0", 9), Outcome::Done, "Ok!"},
        {"cut.scl:1", sclWithoutB(), Outcome::Partial, "1 of 2 files added, left out: B       .B",
         {"Loading " + at + "cut.scl: cannot add file! (B       .B: the archive ends before its 1 sector)"}},
        {"text.scl:1", std::string("SINCLAIX\0", 9), Outcome::Refused, "not an SCL archive! (it does not begin with SINCLAIR)"},
        {"good.$c:1", hobeta(), Outcome::Done, "Ok!"},
        {"bad.$c:1", std::string(17, '\1'), Outcome::Refused, "not a Hobeta file! (its header's checksum is wrong)"},
        {"good.tap", tap, Outcome::Done, "Ok!"},
        {"cut.tap", tap.substr(0, 5), Outcome::Refused, "Wrong file! (block 1 is 5 bytes long but the file ends 3 bytes after its start)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (int d = 0; d < DriveCount; ++d)
            computer.betaDisk.disks.ejectDisk(d);
        const std::string name = c.file.substr(0, c.file.find(':'));
        if (c.write)
            write(name, c.bytes);
        const std::string opened = path(c.file);
        const Outcome o = quietly([&] { return openOutcome(computer, opened.c_str()); });
        EXPECT_EQ(o.kind, c.kind);
        // The first line printed names the file, whichever line it is.
        EXPECT_EQ(o.message, (c.leading.empty() ? "Loading " + path(name) + ": " : "") + c.says);
        EXPECT_EQ(o.leading, c.leading);
        EXPECT_EQ(o.notes, c.notes);
    }
}

TEST_F(Outcomes, AnArchiveSaysWhichOfItsFilesItOpened)
{
    const std::string trd(TrdSize, 't');
    const std::string many = zipOf("many.zip", {{"a.trd", trd}, {"b.trd", trd}});
    const Outcome first = quietly([&] { return openOutcome(computer, many.c_str()); });
    EXPECT_EQ(first.kind, Outcome::Done);
    EXPECT_EQ(first.leading, Lines{"Loading " + many + ": a.trd, the first of its 2 files"});
    EXPECT_EQ(first.message, "Loading " + many + "/a.trd: Ok!") << "the member, not the folder it was unpacked to";

    const std::string none = zipOf("none.zip", {{"readme.txt", "hi"}});
    const Outcome refused = quietly([&] { return openOutcome(computer, none.c_str()); });
    EXPECT_EQ(refused.kind, Outcome::Refused);
    EXPECT_EQ(refused.message, "Loading " + none + ": it holds no file Tovel opens, nothing loaded");
}

TEST_F(Outcomes, EachSaverSaysWhatBecameOfItsFile)
{
    // An AY register the .sna cannot hold.
    computer.bus.writePort(0xFFFD, 0);
    computer.bus.writePort(0xBFFD, 0x55);
    struct Case {
        std::string file;
        Outcome::Kind kind;
        std::string says;  // after "Saving PATH"
    };
    const Case cases[] = {
        {"a.sna", Outcome::Partial, " : the AY's registers are not saved (.szx keeps them)"},
        {"a.z80", Outcome::Done, " : Ok!"},
        {"nowhere/a.sna", Outcome::Refused, " : Failed!"},
        {"nowhere/a.szx", Outcome::Refused, " : Failed!"},
        {"a.trd", Outcome::Refused, ":no disk in drive A!"},
        {"a.txt", Outcome::Refused, " : not a .sna, .z80, .szx or .trd name, nothing saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string saved = path(c.file);
        const Outcome o = quietly([&] { return saveOutcome(computer, saved.c_str()); });
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.message, "Saving " + saved + c.says);
        EXPECT_EQ(o.saveResult(), c.kind == Outcome::Refused ? 1 : 0) << "a save that left something out is written";
    }
}

// The old entries print the outcome's lines in order and return its LoadResult.
TEST_F(Outcomes, TheThinEntriesPrintTheOutcome)
{
    const std::string cut = write("cut.scl", sclWithoutB());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(computer.betaDisk.disks.loadScl(cut.c_str(), 1), LoadedInPart);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Loading " + cut + ": cannot add file! (B       .B: the archive ends before its 1 sector)\n"
                                 "1 of 2 files added, left out: B       .B\n");
    computer.betaDisk.disks.ejectDisk(1);
}

}  // namespace
