// TRD images: a plain dump of 256-byte sectors, logical track by logical
// track (cylinder * 2 + side), sectors 1 to 16 within each.

#include <algorithm>
#include <cstring>

#include "config/Settings.h"
#include "disk/DiskFiles.h"
#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"
#include "io/InputFile.h"
#include "io/LittleEndian.h"
#include "io/SafeWrite.h"

namespace {

// 255 files of 255 sectors behind the signature, the count, the headers and
// the checksum: no TRD or SCL file is larger.
constexpr size_t LargestImage = 8 + 1 + 255 * 14 + 255 * 255 * TrdSectorSize + 4;

}  // namespace

std::optional<std::vector<uint8_t>> readDiskFile(const char* path, std::string& why)
{
    FileContents file = readFileUpTo(path, LargestImage);
    switch (file.fault) {
    case FileContents::Fault::None: return std::move(file.bytes);
    case FileContents::Fault::Open: why = "failed to open! (" + file.reason() + ")"; break;
    case FileContents::Fault::TooLarge:
        why = "too large! (" + std::to_string(file.size) + " bytes; no disk image holds more than " +
              std::to_string(LargestImage) + ")";
        break;
    default: why = "failed to read! (" + file.reason() + ")"; break;
    }
    return std::nullopt;
}

uint8_t* trdSector(DiskModel& model, unsigned cylinder, unsigned sector)
{
    const CurrentTrack& t = model.currentTrack;
    for (int i = 0; i < t.sectorCount; ++i) {
        const SectorInfo& s = model.sectorTable[i];
        if (s.id[2] != sector)
            continue;
        return s.id[0] == cylinder && s.id[3] == 1 && s.data ? s.data : nullptr;
    }
    return nullptr;
}

uint8_t* trdSectorAt(DiskModel& model, int drive, unsigned position)
{
    const unsigned cylinder = position / 32;
    model.selectTrack(drive, cylinder, (position / 16) & 1, true);
    return trdSector(model, cylinder, (position & 15) + 1);
}

void rewriteDataCrc(uint8_t* data)
{
    // The CRC starts at the data mark in front of the data.
    const uint16_t crc = diskCrc(data - 1, TrdSectorSize + 1);
    data[TrdSectorSize] = uint8_t(crc >> 8);
    data[TrdSectorSize + 1] = uint8_t(crc);
}

int createTrDosDisk(DiskModel& model, int drive)
{
    if (model.createDisk(drive, MaxCylinders, 2))
        return 1;
    const std::array<uint8_t, 16>& order = interleaveOrder(model.options.interleave);
    SectorSpec specs[16];
    for (unsigned c = 0; c < model.currentTrack.cylinders; ++c) {
        for (unsigned side = 0; side < 2; ++side) {
            for (int k = 0; k < 16; ++k) {
                specs[k] = SectorSpec{};
                specs[k].id = {uint8_t(c), 0, order[k], 1};
                specs[k].dataSource = SectorSpec::zeros();
            }
            model.formatTrack(drive, c, side, 16, specs);
        }
    }
    return 0;
}

uint8_t* createEmptyTrDosDisk(DiskModel& model, int drive, unsigned freeSectors, std::string* why)
{
    const char* fault = nullptr;
    uint8_t* system = nullptr;
    if (createTrDosDisk(model, drive))
        fault = "not loaded, the disk in the drive stays";
    else if (!(system = trdSectorAt(model, drive, 8)))
        fault = "cannot add file! (the new disk has no system sector)";
    if (fault) {
        if (why)
            *why = fault;
        return nullptr;
    }
    system[0xE2] = 1;  // the first free sector's track
    system[0xE3] = 0x16;  // double-sided, 80 tracks
    put16(system + 0xE5, uint16_t(freeSectors));
    system[0xE7] = 0x10;  // TR-DOS's own mark
    rewriteDataCrc(system);
    return system;
}

// Copies one 256-byte block onto the disk; a position the disk has no sector
// for is left out.
static void writeTrdSector(DiskModel& model, int drive, unsigned position, const uint8_t* bytes)
{
    if (uint8_t* data = trdSectorAt(model, drive, position)) {
        std::memcpy(data, bytes, TrdSectorSize);
        rewriteDataCrc(data);
    }
}

Outcome loadTrd(DiskModel& model, const char* path, int drive)
{
    drive &= 3;
    const std::string head = "Loading " + std::string(path) + ": ";
    // Read first: a file that cannot be loaded leaves the drive as it was.
    std::string why;
    const std::optional<std::vector<uint8_t>> file = readDiskFile(path, why);
    if (!file)
        return Outcome::refused(head + why);
    // A short image is a disk with its last tracks cut off; an empty file
    // is no disk at all.
    if (file->empty())
        return Outcome::refused(head + "not a TRD image! (the file is empty)");
    if (createTrDosDisk(model, drive))
        return Outcome::refused(head + "not loaded, the disk in the drive stays");
    // A short image fills what it has; the rest stays freshly formatted.
    const size_t blocks = std::min(file->size(), TrdSize) / TrdSectorSize;
    uint8_t last[TrdSectorSize] = {};
    for (size_t b = 0; b < blocks; ++b)
        writeTrdSector(model, drive, unsigned(b), file->data() + b * TrdSectorSize);
    if (const size_t rest = std::min(file->size(), TrdSize) % TrdSectorSize) {
        std::memcpy(last, file->data() + blocks * TrdSectorSize, rest);
        writeTrdSector(model, drive, unsigned(blocks), last);
    }
    model.imageName[drive] = path;
    return Outcome::done(head + "Ok!");
}

Outcome saveTrd(DiskModel& model, const char* path, int drive)
{
    drive &= 3;
    const std::string head = "Saving " + std::string(path) + ":";
    if (!model.drives[drive].buffer)
        return Outcome::refused(head + "no disk in drive " + char('A' + drive) + "!");
    std::vector<uint8_t> image(TrdSize);
    for (unsigned i = 0; i < TrdSize / TrdSectorSize; ++i) {
        if (const uint8_t* data = trdSectorAt(model, drive, i))
            std::memcpy(image.data() + i * TrdSectorSize, data, TrdSectorSize);
    }
    SafeWrite file;
    if (!file.open(path))
        return Outcome::refused(head + "failed to open! (" + file.reason() + ")");
    if (!file.write(image.data(), image.size()) || !file.commit())
        return Outcome::refused(head + "failed to write! (" + file.reason() + ")");
    model.drives[drive].changed = 0;
    return Outcome::done(head + "Ok!");
}
