#include "sound/AY.h"

#include <cstdio>
#include <string>

#include "bus/DeviceState.h"
#include "sound/SoundLevel.h"
#include "video/FrameBuffer.h"

AY::AY() { reset(); }

void AY::configure(const SoundOptions& options)
{
    options_ = options;
    chip.options = second.options = options.ay;
}

void AY::reset()
{
    chip.reset();
    second.reset();
    index = secondIndex = 0;
    current = 0;
}

bool AY::writePort(uint16_t port, uint8_t value)
{
    if (port & 2)
        return true;
    if ((port & 0xC0FF) == 0xC0FD) {
        if (turbo() && value >= 0xFE) {
            current = value == 0xFE ? 1 : 0;
            return false;
        }
        selectedIndex() = options_.ay.ym ? value : value & 15;
        return false;
    }
    if ((port & 0xC000) == 0x8000) {
        const int reg = selectedIndex();
        if (reg > 15)
            return true;
        selected().writeRegister(reg, value);
    }
    return false;
}

bool AY::readPort(uint16_t port, uint8_t* value)
{
    const int reg = selectedIndex();
    if ((port & 0xC0FF) != 0xC0FD || reg > 15)
        return false;
    *value = selected().regs[reg];
    return true;
}

void AY::render(int* left, int* right, int span)
{
    chip.render(left, right, span);
    if (!turbo())
        return;
    int l = 0, r = 0;
    second.render(&l, &r, span);
    *left = clampLevel(int64_t(*left) + l);
    *right = clampLevel(int64_t(*right) + r);
}

void AY::renderSteps(int* left, int* right, int span, LevelSteps& steps)
{
    chip.renderSteps(left, right, span, steps);
    if (!turbo())
        return;
    int l = 0, r = 0;
    second.renderSteps(&l, &r, span, steps);
    *left = clampLevel(int64_t(*left) + l);
    *right = clampLevel(int64_t(*right) + r);
}

void AY::showRegisters(FrameBuffer& gfx, int x, const AyChip& shown, const char* title)
{
    const std::array<uint8_t, 16>& r = shown.regs;
    char text[128];
    snprintf(text, sizeof text,
             "%s\n0:%02X\n1:%02X\n2:%02X\n3:%02X\n4:%02X\n5:%02X\n6:%02X\n7:%02X\n8:%02X\n9:%02X\nA:%02X\nB:%02X\n"
             "C:%02X\nD:%02X",
             title, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13]);
    gfx.fillBox(x, 8, 40, 240, 0);
    gfx.printText(x, 8, text, 0xFFFFFF, 0);
}

void AY::showBars(FrameBuffer& gfx, int x, int y, const AyChip& shown)
{
    const std::array<uint8_t, 16>& r = shown.regs;
    for (int c = 0; c < 3; ++c) {
        const uint8_t amplitude = r[8 + c];
        const int width = (r[7] & (1 << c)) ? 0 : 2 * (amplitude & 15);
        gfx.fillBox(x, y + 4 * c, width, 3, (amplitude & 0x10) ? 0x0000FF : 0xFFFFFF);
    }
    const bool noiseOff = (r[7] & 0x38) == 0x38;
    const bool anySound = ((r[8] | r[9] | r[10]) & 15) != 0;
    gfx.fillBox(x, y + 12, noiseOff && anySound ? 0 : r[6], 3, 0x00C040);
}

void AY::showState(FrameBuffer& gfx, bool running)
{
    if (!running) {
        if (turbo()) {
            // Both chips in one wider column, right of the register panel:
            // chip 0's value, then chip 1's; the star marks the chip the
            // ports reach.
            const std::array<uint8_t, 16>& a = chip.regs;
            const std::array<uint8_t, 16>& b = second.regs;
            std::string text = current ? "TS  *1" : "TS  *0";
            char line[16];
            for (int r = 0; r < 14; ++r) {
                snprintf(line, sizeof line, "\n%X:%02X %02X", r, a[size_t(r)], b[size_t(r)]);
                text += line;
            }
            gfx.fillBox(264, 8, 56, 240, 0);
            gfx.printText(264, 8, text.c_str(), 0xFFFFFF, 0);
        } else {
            showRegisters(gfx, 280, chip, "AY/YM");
        }
        return;
    }
    const LedPosition pos = options_.ledAY;
    if (!ledOnScreen(pos))
        return;
    showBars(gfx, pos.x, pos.y, chip);
    // The second chip's bars under the first's, clear of the keyboard's
    // indicator beside them.
    if (turbo())
        showBars(gfx, pos.x, pos.y + 16, second);
}

template <class Self, class IO>
void AY::describe(Self& self, IO& io)
{
    io.u8(self.index);
    AyChip::describe(self.chip, io);
    // TurboSound's part only while it is on, so a machine without it saves
    // what it always did.
    if (!self.turbo()) {
        if constexpr (IO::Reading)
            self.current = 0;
        return;
    }
    io.u8(self.current);
    io.u8(self.secondIndex);
    AyChip::describe(self.second, io);
    io.check(self.current <= 1);
}

void AY::saveState(StateWriter& out) const { describe(*this, out); }

bool AY::loadState(StateReader& in)
{
    describe(*this, in);
    return !in.failed();
}
