// Snapshot files, built byte by byte in the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/SnapshotMachine.h"
#include "support/ScreenText.h"
#include "video/FrameBuffer.h"
#include "support/TestMachine.h"

namespace {

// Builds .sna files in memory, loads them into an emulated machine, and compares registers,
// paging, RAM pages, printed lines and saved files with what the bytes call for. snapshot() makes
// the input, and load() and save() run the machine's own calls and can hand back the text they
// print. The first fixture is mostly about loading and round trips. SnapshotSave adds machine(),
// which puts the computer into a chosen paging state before a save. Pages are filled with 0xA0
// plus their number, so a page that lands in the wrong place shows up by its value.
constexpr size_t Size48 = 49179, Size128 = 131103, Size128Twice = 147487, Page = 16384;

using Bytes = std::vector<uint8_t>;

// A header with distinct register values; pages filled with their number.
Bytes snapshot(size_t size, uint8_t port7FFD = 0, uint8_t trdos = 0)
{
    // The three sizes follow from the layout: 27 + 3 * 16384 = 49179, then 4 more bytes and five
    // pages make 131103, and a sixth page makes 147487.
    Bytes f(size, 0);
    // Register pairs are stored low byte first, so 0x11, 0x22 reads back as 0x2211. The last bytes
    // give SP 0x9000, interrupt mode 1 and border 5.
    const uint8_t header[27] = {0x3F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                0xBB, 0xCC, 0xDD, 0xEE, 0x01, 0x02, 0x03, 0x04, 0x04, 0x85, 0x12,
                                0x34, 0x00, 0x90, 0x01, 0x05};
    std::copy(header, header + 27, f.begin());
    auto fill = [&](size_t at, int page) { std::fill(f.begin() + long(at), f.begin() + long(at + Page), uint8_t(0xA0 + page)); };
    // The third block holds whatever is paged in at 0xC000: page 0 in the 48K form, otherwise the
    // low three bits of the port value.
    const int top = size == Size48 ? 0 : port7FFD & 7;
    fill(27, 5);
    fill(27 + Page, 2);
    fill(27 + 2 * Page, top);
    if (size != Size48) {
        f[Size48] = 0x34;  // PC 0x1234
        f[Size48 + 1] = 0x12;
        f[Size48 + 2] = port7FFD;
        f[Size48 + 3] = trdos;
        size_t at = Size48 + 4;
        // The pages not yet stored follow in ascending order. If the top page is 5 or 2 it is
        // already among the first blocks, so all six of these remain and need the longest size; in
        // a 131103-byte file the size check stops after five.
        for (int page : {0, 1, 3, 4, 6, 7})
            if (page != top && at + Page <= size) {
                fill(at, page);
                at += Page;
            }
    }
    return f;
}

class Snapshot : public support::SnapshotMachine {
protected:
    // Returns the loader's own result, 0 for success and 1 for a refusal; out may stay null when
    // the printed text does not matter.
    int load(const std::string& path, std::string* out = nullptr)
    {
        return printing([&] { return computer_->loadSnapshot(path.c_str()); }, out);
    }
    int save(const std::string& path, std::string* out = nullptr)
    {
        return printing([&] { return computer_->saveSnapshot(path.c_str()); }, out);
    }
    // Reads the RAM page by number, whether or not it is paged in.
    uint8_t page(int n, size_t at = 0) { return computer_->memory.ramPage(n)[at]; }
    Z80Cpu& cpu() { return computer_->cpu; }
};

TEST_F(Snapshot, The48kFormPopsPcLocksPagingAndBootsBasic48)
{
    Bytes f = snapshot(Size48);
    // SP 0x9000 lies in page 2 (offset 0x1000): the PC 0x8765 waits there.
    f[27 + Page + 0x1000] = 0x65;
    f[27 + Page + 0x1001] = 0x87;
    std::string out;
    ASSERT_EQ(load(write("a.sna", f), &out), 0);
    EXPECT_EQ(out, "Loading " + dir_ + "a.sna: Ok!\n");

    // The two bytes at 0x9000 give 0x8765, low byte first, and popping them moves SP on to 0x9002.
    EXPECT_EQ(cpu().pc, 0x8765);
    EXPECT_EQ(cpu().sp, 0x9002);
    EXPECT_EQ(page(2, 0x1000), 0x65) << "the popped bytes stay in memory";
    EXPECT_EQ(cpu().i, 0x3F);
    EXPECT_EQ(cpu().hlAlt, 0x2211);
    EXPECT_EQ(cpu().afAlt, 0x8877);
    EXPECT_EQ(cpu().hl, 0xAA99);
    EXPECT_EQ(cpu().ix, 0x0403);
    EXPECT_EQ(cpu().iff1, 1) << "0x04 reads as enabled";
    EXPECT_EQ(cpu().iff2, 1);
    EXPECT_EQ(cpu().r, 0x85);
    // Bit 7 of R is also kept apart: 0x85 & 0x80 = 0x80.
    EXPECT_EQ(cpu().r7, 0x80);
    EXPECT_EQ(cpu().af, 0x3412);
    EXPECT_EQ(cpu().im, 1);
    EXPECT_EQ(computer_->ula.border(), 5);
    EXPECT_EQ(cpu().frameTicks, 0u);

    // The machine started as another model, so the load itself has switched it.
    EXPECT_EQ(computer_->memory.model(), Pent128);
    EXPECT_EQ(computer_->config.model, Pent128);
    EXPECT_EQ(computer_->config.resetTo, ResetBasic48);
    // 0x30 is bit 4, which selects the 48K BASIC ROM, plus bit 5, which locks paging; the low bits
    // leave page 0 on top.
    EXPECT_EQ(computer_->memory.port7FFD, 0x30);
    EXPECT_EQ(computer_->memory.currentRomSlot(), 1);
    EXPECT_EQ(computer_->memory.pageC000, 0);
    EXPECT_EQ(page(5), 0xA5);
    EXPECT_EQ(page(0, 100), 0xA0);
    // A locked machine: #7FFD no longer pages.
    computer_->bus.writePort(0x7FFD, 0x07);
    EXPECT_EQ(computer_->memory.pageC000, 0);
}

// The file's machine is the machine's from now on, and a reset goes where
// the file ran; what the user chose stays in the settings, for a Save too.
TEST_F(Snapshot, AnOpenedSnaChangesTheMachineNeverTheSettings)
{
    // Neither file resets to this choice, so a load that wrote its own reset target into the
    // settings would be noticed.
    settings.resetTo = ResetSystem;
    const Settings before = settings;
    for (const Bytes& file : {snapshot(Size48), snapshot(Size128, 0x10, 1)}) {
        ASSERT_EQ(load(write("s.sna", file)), 0);
        EXPECT_TRUE(settings == before);
        EXPECT_EQ(computer_->memory.model(), Pent128);
        // Shows that the loaded file's reset target is really used, not just stored in the
        // configuration.
        computer_->reset();
        EXPECT_EQ(computer_->memory.currentRomSlot(), file.size() == Size48 ? 1 : 2) << "48K BASIC, or TR-DOS";
    }
}

TEST_F(Snapshot, The128kFormsLoadEveryPageTheyHold)
{
    struct Case {
        size_t size;
        uint8_t port;
        int top;
    };
    // With 0x13 page 3 is on top and five pages are left over, which fit in 131103 bytes. With
    // 0x15 and 0x02 the top page is 5 or 2 and is stored twice, so the file needs a sixth extra
    // page.
    for (const Case c : {Case{Size128, 0x13, 3}, Case{Size128Twice, 0x15, 5}, Case{Size128Twice, 0x02, 2}}) {
        // Without this marker, a page the loader skipped could still hold the right value from the
        // case before.
        for (int p = 0; p < 8; ++p)
            computer_->memory.ramPage(p)[0] = 0x55;
        ASSERT_EQ(load(write("b.sna", snapshot(c.size, c.port)), nullptr), 0) << c.size;
        EXPECT_EQ(cpu().pc, 0x1234);
        EXPECT_EQ(cpu().sp, 0x9000) << "the 128K form keeps PC in its header";
        EXPECT_EQ(computer_->memory.pageC000, c.top);
        EXPECT_EQ(computer_->memory.port7FFD, c.port);
        EXPECT_EQ(computer_->config.resetTo, ResetBasic128);
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(page(p), 0xA0 + p) << "page " << p << " of size " << c.size << " port " << int(c.port);
    }
}

TEST_F(Snapshot, A131103ByteFileWithPage2OnTopHasNoDataForPage7)
{
    computer_->memory.ramPage(7)[0] = 0x55;
    // Page 2 is on top and stored twice, so the five extra places go to pages 0, 1, 3, 4 and 6 and
    // run out before 7.
    ASSERT_EQ(load(write("c.sna", snapshot(Size128, 0x02)), nullptr), 0);
    for (int p : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_EQ(page(p), 0xA0 + p) << p;
    EXPECT_EQ(page(7), 0x55) << "page 7 keeps its contents";
}

TEST_F(Snapshot, TheTrDosByteResetsIntoTrDos)
{
    ASSERT_EQ(load(write("d.sna", snapshot(Size128, 0x10, 1)), nullptr), 0);
    EXPECT_EQ(computer_->config.resetTo, ResetTrDos);
    EXPECT_TRUE(computer_->memory.pagingFlags & TrDos);
    // The port value 0x10 alone would select 48K BASIC; the TR-DOS byte takes precedence and gives
    // slot 2.
    EXPECT_EQ(computer_->memory.currentRomSlot(), 2);
}

TEST_F(Snapshot, RefusalsLeaveTheMachineAsItWas)
{
    // These two values are markers: a loader that touched the CPU or page 5 before it had checked
    // the file would overwrite them.
    cpu().pc = 0x4321;
    computer_->memory.ramPage(5)[0] = 0x77;
    struct Case {
        std::string path;
        const char* line;
    };
    // The bad lengths lie one byte below the shortest form and one above the longest. For the
    // latter the message gives the limit, not the exact length.
    const Case cases[] = {
        {dir_ + "missing.sna", "failed! (No such file or directory)"},
        {write("short.sna", Bytes(Size48 - 1, 0)), "Wrong file! (49178 bytes; a .sna has 49179, 131103 or 147487)"},
        {write("long.sna", Bytes(Size128Twice + 1, 0)),
         "Wrong file! (more than 147487 bytes; a .sna has 49179, 131103 or 147487)"},
        {write("empty.sna", Bytes()), "Wrong file! (0 bytes; a .sna has 49179, 131103 or 147487)"},
        {dir_, "failed! (Is a directory)"},  // a folder cannot be read as a file
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(load(c.path, &out), 1) << c.path;
        EXPECT_EQ(out, "Loading " + c.path + ": " + c.line + "\n");
    }
    EXPECT_EQ(cpu().pc, 0x4321);
    EXPECT_EQ(page(5), 0x77);
    EXPECT_EQ(computer_->memory.model(), Scorp256) << "the model changes only with a load that goes ahead";
    EXPECT_EQ(computer_->config.model, Scorp256);
}

TEST_F(Snapshot, RoundTripsAreByteForByte)
{
    for (const Bytes& original : {snapshot(Size48), snapshot(Size128, 0x13), snapshot(Size128Twice, 0x15)}) {
        Bytes f = original;
        // Saving pushes PC back to the address it was popped from. The file can only match byte
        // for byte if a known PC already waits at 0x9000.
        if (f.size() == Size48) {
            f[27 + Page + 0x1000] = 0x65;  // the PC on the stack
            f[27 + Page + 0x1001] = 0x87;
        }
        const std::string in = write("in.sna", f), out = dir_ + "out.sna";
        ASSERT_EQ(load(in), 0);
        std::string printed;
        ASSERT_EQ(save(out, &printed), 0);
        EXPECT_EQ(printed, "Saving " + out + " : Ok!\n");
        Bytes saved = support::readFile(out);
        ASSERT_EQ(saved.size(), f.size());
        // The interrupt byte is written back as 0xFF for "enabled".
        f[19] = 0xFF;
        if (f.size() == Size128Twice) {
            // With 0x15 page 5 is on top, so all of 0, 1, 3, 4, 6 and 7 follow the header
            // extension and 7 comes at the end.
            EXPECT_EQ(saved.back(), 0xA7) << "page 7 is last";
        }
        EXPECT_TRUE(saved == f) << "size " << f.size();

        // And loading what was saved saves the same again.
        ASSERT_EQ(load(out), 0);
        // The first save has already turned the interrupt byte into 0xFF, so from here on nothing
        // may differ.
        ASSERT_EQ(save(dir_ + "again.sna"), 0);
        EXPECT_TRUE(support::readFile(dir_ + "again.sna") == saved);
    }
}

TEST_F(Snapshot, Saving48kWithSpZeroPushesPcAtTheTopOfMemory)
{
    ASSERT_EQ(load(write("e.sna", snapshot(Size48))), 0);
    // The push wraps below zero: the high byte 0xBE belongs at 0xFFFF and the low byte 0xEF at
    // 0xFFFE, the last two bytes of the block at 0xC000.
    cpu().sp = 0x0000;
    cpu().pc = 0xBEEF;
    ASSERT_EQ(save(dir_ + "f.sna"), 0);
    const Bytes saved = support::readFile(dir_ + "f.sna");
    ASSERT_EQ(saved.size(), Size48);
    // The shift binds tighter than the or, so this joins the low and high bytes of the saved SP.
    EXPECT_EQ(saved[23] | saved[24] << 8, 0xFFFE);
    EXPECT_EQ(saved[27 + 2 * Page + 0x3FFE], 0xEF);
    EXPECT_EQ(saved[27 + 2 * Page + 0x3FFF], 0xBE);
    EXPECT_EQ(cpu().sp, 0x0000) << "the running machine keeps its registers";
    EXPECT_EQ(cpu().pc, 0xBEEF);
}

TEST_F(Snapshot, AFailedSaveReportsAndKeepsTheOldFile)
{
    std::string out;
    EXPECT_EQ(save("/nonexistent-folder/x.sna", &out), 1);
    EXPECT_EQ(out, "Saving /nonexistent-folder/x.sna : Failed!\n");

    // A folder in the way of the name: the write cannot land, and nothing is left behind.
    const std::string blocked = dir_ + "blocked.sna";
    mkdir(blocked.c_str(), 0755);
    EXPECT_EQ(save(blocked, &out), 1);
    EXPECT_EQ(out, "Saving " + blocked + " : Failed!\n");
    struct stat st;
    EXPECT_TRUE(stat(blocked.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_NE(stat((blocked + ".tmp~").c_str(), &st), 0) << "the partial file is removed";
    rmdir(blocked.c_str());
}

// A machine paged by the given ports, its RAM pages filled with their number.
class SnapshotSave : public Snapshot {
protected:
    void machine(int model, uint8_t port7FFD, uint16_t sp = 0x8000, bool trdos = false, uint8_t port1FFD = 0)
    {
        // The reset comes before the fill, the port writes and the registers, so that it cannot
        // undo them.
        computer_->setModel(model);
        computer_->config.resetTo = ResetBasic128;
        computer_->reset();
        // The highest value is 0xA0 + 63 = 0xDF, so all 64 pages get different bytes.
        for (int p = 0; p < 64; ++p)
            std::fill_n(computer_->memory.ramPage(p), Page, uint8_t(0xA0 + p));
        if (port1FFD)
            computer_->bus.writePort(0x1FFD, port1FFD);
        // Written after 0x1FFD because this value may carry the lock bit, as 0x30 does.
        computer_->bus.writePort(0x7FFD, port7FFD);
        if (trdos) {
            // No port write sets this flag here, so the paging has to be applied again by hand for
            // the ROM to follow it.
            computer_->memory.pagingFlags |= TrDos;
            computer_->memory.applyPaging();
        }
        cpu().sp = sp;
        cpu().pc = 0x9ABC;
    }
    // Every RAM page the format can hold, to see that nothing changed.
    std::vector<Bytes> ram()
    {
        std::vector<Bytes> pages;
        for (int p = 0; p < 8; ++p)
            pages.emplace_back(computer_->memory.ramPage(p), computer_->memory.ramPage(p) + Page);
        return pages;
    }
};

// The 48K form drops the other pages and the TR-DOS state and keeps PC on
// the stack: it is right only for a locked 48K machine whose stack is RAM.
TEST_F(SnapshotSave, TheFormKeepsWhatTheMachineHolds)
{
    struct Case {
        uint8_t port;
        uint16_t sp;
        bool trdos;
        size_t size;
    };
    // The 48K form loads with page 0 at 0xC000, so 0x35 and 0x37 need a longer one although they
    // are locked on the 48K ROM. Page 5 on top is stored twice and takes the longest size; page 7
    // on top fits in 131103 bytes.
    const Case cases[] = {
        {0x30, 0x8000, false, Size48},
        {0x30, 0x0000, false, Size48},        // pushed at 0xFFFE and 0xFFFF
        {0x30, 0x4002, false, Size48},        // pushed at 0x4000 and 0x4001
        {0x30, 0x4001, false, Size128},       // 0x3FFF is ROM
        {0x30, 0x3000, false, Size128},
        {0x30, 0x0001, false, Size128},       // 0xFFFF and 0x0000
        {0x30, 0x8000, true, Size128},        // TR-DOS active
        {0x10, 0x8000, false, Size128},       // 48K ROM, paging not locked
        {0x20, 0x8000, false, Size128},       // locked on the 128K ROM
        {0x35, 0x8000, false, Size128Twice},
        {0x37, 0x8000, false, Size128},
    };
    for (const Case& c : cases) {
        const std::string where = "port " + std::to_string(c.port) + " sp " + std::to_string(c.sp) +
                                  (c.trdos ? " TR-DOS" : "");
        machine(Pent128, c.port, c.sp, c.trdos);
        // Taken before the save, since the 48K form has to put PC on the stack in the file without
        // writing it to the machine's own RAM.
        const std::vector<Bytes> before = ram();
        const std::string file = dir_ + "form.sna";
        ASSERT_EQ(save(file), 0) << where;
        EXPECT_EQ(support::readFile(file).size(), c.size) << where;
        EXPECT_TRUE(ram() == before) << where << ": saving changes no memory";

        // No case uses this port value or this SP, so finding the expected ones after the load
        // proves that they came from the file.
        machine(Pent128, 0x00, 0x1234);
        ASSERT_EQ(load(file), 0) << where;
        EXPECT_EQ(cpu().pc, 0x9ABC) << where;
        EXPECT_EQ(cpu().sp, c.sp) << where;
        EXPECT_EQ(computer_->memory.port7FFD, c.port) << where;
        EXPECT_EQ(bool(computer_->memory.pagingFlags & TrDos), c.trdos) << where;
        // Offset 0x2000 keeps clear of the pushed PC. With SP 0x4002, for example, the 48K file
        // holds 0xBC and 0x9A in the first two bytes of page 5.
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(page(p, 0x2000), 0xA0 + p) << where << " page " << p;
    }
}

TEST_F(SnapshotSave, AFailed48kSaveChangesNoMemory)
{
    // Locked, with the stack in RAM, this state takes the 48K form, the one that needs PC on the
    // stack. A failure must leave neither the pushed bytes at 0x7FFE nor a moved SP behind.
    machine(Pent128, 0x30, 0x8000);
    const std::vector<Bytes> before = ram();
    std::string out;
    EXPECT_EQ(save(dir_ + "missing/x.sna", &out), 1);
    EXPECT_EQ(out, "Saving " + dir_ + "missing/x.sna : Failed!\n");
    EXPECT_TRUE(ram() == before);
    EXPECT_EQ(cpu().sp, 0x8000);
}

// Bits 3 and 4 of the last 0xFE write are the tape and speaker outputs.
TEST_F(SnapshotSave, TheBorderByteHoldsTheColourAlone)
{
    // For instance 0x1A & 7 = 2, while 0x18 sets both output bits and leaves colour 0.
    for (const uint8_t written : {0x1A, 0x07, 0xFF, 0x18}) {
        machine(Pent128, 0x17);
        computer_->bus.writePort(0x00FE, written);
        ASSERT_EQ(save(dir_ + "border.sna"), 0);
        EXPECT_EQ(support::readFile(dir_ + "border.sna")[26], written & 7) << int(written);
    }
}

TEST_F(SnapshotSave, PagesBeyondTheFormatAreNamed)
{
    struct Case {
        int model;
        uint8_t port7FFD;
        uint8_t port1FFD;
        const char* line;  // after "Saving NAME : "
    };
    // The format reaches pages 0 to 7. In 0x53 the low bits give 3 and bit 6 adds 8, so page 11 is
    // on top; on the Scorpion model bit 4 of 0x1FFD adds 8 to page 0. Higher pages that are not on
    // top merely cause a notice.
    const Case cases[] = {
        {Pent128, 0x13, 0, "Ok!\n"},
        {Pent512, 0x13, 0, "pages 8-31 are not saved (.szx keeps them)\n"},
        {Scorp1024, 0x13, 0, "pages 8-63 are not saved (.szx keeps them)\n"},
        {Pent512, 0x53, 0, "Failed! RAM page 11 at #C000 cannot be kept in a snapshot\n"},
        {Scorp256, 0x30, 0x10, "Failed! RAM page 8 at #C000 cannot be kept in a snapshot\n"},
    };
    for (const Case& c : cases) {
        machine(c.model, c.port7FFD, 0x8000, false, c.port1FFD);
        const std::string file = dir_ + "big.sna";
        // Removes the output of the case before, so that a refused save can be seen to have
        // written nothing.
        std::remove(file.c_str());
        std::string out;
        const int result = save(file, &out);
        EXPECT_EQ(out, "Saving " + file + " : " + c.line) << c.model;
        const bool refused = std::string(c.line).starts_with("Failed!");
        // Leaving out the higher pages still counts as success, since the file is written; only a
        // refusal returns 1.
        EXPECT_EQ(result, refused ? 1 : 0) << c.model;
        EXPECT_EQ(support::readFile(file).size(), refused ? 0 : Size128) << c.model;
    }
}

// Saving over a name must touch that file alone, and only when it may.
TEST_F(SnapshotSave, TheTargetAndTheFilesBesideItAreRespected)
{
    // A folder of its own, so the count of entries at the end covers just the files made here.
    support::ScratchDir dir;
    machine(Pent128, 0x17);
    // This is the name a save would pick first for its partial file, already taken by somebody's
    // notes.
    dir.write("game.sna.tmp~", "notes");
    dir.write("thesis.txt", "thesis");
    // Here that name is a link, and writing through it would destroy thesis.txt. The target is
    // relative and resolves in the link's own folder.
    std::filesystem::create_symlink("thesis.txt", dir / "other.sna.tmp~");
    ASSERT_EQ(save(dir / "game.sna"), 0);
    ASSERT_EQ(save(dir / "other.sna"), 0);
    EXPECT_EQ(dir.read("game.sna.tmp~"), "notes");
    EXPECT_EQ(dir.read("thesis.txt"), "thesis");

    // A link is written through; the file keeps its mode.
    dir.write("real.sna", "old");
    // An unusual mode, so that a file newly created in place of the old one would give itself
    // away.
    chmod((dir / "real.sna").c_str(), 0600);
    std::filesystem::create_symlink("real.sna", dir / "link.sna");
    ASSERT_EQ(save(dir / "link.sna"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sna"));
    EXPECT_EQ(dir.read("real.sna").size(), Size128);
    struct stat st {};
    ASSERT_EQ(stat((dir / "real.sna").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Write-protected, or no room: the old file stays, and nothing else is left.
    dir.write("locked.sna", "old");
    // Replacing a file by renaming needs write permission on the folder alone, so the file's own
    // protection has to be respected separately.
    chmod((dir / "locked.sna").c_str(), 0444);
    std::string out;
    EXPECT_EQ(save(dir / "locked.sna", &out), 1);
    EXPECT_EQ(out, "Saving " + (dir / "locked.sna") + " : Failed!\n");
    EXPECT_EQ(dir.read("locked.sna"), "old");
    {
        // 16384 bytes are far fewer than the 131103 this save needs, so the write cannot finish.
        support::FileSizeLimit limit(Page);
        EXPECT_EQ(save(dir / "game.sna"), 1);
    }
    EXPECT_EQ(support::readFile(dir / "game.sna").size(), Size128);
    // Two notes or links at the temporary names, thesis.txt, game.sna, other.sna, real.sna,
    // link.sna and locked.sna make eight; a forgotten partial file would be a ninth.
    EXPECT_EQ(dir.entries(), 8u);
}

}  // namespace
