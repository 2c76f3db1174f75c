#include "disk/DiskModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/Settings.h"
#include "disk/DiskFiles.h"
#include "disk/HostUi.h"

namespace {

constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> crcTable = makeCrcTable();

HeadlessUi headlessUi;

[[noreturn]] void fatal(const char* message)
{
    puts(message);
    fflush(stdout);
    exit(2);
}

// Two CRC bytes as a field carries them, high byte first.
void putCrc(CurrentTrack& t, uint32_t at, uint16_t crc)
{
    t.put(at, uint8_t(crc >> 8), false);
    t.put(at + 1, uint8_t(crc), false);
}

uint16_t storedCrc(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

uint16_t diskCrc(const uint8_t* data, size_t size, uint16_t crc)
{
    for (size_t i = 0; i < size; ++i)
        crc = uint16_t(crc << 8) ^ crcTable[(crc >> 8) ^ data[i]];
    return crc;
}

const uint8_t* SectorSpec::zeros()
{
    static const std::array<uint8_t, 128 << 5> none{};
    return none.data();
}

const std::array<uint8_t, 16>& interleaveOrder(int interleave)
{
    static const std::array<uint8_t, 16> orders[3] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16},
        {1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5, 16, 11, 6},
    };
    return orders[interleave >= 0 && interleave < 3 ? interleave : 0];
}

DiskModel::DiskModel() : hostUi_(&headlessUi) {}

DiskModel::~DiskModel() = default;

void DiskModel::setHostUi(HostUi* ui) { hostUi_ = ui ? ui : &headlessUi; }

// The file code lives with the other formats; these are its old doors.
std::optional<std::vector<uint8_t>> DiskModel::readWholeFile(const char* path)
{
    printf("Loading %s: ", path);
    std::string why;
    std::optional<std::vector<uint8_t>> file = readDiskFile(path, why);
    if (!file)
        puts(why.c_str());
    return file;
}

int DiskModel::loadTrd(const char* path, int drive) { return printLoad(::loadTrd(*this, path, drive)); }

int DiskModel::saveTrd(const char* path, int drive) { return printSave(::saveTrd(*this, path, drive)); }

int DiskModel::loadScl(const char* path, int drive) { return printLoad(::loadScl(*this, path, drive)); }

int DiskModel::addSclFile(int drive, const uint8_t* header, const uint8_t* data)
{
    return ::addSclFile(*this, drive, header, data);
}

void DiskModel::selectTrack(int drive, unsigned cylinder, unsigned side, bool withTable)
{
    CurrentTrack& t = currentTrack;
    if (t.drive == drive && t.cylinder == cylinder && t.side == side && t.withTable == int32_t(withTable))
        return;
    t.drive = drive;
    t.cylinder = cylinder;
    t.side = side;
    t.withTable = withTable;
    t.data = nullptr;
    t.marks = nullptr;
    t.length = 0;
    t.sectorCount = 0;
    if (drive < 0 || drive >= DriveCount) {
        t.cylinders = t.sides = 0;
        return;
    }
    const DiskImage& disk = drives[drive];
    t.cylinders = disk.cylinders;
    t.sides = disk.sides;
    if (cylinder >= disk.cylinders || side >= disk.sides)
        return;
    const unsigned track = cylinder * 2 + side;
    if (disk.trackLength[track] == 0 || !disk.trackData[track])
        return;
    t.length = disk.trackLength[track];
    t.data = disk.trackData[track];
    t.marks = disk.trackMarks[track];
    // 64 bits: a large TicksPerFrame times 50 does not fit in 32.
    const uint64_t revolution = uint64_t(ticksPerFrame) * 50 / 5;
    t.byteTime = uint32_t(revolution / t.length);
    if (!withTable)
        return;

    // An ID field needs its mark, four ID bytes and two CRC bytes on the track.
    for (uint32_t i = 0; i + 7 < t.length; ++i) {
        if (t.data[i] != 0xA1 || !t.isMark(i) || t.data[i + 1] != 0xFE)
            continue;
        // Write Track can lay down far more ID marks than any track holds
        // sectors; the table keeps the first ones.
        if (t.sectorCount == MaxSectorTable)
            break;
        SectorInfo& s = sectorTable[t.sectorCount++];
        s = SectorInfo{};
        std::memcpy(s.id.data(), t.data + i + 2, 4);
        s.idCrc = {t.data[i + 6], t.data[i + 7]};
        s.idField = t.data + i + 2;
        s.idCrcOk = diskCrc(t.data + i + 1, 5) == storedCrc(t.data + i + 6);
        const uint8_t n = s.id[3];
        if (n > 5)
            continue;
        for (uint32_t j = i + 8; j + 1 < t.length; ++j) {
            if (t.data[j] != 0xA1 || !t.isMark(j) || t.isMark(j + 1))
                continue;
            const uint8_t mark = t.data[j + 1];
            const uint32_t length = 128u << n;
            // A field cut off by the end of the track has no data to offer.
            if ((mark == 0xF8 || mark == 0xFB) && j + 2 + length + 2 <= t.length) {
                s.data = t.data + j + 2;
                s.dataLength = int32_t(length);
                s.dataCrcOk = diskCrc(t.data + j + 1, length + 1) == storedCrc(s.data + length);
            }
            break;
        }
    }
}

