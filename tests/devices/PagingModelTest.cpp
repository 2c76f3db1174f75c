#include <gtest/gtest.h>

#include "config/Settings.h"
#include "devices/Memory.h"
#include "devices/PagingModel.h"

namespace {

// How each model paged before its row in the table: the page at 0xC000, the
// slot at 0x0000, the page at 0x8000 and whether the disk ports open, from
// the four registers with no paging flag set.
struct Paged {
    int page;
    int romSlot;
    int page8000;
    bool betaPorts;
    bool operator==(const Paged&) const = default;
};

Paged pagedAsBefore(int model, int p7FFD, int p1FFD, int pDFFD, int pFDFD)
{
    Paged e{p7FFD & 7, (p7FFD & 0x10) ? 1 : 0, 2, false};
    switch (model) {
    case Pent512:
        e.page |= ((p7FFD >> 6) & 3) << 3;
        break;
    case ATM512:
        e.page |= (pFDFD & 3) << 3;
        break;
    case Profi1024:
        e.page |= (pDFFD & 7) << 3;
        if (pDFFD & 0x10)
            e.romSlot = Memory::SlotRam0;
        if (pDFFD & 0x20)
            e.betaPorts = true;
        if (pDFFD & 0x40)
            e.page8000 = 6;
        break;
    case Scorp256:
    case Scorp1024:
        e.page |= ((p1FFD >> 4) & 1) << 3;
        if (model == Scorp1024)
            e.page |= ((p1FFD >> 6) & 3) << 4;
        if (p1FFD & 0x02) {
            e.romSlot = 3;
            e.betaPorts = true;
        }
        if (p1FFD & 0x01)
            e.romSlot = Memory::SlotRam0;
        break;
    default:
        break;
    }
    return e;
}

Paged pagedNow(Memory& m)
{
    int page8000 = -1;
    for (int n = 0; n < Memory::RamPages; ++n)
        if (m.bank[2] == m.ramPage(n))
            page8000 = n;
    return {m.pageC000, m.currentRomSlot(), page8000, (m.pagingFlags & BetaPorts) != 0};
}

TEST(PagingModel, EveryModelPagesEveryRegisterValueAsBefore)
{
    Memory m;
    for (int model : {0, 1, 2, 3, 4, 5, 6, -1}) {  // the six, and two numbers outside them
        m.configure(model, 8192);
        for (int p7FFD = 0; p7FFD < 256; ++p7FFD) {
            // One value in every other register: each model hears its own alone.
            for (int other = 0; other < 256; ++other) {
                m.port7FFD = p7FFD;
                m.port1FFD = m.portDFFD = m.portFDFD = other;
                m.pagingFlags = 0;
                m.applyPaging();
                const Paged expected = pagedAsBefore(model, p7FFD, other, other, other);
                ASSERT_EQ(pagedNow(m), expected) << "model " << model << " #7FFD " << p7FFD << " other " << other;
                ASSERT_EQ(m.bank[3], m.ramPage(expected.page));
            }
        }
    }
}

TEST(PagingModel, EveryPageOfAModelGoesIntoTheTopSlotAndOnlyItsBitsChange)
{
    struct Case {
        int model;
        int pages;
    };
    const Case cases[] = {{Pent128, 8}, {Pent512, 32}, {Scorp256, 16}, {ATM512, 32}, {Profi1024, 64}, {Scorp1024, 64}};
    Memory m;
    for (const Case& c : cases) {
        m.configure(c.model, 8192);
        EXPECT_EQ(m.paging().pages, c.pages) << c.model;
        EXPECT_EQ(Memory::pagesOf(c.model), c.pages) << c.model;
        for (int page = 0; page < c.pages; ++page) {
            // The ROM and screen bits of #7FFD, and #1FFD's System ROM bit,
            // are no page bits: they stay.
            m.port7FFD = 0x18;
            m.port1FFD = 0x02;
            m.portDFFD = m.portFDFD = 0;
            m.paging().putAtC000(m, page);
            m.pagingFlags = 0;
            m.applyPaging();
            EXPECT_EQ(m.pageC000, page) << "model " << c.model;
            EXPECT_EQ(m.port7FFD & 0x18, 0x18) << "model " << c.model << " page " << page;
            EXPECT_EQ(m.port1FFD & 0x02, 0x02) << "model " << c.model << " page " << page;
            EXPECT_EQ(pagedNow(m), pagedAsBefore(c.model, m.port7FFD, m.port1FFD, m.portDFFD, m.portFDFD));
        }
    }
}

TEST(PagingModel, SnapshotIdsNameEachModel)
{
    struct Case {
        int model;
        int szxId;
        bool szxIdIsOurs;  // a file of that id alone opens as this model
        int z80Mode;       // -1: no .z80 of this model
    };
    const Case cases[] = {
        {Pent128, 7, true, 9},     {Pent512, 13, true, -1},    {Scorp256, 10, true, 10},
        {ATM512, 13, false, -1},   {Profi1024, 14, false, -1}, {Scorp1024, 10, false, -1},
    };
    for (const Case& c : cases) {
        const PagingModel& row = pagingModel(c.model);
        EXPECT_EQ(row.szxId, c.szxId) << c.model;
        EXPECT_EQ(row.szxIdIsOurs, c.szxIdIsOurs) << c.model;
        EXPECT_EQ(row.z80Mode, c.z80Mode) << c.model;
        if (c.szxIdIsOurs) {
            EXPECT_EQ(modelOfSzxId(c.szxId), c.model);
        }
        if (c.z80Mode >= 0) {
            EXPECT_EQ(modelOfZ80Mode(c.z80Mode), c.model);
        }
    }
    EXPECT_EQ(modelOfSzxId(14), -1) << "the Pentagon 1024 is no model of ours";
    EXPECT_EQ(modelOfSzxId(1), -1);
    EXPECT_EQ(modelOfZ80Mode(4), -1);
    EXPECT_EQ(&pagingModel(6), &pagingModel(Pent128));
    EXPECT_EQ(&pagingModel(-1), &pagingModel(Pent128));
}

}  // namespace
