// .z80 and .szx snapshots: round trips of every model through every format
// that holds it, files laid out by hand as the formats describe them, and
// refusals that leave the machine as it was.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "disk/TrDosSectors.h"
#include "formats/FileFormats.h"
#include "formats/Snapshots.h"
#include "formats/TapeFiles.h"
#include "machine/Computer.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/SnapshotMachine.h"
#include "support/StateRecords.h"
#include "support/TestMachine.h"
#include "tape/Tap.h"
#include "video/FrameBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;
// One RAM page, 16 KB. A 48K memory image is three of these in a row, and the 128K formats store
// one page to a block or chunk.
constexpr size_t Page = 16384;

// Overwrites two bytes in place, low byte first. The buffer must already reach at + 1, since
// nothing here grows it.
void put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void append16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// Low byte first, as both formats store their numbers.
void append32(Bytes& b, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b.push_back(uint8_t(v >> (8 * k)));
}
Bytes filled(uint8_t v) { return Bytes(Page, v); }

// A version 1 header: registers distinct, PC 0x8000, border 3, R bit 7 set.
Bytes z80Header(bool packed)
{
    // The fixed part of every .z80 header is 30 bytes. The longer versions keep it and append to
    // it.
    Bytes h(30, 0);
    h[0] = 0x12;  // A
    h[1] = 0x34;  // F
    put16(h, 2, 0x5678);  // BC
    put16(h, 4, 0x9ABC);  // HL
    put16(h, 6, 0x8000);  // PC
    put16(h, 8, 0xFF00);  // SP
    h[10] = 0x3F;
    // Only the low seven bits of R belong here. Bit 7 travels in byte 12, so the processor should
    // end up with R = 0x85.
    h[11] = 0x05;
    // Bit 0 is bit 7 of R, bits 1 to 3 are the border and bit 5 says the memory is packed. With
    // border 3 that makes 0x07, or 0x27 when packed.
    h[12] = uint8_t(1 | 3 << 1 | (packed ? 0x20 : 0));
    put16(h, 13, 0x1111);  // DE
    // BC', DE' and HL' in this order, each with its own value so that a swapped pair shows in
    // expectRegisters.
    put16(h, 15, 0x2222);
    put16(h, 17, 0x3333);
    put16(h, 19, 0x4444);
    h[21] = 0x55;  // A'
    h[22] = 0x66;  // F'
    put16(h, 23, 0x7777);  // IY
    put16(h, 25, 0x8888);  // IX
    // The two interrupt flip-flops, IFF1 and then IFF2.
    h[27] = 1;
    h[28] = 1;
    h[29] = 2;  // IM 2
    return h;
}

// Version 2 (23 more header bytes) or 3 (54 or 55): PC in the longer
// header, the hardware mode, #7FFD and the AY.
Bytes z80HeaderV2(size_t extra, uint8_t mode, uint8_t port7FFD)
{
    Bytes h = z80Header(false);
    // A PC of zero in the first 30 bytes is what marks a longer header. The real PC then stands at
    // offset 32.
    put16(h, 6, 0);
    // 30 bytes of the first header and 2 for the length word, which counts only what follows
    // itself. An extra of 23 makes 55 bytes in all.
    h.resize(32 + extra, 0);
    put16(h, 30, uint16_t(extra));
    put16(h, 32, 0xC123);
    h[34] = mode;
    h[35] = port7FFD;
    // The AY register last selected, and after it the sixteen registers. Register r holds r + 1,
    // so register 8 reads back as 9.
    h[38] = 7;
    for (int r = 0; r < 16; ++r)
        h[39 + size_t(r)] = uint8_t(r + 1);
    return h;
}

// Appends one memory block: a length word, the block number and the bytes. The number is the
// format's own, which for 128K machines is the RAM page plus 3. The length covers the data alone,
// not the three bytes of block header.
void appendBlock(Bytes& f, int number, const Bytes& page, bool packed)
{
    if (packed) {
        const Bytes p = packZ80(page.data(), page.size());
        append16(f, uint16_t(p.size()));
        f.push_back(uint8_t(number));
        f.insert(f.end(), p.begin(), p.end());
    } else {
        // A length of 0xFFFF stands for a plain page of 16384 bytes, which is why the real size is
        // not written.
        append16(f, 0xFFFF);
        f.push_back(uint8_t(number));
        f.insert(f.end(), page.begin(), page.end());
    }
}

