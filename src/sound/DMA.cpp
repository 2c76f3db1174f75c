#include "sound/DMA.h"

#include <algorithm>

#include "bus/DeviceState.h"

#include "devices/Memory.h"
#include "sound/SoundManager.h"

namespace {

// The counters that raise requests, in channel order: timer 0's counters 0
// and 1, then timer 1's.
constexpr int requestTimer[4] = {0, 0, 1, 1};
constexpr int requestCounter[4] = {0, 1, 0, 1};

bool isRateGenerator(uint32_t mode)
{
    const uint32_t m = (mode >> 1) & 7;
    return m == 2 || m == 6;
}

} // namespace

DMA::DMA(const Memory& memory) : memory_(memory) { reset(); }

void DMA::reset()
{
    pageReg = volume = dac = {};
    counters = {};
    flipFlop = 0;
    baseAddress = baseCount = currentAddress = currentCount = {};
    status = command = 0;
    channelMode = {};
    temporary = 0;
    request = 0;
    mask = 0x0F;
}

bool DMA::readPort(uint16_t port, uint8_t* value)
{
    if ((port & 0xFF) != 0x77)
        return false;
    const int h = port >> 8;
    const int channel = h >> 5;
    switch (h) {
    case 0x0C: case 0x2C: case 0x4C: case 0x6C:
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: {
        const uint32_t word = (h & 0x10) ? currentCount[channel] : currentAddress[channel];
        flipFlop ^= 1;
        *value = uint8_t(flipFlop ? word : word >> 8);
        return true;
    }
    case 0x8C:
        *value = uint8_t(status);
        status &= ~0x0Fu;
        return true;
    case 0xDC:
    case 0xFC:
        *value = uint8_t(temporary);
        return true;
    default:
        return false;
    }
}

bool DMA::writePort(uint16_t port, uint8_t v)
{
    if ((port & 0xFF) != 0x77)
        return true;
    const int h = port >> 8;
    switch (h) {
    case 0x07: case 0x17: case 0x27: case 0x37:
        pageReg[h >> 4] = v;
        break;
    case 0x0C: case 0x2C: case 0x4C: case 0x6C:
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: {
        const int channel = h >> 5;
        uint32_t& base = (h & 0x10) ? baseCount[channel] : baseAddress[channel];
        base = flipFlop ? (base & 0x00FF) | uint32_t(v) << 8 : (base & 0xFF00) | v;
        flipFlop ^= 1;
        ((h & 0x10) ? currentCount[channel] : currentAddress[channel]) = base;
        break;
    }
    case 0x8C:
        command = v;
        break;
    case 0x9C:
        request = (v & 4) ? request | 1u << (v & 3) : request & ~(1u << (v & 3));
        break;
    case 0xAC:
        mask = (v & 4) ? mask | 1u << (v & 3) : mask & ~(1u << (v & 3));
        break;
    case 0xBC:
        channelMode[v & 3] = v >> 2;
        break;
    case 0xCC:
        flipFlop = 0;
        break;
    case 0xDC:
        reset();
        break;
    case 0xEC:
        mask = 0;
        break;
    case 0xFC:
        mask = v;
        break;
    // Timer 0 at xD, timer 1 at xE: a counter's data at 3x, 7x, Bx, the control word at Fx.
    case 0x3D: case 0x7D: case 0xBD:
    case 0x3E: case 0x7E: case 0xBE:
        writeTimerData(counters[(h & 3) - 1][h >> 6], v);
        break;
    case 0xFD:
    case 0xFE:
        writeTimerControl((h & 3) - 1, v);
        break;
    case 0x3F: case 0x7F: case 0xBF: case 0xFF:
        volume[h >> 6] = v & 0x3F;
        break;
    default:
        break;  // a port of the card that does nothing
    }
    return false;
}

