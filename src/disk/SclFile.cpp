// SCL archives: a signature, a file count, a 14-byte TR-DOS header per file
// and then the files' sectors in header order. They are unpacked onto a
// fresh TR-DOS disk, file after file, as TR-DOS itself would lay them down.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"
#include "machine/LittleEndian.h"

namespace {

constexpr size_t HeaderSize = 14;
constexpr size_t FirstHeader = 9;  // after the signature and the file count
constexpr unsigned CatalogueEntries = 128;  // sectors 1 to 8 of track 0
constexpr unsigned SystemSector = 8;  // position of track 0, sector 9
constexpr unsigned EmptyDiskFree = 2544;  // logical tracks 1 to 159
constexpr unsigned LastPosition = MaxTracks * 16;  // one past the last sector of the disk

// System sector fields.
constexpr int FirstFreeSector = 0xE1;
constexpr int FirstFreeTrack = 0xE2;
constexpr int DiskType = 0xE3;
constexpr int FileCount = 0xE4;
constexpr int FreeSectors = 0xE5;
constexpr int TrDosId = 0xE7;

unsigned freeSectors(const uint8_t* system) { return system[FreeSectors] | system[FreeSectors + 1] << 8; }

void setFreeSectors(uint8_t* system, unsigned count) { put16(system + FreeSectors, uint16_t(count)); }

// "NAME    .C" with anything unprintable shown as '?'.
std::string fileName(const uint8_t* header)
{
    std::string name;
    for (int i = 0; i < 9; ++i) {
        if (i == 8)
            name += '.';
        name += header[i] >= 0x20 && header[i] < 0x7F ? char(header[i]) : '?';
    }
    return name;
}

std::string sectorsText(unsigned n) { return std::to_string(n) + (n == 1 ? " sector" : " sectors"); }

}  // namespace

int DiskModel::addSclFile(int drive, const uint8_t* header, const uint8_t* data)
{
    drive &= 3;
    uint8_t* system = trdSectorAt(*this, drive, SystemSector);
    if (!system)
        return 1;
    const unsigned files = system[FileCount];
    const unsigned free = freeSectors(system);
    const unsigned sectors = header[HeaderSize - 1];
    // Entry 128 would be the system sector itself.
    if (files >= CatalogueEntries || sectors > free)
        return 1;
    uint8_t* catalogue = trdSectorAt(*this, drive, files * 16 / 256);
    if (!catalogue)
        return 1;
    uint8_t* entry = catalogue + (files * 16) % 256;
    std::memcpy(entry, header, HeaderSize);
    entry[14] = system[FirstFreeSector];
    entry[15] = system[FirstFreeTrack];
    rewriteDataCrc(catalogue);

    unsigned p = system[FirstFreeTrack] * 16u + system[FirstFreeSector];
    for (unsigned k = 0; k < sectors; ++k, ++p) {
        if (uint8_t* sector = trdSectorAt(*this, drive, p)) {
            std::memcpy(sector, data + k * TrdSectorSize, TrdSectorSize);
            rewriteDataCrc(sector);
        }
    }
    system[FirstFreeSector] = uint8_t(p & 15);
    system[FirstFreeTrack] = uint8_t(p / 16);
    system[FileCount] = uint8_t(files + 1);
    setFreeSectors(system, free - sectors);
    rewriteDataCrc(system);
    return 0;
}

int DiskModel::loadScl(const char* path, int drive)
{
    drive &= 3;
    // Read first: a file that cannot be loaded leaves the drive as it was.
    const std::optional<std::vector<uint8_t>> file = readWholeFile(path);
    if (!file)
        return 1;
    const size_t size = file->size();
    if (size < FirstHeader) {
        printf("not an SCL archive! (%zu bytes, too short for its file count)\n", size);
        return 1;
    }
    if (createTrDosDisk(*this, drive)) {
        puts("not loaded, the disk in the drive stays");
        return 1;
    }
    uint8_t* system = trdSectorAt(*this, drive, SystemSector);
    if (!system) {
        puts("cannot add file! (the new disk has no system sector)");
        return 1;
    }
    system[FirstFreeTrack] = 1;
    system[DiskType] = 0x16;
    setFreeSectors(system, EmptyDiskFree);
    system[TrDosId] = 0x10;

    // Where each file's sectors start, and whether they are all there.
    struct Archived {
        const uint8_t* header;
        size_t data;
        bool whole;
    };
    const uint8_t* bytes = file->data();
    const unsigned count = bytes[FirstHeader - 1];
    const size_t headersPresent = std::min<size_t>(count, (size - FirstHeader) / HeaderSize);
    std::vector<Archived> archived;
    size_t at = FirstHeader + count * HeaderSize;
    unsigned total = 0;
    for (size_t k = 0; k < headersPresent; ++k) {
        const uint8_t* header = bytes + FirstHeader + k * HeaderSize;
        const size_t length = header[HeaderSize - 1] * TrdSectorSize;
        const bool whole = at + length <= size;
        archived.push_back({header, at, whole});
        if (whole)
            total += header[HeaderSize - 1];
        at += length;
    }
    // Files that outgrow an empty disk's count take the cylinders beyond 79,
    // as far as the disk has any.
    if (total > EmptyDiskFree)
        setFreeSectors(system, std::min(total, LastPosition - 16));
    rewriteDataCrc(system);

    int failed = 0;
    auto cannotAdd = [&](const std::string& why) {
        printf("cannot add file! (%s)\n", why.c_str());
        ++failed;
    };
    unsigned added = 0;
    for (const Archived& a : archived) {
        const std::string name = fileName(a.header);
        const unsigned sectors = a.header[HeaderSize - 1];
        if (!a.whole)
            cannotAdd(name + ": the archive ends before its " + sectorsText(sectors));
        else if (added >= CatalogueEntries)
            cannotAdd(name + ": the catalogue holds " + std::to_string(CatalogueEntries) + " files");
        else if (addSclFile(drive, a.header, bytes + a.data))
            cannotAdd(name + ": no room for its " + sectorsText(sectors));
        else
            ++added;
    }
    if (headersPresent < count)
        cannotAdd(std::to_string(count - headersPresent) + " of " + std::to_string(count) +
                  " headers are missing from the archive");
    if (failed) {
        printf("%u of %u files added\n", added, count);
        return 1;
    }
    imageName[drive] = path;
    puts("Ok!");
    return 0;
}
