// .szx (zx-state) snapshots: an 8-byte header naming the machine, then
// chunks of a 4-byte id, a 4-byte length and the data. Pages are packed
// with zlib. What no standard chunk holds (the ATM's and Profi's ports, RAM
// at 0, the cache, the models the format has no id for) goes in a chunk of
// our own; readers skip chunks they do not know, and so does this one. The
// devices' own state goes in another of ours as the machine saves it, each
// record with its version, so that a later build still reads it.

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

#include "config/Settings.h"
#include "formats/Snapshots.h"
#include "io/LittleEndian.h"

namespace {

constexpr size_t PageSize = Memory::PageSize;

// Machine ids.
enum : uint8_t {
    Id16k = 0, Id48k = 1, Id128k = 2, IdPlus2 = 3, IdPentagon128 = 7, IdScorpion = 10, IdPentagon512 = 13,
    IdPentagon1024 = 14, IdNtsc48k = 15, Id128kE = 16,
};

constexpr uint32_t chunkId(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}
constexpr uint32_t Creator = chunkId("CRTR"), Registers = chunkId("Z80R"), Ports = chunkId("SPCR"),
                   RamPage = chunkId("RAMP"), Ay = chunkId("AY\0\0"),
                   KeyboardChunk = chunkId("KEYB"), JoystickChunk = chunkId("JOY\0"), Beta128 = chunkId("B128"),
                   BetaDiskFile = chunkId("BDSK"), TapeChunk = chunkId("TAPE"), Own = chunkId("TOVL"),
                   OwnDevices = chunkId("TOVD");

constexpr uint32_t Halted = 2;             // Z80R flags
constexpr uint16_t PageCompressed = 1;     // RAMP flags
constexpr uint32_t BetaConnected = 1, BetaPaged = 4;
constexpr uint16_t TapeEmbedded = 1, TapeCompressed = 2;
constexpr size_t TapeHead = 28;  // block, flags, two sizes, the extension
constexpr size_t MaxTape = 64u << 20;
constexpr uint8_t OwnVersion = 1;
// The devices' own state is small; anything larger is no file of ours.
constexpr uint32_t MaxDeviceState = 1u << 20;

// Exactly expected bytes from a zlib stream.
bool inflateTo(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out)
{
    out.assign(expected, 0);
    uLongf length = uLongf(expected);
    return uncompress(out.data(), &length, data, uLong(size)) == Z_OK && length == expected;
}

bool inflatePage(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    return inflateTo(data, size, PageSize, out);
}

std::vector<uint8_t> deflateBytes(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out(compressBound(uLong(size)));
    uLongf length = uLongf(out.size());
    if (compress2(out.data(), &length, data, uLong(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

void putChunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& data)
{
    const size_t at = out.size();
    out.resize(at + 8);
    put32(out.data() + at, id);
    put32(out.data() + at + 4, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// A page, compressed unless that makes it larger.
std::vector<uint8_t> pageChunk(const uint8_t* page, int number, size_t headSize)
{
    std::vector<uint8_t> packed = deflateBytes(page, PageSize);
    const bool compressed = !packed.empty() && packed.size() < PageSize;
    std::vector<uint8_t> data(headSize);
    put16(data.data(), compressed ? PageCompressed : 0);
    if (headSize > 2)
        data[2] = uint8_t(number);
    if (compressed)
        data.insert(data.end(), packed.begin(), packed.end());
    else
        data.insert(data.end(), page, page + PageSize);
    return data;
}

}  // namespace

void writeSzx(const MachineImage& m, std::vector<uint8_t>& out, bool whole)
{
    const uint8_t id = pagingModel(m.model).szxId;
    out = {'Z', 'X', 'S', 'T', 1, 4, id, 0};

    std::vector<uint8_t> d(36, 0);
    memcpy(d.data(), "Tovel", 5);
    put16(d.data() + 32, 0);
    put16(d.data() + 34, 1);
    putChunk(out, Creator, d);

    d.assign(37, 0);
    uint8_t* r = d.data();
    // A halted processor is written on its HALT, which runs again after the
    // load: readers differ on where PC points while halted.
    const uint16_t pc = uint16_t(m.pc - m.halted);
    for (uint16_t v : {m.af, m.bc, m.de, m.hl, m.afAlt, m.bcAlt, m.deAlt, m.hlAlt, m.ix, m.iy, m.sp, pc}) {
        put16(r, v);
        r += 2;
    }
    *r++ = m.i;
    *r++ = m.r;
    *r++ = m.iff1;
    *r++ = m.iff2;
    *r++ = m.im;
    put32(r, m.frameTicks);
    r += 5;  // and the interrupt's hold
    *r++ = uint8_t(m.halted ? Halted : 0);
    putChunk(out, Registers, d);

    d.assign(8, 0);
    d[0] = m.border & 7;
    d[1] = m.port7FFD;
    d[2] = m.port1FFD;
    d[3] = m.border & 7;
    putChunk(out, Ports, d);

    static const std::vector<uint8_t> zeros(PageSize, 0);
    const int pages = Memory::pagesOf(m.model);
    for (int n = 0; n < pages; ++n) {
        const uint8_t* page = imagePage(m, n);
        putChunk(out, RamPage, pageChunk(page ? page : zeros.data(), n, 3));
    }

    d.assign(18, 0);
    d[1] = m.ayIndex;
    memcpy(d.data() + 2, m.ay.data(), 16);
    putChunk(out, Ay, d);

    d.assign(5, 0);
    d[4] = 0;  // the keyboard joystick: Kempston
    putChunk(out, KeyboardChunk, d);
    d.assign(6, 0);  // player 1 on the Kempston port
    putChunk(out, JoystickChunk, d);

    d.assign(10, 0);
    put32(d.data(), BetaConnected | (m.trDos ? BetaPaged : 0));
    d[4] = 4;
    if (m.beta) {
        d[5] = (*m.beta)[0];
        d[6] = (*m.beta)[1];
        d[7] = (*m.beta)[2];
        d[8] = (*m.beta)[3];
        d[9] = (*m.beta)[4];
    }
    putChunk(out, Beta128, d);
    for (int drive = 0; drive < 4; ++drive) {
        const std::string& path = m.diskPaths[size_t(drive)];
        if (path.empty())
            continue;
        const bool scl = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".scl") == 0;
        d.assign(7, 0);
        d[4] = uint8_t(drive);
        d[6] = scl ? 1 : 0;
        d.insert(d.end(), path.begin(), path.end());
        d.push_back(0);
        putChunk(out, BetaDiskFile, d);
    }

    if (m.tape) {
        // The tape goes in whole: a state must not depend on a file that
        // moves or changes.
        const std::vector<uint8_t> packed = deflateBytes(m.tape->file.data(), m.tape->file.size());
        d.assign(TapeHead, 0);
        put16(d.data(), uint16_t(std::min<uint32_t>(m.tape->block, 0xFFFF)));
        put16(d.data() + 2, TapeEmbedded | TapeCompressed);
        put32(d.data() + 4, uint32_t(m.tape->file.size()));
        put32(d.data() + 8, uint32_t(packed.size()));
        memcpy(d.data() + 12, m.tape->extension.c_str() + 1, std::min<size_t>(m.tape->extension.size() - 1, 15));
        d.insert(d.end(), packed.begin(), packed.end());
        putChunk(out, TapeChunk, d);
    }

    // Other programs refuse a file with a chunk they do not know, so ours
    // go in only for what the standard ones cannot hold.
    if (m.ownState.empty() && !whole)
        return;
    // Our own: the model, the memory's state besides its RAM, the cache.
    d = {OwnVersion, uint8_t(m.model)};
    std::vector<uint8_t> head = m.memoryHead;
    if (head.size() != MemoryHeadSize) {
        head.assign(MemoryHeadSize, 0);
        head[0] = m.port7FFD, head[1] = m.port1FFD, head[2] = m.portDFFD, head[3] = m.portFDFD;
        head[5] = m.trDos ? TrDos : 0;
    }
    d.insert(d.end(), head.begin(), head.end());
    const std::vector<uint8_t> cache =
        pageChunk(m.cache.size() == Memory::CacheSize ? m.cache.data() : zeros.data(), 0, 2);
    d.insert(d.end(), cache.begin(), cache.end());
    putChunk(out, Own, d);

    // And the devices' own state, which restores what the chunks above leave
    // at a reset's values.
    if (!m.devices.empty()) {
        d.assign(5, 0);
        d[0] = OwnVersion;
        put32(d.data() + 1, uint32_t(m.devices.size()));
        const std::vector<uint8_t> packed = deflateBytes(m.devices.data(), m.devices.size());
        d.insert(d.end(), packed.begin(), packed.end());
        putChunk(out, OwnDevices, d);
    }
}

bool readSzx(const std::vector<uint8_t>& file, MachineImage& m, std::string& why)
{
    m = MachineImage{};
    const uint8_t* f = file.data();
    if (file.size() < 8 || memcmp(f, "ZXST", 4) != 0) {
        why = "no zx-state header";
        return false;
    }
    if (f[4] != 1) {
        why = "zx-state version " + std::to_string(f[4]) + "." + std::to_string(f[5]);
        return false;
    }
    const uint8_t id = f[6];
    bool registers = false, own = false, betaPaged = false;
    std::map<int, std::vector<uint8_t>> pages;
    size_t at = 8;
    while (at < file.size()) {
        if (file.size() - at < 8) {
            why = "a chunk header past the end";
            return false;
        }
        const uint32_t chunk = get32(f + at);
        const uint32_t size = get32(f + at + 4);
        at += 8;
        if (size > file.size() - at) {
            why = "a chunk runs past the end";
            return false;
        }
        const uint8_t* d = f + at;
        at += size;
        auto tooShort = [&](size_t need) {
            if (size >= need)
                return false;
            char name[5] = {};
            memcpy(name, d - 8, 4);
            why = std::string("a short ") + name + " chunk";
            return true;
        };
        if (chunk == Registers) {
            if (tooShort(35))
                return false;
            uint16_t* regs[] = {&m.af, &m.bc, &m.de, &m.hl, &m.afAlt, &m.bcAlt, &m.deAlt, &m.hlAlt,
                                &m.ix, &m.iy, &m.sp, &m.pc};
            for (size_t k = 0; k < 12; ++k)
                *regs[k] = get16(d + 2 * k);
            m.i = d[24];
            m.r = d[25];
            m.iff1 = d[26] ? 1 : 0;
            m.iff2 = d[27] ? 1 : 0;
            m.im = d[28];
            if (m.im > 2) {
                why = "interrupt mode " + std::to_string(m.im);
                return false;
            }
            if (size >= 33)
                m.frameTicks = get32(d + 29);
            m.haltedSomewhere = size >= 35 && (d[34] & Halted);
            registers = true;
        } else if (chunk == Ports) {
            if (tooShort(4))
                return false;
            m.border = d[0] & 7;
            m.port7FFD = d[1];
            m.port1FFD = d[2];
        } else if (chunk == RamPage) {
            if (tooShort(3))
                return false;
            std::vector<uint8_t> page;
            const bool compressed = get16(d) & PageCompressed;
            if (compressed ? !inflatePage(d + 3, size - 3, page) : size - 3 != PageSize) {
                why = "RAM page " + std::to_string(d[2]) + " is not 16 KB";
                return false;
            }
            if (!compressed)
                page.assign(d + 3, d + 3 + PageSize);
            pages[d[2]] = std::move(page);
        } else if (chunk == Ay) {
            if (tooShort(18))
                return false;
            m.ayIndex = d[1];
            memcpy(m.ay.data(), d + 2, 16);
        } else if (chunk == Beta128) {
            if (tooShort(10))
                return false;
            betaPaged = get32(d) & BetaPaged;
            m.beta = std::array<uint8_t, 5>{d[5], d[6], d[7], d[8], d[9]};
        } else if (chunk == BetaDiskFile) {
            if (tooShort(7))
                return false;
            const uint32_t flags = get32(d);
            const uint8_t drive = d[4], type = d[6];
            const uint8_t* name = d + 7;
            const uint8_t* end = static_cast<const uint8_t*>(memchr(name, 0, size - 7));
            // Only a file name of a kind this program opens; an image inside
            // the snapshot is left out.
            if (!(flags & 1) && drive < 4 && type <= 1 && end && end > name)
                m.diskPaths[drive].assign(reinterpret_cast<const char*>(name), size_t(end - name));
        } else if (chunk == TapeChunk) {
            if (tooShort(TapeHead))
                return false;
            MachineImage::Tape tape;
            tape.block = get16(d);
            const uint16_t flags = get16(d + 2);
            const uint32_t unpacked = get32(d + 4), stored = get32(d + 8);
            const uint8_t* data = d + TapeHead;
            if (stored > size - TapeHead) {
                why = "the tape runs past its chunk";
                return false;
            }
            if (!(flags & TapeEmbedded)) {
                tape.path.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), stored));
                const size_t slash = tape.path.rfind('/');
                tape.name = tape.path.substr(slash == std::string::npos ? 0 : slash + 1);
                const size_t dot = tape.name.rfind('.');
                tape.extension = dot == std::string::npos ? std::string() : tape.name.substr(dot);
            } else {
                const char* ext = reinterpret_cast<const char*>(d + 12);
                tape.extension = "." + std::string(ext, strnlen(ext, 16));
                tape.name = "tape" + tape.extension;
                if (!(flags & TapeCompressed))
                    tape.file.assign(data, data + stored);
                else if (unpacked > MaxTape || !inflateTo(data, stored, unpacked, tape.file)) {
                    why = "the tape does not unpack";
                    return false;
                }
            }
            for (char& c : tape.extension)
                c = char(tolower(static_cast<unsigned char>(c)));
            // A tape without a file name or a body is none.
            if (!tape.path.empty() || !tape.file.empty())
                m.tape = std::move(tape);
        } else if (chunk == Own) {
            if (tooShort(2 + MemoryHeadSize + 2))
                return false;
            if (d[0] != OwnVersion || d[1] >= MachineModels) {
                why = "our own chunk of an unknown kind";
                return false;
            }
            m.model = d[1];
            m.memoryHead.assign(d + 2, d + 2 + MemoryHeadSize);
            if (get32(d + 2 + 5) >= uint32_t(CacheOn) << 1) {
                why = "paging flags out of range";
                return false;
            }
            const uint8_t* cache = d + 2 + MemoryHeadSize;
            const size_t cacheSize = size - 2 - MemoryHeadSize;
            const bool compressed = get16(cache) & PageCompressed;
            if (compressed ? !inflatePage(cache + 2, cacheSize - 2, m.cache) : cacheSize - 2 != PageSize) {
                why = "the cache is not 16 KB";
                return false;
            }
            if (!compressed)
                m.cache.assign(cache + 2, cache + 2 + PageSize);
            own = true;
        } else if (chunk == OwnDevices) {
            if (tooShort(5))
                return false;
            const uint32_t length = get32(d + 1);
            if (d[0] != OwnVersion || length == 0 || length > MaxDeviceState ||
                !inflateTo(d + 5, size - 5, length, m.devices)) {
                why = "the devices' state does not unpack";
                return false;
            }
        }
        // Any other chunk is skipped.
    }
    if (!registers) {
        why = "no processor registers";
        return false;
    }

    bool is48k = false;
    if (!own) {
        switch (id) {
        case Id16k:
        case Id48k:
        case IdNtsc48k:
            is48k = true;
            m.model = Pent128;
            break;
        case Id128k:
        case IdPlus2:
        case Id128kE:
            m.model = Pent128;
            break;
        case IdPentagon1024:
            why = "a Pentagon 1024, a machine this program does not have";
            return false;
        default:
            m.model = modelOfSzxId(id);
            if (m.model < 0) {
                why = "machine id " + std::to_string(id) + " is none of the 48K, 128K, Pentagon or Scorpion";
                return false;
            }
            break;
        }
        if (is48k)
            m.port7FFD = 0x30;
        if (pagingModel(m.model).ownPort != 0x1FFD)
            m.port1FFD = 0;
        m.trDos = betaPaged;
    }
    const int count = Memory::pagesOf(m.model);
    m.pages.assign(size_t(count), {});
    for (auto& [number, page] : pages) {
        if (number >= count || (is48k && number != 0 && number != 2 && number != 5)) {
            why = "RAM page " + std::to_string(number) + " is not in this machine";
            return false;
        }
        m.pages[size_t(number)] = std::move(page);
    }
    return true;
}
