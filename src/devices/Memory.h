#pragma once
// The Z80's 64 KB address space over 4 MB of paged RAM, four ROM slots and
// the small cache RAM, with the paging ports of the six machine models.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bus/Device.h"
#include "config/Settings.h"
#include "devices/PagingModel.h"

// The bits of the memory's paging word, which the frame loop, the disk
// interface, the NMI hot key and the snapshot code read and set too.
enum PagingFlag : int {
    ForceSystem = 0x01,  // System ROM (slot 3) at 0x0000
    TrDos = 0x02,        // TR-DOS active: TR-DOS ROM, or System ROM with #7FFD bit 4 clear
    BetaPorts = 0x04,    // disk controller ports answer
    TrDosArmed = 0x08,   // 48K BASIC paged, TR-DOS not active: 0x3D00-0x3DFF enters TR-DOS
    ShadowRom = 0x10,    // TR-DOS or System ROM paged: running at 0x4000+ leaves it
    CacheOn = 0x20,      // cache RAM at the bottom of the address space
};

class Memory : public Device {
public:
    static constexpr size_t PageSize = 16384;
    static constexpr int RamPages = 256;
    static constexpr int RomSlots = 4;
    static constexpr size_t CacheSize = 16384;
    static constexpr unsigned ScreenBytes = 0x1B00;  // pixels and attributes

    // What romSlot may hold besides the four ROM slots.
    static constexpr int SlotCache = 4;
    static constexpr int SlotRam0 = 5;

    Memory();

    // The model decides how the ports page, from the next applying of the
    // paging on; the cache size, what of the cache RAM the ports reach.
    // Until told, a Pentagon 128 with 8 KB of cache.
    void configure(int model, int cacheSize);
    int model() const { return model_; }
    const PagingModel& paging() const { return *paging_; }

    // Into the target of the last resetTo, the 128K BASIC before any: the
    // machine names its own target through resetTo.
    void reset() override;
    void resetTo(int target);
    bool readPort(uint16_t port, uint8_t* value) override;
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer& gfx, bool running) override;
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    uint8_t readByte(uint16_t addr) const
    {
        if (addr < 0x4000 && (pagingFlags & CacheOn) && addr < cacheLimit_)
            return cache[addr];
        return bank[addr >> 14][addr & 0x3FFF];
    }

    void writeByte(uint16_t addr, uint8_t value)
    {
        if (addr >= 0x4000) {
            uint8_t* page = bank[addr >> 14];
            if (page == screenPage && (addr & 0x3FFF) < ScreenBytes && screenWatcher_)
                screenWatcher_->beforeScreenWrite(addr & 0x3FFFu);
            page[addr & 0x3FFF] = value;
        } else if ((pagingFlags & CacheOn) && addr < cacheLimit_) {
            cache[addr] = value;
        } else if (romSlot == SlotRam0) {
            bank[0][addr] = value;
        }
        // Otherwise a ROM: the write is lost.
    }

    void applyPaging();
    // How many RAM pages the model's ports can reach: 8 to 64.
    static int pagesOf(int model) { return pagingModel(model).pages; }

    // Null for numbers out of range.
    uint8_t* romPage(int n) { return n >= 0 && n < RomSlots ? rom.get() + n * PageSize : nullptr; }
    // Whether a ROM went into slot n: an empty slot stays all zeros.
    bool romInSlot(int n) const;
    uint8_t* ramPage(int n) { return n >= 0 && n < RamPages ? ram.get() + n * PageSize : nullptr; }
    const uint8_t* ramPage(int n) const { return const_cast<Memory*>(this)->ramPage(n); }
    int currentRomSlot() const { return romSlot; }
    // The ULA keeps this and so follows every switch of the shown page.
    uint8_t* const* screenPagePointer() const { return &screenPage; }
    void setScreenWatcher(ScreenWatcher* watcher) { screenWatcher_ = watcher; }
    // Before RAM is written other than through writeByte.
    void beforeDirectWrite()
    {
        if (screenWatcher_)
            screenWatcher_->beforeScreenChange();
    }

    // The usable part of the cache RAM: the configured size bounded to the
    // 16 KB that exist, so a larger one can never reach past them. A
    // negative size counts as none.
    unsigned cacheLimit() const { return cacheLimit_; }

    std::unique_ptr<uint8_t[]> ram;    // 256 pages of 16 KB
    std::unique_ptr<uint8_t[]> rom;    // 128K BASIC, 48K BASIC, TR-DOS, System
    std::unique_ptr<uint8_t[]> cache;  // 16 KB
    uint8_t* screenPage = nullptr;
    int romSlot = 0;  // 0-3 a ROM slot, 4 the cache, 5 RAM page 0
    uint8_t* bank[4] = {};  // behind 0x0000, 0x4000, 0x8000, 0xC000
    int pageC000 = 0;
    int port7FFD = 0;
    int port1FFD = 0;
    int portDFFD = 0;
    int portFDFD = 0;
    int pagingFlags = 0;  // PagingFlag bits

private:
    ScreenWatcher* screenWatcher_ = nullptr;
    int model_ = Pent128;
    const PagingModel* paging_ = &pagingModel(Pent128);
    unsigned cacheLimit_ = 8192;
    int resetTarget_ = ResetBasic128;

    bool resetRamAtZero() const { return ramAtZero_ && bank[0] == ram.get(); }

    // Set by a reset to the Ram target: RAM page 0 replaces the BASIC ROM
    // at 0x0000 until the next reset, so programs that expect writable
    // memory there (CP/M ones) can run.
    bool ramAtZero_ = false;
};