void DMA::writeTimerControl(int timer, uint8_t v)
{
    const int n = v >> 6;
    if (n == 3)
        return;  // read-back: the counters cannot be read
    Counter& c = counters[timer][n];
    if (v & Counter::LoadBits) {
        c.mode = v & 0x3F;
        return;
    }
    // Latch.
    c.state = c.value | ((c.mode & Counter::LoadsLow) ? Counter::LatchedLoadsLow : 0) |
              ((c.mode & Counter::LoadsHigh) ? Counter::LatchedLoadsHigh : 0);
}

void DMA::writeTimerData(Counter& c, uint8_t v)
{
    if (c.state & Counter::LatchedLoadsLow)
        c.state = (c.mode & Counter::LoadsLow) ? Counter::LowNext : Counter::HighNext;
    c.reload = c.state == Counter::LowNext ? (c.reload & 0xFF00) | v : (c.reload & 0x00FF) | uint32_t(v) << 8;
    if ((c.mode & Counter::LoadBits) == Counter::LoadBits)
        c.state = c.state == Counter::LowNext ? Counter::HighNext : Counter::LowNext;
}

// Runs on the span the sound manager reports, as the sound chip does, and
// not on the CPU's clock: while the CPU is halted the sound manager fills the
// rest of the frame in short spans after the clock has already jumped to the
// frame's end, and each of them must hear the transfers of its own span.
// Time with the controller off or every channel masked passes unused.
void DMA::render(int* left, int* right, int span)
{
    if (span > 0 && !(command & 4) && (mask & 0x0F) != 0x0F)
        runTimers(uint32_t(span));
    *left = int(dac[0] * volume[0] + dac[1] * volume[1]) - 32768;
    *right = int(dac[2] * volume[2] + dac[3] * volume[3]) - 32768;
}

// Steps from one counter event to the next: no step is longer than the
// smallest count of the four request counters.
void DMA::runTimers(uint32_t elapsed)
{
    while (elapsed > 0) {
        uint32_t step = elapsed;
        for (int ch = 0; ch < 4; ++ch) {
            const uint32_t v = counters[requestTimer[ch]][requestCounter[ch]].value;
            step = std::min(step, v ? v : 65536u);
        }
        elapsed -= step;
        for (int ch = 0; ch < 4; ++ch) {
            Counter& c = counters[requestTimer[ch]][requestCounter[ch]];
            if (!isRateGenerator(c.mode))
                continue;
            const uint32_t old = c.value;
            c.value = (old - step) & 0xFFFF;
            if (old < step) {
                // Passed through zero: reloads, and asks for a byte.
                c.value = (c.value + c.reload) & 0xFFFF;
                status |= 0x10u << ch;
            }
        }
        serveOneChannel();
    }
}

void DMA::serveOneChannel()
{
    int c = 0;
    while (c < 4 && ((mask >> c & 1) || !(status >> (4 + c) & 1)))
        ++c;
    if (c == 4)
        return;
    request &= ~(1u << c);
    status &= ~(0x10u << c);
    currentCount[c] = (currentCount[c] - 1) & 0xFFFF;
    if (currentCount[c] == 0) {
        status |= 1u << c;
        if (!(channelMode[c] & 4)) {
            mask |= 1u << c;
            return;
        }
        currentAddress[c] = baseAddress[c];
        currentCount[c] = baseCount[c];
    }
    // RAM ends at page 255, where page register 63 ends: higher page
    // registers wrap onto it, as unwired address lines would.
    const uint32_t a = currentAddress[c];
    const int page = int((4 * pageReg[c] + (a >> 14)) & 255);
    dac[c] = memory_.ramPage(page)[a & 0x3FFF];
    currentAddress[c] = ((channelMode[c] & 8) ? a - 1 : a + 1) & 0xFFFF;
}

void DMA::saveState(StateWriter& out) const { describe(*this, out); }

bool DMA::loadState(StateReader& in)
{
    describe(*this, in);
    return !in.failed();
}
