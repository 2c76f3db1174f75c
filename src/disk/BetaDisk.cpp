#include "disk/BetaDisk.h"

#include <cstdio>

#include "config/Settings.h"
#include "video/FrameBuffer.h"

uint64_t BetaDisk::now() const { return clock_.now(); }

// Only the ports whose low five bits are all set, and only while the TR-DOS
// ROM has opened them; the high byte is not decoded.
bool BetaDisk::readPort(uint16_t port, uint8_t* value)
{
    if (!(pagingFlags & BetaPorts) || (port & 0x1F) != 0x1F)
        return false;
    advance();
    switch (port & 0xFF) {
    case 0x1F:
        *value = status;
        requests &= uint8_t(~Intrq);
        break;
    case 0x3F: *value = trackReg; break;
    case 0x5F: *value = sectorReg; break;
    case 0x7F:
        *value = dataReg;
        takeDrq();
        break;
    default: *value = requests; break;
    }
    return true;
}

bool BetaDisk::writePort(uint16_t port, uint8_t value)
{
    if (!(pagingFlags & BetaPorts) || (port & 0x1F) != 0x1F)
        return true;
    advance();
    switch (port & 0xFF) {
    case 0x1F: startCommand(value); break;
    case 0x3F: trackReg = value; break;
    case 0x5F: sectorReg = value; break;
    case 0x7F:
        dataReg = value;
        takeDrq();
        break;
    default: writeSystem(value); break;
    }
    return false;
}

// Bits 0-1 drive, bit 2 low resets the controller, bit 3 head load (lets the
// motors stop after their run-on), bit 4 low selects the upper side.
void BetaDisk::writeSystem(uint8_t v)
{
    systemReg = v;
    drive = v & 3;
    side = (v & 0x10) ? 0 : 1;
    if (!(v & 0x04)) {
        status = 0x80;
        requests = Intrq;
        motorUntil[drive] = 0;
        state = Idle;
    }
}

void BetaDisk::showState(FrameBuffer& gfx, bool running)
{
    char text[160];
    if (!running) {
        snprintf(text, sizeof text, "BETADISK\nStte: %02X\nCmd:  %02X\nData: %02X\nTrk:  %02X\nSec:  %02X\nStts: %02X",
                 state, command, dataReg, trackReg, sectorReg, status);
        gfx.fillBox(560, 256, 64, 112, 0);
        gfx.printText(560, 256, text, 0xFFFFFF, 0);
        return;
    }
    const LedPosition pos = settings.ledBeta;
    if ((seekLed | writeLed | readLed) == 0 || !ledOnScreen(pos))
        return;
    const char letter = char('A' + drive);
    const int track = side + trackReg * 2;
    if (seekLed > 0) {
        snprintf(text, sizeof text, "<%c> %c:%03i:%02i", "-\\|/"[(spinner_ >> 3) & 3], letter, track, sectorReg);
        gfx.printOutlined(pos.x, pos.y, text, 0xFF00FF, 0);
        --seekLed;
        ++spinner_;
    } else if (writeLed > 0) {
        snprintf(text, sizeof text, "->%c:%03i:%02i", letter, track, sectorReg);
        gfx.printOutlined(pos.x, pos.y, text, 0xFF0000, 0);
        --writeLed;
    } else if (readLed > 0) {
        snprintf(text, sizeof text, "<-%c:%03i:%02i", letter, track, sectorReg);
        gfx.printOutlined(pos.x, pos.y, text, 0x0000FF, 0);
        --readLed;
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
        if (state != ReadNext && !(state == Wait && nextState == ReadNext))
            return;
        selectOwnTrack();
        readLed = 20;
        if (drqPending()) {
            cpu.memory.writeByte(hl(), dataReg);
            decB();
            takeDrq();
        }
        for (; count > 0; --count) {
            cpu.memory.writeByte(hl(), nextByte());
            decB();
        }
        cpu.pc = uint16_t(cpu.pc + 2);
        return;
    case 0x3FD1:
        // The program's own OUTI supplies the last byte, so the controller
        // ends the sector with its CRC as usual.
        if (!drqPending() || count <= 1 || (state != WriteNext && !(state == Wait && nextState == WriteNext)))
            return;
        selectOwnTrack();
        writeLed = 20;
        for (; count > 1; --count) {
            storeByte(transferPtr++, cpu.memory.readByte(hl()));
            decB();
        }
        cpu.pc = uint16_t(cpu.pc + 2);
        return;
    default: return;
    }
}
