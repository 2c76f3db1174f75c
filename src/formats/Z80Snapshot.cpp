// .z80 snapshots: version 1 (48K, a 30-byte header and the packed or plain
// memory) and versions 2 and 3 (a longer header with the hardware mode,
// #7FFD and the AY, then one block per 16 KB page). Saves are version 3.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/Settings.h"
#include "formats/Snapshots.h"
#include "io/LittleEndian.h"

namespace {

constexpr size_t HeaderV1 = 30;
constexpr size_t PageSize = Memory::PageSize;
constexpr uint16_t Plain = 0xFFFF;  // a block's length for an unpacked page

// What a version 2 or 3 hardware mode is on this program's models.
enum class Hardware { Spectrum48, Spectrum128, Pentagon128, Scorpion256, Unknown };

Hardware hardware(size_t extraLength, uint8_t mode)
{
    const bool v2 = extraLength == 23;
    switch (mode) {
    case 0:
    case 1:
        return Hardware::Spectrum48;
    case 3:
        return v2 ? Hardware::Spectrum128 : Hardware::Spectrum48;
    case 4:
        return Hardware::Spectrum128;
    case 5:
    case 6:
    case 12:
        return v2 ? Hardware::Unknown : Hardware::Spectrum128;
    case 9:
        return v2 ? Hardware::Unknown : Hardware::Pentagon128;
    case 10:
        return v2 ? Hardware::Unknown : Hardware::Scorpion256;
    default:
        return Hardware::Unknown;
    }
}

// A quarter of the frame of the hardware, in which version 3 counts its
// T-states: the high counter is 3 just after the interrupt and goes up by
// one each quarter, the low one counts down within the quarter.
uint32_t quarterOf(Hardware hw)
{
    switch (hw) {
    case Hardware::Spectrum128: return 70908 / 4;
    case Hardware::Pentagon128: return 71680 / 4;
    default: return 69888 / 4;
    }
}

uint32_t readTicks(const uint8_t* h, Hardware hw)
{
    const uint32_t quarter = quarterOf(hw);
    const uint32_t low = std::min<uint32_t>(get16(h + 55), quarter - 1);
    return ((h[57] + 1) % 4) * quarter + (quarter - 1 - low);
}

void writeTicks(uint8_t* h, Hardware hw, uint32_t ticks)
{
    const uint32_t quarter = quarterOf(hw);
    ticks = std::min(ticks, 4 * quarter - 1);
    put16(h + 55, uint16_t(quarter - 1 - ticks % quarter));
    h[57] = uint8_t((ticks / quarter + 3) % 4);
}

void readRegisters(const uint8_t* h, MachineImage& m)
{
    m.af = uint16_t(h[0] << 8 | h[1]);
    m.bc = get16(h + 2);
    m.hl = get16(h + 4);
    m.pc = get16(h + 6);
    m.sp = get16(h + 8);
    m.i = h[10];
    const uint8_t flags = h[12] == 0xFF ? 1 : h[12];
    m.r = uint8_t((h[11] & 0x7F) | (flags & 1) << 7);
    m.border = (flags >> 1) & 7;
    m.de = get16(h + 13);
    m.bcAlt = get16(h + 15);
    m.deAlt = get16(h + 17);
    m.hlAlt = get16(h + 19);
    m.afAlt = uint16_t(h[21] << 8 | h[22]);
    m.iy = get16(h + 23);
    m.ix = get16(h + 25);
    m.iff1 = h[27] ? 1 : 0;
    m.iff2 = h[28] ? 1 : 0;
    m.im = h[29] & 3;
}

// The 48K machine: the 128K paging locked with the 48K BASIC in.
void make48k(MachineImage& m)
{
    m.model = Pent128;
    m.port7FFD = 0x30;
    m.pages.assign(8, {});
}

}  // namespace

std::vector<uint8_t> packZ80(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i];
        size_t run = 1;
        while (i + run < size && data[i + run] == b && run < 255)
            ++run;
        if (run >= 5 || (b == 0xED && run >= 2)) {
            out.insert(out.end(), {0xED, 0xED, uint8_t(run), b});
            i += run;
            continue;
        }
        out.push_back(b);
        ++i;
        // The byte after a single ED is never the start of a run: ED ED
        // would read as one.
        if (b == 0xED && i < size)
            out.push_back(data[i++]);
    }
    return out;
}

long unpackZ80(const uint8_t* data, size_t size, uint8_t* out, size_t outSize)
{
    size_t in = 0, at = 0;
    while (at < outSize) {
        if (in >= size)
            return -1;
        if (data[in] == 0xED && in + 1 < size && data[in + 1] == 0xED) {
            if (in + 4 > size)
                return -1;
            const size_t count = data[in + 2];
            if (count > outSize - at)
                return -1;
            memset(out + at, data[in + 3], count);
            at += count;
            in += 4;
        } else {
            out[at++] = data[in++];
        }
    }
    return long(in);
}

