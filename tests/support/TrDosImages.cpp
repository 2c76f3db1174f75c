#include "support/TrDosImages.h"

#include <algorithm>
#include <stdexcept>

namespace support {

namespace {

constexpr size_t SectorSize = 256;

void put16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// The 14 bytes that an SCL header and the start of a catalogue entry share.
void header(const TrDosFile& f, uint8_t* at)
{
    std::fill(at, at + 8, uint8_t(' '));
    std::copy(f.name.begin(), f.name.begin() + std::min<size_t>(f.name.size(), 8), at);
    at[8] = uint8_t(f.type);
    put16(at + 9, f.start);
    put16(at + 11, f.length);
    at[13] = f.sectors;
}

}  // namespace

TrDosFile codeFile(const std::string& name, uint16_t start, std::vector<uint8_t> bytes, uint8_t sectors)
{
    const size_t needed = (bytes.size() + SectorSize - 1) / SectorSize;
    if (needed > 255 || bytes.size() > 0xFFFF)
        throw std::logic_error("code file too long");
    const uint16_t length = uint16_t(bytes.size());
    return {name, 'C', start, length, std::move(bytes), std::max<uint8_t>(sectors, uint8_t(needed))};
}

TrDosFile basicFile(const std::string& name, const std::vector<uint8_t>& program, uint16_t autostartLine,
                    uint8_t sectors)
{
    // TR-DOS keeps the line to start from after the program, behind 0x80 0xAA.
    std::vector<uint8_t> data = program;
    data.insert(data.end(), {0x80, 0xAA, uint8_t(autostartLine), uint8_t(autostartLine >> 8)});
    const size_t needed = (data.size() + SectorSize - 1) / SectorSize;
    const uint16_t length = uint16_t(program.size());
    return {name, 'B', length, length, std::move(data), std::max<uint8_t>(sectors, uint8_t(needed))};
}

unsigned trdPosition(const std::vector<TrDosFile>& files, size_t k)
{
    unsigned position = 16;
    for (size_t i = 0; i < k; ++i)
        position += files[i].sectors;
    return position;
}

std::vector<uint8_t> trdImage(const std::vector<TrDosFile>& files, const std::string& title)
{
    std::vector<uint8_t> trd(2560 * SectorSize, 0);
    for (size_t k = 0; k < files.size(); ++k) {
        const unsigned position = trdPosition(files, k);
        uint8_t* entry = trd.data() + 16 * k;
        header(files[k], entry);
        entry[14] = uint8_t(position % 16);
        entry[15] = uint8_t(position / 16);
        std::copy(files[k].data.begin(), files[k].data.end(), trd.begin() + position * SectorSize);
    }
    const unsigned next = trdPosition(files, files.size());
    uint8_t* system = trd.data() + 8 * SectorSize;
    system[0xE1] = uint8_t(next % 16);
    system[0xE2] = uint8_t(next / 16);
    system[0xE3] = 0x16;  // 80 cylinders, two sides
    system[0xE4] = uint8_t(files.size());
    put16(system + 0xE5, uint16_t(2560 - next));
    system[0xE7] = 0x10;  // TR-DOS
    std::fill(system + 0xEA, system + 0xF3, uint8_t(' '));
    std::fill(system + 0xF5, system + 0xFD, uint8_t(' '));
    std::copy(title.begin(), title.begin() + std::min<size_t>(title.size(), 8), system + 0xF5);
    return trd;
}

std::vector<uint8_t> sclImage(const std::vector<TrDosFile>& files)
{
    std::vector<uint8_t> scl = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', uint8_t(files.size())};
    for (const TrDosFile& f : files) {
        scl.resize(scl.size() + 14);
        header(f, scl.data() + scl.size() - 14);
    }
    for (const TrDosFile& f : files) {
        std::vector<uint8_t> data = f.data;
        data.resize(f.sectors * SectorSize);
        scl.insert(scl.end(), data.begin(), data.end());
    }
    uint32_t sum = 0;
    for (uint8_t b : scl)
        sum += b;
    for (int i = 0; i < 4; ++i)
        scl.push_back(uint8_t(sum >> (8 * i)));
    return scl;
}

std::vector<uint8_t> hobetaImage(const TrDosFile& f)
{
    std::vector<uint8_t> hobeta(17);
    uint8_t entry[14];
    header(f, entry);
    std::copy(entry, entry + 13, hobeta.begin());
    hobeta[14] = f.sectors;
    unsigned sum = 0;
    for (unsigned i = 0; i < 15; ++i)
        sum += hobeta[i] * 257u + i;
    hobeta[15] = uint8_t(sum);
    hobeta[16] = uint8_t(sum >> 8);
    std::vector<uint8_t> data = f.data;
    data.resize(f.sectors * SectorSize);
    hobeta.insert(hobeta.end(), data.begin(), data.end());
    return hobeta;
}

Basic& Basic::line(uint16_t number)
{
    lines_.push_back({uint8_t(number >> 8), uint8_t(number)});
    return *this;
}

Basic& Basic::operator()(std::initializer_list<uint8_t> bytes)
{
    lines_.back().insert(lines_.back().end(), bytes);
    return *this;
}

Basic& Basic::text(const std::string& characters)
{
    lines_.back().insert(lines_.back().end(), characters.begin(), characters.end());
    return *this;
}

Basic& Basic::number(uint16_t n)
{
    text(std::to_string(n));
    return (*this)({0x0E, 0x00, 0x00, uint8_t(n), uint8_t(n >> 8), 0x00});
}

Basic& Basic::trDos()
{
    (*this)({Randomize, Usr}).number(15619);
    return (*this)({':', Rem, ':'});
}

std::vector<uint8_t> Basic::program() const
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& l : lines_) {
        // The number (high byte first), the length of the rest with its Enter.
        const size_t length = l.size() - 2 + 1;
        out.insert(out.end(), {l[0], l[1], uint8_t(length), uint8_t(length >> 8)});
        out.insert(out.end(), l.begin() + 2, l.end());
        out.push_back(0x0D);
    }
    return out;
}

}  // namespace support