// The id is copied as exactly four characters, so ids padded with zero bytes, such as "AY\0\0", go
// in whole. The size written after it leaves out the eight bytes of id and size.
void appendChunk(Bytes& f, const char* id, const Bytes& data)
{
    f.insert(f.end(), id, id + 4);
    append32(f, uint32_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
}

Bytes szxRegisters()
{
    Bytes r;
    // AF, BC, DE and HL, then the four alternates, then IX, IY, SP and PC. IX comes before IY
    // here, the other way round from the .z80 header.
    for (uint16_t v : {0x1234, 0x5678, 0x1111, 0x9ABC, 0x5566, 0x2222, 0x3333, 0x4444, 0x8888, 0x7777, 0xFF00, 0xC123})
        append16(r, v);
    // I, then R as one whole byte, IFF1, IFF2 and the interrupt mode. With the twelve words that
    // is 29 bytes, and the zeros up to 37 include the frame position at offset 29.
    r.insert(r.end(), {0x3F, 0x85, 1, 1, 2});
    r.resize(37, 0);
    return r;
}

// Builds the data of a RAMP chunk: a flags word whose value 1 means compressed, the page number,
// and the page as it is or as a zlib stream. The bytes of the page always start at offset 3, which
// the broken files further down rely on.
Bytes szxPage(int number, const Bytes& page, bool compressed)
{
    Bytes d;
    append16(d, compressed ? 1 : 0);
    d.push_back(uint8_t(number));
    if (!compressed) {
        d.insert(d.end(), page.begin(), page.end());
        return d;
    }
    // compressBound gives room for the worst case. compress then sets size to what it really
    // wrote, and only that much is copied, without the unused tail.
    Bytes z(compressBound(Page));
    uLongf size = z.size();
    compress(z.data(), &size, page.data(), Page);
    d.insert(d.end(), z.begin(), z.begin() + long(size));
    return d;
}

// A Pentagon 128 file: the registers of szxRegisters, border 4, #7FFD 0x15,
// the AY, pages 0-7 filled with 0x40 + their number, even ones compressed.
Bytes szxFile(uint8_t machineId = 7)
{
    // The magic, format version 1.4, the machine id and a flags byte. These eight bytes are the
    // whole file header, and chunks follow directly.
    Bytes f = {'Z', 'X', 'S', 'T', 1, 4, machineId, 0};
    appendChunk(f, "CRTR", Bytes(36, 0));
    appendChunk(f, "Z80R", szxRegisters());
    // The border and then the value of #7FFD. Its low three bits are 5, so page 5 is expected at
    // #C000.
    appendChunk(f, "SPCR", {4, 0x15, 0, 0, 0, 0, 0, 0});
    for (int p = 0; p < 8; ++p)
        appendChunk(f, "RAMP", szxPage(p, filled(uint8_t(0x40 + p)), p % 2 == 0));
    // A flags byte and the selected register, 9. Register r holds 0x20 + r, so register 7 reads
    // back as 0x27.
    Bytes ay = {0, 9};
    for (int r = 0; r < 16; ++r)
        ay.push_back(uint8_t(0x20 + r));
    appendChunk(f, "AY\0\0", ay);
    appendChunk(f, "XYZW", {1, 2, 3});  // unknown: skipped
    return f;
}

// The fixture for round trips and refusals. open and save drive the same openFile and saveFile a
// user's action reaches, return their result, where 0 is success, and hand over the printed line
// when out is given. The expect helpers then look at the live machine, not at the file.
class WholeSnapshot : public support::SnapshotMachine {
protected:
    int open(const std::string& path, std::string* out = nullptr)
    {
        return printing([&] { return openFile(*computer_, path.c_str()); }, out);
    }
    int save(const std::string& path, std::string* out = nullptr)
    {
        return printing([&] { return saveFile(*computer_, path.c_str()); }, out);
    }
    Computer& c() { return *computer_; }
    // Points into the machine's live RAM, so what it shows changes with the next open or reset.
    const uint8_t* page(int n) { return computer_->memory.ramPage(n); }
    void expectPage(int n, uint8_t v)
    {
        EXPECT_EQ(Bytes(page(n), page(n) + Page), filled(v)) << "page " << n;
    }
    // z80Header and szxRegisters carry the same register values, so one check serves both formats.
    // Only PC differs: 0x8000 from a version 1 header, 0xC123 from the others.
    void expectRegisters(uint16_t pc)
    {
        const Z80Cpu& cpu = c().cpu;
        EXPECT_EQ(cpu.af, 0x1234);
        EXPECT_EQ(cpu.bc, 0x5678);
        EXPECT_EQ(cpu.hl, 0x9ABC);
        EXPECT_EQ(cpu.de, 0x1111);
        EXPECT_EQ(cpu.afAlt, 0x5566);
        EXPECT_EQ(cpu.bcAlt, 0x2222);
        EXPECT_EQ(cpu.deAlt, 0x3333);
        EXPECT_EQ(cpu.hlAlt, 0x4444);
        EXPECT_EQ(cpu.iy, 0x7777);
        EXPECT_EQ(cpu.ix, 0x8888);
        EXPECT_EQ(cpu.sp, 0xFF00);
        EXPECT_EQ(cpu.pc, pc);
        EXPECT_EQ(cpu.i, 0x3F);
        // Bit 7 of R is held apart from the counting part, so the 0x85 of the file is checked as
        // 0x80 here and 0x05 in the low seven bits of r.
        EXPECT_EQ(cpu.r7, 0x80);
        EXPECT_EQ(cpu.r & 0x7F, 0x05);
        EXPECT_EQ(cpu.im, 2);
        EXPECT_EQ(cpu.iff1, 1);
    }
};

TEST_F(WholeSnapshot, AVersion1Packed48kZ80OpensAsA48kMachine)
{
    Bytes memory;
    // A 48K image runs from #4000 to #FFFF, so its three parts belong in pages 5, 2 and 0 in that
    // order.
    for (uint8_t v : {0x11, 0xED, 0x22})
        memory.insert(memory.end(), Page, v);
    memory[Page + 5] = 0x00;  // a lone ED before a run: the run is not packed after it
    Bytes f = z80Header(true);
    const Bytes packed = packZ80(memory.data(), memory.size());
    // 49152 bytes, nearly all in long runs, must shrink to under 1000. Without this the test could
    // pass on memory that was never packed.
    ASSERT_LT(packed.size(), 1000u);
    f.insert(f.end(), packed.begin(), packed.end());
    // The end marker of a packed version 1 image. It is added here because packZ80 only packs the
    // data.
    f.insert(f.end(), {0x00, 0xED, 0xED, 0x00});
    std::string out;
    ASSERT_EQ(open(write("v1.z80", f), &out), 0) << out;
    expectRegisters(0x8000);
    expectPage(5, 0x11);
    EXPECT_EQ(Bytes(page(2), page(2) + Page), Bytes(memory.begin() + long(Page), memory.begin() + long(2 * Page)));
    expectPage(0, 0x22);
    EXPECT_EQ(c().memory.model(), Pent128);
    // 0x30 is bit 4, the 48K ROM, together with bit 5, the lock, so a 48K program cannot page by
    // accident.
    EXPECT_EQ(c().memory.port7FFD, 0x30) << "the 48K BASIC, paging locked";
    EXPECT_EQ(c().ula.border(), 3);
}

TEST_F(WholeSnapshot, Version2And3Z80FilesOpenAs128kMachines)
{
    struct Case {
        size_t extra;
        uint8_t mode;
        int model;
    };
    // The same hardware number depends on the header version: 128K is 3 in a version 2 header and
    // 4 in a version 3 one. 9 is the Pentagon and 10 the Scorpion in both forms.
    const Case cases[] = {{23, 3, Pent128}, {54, 4, Pent128}, {55, 9, Pent128}, {55, 10, Scorp256}};
    for (const Case& k : cases) {
        const int pages = k.model == Scorp256 ? 16 : 8;
        Bytes f = z80HeaderV2(k.extra, k.mode, 0x14);
        // Only the 55-byte form has room for the last value of #1FFD: 32 + 55 makes 87 bytes, and
        // offset 86 is the last of them.
        if (k.extra == 55)
            f[86] = k.model == Scorp256 ? 0x10 : 0;
        // Pages go in highest first, and odd ones packed, so the reader must go by each block's
        // number and length and not by its place in the file.
        for (int p = pages - 1; p >= 0; --p)
            appendBlock(f, p + 3, filled(uint8_t(0x60 + p)), p % 2 == 1);
        std::string out;
        ASSERT_EQ(open(write("v.z80", f), &out), 0) << out;
        SCOPED_TRACE(int(k.mode));
        expectRegisters(0xC123);
        EXPECT_EQ(c().memory.model(), k.model);
        for (int p = 0; p < pages; ++p)
            expectPage(p, uint8_t(0x60 + p));
        EXPECT_EQ(c().memory.port7FFD, 0x14);
        // The low three bits of 0x14 select page 4. On the Scorpion bit 4 of #1FFD, set above,
        // adds 8 and makes it 12.
        EXPECT_EQ(c().memory.pageC000, k.model == Scorp256 ? 12 : 4);
        EXPECT_EQ(c().ay.index, 7);
        EXPECT_EQ(c().ay.regs[8], 9);
        EXPECT_EQ(c().ay.regs[0], 1);
    }
}

TEST_F(WholeSnapshot, AnSzxWithPackedAndPlainPagesOpens)
{
    std::string out;
    ASSERT_EQ(open(write("p.szx", szxFile()), &out), 0) << out;
    EXPECT_EQ(out, "Loading " + dir_ + "p.szx: Ok!\n");
    expectRegisters(0xC123);
    for (int p = 0; p < 8; ++p)
        expectPage(p, uint8_t(0x40 + p));
    EXPECT_EQ(c().memory.model(), Pent128);
    EXPECT_EQ(c().memory.port7FFD, 0x15);
    EXPECT_EQ(c().memory.pageC000, 5);
    EXPECT_EQ(c().ula.border(), 4);
    EXPECT_EQ(c().ay.index, 9);
    EXPECT_EQ(c().ay.regs[0], 0x20);
    EXPECT_EQ(c().ay.regs[7], 0x27);
}

// What a model is set up with: ports that page something in, and what the
// format holds of it.
struct ModelCase {
    int model;
    uint16_t port;
    uint8_t value;
    // Written to #7FFD before the model's own port. Where that port is #7FFD itself, both fields
    // hold the same value and only one write is made.
    uint8_t port7FFD;
};
const ModelCase modelCases[] = {
    {Pent128, 0x7FFD, 0x13, 0x13},     {Pent512, 0x7FFD, 0x53, 0x53},  {Scorp256, 0x1FFD, 0x11, 0x05},
    {Scorp1024, 0x1FFD, 0x50, 0x02},   {ATM512, 0xFDFD, 0x02, 0x06},   {Profi1024, 0xDFFD, 0x45, 0x01},
};

// Saves a fully set up machine, wrecks it, opens the file and compares. Each model goes through
// .szx, Pent128 and Scorp256 also through .z80, and Pent128 through .sna as well, which makes nine
// round trips.
TEST_F(WholeSnapshot, EveryModelComesBackFromEveryFormatThatHoldsIt)
{
    for (const ModelCase& m : modelCases) {
        for (const char* ext : {".szx", ".z80", ".sna"}) {
            const std::string format(ext);
            const bool held = format == ".szx" || m.model == Pent128 || (format == ".z80" && m.model == Scorp256);
            if (!held)
                continue;
            SCOPED_TRACE(std::string(machineModelWord(m.model)) + ext);
            c().setModel(m.model);
            c().reset(ResetBasic128);
            const int pages = Memory::pagesOf(m.model);
            // A sparse pattern, one byte in every 97. Since 3 has no factor in common with 256,
            // byte 0 differs in each of the 256 pages, and two pages swapped on the way show up.
            for (int p = 0; p < 256; ++p)
                for (size_t k = 0; k < Page; k += 97)
                    c().memory.ramPage(p)[k] = uint8_t(p * 3 + k);
            // The paging is set through the bus, as a program would do it, so the memory's port
            // values and its mapped banks agree before the save.
            c().bus.writePort(0x7FFD, m.port7FFD);
            if (m.port != 0x7FFD)
                c().bus.writePort(m.port, m.value);
            // Register r gets 0x11 * r + 1, from 0x01 up to 0xDE for register 13, so none is left
            // at zero and no two are alike.
            for (int r = 0; r < 14; ++r) {
                c().bus.writePort(0xFFFD, uint8_t(r));
                c().bus.writePort(0xBFFD, uint8_t(0x11 * r + 1));
            }
            // Selects register 8 last, apart from the final register written, so that the
            // selection is checked for itself.
            c().bus.writePort(0xFFFD, 8);
            c().ula.writePort(0xFE, 6);
            Z80Cpu& cpu = c().cpu;
            cpu.af = 0x1234, cpu.bc = 0x2345, cpu.de = 0x3456, cpu.hl = 0x4567;
            cpu.afAlt = 0x5678, cpu.bcAlt = 0x6789, cpu.deAlt = 0x789A, cpu.hlAlt = 0x89AB;
            cpu.ix = 0x9ABC, cpu.iy = 0xABCD, cpu.sp = 0xBCDE, cpu.pc = 0xCDEF;
            cpu.i = 0x3F, cpu.r = 0x25, cpu.r7 = 0x80, cpu.im = 2, cpu.iff1 = cpu.iff2 = 1;
            const MachineImage before = captureMachine(c());
            // Keeps the addresses of the four mapped banks. After the load the same pages must be
            // in the same slots, which equal contents alone would not prove.
            const uint8_t* const slots[] = {c().memory.bank[0], c().memory.bank[1], c().memory.bank[2],
                                            c().memory.bank[3]};
            // The settings are shared by the whole program, not part of this machine, so a copy is
            // needed to see that a load leaves them alone.
            const Settings userSettings = settings;

            std::string out;
            ASSERT_EQ(save(dir_ + "m" + format, &out), 0) << out;
            // Something else in between: another model, other memory.
            c().setModel(m.model == Pent128 ? Scorp256 : Pent128);
            c().reset(ResetBasic48);
            // 64 pages are 1 MB, as much as the largest model here has. A page that the load does
            // not bring back is left full of 0xEE and fails the comparison.
            for (int p = 0; p < 64; ++p)
                std::fill_n(c().memory.ramPage(p), Page, uint8_t(0xEE));
            ASSERT_EQ(open(dir_ + "m" + format, &out), 0) << out;

            const MachineImage after = captureMachine(c());
            EXPECT_EQ(c().memory.model(), m.model);
            EXPECT_EQ(c().config.model, m.model);
            EXPECT_TRUE(settings == userSettings) << "the machine changes, never the settings";
            for (int slot = 0; slot < 4; ++slot)
                EXPECT_EQ(c().memory.bank[slot], slots[slot]) << "slot " << slot;
            for (int p = 0; p < pages; ++p)
                EXPECT_TRUE(after.pages[size_t(p)] == before.pages[size_t(p)]) << "page " << p;
            EXPECT_EQ(after.memoryHead, before.memoryHead) << "the ports and paging";
            // Goes through the registers by pointer to member, so each 16-bit field of the two
            // images is compared with itself.
            for (uint16_t MachineImage::*reg : {&MachineImage::af, &MachineImage::bc, &MachineImage::de,
                                                 &MachineImage::hl, &MachineImage::afAlt, &MachineImage::bcAlt,
                                                 &MachineImage::deAlt, &MachineImage::hlAlt, &MachineImage::ix,
                                                 &MachineImage::iy, &MachineImage::sp, &MachineImage::pc})
                EXPECT_EQ(after.*reg, before.*reg);
            EXPECT_EQ(after.i, before.i);
            EXPECT_EQ(after.r, before.r);
            EXPECT_EQ(after.im, 2);
            EXPECT_EQ(after.iff1, 1);
            EXPECT_EQ(after.border, 6);
            // A .sna file has no place for the AY, so its registers are only compared for the
            // other two formats.
            if (format != ".sna") {
                EXPECT_EQ(after.ay, before.ay);
                EXPECT_EQ(after.ayIndex, 8);
            }
        }
    }
}

// Covers memory at address 0 that is neither ROM nor a page in the upper slots: first the cache
// with its contents, then RAM.
TEST_F(WholeSnapshot, TheCacheAndRamAtZeroComeBackFromSzx)
{
    c().config.cacheSize = 16384;
    c().setModel(Pent128);
    c().reset(ResetCache);
    c().memory.cache[0x123] = 0x5A;
    ASSERT_EQ(save(dir_ + "cache.szx"), 0);
    c().reset(ResetBasic128);
    // Clears the marked byte, so that 0x5A can only come back from the file and not from memory
    // the reset left alone.
    c().memory.cache[0x123] = 0;
    ASSERT_EQ(open(dir_ + "cache.szx"), 0);
    EXPECT_TRUE(c().memory.pagingFlags & CacheOn);
    EXPECT_EQ(c().memory.cache[0x123], 0x5A);

    c().reset(ResetRam);
    ASSERT_EQ(save(dir_ + "ram.szx"), 0);
    c().reset(ResetBasic128);
    ASSERT_EQ(open(dir_ + "ram.szx"), 0);
    EXPECT_EQ(c().memory.currentRomSlot(), Memory::SlotRam0);
}

// A program that sets the AY once and then only loops keeps sounding.
TEST_F(WholeSnapshot, TheAyPlaysOnAfterARoundTrip)
{
    c().setModel(Pent128);
    c().reset(ResetBasic128);
    const Bytes program = {
        0xF3,                    // DI
        0x01, 0xFD, 0xFF,        // LD BC,#FFFD
        0x3E, 0x07, 0xED, 0x79,  // register 7: tone A alone
        0x06, 0xBF, 0x3E, 0x3E, 0xED, 0x79,
        0x06, 0xFF, 0x3E, 0x08, 0xED, 0x79,  // register 8: full volume
        0x06, 0xBF, 0x3E, 0x0F, 0xED, 0x79,
        0x06, 0xFF, 0x3E, 0x00, 0xED, 0x79,  // register 0: the period
        0x06, 0xBF, 0x3E, 0x40, 0xED, 0x79,
        0x18, 0xFE,  // JR $
    };
    // Page 2 is the one fixed at #8000, where PC is set next.
    std::copy(program.begin(), program.end(), c().memory.ramPage(2));
    c().cpu.pc = 0x8000;
    // Gives the program time to finish its writes and reach the loop. From then on nothing writes
    // to the AY, and the sound depends on the chip's state alone.
    for (int f = 0; f < 3; ++f)
        c().runFrame(0, false);
    for (const char* name : {"ay.szx", "ay.z80"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(save(dir_ + name), 0);
        c().reset(ResetBasic128);
        // Confirms that the reset silenced the channel, so a tone heard later must have come from
        // the file.
        ASSERT_EQ(c().ay.regs[8], 0);
        ASSERT_EQ(open(dir_ + name), 0);
        for (int f = 0; f < 3; ++f)
            c().runFrame(0, false);
        // The program is 40 bytes and its last two are the JR, so PC must stand at 0x8026.
        EXPECT_EQ(c().cpu.pc, 0x8000 + program.size() - 2) << "still in its loop";
        // The two start on the wrong sides of each other, so the first sample sets both. A silent
        // or constant channel leaves them equal and fails the check below.
        int low = 1 << 30, high = -(1 << 30);
        for (int k = 0; k < 400; ++k) {
            int left = 0, right = 0;
            c().ay.render(&left, &right, 100);
            low = std::min(low, left);
            high = std::max(high, left);
        }
        EXPECT_GT(high, low) << "a tone";
    }
}

// Beyond the standard chunks, an .szx of ours keeps every device's own
// state: the second AY, the sound's phase, the frame's position all come back.
TEST_F(WholeSnapshot, OurSzxBringsBackTheWholeMachine)
{
    // The second AY is part of the machine only with TurboSound on, so this comes before its
    // registers are set.
    support::reconfigure(c(), [](MachineConfig& m) { m.sound.turboSound = true; });
    for (int model : {Pent128, ATM512, Scorp1024}) {
        SCOPED_TRACE(model);
        c().setModel(model);
        c().reset(ResetBasic128);
        // Marks the model's last page, which a save that stopped at 128 KB would lose on the
        // larger models.
        c().memory.ramPage(Memory::pagesOf(model) - 1)[9] = 0x99;
        c().ay.second.writeRegister(8, 0x0F);
        c().ay.second.writeRegister(0, 0x40);
        c().ay.current = 1;
        // A few frames move the counters and phases off their reset values. Otherwise a load that
        // forgot them could still match.
        for (int f = 0; f < 7; ++f)
            c().runFrame(0, false);
        const std::vector<uint8_t> before = c().saveState();
        ASSERT_EQ(save(dir_ + "whole.szx"), 0);
        // Takes the machine away from the saved state, so the equality below cannot come from
        // nothing having changed.
        c().reset(ResetBasic48);
        c().runFrame(0, false);
        ASSERT_EQ(open(dir_ + "whole.szx"), 0);
        EXPECT_TRUE(c().saveState() == before);
    }
}

// An .szx names the disks in the drives; opening it puts them back in the
// drives, and a disk that is gone is said and leaves the drive empty.
TEST_F(WholeSnapshot, AnSzxPutsItsDisksBackInTheirDrives)
{
    DiskModel& disks = c().betaDisk.disks;
    ASSERT_NE(createEmptyTrDosDisk(disks, 1, 2544), nullptr);
    // One odd byte in the sector, to tell this disk's contents from those of a newly made empty
    // one.
    trdSectorAt(disks, 1, 20)[7] = 0xD5;
    const std::string trd = dir_ + "b.trd";
    ASSERT_EQ(printing([&] { return disks.saveTrd(trd.c_str(), 1); }, nullptr), 0);
    // Opens the image file into drive 1, chosen by the suffix, so the snapshot has a file to name
    // for that drive.
    ASSERT_EQ(open(trd + ":1"), 0);
    ASSERT_EQ(save(dir_ + "disks.szx"), 0);

    // Empties the drive, so only the snapshot can bring the disk back.
    ASSERT_EQ(disks.ejectDisk(1), 0);
    ASSERT_EQ(open(dir_ + "disks.szx"), 0);
    EXPECT_EQ(disks.imageName[1], trd);
    const uint8_t* sector = trdSectorAt(disks, 1, 20);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector[7], 0xD5);
    // The other drive was empty at the save and must stay so.
    EXPECT_TRUE(disks.imageName[0].empty());

    ASSERT_EQ(disks.ejectDisk(1), 0);
    // With the image deleted the snapshot still opens with result 0. Only the printed text and the
    // empty drive tell of the loss.
    std::remove(trd.c_str());
    std::string out;
    EXPECT_EQ(open(dir_ + "disks.szx", &out), 0) << "the machine opens without its disk";
    EXPECT_NE(out.find("Loading " + trd), std::string::npos) << out;
    EXPECT_TRUE(disks.imageName[1].empty());
}

TEST_F(WholeSnapshot, BadFilesAreRefusedAndChangeNothing)
{
    // A Scorpion with its own PC and a marked byte. The broken files describe other machines, so a
    // load applied halfway would show in the state or the model.
    c().setModel(Scorp256);
    c().reset(ResetBasic128);
    c().cpu.pc = 0x4321;
    c().memory.ramPage(5)[0] = 0x77;

    Bytes v3 = z80HeaderV2(54, 4, 0);
    Bytes v3Blocks = v3;
    appendBlock(v3Blocks, 3, filled(1), true);
    Bytes pastEnd = v3Blocks;
    // One byte fewer, so the block's own length reaches past the end of the file.
    pastEnd.resize(pastEnd.size() - 1);
    Bytes shortPacked = v3;
    // A correct packed stream for one byte less than a page. Its length in the file is right, so
    // only the unpacked size, 16383, can give it away.
    Bytes packed = packZ80(filled(1).data(), Page - 1);
    append16(shortPacked, uint16_t(packed.size()));
    shortPacked.push_back(3);
    shortPacked.insert(shortPacked.end(), packed.begin(), packed.end());
    Bytes badMode = v3Blocks;
    badMode[34] = 7;  // the +3
    Bytes noPage = v3;
    appendBlock(noPage, 11, filled(1), false);  // page 8 of a 128K
    Bytes headerOnly = v3;
    // A single byte where a block header of three should begin.
    headerOnly.push_back(0);

    Bytes szx = szxFile();
    Bytes szxCut = szx;
    // Takes two of the three data bytes of the last chunk, whose size field still says 3.
    szxCut.resize(szxCut.size() - 2);
    Bytes szxId = szx;
    szxId[6] = 5;  // the +3
    Bytes szxPageNo = szxFile();
    // Pages run from 0 to 7 on this machine, so 8 is the first number out of range.
    appendChunk(szxPageNo, "RAMP", szxPage(8, filled(1), true));
    Bytes szxBadZ = szxFile();
    {
        Bytes d = szxPage(1, filled(1), true);
        Bytes z(compressBound(Page - 1));
        uLongf size = z.size();
        compress(z.data(), &size, filled(1).data(), Page - 1);
        // Keeps the flags and the page number and puts in another stream, valid zlib but one byte
        // short of a page.
        d.resize(3);
        d.insert(d.end(), z.begin(), z.begin() + long(size));
        appendChunk(szxBadZ, "RAMP", d);
    }
    Bytes szxGarbage = szxFile();
    // Compressed page 2 whose data has the two opening bytes of a zlib stream and then nothing
    // that unpacks.
    appendChunk(szxGarbage, "RAMP", {1, 0, 2, 0x78, 0x9C, 1, 2, 3});
    Bytes szxOwnFlags = szxFile();
    {
        Bytes own = {1, Profi1024, 0, 0, 0, 0, 0, 0x80, 0, 0, 0};  // paging flags no machine has
        append16(own, 0);
        own.insert(own.end(), Page, 0);
        appendChunk(szxOwnFlags, "TOVL", own);
    }
    Bytes szxOwnModel = szxOwnFlags;
    // The chunk's data, 11 + 2 + Page bytes, ends the file, so this index is its second byte, the
    // model. The bad paging flags are still there too, and the reason expected below shows that
    // the model is looked at first.
    szxOwnModel[szxOwnModel.size() - Page - 2 - 11 + 1] = 6;
    // Our devices' state: a stream that does not unpack, and one whose AY
    // record is one byte.
    Bytes szxDevicesZ = szxFile();
    // The first byte is followed by the unpacked size, 10, in four bytes, and then by a stream
    // that breaks off.
    appendChunk(szxDevicesZ, "TOVD", {1, 10, 0, 0, 0, 0x78, 0x9C, 1, 2});
    Bytes szxDevices = szxFile();
    {
        const Bytes records = {2, 'A', 'Y', 1, 0, 0, 0, 7};
        Bytes z(compressBound(records.size()));
        uLongf size = z.size();
        compress(z.data(), &size, records.data(), records.size());
        // This stream unpacks to the size it states, so the refusal has to come from the record
        // inside it.
        Bytes d = {1, uint8_t(records.size()), 0, 0, 0};
        d.insert(d.end(), z.begin(), z.begin() + long(size));
        appendChunk(szxDevices, "TOVD", d);
    }
    // Tapes inside: one that does not unpack, one that is no tape, and one
    // whose block is past its end.
    auto tapeChunk = [](uint16_t block, uint16_t flags, const Bytes& data, uint32_t unpacked) {
        // The fixed head is 28 bytes: the block at 0, the flags at 2, the unpacked size at 4, the
        // stored size at 8 and the file type at 12. The data follows it.
        Bytes d(28, 0);
        put16(d, 0, block);
        put16(d, 2, flags);
        // Only the low two bytes of each size are written, which is enough for data under 64 KB.
        // The upper two stay zero.
        d[4] = uint8_t(unpacked), d[5] = uint8_t(unpacked >> 8);
        d[8] = uint8_t(data.size()), d[9] = uint8_t(data.size() >> 8);
        memcpy(d.data() + 12, "tap", 3);
        d.insert(d.end(), data.begin(), data.end());
        return d;
    };
    Bytes szxTapeZ = szxFile();
    // Flags 3 mean a tape held inside the chunk and compressed, and 1 means held inside as it is.
    // The unpacked size matters only for the first.
    appendChunk(szxTapeZ, "TAPE", tapeChunk(0, 3, {0x78, 0x9C, 1, 2}, 100));
    Bytes szxTapeBad = szxFile();
    appendChunk(szxTapeBad, "TAPE", tapeChunk(0, 1, {5, 0, 1}, 0));
    Bytes szxTapePast = szxFile();
    // The tape itself is good but has a single block, so only the block asked for, 3, is wrong.
    appendChunk(szxTapePast, "TAPE", tapeChunk(3, 1, tapBlock(0xFF, Bytes(4, 1)), 0));
    Bytes szxNoRegs = {'Z', 'X', 'S', 'T', 1, 4, 7, 0};
    Bytes szxShortRegs = {'Z', 'X', 'S', 'T', 1, 4, 7, 0};
    // 20 bytes where a whole register chunk has 37.
    appendChunk(szxShortRegs, "Z80R", Bytes(20, 0));

    struct Case {
        const char* name;
        Bytes data;
        const char* reason;
    };
    // The reason is compared as a whole line below, so a file must fail for exactly the fault it
    // was built with. For v3short.z80 that is 85 bytes where its header needs 86.
    const Case cases[] = {
        {"short.z80", Bytes(29, 0), "shorter than a header"},
        {"im3.z80", [] { Bytes b = z80Header(false); b[29] = 3; b.resize(30 + 3 * Page); return b; }(), "interrupt mode 3"},
        {"v1short.z80", z80Header(false), "the memory ends before 48 KB"},
        {"v3short.z80", Bytes(v3.begin(), v3.end() - 1), "shorter than its header"},
        {"len.z80", [&] { Bytes b = v3; put16(b, 30, 40); return b; }(), "a header of unknown length 40"},
        {"past.z80", pastEnd, "block 3 runs past the end"},
        {"unpack.z80", shortPacked, "block 3 does not unpack to 16 KB"},
        {"mode.z80", badMode, "hardware mode 7 is none of the 48K, 128K, Pentagon 128 or Scorpion 256"},
        {"page.z80", noPage, "block 11 is no RAM page of this machine"},
        {"tail.z80", headerOnly, "a block header past the end"},
        {"magic.szx", Bytes{'Z', 'X', 'S'}, "no zx-state header"},
        {"cut.szx", szxCut, "a chunk runs past the end"},
        {"id.szx", szxId, "machine id 5 is none of the 48K, 128K, Pentagon or Scorpion"},
        {"pageno.szx", szxPageNo, "RAM page 8 is not in this machine"},
        {"badz.szx", szxBadZ, "RAM page 1 is not 16 KB"},
        {"garbage.szx", szxGarbage, "RAM page 2 is not 16 KB"},
        {"noregs.szx", szxNoRegs, "no processor registers"},
        {"shortregs.szx", szxShortRegs, "a short Z80R chunk"},
        {"p1024.szx", szxFile(14), "a Pentagon 1024, a machine this program does not have"},
        {"own.szx", szxOwnFlags, "paging flags out of range"},
        {"ownmodel.szx", szxOwnModel, "our own chunk of an unknown kind"},
        {"devicesz.szx", szxDevicesZ, "the devices' state does not unpack"},
        {"devices.szx", szxDevices, "a machine state this program does not take"},
        {"tapez.szx", szxTapeZ, "the tape does not unpack"},
        {"tapebad.szx", szxTapeBad,
         "its tape does not read: block 1 is 5 bytes long but the file ends 1 bytes after its start"},
        {"tapepast.szx", szxTapePast, "its tape does not read: block 3 is past its end"},
    };
    // Taken once, before the first file. A change made by any refused file would therefore fail
    // its own check and the ones after it.
    const std::vector<uint8_t> state = c().saveState();
    for (const Case& k : cases) {
        const std::string path = write(k.name, k.data);
        std::string out;
        EXPECT_EQ(open(path, &out), 1) << k.name;
        EXPECT_EQ(out, "Loading " + path + ": Wrong file! (" + k.reason + ")\n");
        EXPECT_TRUE(c().saveState() == state) << k.name << ": the machine is as it was";
        EXPECT_EQ(c().memory.model(), Scorp256) << k.name;
    }
}

TEST_F(WholeSnapshot, SavesSayWhatTheyLoseAndNameSzx)
{
    struct Case {
        int model;
        const char* name;
        // Whether an AY register is set before the save. After a reset alone the chip holds
        // nothing worth a warning, so the first .sna is simply "Ok!".
        bool withAy;
        int result;
        const char* line;  // after "Saving NAME : "
    };
    // A lossy save still writes its file and returns 0. A model the format cannot describe at all
    // returns 1. For Pent512 the .sna keeps eight of its 32 pages, which is why 8-31 are named.
    const Case cases[] = {
        {Pent128, "a.sna", false, 0, "Ok!"},
        {Pent128, "a.sna", true, 0, "the AY's registers are not saved (.szx keeps them)"},
        {Pent512, "a.sna", true, 0, "pages 8-31 and the AY's registers are not saved (.szx keeps them)"},
        {Pent128, "a.z80", true, 0, "Ok!"},
        {Scorp256, "a.z80", true, 0, "Ok!"},
        {Pent512, "a.z80", false, 1, "Failed! a .z80 file holds no Pent512 machine; .szx does"},
        {ATM512, "a.z80", false, 1, "Failed! a .z80 file holds no ATM512 machine; .szx does"},
        {Profi1024, "a.z80", false, 1, "Failed! a .z80 file holds no Profi1024 machine; .szx does"},
        {Scorp1024, "a.z80", false, 1, "Failed! a .z80 file holds no Scorp1024 machine; .szx does"},
        {Pent128, "a.szx", true, 0, "Ok!"},
        {Profi1024, "a.szx", true, 0, "Ok! (the Profi1024 model in Tovel's own chunks: other programs may refuse the file)"},
    };
    for (const Case& k : cases) {
        c().setModel(k.model);
        c().reset(ResetBasic128);
        if (k.withAy)
            c().ay.writeRegister(8, 15);
        std::string out;
        EXPECT_EQ(save(dir_ + k.name, &out), k.result) << k.line;
        EXPECT_EQ(out, "Saving " + dir_ + k.name + " : " + k.line + "\n");
    }
}

TEST_F(WholeSnapshot, Z80PackingRoundTrips)
{
    // The hard inputs of the scheme, in which ED ED starts a run: a page of ED, a pair of them,
    // one before a run, one as the last byte, and 600 equal bytes, more than the 255 a one-byte
    // count can hold.
    const Bytes cases[] = {
        filled(0xED),
        Bytes{0xED, 0xED},
        Bytes{0xED, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        Bytes{1, 2, 3, 0xED},
        Bytes(600, 7),
        Bytes{0xED, 0xED, 0xED, 0x01, 0xED},
    };
    for (const Bytes& data : cases) {
        const Bytes packed = packZ80(data.data(), data.size());
        Bytes back(data.size());
        // The result is the number of packed bytes used, so this also shows that nothing is left
        // over at the end.
        EXPECT_EQ(unpackZ80(packed.data(), packed.size(), back.data(), back.size()), long(packed.size()));
        EXPECT_EQ(back, data);
    }
    // The byte after a lone ED is written plainly, and only the other five zeros become a run. Had
    // all six been packed, the lone ED and the marker would stand as ED ED ED, and the third would
    // be read as the count.
    EXPECT_EQ(packZ80(Bytes{0xED, 0, 0, 0, 0, 0, 0}.data(), 7), (Bytes{0xED, 0, 0xED, 0xED, 5, 0}));
}

}  // namespace

namespace {

// Neither format says the same thing of PC while halted: the HALT is kept
// and runs again.
// Writers differ on where PC points while halted, so the standard fields
// hold PC on the HALT, which runs again; our .szx also keeps the processor
// as it was.
TEST_F(WholeSnapshot, AHaltedProcessorOpensOnItsHalt)
{
    for (const char* name : {"h.szx", "h.z80"}) {
        c().setModel(Pent128);
        c().reset(ResetBasic128);
        c().memory.ramPage(2)[0] = 0x76;  // HALT at 0x8000
        // The processor is set up as it stands while halted, with PC already past the HALT.
        c().cpu.pc = 0x8001;
        c().cpu.halted = 1;
        ASSERT_EQ(save(dir_ + name), 0);
        MachineImage image;
        std::string why;
        // Reads the file without a machine, to see what the standard fields say before any of our
        // own chunks can correct them.
        std::ifstream in(dir_ + name, std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), {}};
        // The third character tells h.szx from h.z80 and picks the reader.
        ASSERT_TRUE((name[2] == 's' ? readSzx : readZ80)(file, image, why)) << why;
        EXPECT_EQ(image.pc, 0x8000) << name;
        ASSERT_EQ(open(dir_ + name), 0);
        // The .szx brings back PC 0x8001 and the halted flag. The .z80 has only the standard
        // fields, so it opens at 0x8000, not halted, and runs the HALT once more.
        const bool whole = name[2] == 's';
        EXPECT_EQ(c().cpu.pc, whole ? 0x8001 : 0x8000) << name;
        EXPECT_EQ(c().cpu.halted, whole ? 1 : 0) << name;
    }
}

}  // namespace

