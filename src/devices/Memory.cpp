#include "devices/Memory.h"

#include <algorithm>
#include <cstdio>

#include "bus/DeviceState.h"

#include "video/FrameBuffer.h"

int pagingFlags = 0;

Memory::Memory()
    : ram(new uint8_t[RamPages * PageSize]()),
      rom(new uint8_t[RomSlots * PageSize]()),
      cache(new uint8_t[CacheSize]())
{
    reset();
}

void Memory::reset() { resetTo(settings.resetTo); }

void Memory::resetTo(int target)
{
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

    int page = port7FFD & 7;
    switch (settings.memoryModel) {
    case Pent512:
        page |= ((port7FFD >> 6) & 3) << 3;
        break;
    case ATM512:
        page |= (portFDFD & 3) << 3;
        break;
    case Profi1024:
        page |= (portDFFD & 7) << 3;
        if (portDFFD & 0x10)
            romSlot = SlotRam0;
        if (portDFFD & 0x20)
            pagingFlags |= BetaPorts;
        if (portDFFD & 0x40)
            bank[2] = ramPage(6);
        break;
    case Scorp256:
    case Scorp1024:
        page |= ((port1FFD >> 4) & 1) << 3;
        if (settings.memoryModel == Scorp1024)
            page |= ((port1FFD >> 6) & 3) << 4;
        if (port1FFD & 0x02) {
            romSlot = 3;
            pagingFlags |= BetaPorts;
        }
        if (port1FFD & 0x01)
            romSlot = SlotRam0;
        break;
    default:  // Pentagon 128, and any number outside the set
        break;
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

int Memory::pagesOf(int model)
{
    switch (model) {
    case Pent512:
    case ATM512:
        return 32;
    case Scorp256:
        return 16;
    case Profi1024:
    case Scorp1024:
        return 64;
    default:
        return 8;
    }
}

bool Memory::writePort(uint16_t port, uint8_t value)
{
    if (port & 0x0002)
        return true;
    const int model = settings.memoryModel;
    if (port & 0x8000) {
        if (port == 0xDFFD && model == Profi1024)
            portDFFD = value;
        else if (port == 0xFDFD && model == ATM512)
            portFDFD = value;
        else
            return true;
        applyPaging();
        return false;
    }
    if (port == 0x1FFD && (model == Scorp256 || model == Scorp1024)) {
        port1FFD = value;
        applyPaging();
        return false;
    }
    // #7FFD, decoded by address bits 1 and 15 alone; bit 5 locks it until reset.
    if (port7FFD & 0x20)
        return false;
    port7FFD = value;
    applyPaging();
    return false;
}

bool Memory::readPort(uint16_t port, uint8_t* value)
{
    if (cacheLimit() == 0)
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
