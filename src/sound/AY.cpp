#include "sound/AY.h"

#include <cstdio>

#include "bus/DeviceState.h"
#include "config/Settings.h"
#include "video/FrameBuffer.h"

AY::AY() { reset(); }

void AY::reset()
{
    chip.reset();
    index = 0;
}

bool AY::writePort(uint16_t port, uint8_t value)
{
    if (port & 2)
        return true;
    if ((port & 0xC0FF) == 0xC0FD) {
        index = settings.ayIsYm ? value : value & 15;
        return false;
    }
    if ((port & 0xC000) == 0x8000) {
        if (index > 15)
            return true;
        selected().writeRegister(index, value);
    }
    return false;
}

bool AY::readPort(uint16_t port, uint8_t* value)
{
    if ((port & 0xC0FF) != 0xC0FD || index > 15)
        return false;
    *value = selected().regs[index];
    return true;
}

void AY::showState(FrameBuffer& gfx, bool running)
{
    const std::array<uint8_t, 16>& r = selected().regs;
    if (!running) {
        char text[128];
        snprintf(text, sizeof text,
                 "AY/YM\n0:%02X\n1:%02X\n2:%02X\n3:%02X\n4:%02X\n5:%02X\n6:%02X\n7:%02X\n8:%02X\n9:%02X\nA:%02X\nB:%02X\n"
                 "C:%02X\nD:%02X",
                 r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10],
                 r[11], r[12], r[13]);
        gfx.fillBox(280, 8, 40, 240, 0);
        gfx.printText(280, 8, text, 0xFFFFFF, 0);
        return;
    }
    const LedPosition pos = settings.ledAY;
    if (!ledOnScreen(pos))
        return;
    for (int c = 0; c < 3; ++c) {
        const uint8_t amplitude = r[8 + c];
        const int width = (r[7] & (1 << c)) ? 0 : 2 * (amplitude & 15);
        gfx.fillBox(pos.x, pos.y + 4 * c, width, 3, (amplitude & 0x10) ? 0x0000FF : 0xFFFFFF);
    }
    const bool noiseOff = (r[7] & 0x38) == 0x38;
    const bool anySound = ((r[8] | r[9] | r[10]) & 15) != 0;
    gfx.fillBox(pos.x, pos.y + 12, noiseOff && anySound ? 0 : r[6], 3, 0x00C040);
}
void AY::saveState(StateWriter& out) const
{
    out.put8(uint8_t(index));
    chip.saveState(out);
}

bool AY::loadState(StateReader& in)
{
    index = in.get8();
    return chip.loadState(in);
}
