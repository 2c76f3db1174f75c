#include "disk/BetaDisk.h"

#include <cstdio>

#include "bus/DeviceState.h"
#include "video/FrameBuffer.h"

BetaDisk::BetaDisk() : controller(disks) {}

// Only the ports whose low five bits are all set, and only while the TR-DOS
// ROM has opened them; the high byte is not decoded.
bool BetaDisk::readPort(uint16_t port, uint8_t* value)
{
    if (!(*pagingFlags_ & BetaPorts) || (port & 0x1F) != 0x1F)
        return false;
    WD1793& c = controller;
    c.advance();
    switch (port & 0xFF) {
    case 0x1F: *value = c.readStatus(); break;
    case 0x3F: *value = c.trackReg; break;
    case 0x5F: *value = c.sectorReg; break;
    case 0x7F: *value = c.readData(); break;
    default: *value = c.requests; break;
    }
    return true;
}

bool BetaDisk::writePort(uint16_t port, uint8_t value)
{
    if (!(*pagingFlags_ & BetaPorts) || (port & 0x1F) != 0x1F)
        return true;
    WD1793& c = controller;
    c.advance();
    switch (port & 0xFF) {
    case 0x1F: c.writeCommand(value); break;
    case 0x3F: c.trackReg = value; break;
    case 0x5F: c.sectorReg = value; break;
    case 0x7F: c.writeData(value); break;
    default: writeSystem(value); break;
    }
    return false;
}

// Bits 0-1 drive, bit 2 low resets the controller, bit 3 head load (lets the
// motors stop after their run-on), bit 4 low selects the upper side.
void BetaDisk::writeSystem(uint8_t v)
{
    systemReg = v;
    controller.select(v & 3, (v & 0x10) ? 0 : 1, (v & 0x08) != 0);
    if (!(v & 0x04))
        controller.masterReset();
}

void BetaDisk::showState(FrameBuffer& gfx, bool running)
{
    WD1793& c = controller;
    char text[160];
    if (!running) {
        snprintf(text, sizeof text, "BETADISK\nStte: %02X\nCmd:  %02X\nData: %02X\nTrk:  %02X\nSec:  %02X\nStts: %02X",
                 c.state, c.command, c.dataReg, c.trackReg, c.sectorReg, c.status);
        gfx.fillBox(560, 256, 64, 112, 0);
        gfx.printText(560, 256, text, 0xFFFFFF, 0);
        return;
    }
    const LedPosition pos = disks.options.led;
    if ((c.seekLed | c.writeLed | c.readLed) == 0 || !ledOnScreen(pos))
        return;
    const char letter = char('A' + c.drive);
    const int track = c.side + c.trackReg * 2;
    if (c.seekLed > 0) {
        snprintf(text, sizeof text, "<%c> %c:%03i:%02i", "-\\|/"[(spinner_ >> 3) & 3], letter, track, c.sectorReg);
        gfx.printOutlined(pos.x, pos.y, text, 0xFF00FF, 0);
        --c.seekLed;
        ++spinner_;
    } else if (c.writeLed > 0) {
        snprintf(text, sizeof text, "->%c:%03i:%02i", letter, track, c.sectorReg);
        gfx.printOutlined(pos.x, pos.y, text, 0xFF0000, 0);
        --c.writeLed;
    } else if (c.readLed > 0) {
        snprintf(text, sizeof text, "<-%c:%03i:%02i", letter, track, c.sectorReg);
        gfx.printOutlined(pos.x, pos.y, text, 0x0000FF, 0);
        --c.readLed;
    }
}

// TR-DOS's delay loop, and its sector read (INI) and write (OUTI) loops: a
// whole sector moves between memory and the track in one instruction.
void BetaDisk::trapAt(Z80Cpu& cpu)
{
    auto hl = [&] { return cpu.hl++; };
    auto decB = [&] { cpu.bc = uint16_t((cpu.bc - 0x100) & 0xFFFF); };
    switch (cpu.pc) {
    case 0x3E01:
        cpu.af = uint16_t((cpu.af & 0x00FF) | 0x0100);
        cpu.bc = uint16_t((cpu.bc & 0xFF00) | 0x01);
        return;
    case 0x3FEC:
        if (controller.readRestAtOnce([&](uint8_t b) {
                cpu.memory.writeByte(hl(), b);
                decB();
            }))
            cpu.pc = uint16_t(cpu.pc + 2);
        return;
    case 0x3FD1:
        // The program's own OUTI supplies the last byte.
        if (controller.writeAllButLastAtOnce([&] {
                const uint8_t b = cpu.memory.readByte(hl());
                decB();
                return b;
            }))
            cpu.pc = uint16_t(cpu.pc + 2);
        return;
    default: return;
    }
}

namespace {

template <class Self, class IO>
void describeBetaDisk(Self& self, IO& io)
{
    io.u8(self.systemReg);
    WD1793::describe(self.controller, io);
}

}  // namespace

void BetaDisk::saveState(StateWriter& out) const { describeBetaDisk(*this, out); }

bool BetaDisk::loadState(StateReader& in)
{
    describeBetaDisk(*this, in);
    return !in.failed();
}