namespace {

// A program that counts in RAM as fast as it can and counts its IM 2
// interrupts, keeping R at each: whatever differs in the machine's time
// shows in the counts.
void loadCounter(Computer& c)
{
    const uint8_t main[] = {0x31, 0x00, 0x90,        // LD SP,#9000
                            0xED, 0x5E,              // IM 2
                            0x3E, 0x90, 0xED, 0x47,  // LD I,#90
                            0xFB,                    // EI
                            0x21, 0x00, 0xC0,        // LD HL,#C000
                            0x34, 0x18, 0xFD};       // loop: INC (HL); JR loop
    // HL is saved because the main loop counts through it. A is overwritten freely, since the loop
    // never uses it.
    const uint8_t handler[] = {0xE5, 0x2A, 0x02, 0xC0, 0x23, 0x22, 0x02, 0xC0,  // PUSH HL; count at #C002
                               0xED, 0x5F, 0x32, 0x04, 0xC0,                    // LD A,R; LD (#C004),A
                               0xE1, 0xFB, 0xED, 0x4D};                          // POP HL; EI; RETI
    for (size_t k = 0; k < sizeof main; ++k)
        c.memory.writeByte(uint16_t(0x8000 + k), main[k]);
    for (size_t k = 0; k < sizeof handler; ++k)
        c.memory.writeByte(uint16_t(0x9191 + k), handler[k]);
    c.memory.writeByte(0x90FF, 0x91);
    c.memory.writeByte(0x9100, 0x91);
    c.cpu.pc = 0x8000;
}

std::vector<std::string> chunkIds(const Bytes& file)
{
    std::vector<std::string> ids;
    // Starts after the eight-byte file header and steps by the chunk's head and its size. The top
    // size byte is widened before its shift, which would otherwise overflow an int. A tail of
    // under eight bytes ends the walk.
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + (file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | size_t(file[at + 7]) << 24))
        ids.emplace_back(reinterpret_cast<const char*>(&file[at]), 4);
    return ids;
}

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// A tape of a header and a data block, as the deck holds it after F3.
TapeImage gameTape()
{
    // The word after the ten-character name is 0x012C, 300, which matches the data block below.
    // 0x8000 in the next word means no autostart line.
    const Bytes header = {0, 'g', 'a', 'm', 'e', ' ', ' ', ' ', ' ', ' ', ' ', 0x2C, 1, 0, 0x80, 0, 0};
    Bytes tap = tapBlock(0, header);
    const Bytes data = tapBlock(0xFF, Bytes(300, 0x5A));
    tap.insert(tap.end(), data.begin(), data.end());
    std::string why;
    std::optional<TapeImage> tape = readTapeFile(".tap", tap, why);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and an empty tape is returned.
    EXPECT_TRUE(tape) << why;
    return tape ? *tape : TapeImage{};
}

}  // namespace

