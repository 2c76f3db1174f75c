/*
 * Checks how Memory maps 16K RAM pages and ROM slots into the address space, driven by port
 * writes, reset targets, paging flags and the switchable cache. The fixture puts a freshly stamped
 * Memory on a bus; a test then writes ports through that bus and reads bytes back to learn which
 * page has appeared. Flags that a test sets by hand reach the ROM slot number only through
 * applyPaging, so such tests call it before looking. The panel tests draw the expected picture
 * into a second frame buffer and compare whole frames. The last test covers how sanitizeSettings
 * treats cache sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus/IOManager.h"
#include "config/Settings.h"
#include "devices/Memory.h"
#include "support/FakeDevice.h"
#include "video/FrameBuffer.h"

namespace {

// Every RAM page and ROM slot carries its own number in its first two bytes
// (and its last), so a read tells which page sits behind an address.
class MemoryTest : public ::testing::Test {
protected:
    // Builds a new Memory for one case and replaces the previous one, so loops over cases start
    // with no leftover port values. The stamps go in after resetTo and are written straight into
    // the pages, which also works for ROM, where writeByte would have no effect.
    Memory& make(int model, int resetTo = ResetBasic128, int cacheSize = 8192)
    {
        // The bus was given a raw pointer, so the old device has to leave it before the assignment
        // below destroys that object.
        if (mem_)
            bus_.removeDevice(mem_.get(), false);
        mem_ = std::make_unique<Memory>();
        mem_->configure(model, cacheSize);
        mem_->resetTo(resetTo);
        bus_.addDevice(mem_.get(), false);
        // The second byte marks the kind of page: 0x00 for RAM, 0xEE for ROM. The last byte lets a
        // read at 0xFFFF confirm that the same page reaches to the end of its slot.
        for (int n = 0; n < Memory::RamPages; ++n) {
            mem_->ramPage(n)[0] = uint8_t(n);
            mem_->ramPage(n)[1] = 0x00;
            mem_->ramPage(n)[Memory::PageSize - 1] = uint8_t(n);
        }
        for (int n = 0; n < Memory::RomSlots; ++n) {
            mem_->romPage(n)[0] = uint8_t(0xA0 + n);
            mem_->romPage(n)[1] = 0xEE;
        }
        return *mem_;
    }

    // Which RAM page is behind 0x8000 or 0xC000.
    int pageAt(uint16_t base) const { return mem_->readByte(base); }
    // What is behind 0x0000: 0-3 a ROM slot, 100 + n RAM page n.
    int bottom() const
    {
        // ROM slot 2 reads 0xA2 then 0xEE and gives 2; RAM page 0 reads 0 then 0x00 and gives 100.
        // The result means nothing while the cache covers address 0, because cache bytes carry no
        // stamp.
        const uint8_t b = mem_->readByte(0);
        return mem_->readByte(1) == 0xEE ? b - 0xA0 : 100 + b;
    }

    IOManager bus_;
    std::unique_ptr<Memory> mem_;
};

struct PagingCase {
    const char* what;
    int model;
    // Port and value pairs, sent in this order after a reset to Basic128.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int pageC000;
    int page8000;
    int bottom;  // 0-3 ROM slot, 100 + n RAM page n
};

TEST_F(MemoryTest, PortWritesMapThePagesOfEachModel)
{
    // Page numbers are put together from several registers. Pent512 with 0xC1 takes 1 from the low
    // bits and 3 from bits 6-7, so 3 * 8 + 1 = 25. Scorp1024 with #1FFD = 0xD0 and #7FFD = 0x07
    // adds 8 for bit 4, 3 * 16 for bits 6-7 and 7 from #7FFD, which makes 63. The last two rows
    // use ports that share only clear bits 15 and 1 with 0x7FFD.
    const std::vector<PagingCase> cases = {
        {"pent128 page 7 and 48K ROM", Pent128, {{0x7FFD, 0x17}}, 7, 2, 1},
        {"pent128 ignores bits 6-7", Pent128, {{0x7FFD, 0xC1}}, 1, 2, 0},
        {"pent128 ignores #1FFD as #7FFD", Pent128, {{0x1FFD, 0x03}}, 3, 2, 0},
        {"pent512 bits 6-7", Pent512, {{0x7FFD, 0xC1}}, 25, 2, 0},
        {"pent512 top page", Pent512, {{0x7FFD, 0xC7}}, 31, 2, 0},
        {"pent512 bit 6 alone", Pent512, {{0x7FFD, 0x40}}, 8, 2, 0},
        {"scorp256 #1FFD bit 4", Scorp256, {{0x1FFD, 0x10}, {0x7FFD, 0x03}}, 11, 2, 0},
        {"scorp256 RAM at 0", Scorp256, {{0x1FFD, 0x01}}, 0, 2, 100},
        {"scorp256 System ROM", Scorp256, {{0x1FFD, 0x02}}, 0, 2, 3},
        {"scorp256 RAM wins over System", Scorp256, {{0x1FFD, 0x03}}, 0, 2, 100},
        {"scorp256 ignores bits 6-7", Scorp256, {{0x1FFD, 0xD0}, {0x7FFD, 0x07}}, 15, 2, 0},
        {"scorp256 ignores #7FFD bits 6-7", Scorp256, {{0x7FFD, 0xC1}}, 1, 2, 0},
        {"scorp1024 bits 4, 6, 7", Scorp1024, {{0x1FFD, 0xD0}, {0x7FFD, 0x07}}, 63, 2, 0},
        {"scorp1024 bit 6", Scorp1024, {{0x1FFD, 0x40}, {0x7FFD, 0x02}}, 18, 2, 0},
        {"scorp1024 RAM at 0", Scorp1024, {{0x1FFD, 0x01}}, 0, 2, 100},
        {"atm512 #FDFD", ATM512, {{0xFDFD, 0x03}, {0x7FFD, 0x05}}, 29, 2, 0},
        {"atm512 #FDFD high bits ignored", ATM512, {{0xFDFD, 0xFC}, {0x7FFD, 0x05}}, 5, 2, 0},
        {"atm512 ignores #DFFD", ATM512, {{0xDFFD, 0x07}}, 0, 2, 0},
        {"profi #DFFD page bits", Profi1024, {{0xDFFD, 0x07}, {0x7FFD, 0x07}}, 63, 2, 0},
        {"profi #DFFD bit 4 RAM at 0", Profi1024, {{0xDFFD, 0x10}}, 0, 2, 100},
        {"profi #DFFD bit 6 page 6 at 0x8000", Profi1024, {{0xDFFD, 0x40}}, 0, 6, 0},
        {"profi ignores #FDFD", Profi1024, {{0xFDFD, 0x03}}, 0, 2, 0},
        {"profi ignores #1FFD as #7FFD", Profi1024, {{0x1FFD, 0x02}}, 2, 2, 0},
        {"unknown model behaves as pent128", 9, {{0x7FFD, 0xC1}, {0xDFFD, 0x07}}, 1, 2, 0},
        {"#7FFD by two lines", Pent128, {{0x0000, 0x04}}, 4, 2, 0},
        {"#7FFD by two lines, odd", Pent128, {{0x7FF1, 0x13}}, 3, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.model);
        for (auto [port, value] : c.writes)
            bus_.writePort(port, value);
        // The page number held by Memory and the bytes actually readable are checked separately,
        // since either could change without the other.
        EXPECT_EQ(mem_->pageC000, c.pageC000);
        EXPECT_EQ(pageAt(0xC000), c.pageC000);
        EXPECT_EQ(pageAt(0xFFFF), c.pageC000);
        EXPECT_EQ(pageAt(0x8000), c.page8000);
        EXPECT_EQ(pageAt(0x4000), 5);
        EXPECT_EQ(bottom(), c.bottom);
    }
}

// A true result from writePort means that Memory leaves the write to other devices. Ports 0x7FFF
// and 0x00FE have bit 1 set and 0xFFFD has bit 15 set, so none of them is taken as #7FFD, while
// 0x3FFD has both clear and is.
TEST_F(MemoryTest, PortsThatAreNotMemoryPortsArePassedOn)
{
    struct Case {
        int model;
        uint16_t port;
        bool passed;
    };
    const Case cases[] = {
        {Pent128, 0x7FFF, true},  {Pent128, 0x00FE, true},  {Pent128, 0x7FFD, false}, {Pent128, 0x3FFD, false},
        {Pent128, 0xFFFD, true},  {Pent128, 0xBFFD, true},  {Pent128, 0xDFFD, true},  {Pent128, 0xFDFD, true},
        {Profi1024, 0xDFFD, false}, {ATM512, 0xFDFD, false}, {ATM512, 0xDFFD, true},
        {Scorp256, 0x1FFD, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        make(c.model);
        // Called directly and not through the bus, because the return value is what is being
        // tested.
        EXPECT_EQ(mem_->writePort(c.port, 0), c.passed);
    }
}

TEST_F(MemoryTest, LockBitFreezes7FFDButNotTheOtherPorts)
{
    make(Scorp256);
    // 0x21 is page 1 plus the lock bit 0x20. The write that sets the lock still takes effect
    // itself.
    bus_.writePort(0x7FFD, 0x21);
    EXPECT_EQ(pageAt(0xC000), 1);
    bus_.writePort(0x7FFD, 0x04);
    // A zero would clear the lock bit if it were let through, so this shows that software cannot
    // unlock the port by writing to it.
    bus_.writePort(0x7FFD, 0x00);
    EXPECT_EQ(pageAt(0xC000), 1);
    EXPECT_EQ(mem_->port7FFD, 0x21);
    // The locked write is still consumed.
    EXPECT_FALSE(mem_->writePort(0x7FFD, 0x02));
    // Bit 4 of #1FFD adds 8 to the page that the locked #7FFD still holds: 8 + 1 = 9.
    bus_.writePort(0x1FFD, 0x10);
    EXPECT_EQ(pageAt(0xC000), 9);

    // A reset lifts the lock, so the next write pages normally again.
    mem_->reset();
    bus_.writePort(0x7FFD, 0x04);
    EXPECT_EQ(pageAt(0xC000), 4);
}

TEST_F(MemoryTest, LockedWritesDoNotReachLaterDevices)
{
    make(Pent128);
    FakeDevice later;
    // The second argument differs from the one Memory was added with, which places this device
    // behind it on the bus.
    bus_.addDevice(&later, true);
    bus_.writePort(0x7FFD, 0x20);
    bus_.writePort(0x7FFD, 0x07);
    EXPECT_TRUE(later.writes.empty());
    // Memory passes this port on, which proves that the fake device is connected and that the
    // empty list above was no accident.
    bus_.writePort(0x00FE, 0x07);
    EXPECT_EQ(later.writes.size(), 1u);
}

TEST_F(MemoryTest, ScreenPagePointerFollowsBit3)
{
    make(Pent128);
    // The pointer to the pointer is fetched once and kept. Its holder must see later screen
    // switches without asking again, so Memory has to update the pointer in place.
    uint8_t* const* screen = mem_->screenPagePointer();
    EXPECT_EQ(*screen, mem_->ramPage(5));
    bus_.writePort(0x7FFD, 0x08);
    EXPECT_EQ(*screen, mem_->ramPage(7));
    EXPECT_EQ(pageAt(0xC000), 0);
    // Page 7 is now at 0xC000, yet the screen returns to page 5: bit 3 alone decides, not the page
    // that is mapped.
    bus_.writePort(0x7FFD, 0x07);
    EXPECT_EQ(*screen, mem_->ramPage(5));
}

TEST_F(MemoryTest, RomIsReadOnlyRamIsWritable)
{
    make(Pent128);
    mem_->writeByte(0x0000, 0x55);
    EXPECT_EQ(mem_->readByte(0x0000), 0xA0);
    EXPECT_EQ(mem_->romPage(0)[0], 0xA0);
    // First and last byte of the three RAM slots, to catch a mapping that is wrong at a boundary.
    const uint16_t addrs[] = {0x4000, 0x7FFF, 0x8000, 0xBFFF, 0xC000, 0xFFFF};
    for (uint16_t a : addrs) {
        mem_->writeByte(a, 0x5A);
        EXPECT_EQ(mem_->readByte(a), 0x5A) << a;
    }
    EXPECT_EQ(mem_->ramPage(5)[0], 0x5A);
    EXPECT_EQ(mem_->ramPage(2)[0x3FFF], 0x5A);
    EXPECT_EQ(mem_->ramPage(0)[0], 0x5A);

    // Page 0 is paged out and back in. Its first byte is now 0x5A and no longer its stamp, so
    // finding 0x5A again shows that the contents stayed with the page.
    bus_.writePort(0x7FFD, 0x03);
    EXPECT_EQ(pageAt(0xC000), 3);
    bus_.writePort(0x7FFD, 0x00);
    EXPECT_EQ(mem_->readByte(0xC000), 0x5A);
}

TEST_F(MemoryTest, RamAtZeroIsWritable)
{
    make(Scorp256);
    bus_.writePort(0x1FFD, 0x01);
    EXPECT_EQ(mem_->currentRomSlot(), Memory::SlotRam0);
    mem_->writeByte(0x1234, 0x77);
    EXPECT_EQ(mem_->ramPage(0)[0x1234], 0x77);
    EXPECT_EQ(mem_->readByte(0x1234), 0x77);
}

TEST_F(MemoryTest, PageAccessorsRejectNumbersOutOfRange)
{
    make(Pent128);
    EXPECT_EQ(mem_->romPage(-1), nullptr);
    EXPECT_EQ(mem_->romPage(4), nullptr);
    EXPECT_NE(mem_->romPage(3), nullptr);
    EXPECT_EQ(mem_->ramPage(-1), nullptr);
    EXPECT_EQ(mem_->ramPage(256), nullptr);
    // Pages lie one after another in a single block, so page n starts n * PageSize bytes after
    // page 0.
    EXPECT_EQ(mem_->ramPage(255), mem_->ramPage(0) + 255 * Memory::PageSize);
}

struct ResetCase {
    int target;
    int flags;
    int port7FFD;
    int slot;
    // -1 skips the check of the bytes at 0, as for the cache, which has no stamps.
    int bottom;
};

TEST_F(MemoryTest, ResetTargets)
{
    const ResetCase cases[] = {
        {ResetBasic128, 0, 0x00, 0, 0},
        {ResetBasic48, TrDosArmed, 0x10, 1, 1},
        {ResetTrDos, TrDos | BetaPorts | ShadowRom, 0x10, 2, 2},
        {ResetSystem, ForceSystem | BetaPorts | ShadowRom, 0x00, 3, 3},
        {ResetCache, CacheOn, 0x00, Memory::SlotCache, -1},
        {ResetRam, 0, 0x00, Memory::SlotRam0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The machine is reset to the target twice: once here, and again below after its state has
        // been disturbed. The second reset must give the same result as a clean start.
        make(Pent128, c.target);
        bus_.writePort(0x7FFD, 0x07);  // leave a trace that the reset must clear
        mem_->pagingFlags |= ShadowRom;
        mem_->resetTo(c.target);
        EXPECT_EQ(mem_->pagingFlags, c.flags);
        EXPECT_EQ(mem_->port7FFD, c.port7FFD);
        EXPECT_EQ(mem_->currentRomSlot(), c.slot);
        EXPECT_EQ(pageAt(0xC000), 0);
        if (c.bottom >= 0) {
            EXPECT_EQ(bottom(), c.bottom);
        }
    }
}

TEST_F(MemoryTest, ResetToRamKeepsPageZeroWritableAcross7FFDWrites)
{
    make(Pent128, ResetRam);
    mem_->writeByte(0x0005, 0xC9);
    EXPECT_EQ(mem_->readByte(0x0005), 0xC9);
    // 0x13 has the ROM bit 0x10 set, which would normally bring in slot 1. After a reset to RAM it
    // moves only the page at 0xC000, and a program at address 0 stays in place.
    bus_.writePort(0x7FFD, 0x13);
    EXPECT_EQ(mem_->currentRomSlot(), Memory::SlotRam0);
    EXPECT_EQ(mem_->readByte(0x0005), 0xC9);
    EXPECT_FALSE(mem_->pagingFlags & TrDosArmed) << "no 48K BASIC below, so 0x3Dxx is the program's own";
    mem_->resetTo(ResetBasic128);
    EXPECT_EQ(bottom(), 0);
}

TEST_F(MemoryTest, ResetClearsAllPortsAndKeepsContents)
{
    make(Scorp1024);
    // 0xD3 gives 8 + 48 and also sets the RAM-at-0 and System bits; 0x27 below adds page 7 and the
    // lock. The byte therefore lands in page 63, and the reset has to undo every one of these
    // settings.
    bus_.writePort(0x1FFD, 0xD3);
    bus_.writePort(0x7FFD, 0x27);
    mem_->writeByte(0xC000, 0x42);
    mem_->reset();
    EXPECT_EQ(mem_->port1FFD, 0);
    EXPECT_EQ(mem_->port7FFD, 0);
    EXPECT_EQ(bottom(), 0);
    EXPECT_EQ(mem_->ramPage(63)[0], 0x42);
}

// With TrDos set, bit 4 of #7FFD chooses slot 2 or slot 3; ForceSystem gives slot 3 whatever that
// bit says. applyPaging also works out TrDosArmed afresh: it is on when bit 4 is set and TrDos is
// not, and a stale one is cleared, as the last row shows.
TEST_F(MemoryTest, TrDosFlagsPageTheirRoms)
{
    struct Case {
        int flags;
        int port7FFD;
        int slot;
        int expectFlags;
    };
    const Case cases[] = {
        {TrDos, 0x10, 2, TrDos | BetaPorts | ShadowRom},
        {TrDos, 0x00, 3, TrDos | BetaPorts | ShadowRom},
        {ForceSystem, 0x10, 3, ForceSystem | BetaPorts | ShadowRom | TrDosArmed},
        {TrDos | ForceSystem, 0x10, 3, TrDos | ForceSystem | BetaPorts | ShadowRom},
        {0, 0x10, 1, TrDosArmed},
        {TrDosArmed, 0x00, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        make(Pent128);
        bus_.writePort(0x7FFD, c.port7FFD);
        // Replaces the flags that the port write left behind, so the expected ones come from
        // applyPaging alone.
        mem_->pagingFlags = c.flags;
        mem_->applyPaging();
        EXPECT_EQ(mem_->currentRomSlot(), c.slot);
        EXPECT_EQ(bottom(), c.slot);
        EXPECT_EQ(mem_->pagingFlags, c.expectFlags);
    }
}

// These register bits open the disk ports without paging a shadow ROM: BetaPorts is set while
// ShadowRom stays clear, and on Profi1024 the ROM at 0 does not change.
TEST_F(MemoryTest, ScorpionAndProfiOpenTheDiskPorts)
{
    make(Scorp256);
    bus_.writePort(0x1FFD, 0x02);
    EXPECT_TRUE(mem_->pagingFlags & BetaPorts);
    EXPECT_FALSE(mem_->pagingFlags & ShadowRom);
    make(Profi1024);
    bus_.writePort(0xDFFD, 0x20);
    EXPECT_TRUE(mem_->pagingFlags & BetaPorts);
    EXPECT_EQ(bottom(), 0);
}

TEST_F(MemoryTest, CachePortsSwitchTheCacheOverTheRom)
{
    make(Pent128);
    uint8_t v = 0;
    // Reading the port is itself the switch: 0xFB turns the cache on and 0x7B turns it off. The
    // high byte may vary, as 0x127B shows below.
    EXPECT_TRUE(mem_->readPort(0x00FB, &v));
    EXPECT_EQ(v, 0xFF);
    EXPECT_TRUE(mem_->pagingFlags & CacheOn);
    // The switch acts at once; the slot number follows at the next paging.
    mem_->writeByte(0x0000, 0x11);
    mem_->writeByte(0x1FFF, 0x22);
    // The default cache holds 8192 bytes and ends at 0x1FFF, so this address still belongs to the
    // ROM.
    mem_->writeByte(0x2000, 0x33);
    EXPECT_EQ(mem_->readByte(0x0000), 0x11);
    EXPECT_EQ(mem_->readByte(0x1FFF), 0x22);
    EXPECT_EQ(mem_->readByte(0x2000), mem_->romPage(0)[0x2000]);
    EXPECT_EQ(mem_->romPage(0)[0], 0xA0);
    EXPECT_EQ(mem_->cache[0x1FFF], 0x22);
    EXPECT_EQ(mem_->currentRomSlot(), 0);
    mem_->applyPaging();
    EXPECT_EQ(mem_->currentRomSlot(), Memory::SlotCache);

    // Cleared so that the 0xFF below can only come from the second read.
    v = 0;
    EXPECT_TRUE(mem_->readPort(0x127B, &v));
    EXPECT_EQ(v, 0xFF);
    EXPECT_FALSE(mem_->pagingFlags & CacheOn);
    EXPECT_EQ(bottom(), 0);

    EXPECT_FALSE(mem_->readPort(0x00FA, &v));
    EXPECT_FALSE(mem_->readPort(0x00FE, &v));
}

TEST_F(MemoryTest, CacheOverRamPageZeroLetsWritesPastTheCacheReachTheRam)
{
    make(Scorp256);
    bus_.writePort(0x1FFD, 0x01);
    uint8_t v;
    mem_->readPort(0xFB, &v);
    // 0x3000 lies past the 8K cache and reaches RAM page 0, while 0x0100 lies inside it and leaves
    // that RAM byte at zero.
    mem_->writeByte(0x3000, 0x99);
    EXPECT_EQ(mem_->ramPage(0)[0x3000], 0x99);
    mem_->writeByte(0x0100, 0x98);
    EXPECT_EQ(mem_->ramPage(0)[0x0100], 0x00);
    EXPECT_EQ(mem_->cache[0x0100], 0x98);
}

TEST_F(MemoryTest, CacheSizeZeroOrNegativeDisablesThePorts)
{
    for (int size : {0, -1, -100000}) {
        make(Pent128, ResetBasic128, size);
        uint8_t v = 0x12;
        EXPECT_FALSE(mem_->readPort(0x00FB, &v));
        // A port that is not answered must leave the caller's value alone.
        EXPECT_EQ(v, 0x12);
        EXPECT_FALSE(mem_->pagingFlags & CacheOn);
        // Even with the flag forced on, nothing of the cache is reachable.
        mem_->pagingFlags |= CacheOn;
        mem_->writeByte(0x0000, 0x44);
        EXPECT_EQ(bottom(), 0);
    }
}

TEST_F(MemoryTest, CacheLargerThanItsRamIsBoundedTo16K)
{
    // The largest int is included to show that the bound holds without overflow; 16384 is the
    // biggest size that fits below 0x4000.
    for (int size : {16384, 16385, 65536, 0x7FFFFFFF}) {
        SCOPED_TRACE(size);
        make(Pent128, ResetCache, size);
        EXPECT_EQ(mem_->cacheLimit(), 16384u);
        for (uint16_t a : {uint16_t(0x0000), uint16_t(0x3FFF)}) {
            mem_->writeByte(a, 0x66);
            EXPECT_EQ(mem_->readByte(a), 0x66);
        }
        EXPECT_EQ(mem_->cache[0x3FFF], 0x66);
        // The rest of the address space is untouched by the cache.
        EXPECT_EQ(pageAt(0x4000), 5);
        mem_->writeByte(0x4000, 0x05);
        EXPECT_EQ(mem_->ramPage(5)[0], 0x05);
    }
}

TEST_F(MemoryTest, ProfiPanelStillNamesPage2)
{
    make(Profi1024);
    bus_.writePort(0xDFFD, 0x40);
    bus_.writePort(0x7FFD, 0x03);
    EXPECT_EQ(pageAt(0x8000), 6);

    FrameBuffer shown, expected;
    // A background other than black makes any drawing outside the 112 by 64 box show up in the
    // comparison.
    shown.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x123456);
    expected.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x123456);
    mem_->showState(shown, false);
    expected.fillBox(0, 408, 112, 64, 0);
    expected.printText(0, 408, "#0000 Basic128\n#4000 Page5\n#8000 Page2\n#C000 Page3", 0xFFFFFF, 0);
    EXPECT_TRUE(std::equal(shown.frameBuffer(), shown.frameBuffer() + FrameBuffer::Width * FrameBuffer::Height,
                           expected.frameBuffer()));
}

TEST_F(MemoryTest, PanelNamesWhatIsAtZero)
{
    struct Case {
        int target;
        int flags;
        int port7FFD;
        const char* name;
    };
    // The order of precedence is SYSTEM, Cache, TR-DOS, then Page0 after a reset to RAM, and last
    // the BASIC chosen by bit 4 of #7FFD.
    const Case cases[] = {
        {ResetBasic128, ForceSystem | CacheOn | TrDos, 0x10, "SYSTEM"},
        {ResetBasic128, CacheOn | TrDos, 0x10, "Cache"},
        {ResetBasic128, TrDos, 0x10, "TR-DOS"},
        {ResetBasic128, 0, 0x10, "Basic48"},
        {ResetBasic128, 0, 0x00, "Basic128"},
        {ResetRam, 0, 0x10, "Page0"},
        {ResetRam, 0, 0x00, "Page0"},
        {ResetRam, TrDos, 0x10, "TR-DOS"},
        {ResetRam, ForceSystem, 0x00, "SYSTEM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(Pent512, c.target);
        // 0xC2 adds bits 6-7 and page 2, so Pent512 shows page 3 * 8 + 2 = 26 in every row.
        bus_.writePort(0x7FFD, uint8_t(c.port7FFD | 0xC2));
        // Page0 survives even when this clears the flags, so the reset to RAM is remembered
        // somewhere other than pagingFlags.
        mem_->pagingFlags = c.flags;
        mem_->applyPaging();
        FrameBuffer shown, expected;
        mem_->showState(shown, false);
        std::string text = std::string("#0000 ") + c.name + "\n#4000 Page5\n#8000 Page2\n#C000 Page26";
        expected.fillBox(0, 408, 112, 64, 0);
        expected.printText(0, 408, text.c_str(), 0xFFFFFF, 0);
        EXPECT_TRUE(std::equal(shown.frameBuffer(), shown.frameBuffer() + FrameBuffer::Width * FrameBuffer::Height,
                               expected.frameBuffer()));
    }
}

TEST_F(MemoryTest, PanelIsNotDrawnWhileRunning)
{
    make(Pent128);
    FrameBuffer shown;
    shown.fillBox(0, 0, FrameBuffer::Width, FrameBuffer::Height, 0x010203);
    mem_->showState(shown, true);
    // This area takes in the whole box where the panel is drawn when the machine is stopped.
    for (int y = 400; y < 480; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(shown.pixel(x, y), 0x010203u);
}

}  // namespace

namespace {

TEST(MemoryCacheSetting, SizesTheCacheCannotHoldFallBackToTheDefault)
{
    struct Case {
        int size;
        int after;
    };
    // Sizes from 0 to 16384 are kept. Others become 8192: 16385 is not cut down to 16384, and -1
    // does not become 0, unlike in Memory, which bounds large sizes and treats negative ones as no
    // cache.
    const Case cases[] = {{0, 0}, {1, 1}, {16384, 16384}, {16385, 8192}, {1 << 30, 8192}, {-1, 8192}};
    for (const auto& c : cases) {
        Settings s = Settings::defaults();
        s.cacheSize = c.size;
        testing::internal::CaptureStdout();
        const int replaced = sanitizeSettings(s);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.cacheSize, c.after) << c.size;
        // Starting from the defaults, a bad cache size must be the only setting counted as
        // replaced.
        EXPECT_EQ(replaced, c.size == c.after ? 0 : 1) << c.size;
        EXPECT_EQ(out.find("MEMORY/Cache") != std::string::npos, c.size != c.after) << out;
    }
}

}  // namespace
