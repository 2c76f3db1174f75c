// Hobeta files: one TR-DOS file behind a 17-byte header (its catalogue entry
// without the place on disk, a sector count and a checksum), then whole
// sectors. It goes onto the TR-DOS disk in the drive, or onto a freshly
// formatted one when the drive is empty.

#include <cstdio>
#include <cstring>

#include "disk/DiskFiles.h"
#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"
#include "io/LittleEndian.h"

namespace {

constexpr size_t HeaderSize = 17;
constexpr int SectorCount = 14;
constexpr int Checksum = 15;
constexpr unsigned SystemSector = 8;
constexpr unsigned EmptyDiskFree = 2544;
constexpr int FileCount = 0xE4;
constexpr int FreeSectors = 0xE5;
constexpr int TrDosId = 0xE7;

// Each of the first 15 bytes counted 257 times, plus its position.
uint16_t checksum(const uint8_t* header)
{
    unsigned sum = 0;
    for (unsigned i = 0; i < 15; ++i)
        sum += header[i] * 257u + i;
    return uint16_t(sum);
}

}  // namespace

int loadHobeta(DiskModel& model, const char* path, int drive)
{
    drive &= 3;
    const std::optional<std::vector<uint8_t>> file = readDiskFile(path);
    if (!file)
        return NotLoaded;
    const uint8_t* bytes = file->data();
    if (file->size() < HeaderSize) {
        printf("not a Hobeta file! (%zu bytes, too short for its header)\n", file->size());
        return NotLoaded;
    }
    if (checksum(bytes) != get16(bytes + Checksum)) {
        puts("not a Hobeta file! (its header's checksum is wrong)");
        return NotLoaded;
    }
    const unsigned sectors = bytes[SectorCount];
    if (file->size() < HeaderSize + sectors * TrdSectorSize) {
        printf("the file ends before its %u sectors, nothing loaded\n", sectors);
        return NotLoaded;
    }
    // The catalogue entry as an SCL archive holds it: the sector count after the lengths.
    uint8_t entry[14];
    std::memcpy(entry, bytes, 13);
    entry[13] = uint8_t(sectors);

    const bool fresh = !model.drives[drive].buffer;
    if (!fresh) {
        const uint8_t* system = trdSectorAt(model, drive, SystemSector);
        if (!system || system[TrDosId] != 0x10) {
            puts("the disk in the drive is not a TR-DOS disk, nothing added");
            return NotLoaded;
        }
        if (system[FileCount] >= 128 || sectors > get16(system + FreeSectors)) {
            puts("no room for it on the disk in the drive, nothing added");
            return NotLoaded;
        }
    } else if (!createEmptyTrDosDisk(model, drive, EmptyDiskFree)) {
        return NotLoaded;
    }
    if (addSclFile(model, drive, entry, bytes + HeaderSize)) {
        puts("cannot add file! (no room for it)");
        return NotLoaded;
    }
    if (fresh)
        model.imageName[drive] = path;
    else
        model.drives[drive].changed |= 1;  // the disk now differs from its file
    puts("Ok!");
    return LoadedWhole;
}