// Whatever the machine is doing when the user saves, the state opens as the
// machine that was saved.
TEST_F(WholeSnapshot, EverySituationOpensAsTheMachineSaved)
{
    enum Situation { Plain, TapePlaying, TapeStopped, TapeLoaded, DiskCommand, SecondAy };
    // Indexed by Situation, so the order must follow the enum.
    const char* names[] = {"plain", "tape playing", "tape stopped", "tape loaded", "disk command", "second AY"};
    for (int model : {Pent128, Pent512, Scorp256, ATM512, Profi1024, Scorp1024}) {
        for (Situation s : {Plain, TapePlaying, TapeStopped, TapeLoaded, DiskCommand, SecondAy}) {
            SCOPED_TRACE(std::string(machineModelWord(model)) + ", " + names[s]);
            c().setModel(model);
            // Set afresh in every round, so TurboSound from a SecondAy round does not stay on for
            // the next model.
            support::reconfigure(c(), [&](MachineConfig& m) { m.sound.turboSound = s == SecondAy; });
            // Tape and disk outlive a reset, so both are taken out here to keep one situation from
            // leaking into the next.
            c().tape.eject();
            c().betaDisk.disks.ejectDisk(0);
            c().reset(ResetBasic128);
            loadCounter(c());
            c().runFrame(0, false);
            switch (s) {
            case Plain:
                break;
            case TapePlaying:
            case TapeStopped:
                c().tape.insert(gameTape(), "game.tap");
                c().tape.play();
                for (int f = 0; f < 30; ++f)
                    c().runFrame(0, false);
                if (s == TapeStopped)
                    c().tape.stop();
                break;
            case TapeLoaded:
                c().tape.insert(gameTape(), "game.tap");
                ASSERT_NE(c().tape.nextLoadable(), nullptr);
                // Moves the deck on past a block without play() ever being called.
                c().tape.skipLoaded();
                break;
            case DiskCommand:
                ASSERT_NE(createEmptyTrDosDisk(c().betaDisk.disks, 0, 2544), nullptr);
                // The disk controller's ports answer only while this flag is set. It is cleared
                // again after the command has started, and the seek goes on without it.
                c().memory.pagingFlags |= BetaPorts;
                c().bus.writePort(0xFF, 0x3C);
                // The target cylinder goes into the data register first, because the Seek command
                // written next takes it from there.
                c().bus.writePort(0x7F, 40);
                c().bus.writePort(0x1F, 0x18);  // Seek to cylinder 40: many steps
                c().runFrame(0, false);
                c().memory.pagingFlags &= ~BetaPorts;
                break;
            case SecondAy:
                c().ay.current = 1;
                c().ay.second.writeRegister(8, 0x0F);
                c().ay.second.writeRegister(0, 0x40);
                break;
            }
            c().runFrame(0, false);
            const std::vector<uint8_t> before = c().saveState();
            const uint32_t ticks = c().cpu.frameTicks;
            ASSERT_EQ(save(dir_ + "state.szx"), 0);
            const std::vector<std::string> ids = chunkIds(readBytes(dir_ + "state.szx"));
            // The saved machine simply runs on for 20 frames, and its RAM becomes the reference
            // for the reopened one.
            for (int f = 0; f < 20; ++f)
                c().runFrame(0, false);
            // Copies all RAM in one piece, which relies on the pages lying one after another in
            // memory.
            const Bytes ranOn(c().memory.ramPage(0), c().memory.ramPage(0) + Memory::RamPages * Page);

            c().tape.eject();
            c().reset(ResetBasic48);
            c().runFrame(0, false);
            std::string out;
            ASSERT_EQ(open(dir_ + "state.szx", &out), 0) << out;
            // Beyond the standard chunks the sound's phase and the like come back too.
            if (std::find(ids.begin(), ids.end(), "TOVL") != ids.end()) {
                // Only files with our own chunk promise every byte of state. For the others the
                // frame position and the run below have to be enough.
                EXPECT_TRUE(c().saveState() == before) << "the whole machine";
            }
            EXPECT_EQ(c().cpu.frameTicks, ticks);
            // The deck was emptied before the open, so a loaded tape here came out of the file.
            EXPECT_EQ(c().tape.loaded(), s == TapePlaying || s == TapeStopped || s == TapeLoaded);
            for (int f = 0; f < 20; ++f)
                c().runFrame(0, false);
            const Bytes reRan(c().memory.ramPage(0), c().memory.ramPage(0) + Memory::RamPages * Page);
            // The counter loop turns any shift in time into different bytes, so equal RAM means
            // the same instructions ran between the same interrupts.
            EXPECT_TRUE(reRan == ranOn) << "runs on the same";
        }
    }
}