void DiskModel::formatTrack(int drive, unsigned cylinder, unsigned side, int n, const SectorSpec* specs)
{
    CurrentTrack& t = currentTrack;
    t.drive = -1;
    selectTrack(drive, cylinder, side, false);
    if (!t.data)
        return;

    size_t needed = 80 + 12 + 3 + 1;
    for (int k = 0; k < n; ++k) {
        if (specs[k].id[3] > 5)
            fatal("BETA:Strange sector");
        needed += 50 + 12 + 3 + 1 + 4 + 2;
        if (specs[k].dataSource)
            needed += 22 + 12 + 3 + 1 + (128u << specs[k].id[3]) + 2;
    }
    if (needed > t.length)
        fatal("BETA:Track too long");

    std::memset(t.data, 0, t.length);
    std::memset(t.marks, 0, (t.length + 7) / 8);
    uint32_t at = 0;
    // The mark bits are all clear: only sync bytes need theirs set.
    auto fill = [&](uint8_t value, unsigned count, bool mark = false) {
        std::memset(t.data + at, value, count);
        for (unsigned i = 0; mark && i < count; ++i)
            t.put(at + i, value, true);
        at += count;
    };
    auto crcBytes = [&](uint8_t mode, uint16_t given, uint32_t fieldStart) {
        uint16_t crc = diskCrc(t.data + fieldStart, at - fieldStart);
        if (mode == 1)
            crc = given;
        else if (mode == 2)
            crc = uint16_t(~crc);
        putCrc(t, at, crc);
        at += 2;
    };

    fill(0x4E, 80);
    fill(0x00, 12);
    fill(0xC2, 3, true);
    fill(0xFC, 1);
    for (int k = 0; k < n; ++k) {
        const SectorSpec& sector = specs[k];
        fill(0x4E, 50);
        fill(0x00, 12);
        fill(0xA1, 3, true);
        uint32_t fieldStart = at;
        fill(0xFE, 1);
        for (uint8_t b : sector.id)
            fill(b, 1);
        crcBytes(sector.idCrcMode, sector.idCrc, fieldStart);
        if (!sector.dataSource)
            continue;
        fill(0x4E, 22);
        fill(0x00, 12);
        fill(0xA1, 3, true);
        fieldStart = at;
        fill(0xFB, 1);
        const uint32_t length = 128u << sector.id[3];
        std::memcpy(t.data + at, sector.dataSource, length);
        at += length;
        crcBytes(sector.dataCrcMode, uint16_t(sector.dataCrc), fieldStart);
    }
    fill(0x4E, t.length - at);
}

int DiskModel::createDisk(int drive, unsigned cylinders, unsigned sides)
{
    drive &= 3;
    if (ejectDisk(drive))
        return 1;
    cylinders = cylinders < MaxCylinders ? cylinders : MaxCylinders;
    sides = sides < 2 ? sides : 2;
    DiskImage& disk = drives[drive];
    disk.bufferSize = cylinders * sides * TrackStride;
    disk.buffer = std::make_unique<uint8_t[]>(disk.bufferSize);
    disk.cylinders = cylinders;
    disk.sides = sides;
    for (unsigned c = 0; c < cylinders; ++c) {
        for (unsigned s = 0; s < sides; ++s) {
            const unsigned track = c * 2 + s;
            disk.trackLength[track] = TrackBytes;
            disk.trackData[track] = disk.buffer.get() + (c * sides + s) * TrackStride;
            disk.trackMarks[track] = disk.trackData[track] + TrackBytes;
        }
    }
    disk.changed = 0;
    currentTrack.drive = -1;
    selectTrack(drive, 0, 0, false);
    return 0;
}

int DiskModel::ejectDisk(int drive)
{
    drive &= 3;
    if (!offerChanges(drive))
        return 1;
    drives[drive] = DiskImage{};
    imageName[drive].clear();
    currentTrack.drive = -1;
    selectTrack(drive, 0, 0, false);
    return 0;
}

bool DiskModel::offerChanges(int drive)
{
    drive &= 3;
    if (!drives[drive].changed)
        return true;
    switch (hostUi_->askSaveChanged(drive, imageName[drive])) {
    case HostUi::Answer::Cancel: return false;
    case HostUi::Answer::No: return true;
    case HostUi::Answer::Yes: break;
    }
    // A name dialog closed without a name is a change of mind, not a "No".
    const std::string name = hostUi_->askSaveName(drive, imageName[drive]);
    if (name.empty())
        return false;
    if (saveTrd(name.c_str(), drive)) {
        hostUi_->cannotSave(name);
        return false;
    }
    imageName[drive] = name;
    return true;
}

bool DiskModel::saveChangedDisks()
{
    for (int d = 0; d < DriveCount; ++d)
        if (!offerChanges(d))
            return false;
    return true;
}
