#include "devices/Memory.h"

#include <algorithm>
#include <cstdio>

#include "bus/DeviceState.h"

#include "video/FrameBuffer.h"

Memory::Memory()
    : ram(new uint8_t[RamPages * PageSize]()),
      rom(new uint8_t[RomSlots * PageSize]()),
      cache(new uint8_t[CacheSize]())
{
    reset();
}

void Memory::configure(int model, int cacheSize)
{
    model_ = model;
    paging_ = &pagingModel(model);
    cacheLimit_ = cacheSize <= 0 ? 0u : cacheSize >= int(CacheSize) ? unsigned(CacheSize) : unsigned(cacheSize);
}

void Memory::reset() { resetTo(resetTarget_); }

void Memory::resetTo(int target)
{
    resetTarget_ = target;
    pagingFlags = 0;
    port7FFD = port1FFD = portDFFD = portFDFD = 0;
    ramAtZero_ = false;
    switch (target) {
    case ResetBasic48:
        port7FFD = 0x10;
        break;
    case ResetTrDos:
        pagingFlags = TrDos;
        port7FFD = 0x10;
        break;
    case ResetSystem:
        pagingFlags = ForceSystem;
        break;
    case ResetCache:
        pagingFlags = CacheOn;
        break;
    case ResetRam:
        ramAtZero_ = true;
        break;
    default:
        break;
    }
    applyPaging();
}

void Memory::applyPaging()
{
    bank[1] = ramPage(5);
    bank[2] = ramPage(2);

    if (pagingFlags & TrDos) {
        romSlot = (port7FFD & 0x10) ? 2 : 3;
        pagingFlags |= BetaPorts | ShadowRom;
    } else {
        romSlot = (port7FFD & 0x10) ? 1 : 0;
        if (ramAtZero_)
            romSlot = SlotRam0;
    }
    if (pagingFlags & ForceSystem) {
        romSlot = 3;
        pagingFlags |= BetaPorts | ShadowRom;
    }

    const PagingModel& model = *paging_;
    const int page = model.pageAtC000(*this);
    if (model.ownRegister) {
        const int own = this->*model.ownRegister;
        if (own & model.systemRomBit) {
            romSlot = 3;
            pagingFlags |= BetaPorts;
        }
        if (own & model.ram0Bit)
            romSlot = SlotRam0;
        if (own & model.betaPortsBit)
            pagingFlags |= BetaPorts;
        if (own & model.page6Bit)
            bank[2] = ramPage(6);
    }
    bank[0] = romSlot == SlotRam0 ? ramPage(0) : romPage(romSlot);
    bank[3] = ramPage(page);
    pageC000 = page;

    // The TR-DOS entry watches the 48K BASIC ROM, so it has nothing to watch
    // while the reset's RAM page 0 lies below: 0x3Dxx is the program's own.
    if ((port7FFD & 0x10) && !(pagingFlags & TrDos) && !resetRamAtZero())
        pagingFlags |= TrDosArmed;
    else
        pagingFlags &= ~TrDosArmed;

    uint8_t* const shown = ramPage((port7FFD & 0x08) ? 7 : 5);
    if (shown != screenPage && screenWatcher_)
        screenWatcher_->beforeScreenChange();
    screenPage = shown;

    if (pagingFlags & CacheOn)
        romSlot = SlotCache;
}

bool Memory::writePort(uint16_t port, uint8_t value)
{
    if (port & 0x0002)
        return true;
    if (paging_->ownPort && port == paging_->ownPort) {
        this->*paging_->ownRegister = value;
        applyPaging();
        return false;
    }
    if (port & 0x8000)
        return true;
    // #7FFD, decoded by address bits 1 and 15 alone; bit 5 locks it until reset.
    if (port7FFD & 0x20)
        return false;
    port7FFD = value;
    applyPaging();
    return false;
}

bool Memory::readPort(uint16_t port, uint8_t* value)
{
    if (cacheLimit_ == 0)
        return false;
    switch (port & 0xFF) {
    case 0xFB:
        pagingFlags |= CacheOn;
        break;
    case 0x7B:
        pagingFlags &= ~CacheOn;
        break;
    default:
        return false;
    }
    *value = 0xFF;
    return true;
}

void Memory::showState(FrameBuffer& gfx, bool running)
{
    if (running)
        return;
    const char* name = (pagingFlags & ForceSystem) ? "SYSTEM"
                       : (pagingFlags & CacheOn)   ? "Cache"
                       : (pagingFlags & TrDos)     ? "TR-DOS"
                       : resetRamAtZero()          ? "Page0"
                       : (port7FFD & 0x10)         ? "Basic48"
                                                   : "Basic128";
    char text[80];
    snprintf(text, sizeof text, "#0000 %s\n#4000 Page5\n#8000 Page2\n#C000 Page%i", name, pageC000);
    gfx.fillBox(0, 408, 112, 64, 0);
    gfx.printText(0, 408, text, 0xFFFFFF, 0);
}

void Memory::saveState(StateWriter& out) const
{
    for (int port : {port7FFD, port1FFD, portDFFD, portFDFD})
        out.put8(uint8_t(port));
    out.put8(ramAtZero_);
    out.put32(uint32_t(pagingFlags));
    out.putBytes(ram.get(), RamPages * PageSize);
    out.putBytes(cache.get(), CacheSize);
}

bool Memory::loadState(StateReader& in)
{
    if (screenWatcher_)
        screenWatcher_->beforeScreenChange();
    for (int* port : {&port7FFD, &port1FFD, &portDFFD, &portFDFD})
        *port = in.get8();
    ramAtZero_ = in.get8() != 0;
    pagingFlags = int(in.get32Below(CacheOn << 1));
    in.getBytes(ram.get(), RamPages * PageSize);
    in.getBytes(cache.get(), CacheSize);
    applyPaging();
    return true;
}

bool Memory::romInSlot(int n) const
{
    const uint8_t* page = const_cast<Memory*>(this)->romPage(n);
    return page && std::any_of(page, page + PageSize, [](uint8_t b) { return b != 0; });
}