// A Pentagon 128 or 512 or a Scorpion 256 doing nothing the standard chunks
// cannot hold is saved in those alone, which other programs open; anything
// more says so once.
TEST_F(WholeSnapshot, OnlyWhatTheStandardCannotHoldGoesInOurOwnChunks)
{
    struct Case {
        int model;
        bool cache;
        const char* says;  // after "Saving NAME : "
    };
    const Case cases[] = {
        {Pent128, false, "Ok!\n"},
        {Pent512, false, "Ok!\n"},
        {Scorp256, false, "Ok!\n"},
        {Pent128, true, "Ok! (the cache in Tovel's own chunks: other programs may refuse the file)\n"},
        {ATM512, false, "Ok! (the ATM512 model in Tovel's own chunks: other programs may refuse the file)\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(machineModelWord(k.model));
        c().setModel(k.model);
        support::reconfigure(c(), [](MachineConfig& m) { m.sound.turboSound = false; });
        c().tape.eject();
        c().reset(ResetBasic128);
        loadCounter(c());
        if (k.cache)
            c().memory.pagingFlags |= CacheOn;
        // A tape in the deck goes into the TAPE chunk, one of the standard ones, so it must not
        // bring in our own.
        c().tape.insert(gameTape(), "game.tap");
        for (int f = 0; f < 3; ++f)
            c().runFrame(0, false);
        std::string out;
        ASSERT_EQ(save(dir_ + "std.szx", &out), 0);
        EXPECT_EQ(out, "Saving " + dir_ + "std.szx : " + k.says);
        // Ids with zero bytes need their length given, or the string would end at the first zero
        // and never match.
        const std::vector<std::string> standard = {"CRTR", "Z80R", "SPCR", "RAMP", std::string("AY\0\0", 4),
                                                   "KEYB", std::string("JOY\0", 4), "B128", "TAPE"};
        bool onlyStandard = true;
        for (const std::string& id : chunkIds(readBytes(dir_ + "std.szx")))
            onlyStandard &= std::find(standard.begin(), standard.end(), id) != standard.end();
        // The message and the contents must agree: the plain "Ok!" exactly when no chunk of our
        // own is in the file.
        EXPECT_EQ(onlyStandard, k.says == std::string("Ok!\n"));
        c().memory.pagingFlags &= ~CacheOn;
    }
}

// The frame's T-state is kept: a state saved with the interrupt due takes
// it before any instruction, in .szx and .z80 alike.
TEST_F(WholeSnapshot, TheFramePositionIsKept)
{
    for (const char* name : {"t.szx", "t.z80"}) {
        SCOPED_TRACE(name);
        c().setModel(Pent128);
        c().reset(ResetBasic128);
        loadCounter(c());
        for (int f = 0; f < 3; ++f)
            c().runFrame(0, false);
        c().cpu.frameTicks = 12345;
        ASSERT_EQ(save(dir_ + name), 0);
        // Moves the position away, so that 12345 can only come from the file.
        c().cpu.frameTicks = 0;
        ASSERT_EQ(open(dir_ + name), 0);
        EXPECT_EQ(c().cpu.frameTicks, 12345u);
    }
    // Another program's state at the frame's end: the handler runs first.
    Bytes regs = szxRegisters();
    // PC is the twelfth word of the chunk, at offset 22. Offset 28, set next, is the interrupt
    // mode.
    put16(regs, 22, 0x8000);  // PC
    regs[28] = 1;             // IM 1
    // Four bytes, low one first: 0x00011800 is 71680, the full length of the frame, so the next
    // interrupt is due at once.
    regs[29] = 0x00, regs[30] = 0x18, regs[31] = 0x01, regs[32] = 0;  // T-state 71680
    Bytes f = {'Z', 'X', 'S', 'T', 1, 4, 7, 0};
    appendChunk(f, "Z80R", regs);
    Bytes page2(Page, 0);
    page2[0] = 0x18, page2[1] = 0xFE;  // JR $
    appendChunk(f, "RAMP", szxPage(2, page2, false));
    ASSERT_EQ(open(write("due.szx", f)), 0);
    EXPECT_EQ(c().cpu.frameTicks, uint32_t(settings.ticksPerFrame));
    c().runFrame(0, false);
    EXPECT_EQ(c().cpu.pc, 0x0038) << "the interrupt, with no instruction before it";
    // The return address on the stack is the PC from the file, so the interrupt was taken at the
    // program's first address.
    EXPECT_EQ(c().memory.readByte(c().cpu.sp) | c().memory.readByte(uint16_t(c().cpu.sp + 1)) << 8, 0x8000);
}

// States saved by earlier builds must open in every later one: both with a
// tape playing, the first from before the tape itself went into the file,
// which opens with the deck as it was.
TEST_F(WholeSnapshot, StatesSavedByEarlierBuildsOpen)
{
    const std::string fixtures = std::string(TOVEL_SOURCE_DIR) + "/tests/fixtures/states/";
    for (const char* name : {"tape-playing-2026-12.szx", "tape-inside-2026-12.szx"}) {
        SCOPED_TRACE(name);
        // Starts from another model than the one in the files, so the Pent128 below shows that the
        // load really switched it.
        c().setModel(Scorp256);
        c().tape.eject();
        std::string out;
        ASSERT_EQ(open(fixtures + name, &out), 0) << out;
        EXPECT_EQ(c().memory.model(), Pent128);
        // The sixth character is 'i' only in the "tape-inside" name. The other file carries no
        // tape and must leave the ejected deck empty.
        EXPECT_EQ(c().tape.loaded(), name[5] == 'i') << "the tape in the file";
        EXPECT_EQ(c().tape.playing(), name[5] == 'i');
    }
}

// States of each model and of the devices whose records our own chunks
// carry, saved by the build of 2026-12 from the seeds beside them: each
// opens as its model, with its registers and its device's state, and runs
// on. A seed loops at #8000 with SP at #7FF0.
TEST_F(WholeSnapshot, DeviceStatesSavedByEarlierBuildsOpen)
{
    struct Case {
        const char* file;
        int model;
        bool looping;  // the seed's loop, not the ROM loading a tape
        bool turbo;    // saved with TurboSound on, as it must be opened
        // A plain function pointer, so the lambdas in the table can capture nothing and get the
        // machine as their argument.
        void (*check)(Computer&);
    };
    const Case cases[] = {
        {"atm512-2026-12.szx", ATM512, true, false,
         [](Computer& m) {
             EXPECT_EQ(m.memory.ramPage(11)[0], 0xA5);
             // Reading the same byte through the address space also needs the right page mapped,
             // which the look at the page itself does not show.
             EXPECT_EQ(m.memory.readByte(0xC000), 0xA5) << "page 11 at #C000";
         }},
        {"scorp1024-2026-12.szx", Scorp1024, true, false,
         [](Computer& m) {
             EXPECT_EQ(m.memory.ramPage(25)[0], 0x5A);
             EXPECT_EQ(m.memory.readByte(0xC000), 0x5A) << "page 25 at #C000";
         }},
        {"profi1024-disk-2026-12.szx", Profi1024, true, false,
         [](Computer& m) {
             EXPECT_EQ(m.memory.readByte(0xC000), 0x77) << "page 9 at #C000";
             EXPECT_EQ(m.memory.portDFFD, 0x21);
             // The seek has to be still running after the load, with its target cylinder, 80, in
             // the data register.
             EXPECT_NE(m.betaDisk.controller.state, WD1793::Idle) << "the seek under way";
             EXPECT_EQ(m.betaDisk.controller.dataReg, 80);
         }},
        {"turbosound-2026-12.szx", Pent128, true, true,
         [](Computer& m) {
             EXPECT_EQ(m.ay.current, 1) << "the second AY selected";
             EXPECT_EQ(m.ay.second.regs[8], 15);
             EXPECT_EQ(m.ay.second.regs[0], 0x55);
             EXPECT_EQ(m.ay.second.regs[1], 0x01);
             EXPECT_EQ(m.ay.chip.regs[8], 0) << "the first AY untouched";
         }},
        {"dma-2026-12.szx", Pent128, true, false,
         [](Computer& m) {
             EXPECT_EQ(m.dma.volume[0], 0x3Fu);
             EXPECT_EQ(m.dma.baseAddress[0], 0xC000u);
             EXPECT_EQ(m.dma.baseCount[0], 0x0FFFu);
             EXPECT_EQ(m.dma.mask & 1, 0u) << "channel 0 unmasked";
             EXPECT_EQ(m.dma.counters[0][0].reload, 0x40u);
         }},
        {"pent512-tape-2026-12.szx", Pent512, false, false,
         [](Computer& m) {
             EXPECT_TRUE(m.tape.loaded());
             EXPECT_TRUE(m.tape.playing());
             EXPECT_EQ(m.tape.player().position(), 0u) << "within the header block";
         }},
    };
    const std::string fixtures = std::string(TOVEL_SOURCE_DIR) + "/tests/fixtures/states/";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        c().setModel(Scorp256);
        // Set before the open, because loading a state does not change the user's choice of sound
        // hardware but expects it to match.
        support::reconfigure(c(), [&](MachineConfig& m) { m.sound.turboSound = k.turbo; });
        c().tape.eject();
        std::string out;
        ASSERT_EQ(open(fixtures + k.file, &out), 0) << out;
        EXPECT_EQ(c().memory.model(), k.model);
        k.check(c());
        if (k.looping) {
            EXPECT_EQ(c().cpu.sp, 0x7FF0);
            // PC is taken from the loaded state, not written down here. A JR to itself comes back
            // to the same address, so a whole frame must leave it unchanged.
            const uint16_t loop = c().cpu.pc;
            EXPECT_EQ(c().memory.readByte(loop), 0x18) << "JR $";
            c().runFrame(0, false);
            EXPECT_EQ(c().cpu.pc, loop) << "runs on in its loop";
        } else {
            // With the ROM busy loading there is no fixed PC to compare, so it is enough that time
            // passes and the tape keeps playing.
            const uint64_t before = c().cpu.totalTicks;
            c().runFrame(0, false);
            EXPECT_GT(c().cpu.totalTicks, before);
            EXPECT_TRUE(c().tape.playing()) << "the tape plays on";
        }
    }
}

