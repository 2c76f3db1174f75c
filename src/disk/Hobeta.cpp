// Hobeta files: one TR-DOS file behind a 17-byte header (its catalogue entry
// without the place on disk, a sector count and a checksum), then whole
// sectors. It goes onto the TR-DOS disk in the drive, or onto a freshly
// formatted one when the drive is empty.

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

Outcome loadHobeta(DiskModel& model, const char* path, int drive)
{
    drive &= 3;
    const std::string head = "Loading " + std::string(path) + ": ";
    std::string why;
    const std::optional<std::vector<uint8_t>> file = readDiskFile(path, why);
    if (!file)
        return Outcome::refused(head + why);
    const uint8_t* bytes = file->data();
    if (file->size() < HeaderSize)
        return Outcome::refused(head + "not a Hobeta file! (" + std::to_string(file->size()) +
                                " bytes, too short for its header)");
    if (checksum(bytes) != get16(bytes + Checksum))
        return Outcome::refused(head + "not a Hobeta file! (its header's checksum is wrong)");
    const unsigned sectors = bytes[SectorCount];
    if (file->size() < HeaderSize + sectors * TrdSectorSize)
        return Outcome::refused(head + "the file ends before its " + std::to_string(sectors) +
                                " sectors, nothing loaded");
    // The catalogue entry as an SCL archive holds it: the sector count after the lengths.
    uint8_t entry[14];
    std::memcpy(entry, bytes, 13);
    entry[13] = uint8_t(sectors);

    const bool fresh = !model.drives[drive].buffer;
    if (!fresh) {
        const uint8_t* system = trdSectorAt(model, drive, SystemSector);
        if (!system || system[TrDosId] != 0x10)
            return Outcome::refused(head + "the disk in the drive is not a TR-DOS disk, nothing added");
        if (system[FileCount] >= 128 || sectors > get16(system + FreeSectors))
            return Outcome::refused(head + "no room for it on the disk in the drive, nothing added");
    } else if (!createEmptyTrDosDisk(model, drive, EmptyDiskFree, &why)) {
        return Outcome::refused(head + why);
    }
    if (addSclFile(model, drive, entry, bytes + HeaderSize))
        return Outcome::refused(head + "cannot add file! (no room for it)");
    if (fresh)
        model.imageName[drive] = path;
    else
        model.drives[drive].changed |= 1;  // the disk now differs from its file
    return Outcome::done(head + "Ok!");
}
