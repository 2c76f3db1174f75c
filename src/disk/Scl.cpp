// SCL archives: a signature, a file count, a 14-byte TR-DOS header per file
// and then the files' sectors in header order. They are unpacked onto a
// fresh TR-DOS disk, file after file, as TR-DOS itself would lay them down.

#include <algorithm>
#include <cstring>
#include <string>

#include "disk/DiskFiles.h"
#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"
#include "io/LittleEndian.h"

namespace {

constexpr char Signature[8] = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'};
constexpr size_t HeaderSize = 14;
constexpr size_t FirstHeader = 9;  // after the signature and the file count
constexpr unsigned CatalogueEntries = 128;  // sectors 1 to 8 of track 0
constexpr unsigned SystemSector = 8;  // position of track 0, sector 9
constexpr unsigned EmptyDiskFree = 2544;  // logical tracks 1 to 159
constexpr unsigned LastPosition = MaxTracks * 16;  // one past the last sector of the disk

// System sector fields.
constexpr int FirstFreeSector = 0xE1;
constexpr int FirstFreeTrack = 0xE2;
constexpr int FileCount = 0xE4;
constexpr int FreeSectors = 0xE5;

unsigned freeSectors(const uint8_t* system) { return get16(system + FreeSectors); }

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

std::string nothingAdded(unsigned count)
{
    if (count == 1)
        return "its one file cannot be added, nothing loaded";
    return "none of its " + std::to_string(count) + " files can be added, nothing loaded";
}

}  // namespace

int addSclFile(DiskModel& model, int drive, const uint8_t* header, const uint8_t* data)
{
    drive &= 3;
    uint8_t* system = trdSectorAt(model, drive, SystemSector);
    if (!system)
        return 1;
    const unsigned files = system[FileCount];
    const unsigned free = freeSectors(system);
    const unsigned sectors = header[HeaderSize - 1];
    // Entry 128 would be the system sector itself.
    if (files >= CatalogueEntries || sectors > free)
        return 1;
    uint8_t* catalogue = trdSectorAt(model, drive, files * 16 / 256);
    if (!catalogue)
        return 1;
    uint8_t* entry = catalogue + (files * 16) % 256;
    std::memcpy(entry, header, HeaderSize);
    entry[14] = system[FirstFreeSector];
    entry[15] = system[FirstFreeTrack];
    rewriteDataCrc(catalogue);

    unsigned p = system[FirstFreeTrack] * 16u + system[FirstFreeSector];
    for (unsigned k = 0; k < sectors; ++k, ++p) {
        if (uint8_t* sector = trdSectorAt(model, drive, p)) {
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

Outcome loadScl(DiskModel& model, const char* path, int drive)
{
    drive &= 3;
    const std::string head = "Loading " + std::string(path) + ": ";
    // Read first: a file that cannot be loaded leaves the drive as it was.
    std::string why;
    const std::optional<std::vector<uint8_t>> file = readDiskFile(path, why);
    if (!file)
        return Outcome::refused(head + why);
    const size_t size = file->size();
    const uint8_t* bytes = file->data();
    if (size < FirstHeader)
        return Outcome::refused(head + "not an SCL archive! (" + std::to_string(size) +
                                " bytes, too short for its file count)");
    // Without it the file is something else (a TRD, a text) whose bytes
    // would only make a catalogue of garbage.
    if (std::memcmp(bytes, Signature, sizeof Signature) != 0)
        return Outcome::refused(head + "not an SCL archive! (it does not begin with SINCLAIR)");

    // The files' data follows all the headers: with the headers cut short
    // the archive holds no file at all.
    const unsigned count = bytes[FirstHeader - 1];
    if (FirstHeader + count * HeaderSize > size) {
        const std::string needs = std::to_string(count) + (count == 1 ? " header needs " : " headers need ") +
                                  std::to_string(count * HeaderSize) + " bytes, it has " +
                                  std::to_string(size - FirstHeader);
        return Outcome::ofLines(Outcome::Refused, head,
                                {"cannot add file! (the archive's file headers run past its end: " + needs + ")",
                                 nothingAdded(count)});
    }

    // What goes where is settled before the drive is touched, so that an
    // archive of which nothing can be added leaves the drive as it was.
    struct Archived {
        const uint8_t* header;
        size_t data;
        std::string problem;  // why it is left out; empty when it is added
    };
    std::vector<Archived> archived;
    size_t at = FirstHeader + count * HeaderSize;
    unsigned total = 0;  // sectors of the files the archive holds whole
    for (unsigned k = 0; k < count; ++k) {
        const uint8_t* header = bytes + FirstHeader + k * HeaderSize;
        const unsigned sectors = header[HeaderSize - 1];
        const bool whole = at + sectors * TrdSectorSize <= size;
        archived.push_back({header, at, whole ? "" : "the archive ends before its " + sectorsText(sectors)});
        if (whole)
            total += sectors;
        at += sectors * TrdSectorSize;
    }
    // Files that outgrow an empty disk's count take the cylinders beyond 79,
    // as far as the disk has any.
    const unsigned startFree = total > EmptyDiskFree ? std::min(total, LastPosition - 16) : EmptyDiskFree;
    unsigned free = startFree, planned = 0;
    for (Archived& a : archived) {
        const unsigned sectors = a.header[HeaderSize - 1];
        if (!a.problem.empty())
            continue;
        if (planned >= CatalogueEntries) {
            a.problem = "the catalogue holds " + std::to_string(CatalogueEntries) + " files";
        } else if (sectors > free) {
            a.problem = "no room for its " + sectorsText(sectors);
        } else {
            free -= sectors;
            ++planned;
        }
    }
    // A line for each file left out, then one that sums it up.
    auto problems = [&] {
        std::vector<std::string> lines;
        for (const Archived& a : archived)
            if (!a.problem.empty())
                lines.push_back("cannot add file! (" + fileName(a.header) + ": " + a.problem + ")");
        return lines;
    };
    if (count > 0 && planned == 0) {
        std::vector<std::string> lines = problems();
        lines.push_back(nothingAdded(count));
        return Outcome::ofLines(Outcome::Refused, head, std::move(lines));
    }

    uint8_t* system = createEmptyTrDosDisk(model, drive, startFree, &why);
    if (!system)
        return Outcome::refused(head + why);

    unsigned added = 0;
    for (Archived& a : archived) {
        if (!a.problem.empty())
            continue;
        if (addSclFile(model, drive, a.header, bytes + a.data))
            a.problem = "no room for its " + sectorsText(a.header[HeaderSize - 1]);
        else
            ++added;
    }
    if (added == count) {
        model.imageName[drive] = path;
        return Outcome::done(head + "Ok!");
    }
    std::vector<std::string> lines = problems();
    std::string leftOut;
    for (const Archived& a : archived)
        if (!a.problem.empty())
            leftOut += (leftOut.empty() ? "" : ", ") + fileName(a.header);
    lines.push_back(std::to_string(added) + " of " + std::to_string(count) + " files added, left out: " + leftOut);
    if (added == 0)
        return Outcome::ofLines(Outcome::Refused, head, std::move(lines));
    // The drive holds what was added, under the archive's name.
    model.imageName[drive] = path;
    return Outcome::ofLines(Outcome::Partial, head, std::move(lines));
}