// A state whose record only a later build reads is refused, naming the
// device and both versions, with the machine and its model as they were.
TEST_F(WholeSnapshot, AStateOfALaterBuildIsRefusedWithTheMachineAsItWas)
{
    MachineImage m = captureMachine(c());
    // Names another model than the machine has, so a refusal that came too late would leave its
    // mark.
    m.model = Pent512;
    std::vector<support::SavedRecord> records = support::recordsOf(m.devices);
    // One more than this build writes, the smallest version it must refuse. Every other record
    // stays readable, so the DMA alone is to blame.
    const int version = c().dma.stateVersion() + 1;
    for (support::SavedRecord& r : records)
        if (r.name == "DMA")
            r.version = uint16_t(version);
    m.devices = support::versioned(records);
    Bytes file;
    writeSzx(m, file, true);
    const std::string path = write("later.szx", file);

    // Changed after the image was taken, so the machine differs from the file and a partly applied
    // load shows.
    c().cpu.pc = 0x1234;
    const std::vector<uint8_t> before = c().saveState();
    std::string out;
    EXPECT_NE(open(path, &out), 0);
    EXPECT_NE(out.find("Wrong file! (the DMA's state is version " + std::to_string(version) +
                       ", this build reads up to " + std::to_string(version - 1) + ")"),
              std::string::npos)
        << out;
    EXPECT_TRUE(c().saveState() == before);
    EXPECT_EQ(settings.memoryModel, Scorp256);
}