bool readZ80(const std::vector<uint8_t>& file, MachineImage& m, std::string& why)
{
    m = MachineImage{};
    const uint8_t* h = file.data();
    if (file.size() < HeaderV1) {
        why = "shorter than a header";
        return false;
    }
    readRegisters(h, m);
    if (m.im > 2) {
        why = "interrupt mode 3";
        return false;
    }

    if (m.pc != 0) {
        // Version 1: 48K of memory from 0x4000 on.
        make48k(m);
        std::vector<uint8_t> memory(3 * PageSize);
        const uint8_t* data = h + HeaderV1;
        const size_t size = file.size() - HeaderV1;
        const bool packed = (h[12] == 0xFF ? 1 : h[12]) & 0x20;
        if (packed ? unpackZ80(data, size, memory.data(), memory.size()) < 0 : size < memory.size()) {
            why = "the memory ends before 48 KB";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            const int page = k == 0 ? 5 : k == 1 ? 2 : 0;
            m.pages[size_t(page)].assign(memory.begin() + long(k * PageSize), memory.begin() + long((k + 1) * PageSize));
        }
        return true;
    }

    if (file.size() < HeaderV1 + 2) {
        why = "shorter than a header";
        return false;
    }
    const size_t extra = get16(h + 30);
    if (extra != 23 && extra != 54 && extra != 55) {
        why = "a header of unknown length " + std::to_string(extra);
        return false;
    }
    const size_t headerSize = HeaderV1 + 2 + extra;
    if (file.size() < headerSize) {
        why = "shorter than its header";
        return false;
    }
    m.pc = get16(h + 32);
    const Hardware hw = hardware(extra, h[34]);
    const bool ayUsed = hw != Hardware::Spectrum48 || (h[37] & 0x04);
    switch (hw) {
    case Hardware::Spectrum48:
        make48k(m);
        break;
    case Hardware::Spectrum128:
    case Hardware::Pentagon128:
    case Hardware::Scorpion256:
        // A 128K pages as our Pentagon 128 does.
        m.model = hw == Hardware::Spectrum128 ? Pent128 : modelOfZ80Mode(h[34]);
        m.port7FFD = h[35];
        if (extra == 55 && pagingModel(m.model).ownPort == 0x1FFD)
            m.port1FFD = h[86];
        m.pages.assign(size_t(Memory::pagesOf(m.model)), {});
        break;
    case Hardware::Unknown:
        why = "hardware mode " + std::to_string(h[34]) + " is none of the 48K, 128K, Pentagon 128 or Scorpion 256";
        return false;
    }
    if (extra != 23)
        m.frameTicks = readTicks(h, hw);
    if (ayUsed) {
        m.ayIndex = h[38];
        memcpy(m.ay.data(), h + 39, 16);
    }

    size_t at = headerSize;
    while (at < file.size()) {
        if (file.size() - at < 3) {
            why = "a block header past the end";
            return false;
        }
        const uint16_t length = get16(h + at);
        const int number = h[at + 2];
        at += 3;
        int page = -1;
        if (hw == Hardware::Spectrum48)
            page = number == 8 ? 5 : number == 4 ? 2 : number == 5 ? 0 : -1;
        else if (number >= 3 && number - 3 < int(m.pages.size()))
            page = number - 3;
        if (page < 0) {
            why = "block " + std::to_string(number) + " is no RAM page of this machine";
            return false;
        }
        std::vector<uint8_t>& dest = m.pages[size_t(page)];
        dest.assign(PageSize, 0);
        const size_t stored = length == Plain ? PageSize : length;
        if (stored > file.size() - at) {
            why = "block " + std::to_string(number) + " runs past the end";
            return false;
        }
        if (length == Plain) {
            memcpy(dest.data(), h + at, PageSize);
        } else if (unpackZ80(h + at, stored, dest.data(), PageSize) != long(stored)) {
            why = "block " + std::to_string(number) + " does not unpack to 16 KB";
            return false;
        }
        at += stored;
    }
    return true;
}

bool writeZ80(const MachineImage& m, std::vector<uint8_t>& out, std::string& why)
{
    const int mode = pagingModel(m.model).z80Mode;
    if (mode < 0) {
        why = "a .z80 file holds no " + std::string(machineModelWord(m.model)) + " machine; .szx does";
        return false;
    }
    out.assign(HeaderV1 + 2 + 55, 0);
    uint8_t* h = out.data();
    h[0] = uint8_t(m.af >> 8);
    h[1] = uint8_t(m.af);
    put16(h + 2, m.bc);
    put16(h + 4, m.hl);
    put16(h + 6, 0);  // version 2 and later
    put16(h + 8, m.sp);
    h[10] = m.i;
    h[11] = m.r & 0x7F;
    h[12] = uint8_t((m.r >> 7) | (m.border & 7) << 1);
    put16(h + 13, m.de);
    put16(h + 15, m.bcAlt);
    put16(h + 17, m.deAlt);
    put16(h + 19, m.hlAlt);
    h[21] = uint8_t(m.afAlt >> 8);
    h[22] = uint8_t(m.afAlt);
    put16(h + 23, m.iy);
    put16(h + 25, m.ix);
    h[27] = m.iff1;
    h[28] = m.iff2;
    h[29] = uint8_t((m.im & 3) | 1 << 6);  // the Kempston joystick
    put16(h + 30, 55);
    // The format has no halted processor: it runs the HALT again.
    put16(h + 32, m.halted ? uint16_t(m.pc - 1) : m.pc);
    h[34] = uint8_t(mode);
    h[35] = m.port7FFD;
    h[38] = m.ayIndex;
    memcpy(h + 39, m.ay.data(), 16);
    h[86] = m.port1FFD;
    writeTicks(h, hardware(55, uint8_t(mode)), m.frameTicks);
    static const std::vector<uint8_t> zeros(PageSize, 0);
    for (size_t n = 0; n < size_t(Memory::pagesOf(m.model)); ++n) {
        const uint8_t* page = imagePage(m, int(n));
        const std::vector<uint8_t> packed = packZ80(page ? page : zeros.data(), PageSize);
        const bool plain = packed.size() >= PageSize;
        const size_t at = out.size();
        out.resize(at + 3);
        put16(out.data() + at, plain ? Plain : uint16_t(packed.size()));
        out[at + 2] = uint8_t(n + 3);
        if (plain)
            out.insert(out.end(), page ? page : zeros.data(), (page ? page : zeros.data()) + PageSize);
        else
            out.insert(out.end(), packed.begin(), packed.end());
    }
    return true;
}