// A tape an .szx names by its file goes into the deck at its block; a tape
// whose file is gone leaves the deck empty and says so.
TEST_F(WholeSnapshot, ALinkedTapeIsReadOrSaidToBeGone)
{
    const Bytes header = {0, 'n', 'a', 'm', 'e', ' ', ' ', ' ', ' ', ' ', ' ', 10, 0, 0, 0x80, 0, 0};
    Bytes tap = tapBlock(0, header);
    const Bytes data = tapBlock(0xFF, Bytes(10, 1));
    tap.insert(tap.end(), data.begin(), data.end());
    write("linked.tap", tap);
    Bytes f = szxFile();
    // The flags word stays zero, which marks a link: what follows the 28 bytes is a file name and
    // not the tape itself.
    Bytes chunk(28, 0);
    put16(chunk, 0, 1);  // the second block
    const std::string name = "linked.tap";
    // The field that holds the stored size of an embedded tape holds the length of the name here.
    chunk[8] = uint8_t(name.size());
    chunk.insert(chunk.end(), name.begin(), name.end());
    appendChunk(f, "TAPE", chunk);
    const std::string path = write("linked.szx", f);

    c().tape.eject();
    std::string out;
    ASSERT_EQ(open(path, &out), 0) << out;
    ASSERT_TRUE(c().tape.loaded()) << "from the snapshot's folder";
    // Positions count from 0, so 1 is the data block, as the chunk asked.
    EXPECT_EQ(c().tape.player().position(), 1u);
    EXPECT_EQ(c().tape.blockCount(), 2u);

    // The deck still holds the tape from the first open. The second open must therefore empty it,
    // not just fail to fill it.
    std::remove((dir_ + "linked.tap").c_str());
    ASSERT_EQ(open(path, &out), 0) << "the machine opens without its tape";
    EXPECT_NE(out.find("Tape " + dir_ + "linked.tap is not there (No such file or directory): the deck is empty"),
              std::string::npos)
        << out;
    EXPECT_FALSE(c().tape.loaded());
}
