// libFuzzer target for the disk images: TRD and SCL loading, and the sector
// table over raw track bytes such as Write Track leaves.
//
// Byte 0 chooses what the rest is: bits 0-1 a TRD image, an SCL archive or
// a raw track (its bytes, then its mark bits); bits 2-3 the interleave (3 is
// out of range); bits 4-5 the drive. Besides the sanitizers the target checks
// that a TRD loads sector for sector and saves back as it was read (an empty
// one is refused), that an SCL's catalogue names exactly the sectors of the
// archive's files (a refused archive leaves the drive empty), and that every
// sector the table finds lies within its track.

#include "config/Settings.h"
#include "disk/DiskModel.h"
#include "disk/TrDosSectors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string dir;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "disk_fuzz: %s\n", what);
        abort();
    }
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    return ok;
}

std::vector<uint8_t> readBack(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

// Every track of a TR-DOS disk: sixteen sectors, every CRC right.
void checkFormatted(DiskModel& model, int drive)
{
    for (unsigned c = 0; c < MaxCylinders; ++c) {
        for (unsigned side = 0; side < 2; ++side) {
            model.selectTrack(drive, c, side, true);
            check(model.currentTrack.sectorCount == 16, "a track without sixteen sectors");
            for (int k = 0; k < 16; ++k)
                check(model.sectorTable[k].idCrcOk && model.sectorTable[k].dataCrcOk, "a bad CRC");
        }
    }
}

void fuzzTrd(DiskModel& model, int drive, const std::string& path, const uint8_t* data, size_t size)
{
    const int result = model.loadTrd(path.c_str(), drive);
    if (size == 0) {
        check(result == NotLoaded && !model.drives[drive].buffer, "an empty TRD changed the drive");
        return;
    }
    check(result == LoadedWhole, "a TRD did not load");
    checkFormatted(model, drive);
    std::vector<uint8_t> expected(TrdSize);
    std::memcpy(expected.data(), data, std::min(size, TrdSize));
    for (unsigned p = 0; p < TrdSize / 256; ++p) {
        const uint8_t* sector = trdSectorAt(model, drive, p);
        check(sector && std::memcmp(sector, expected.data() + p * 256, 256) == 0, "a sector differs");
    }
    const std::string copy = dir + "/copy.trd";
    check(model.saveTrd(copy.c_str(), drive) == 0, "a TRD did not save");
    check(readBack(copy) == expected, "the saved TRD differs");
}

void fuzzScl(DiskModel& model, int drive, const std::string& path, const uint8_t* data, size_t size)
{
    const int result = model.loadScl(path.c_str(), drive);
    // A refused archive leaves the drive empty, as it was.
    if (result == NotLoaded) {
        check(!model.drives[drive].buffer, "a refused SCL changed the drive");
        return;
    }
    check(size >= 9 && std::memcmp(data, "SINCLAIR", 8) == 0, "an SCL without its signature loaded");
    checkFormatted(model, drive);
    const uint8_t* system = trdSectorAt(model, drive, 8);
    check(system != nullptr, "no system sector");
    const unsigned files = system[0xE4];
    check(files <= 128, "more files than the catalogue holds");
    for (int i = 0; i < 0xE1; ++i)
        check(system[i] == 0, "the catalogue ran into the system sector");
    const unsigned count = data[8];
    check((result == 0) == (files == count), "the result does not match the files added");

    // Each catalogue entry is the next archived file that was whole, with
    // its sectors in order from where the previous one ended.
    size_t header = 9, at = 9 + count * 14;
    unsigned position = 16;
    for (unsigned k = 0; k < files; ++k) {
        const uint8_t* entry = trdSectorAt(model, drive, k / 16) + (k % 16) * 16;
        // The next header that is whole and names the same bytes; a file
        // left out has no entry.
        for (;; header += 14, at += data[header - 1] * 256) {
            check(header + 14 <= std::min<size_t>(size, 9 + count * 14), "an entry from no header");
            const size_t length = data[header + 13] * 256;
            if (at + length > size || std::memcmp(entry, data + header, 14) != 0)
                continue;
            bool same = true;
            for (unsigned s = 0; same && s < entry[13]; ++s) {
                const uint8_t* sector = trdSectorAt(model, drive, position + s);
                same = sector && std::memcmp(sector, data + at + s * 256, 256) == 0;
            }
            if (same)
                break;
        }
        check(entry[15] * 16u + entry[14] == position, "a file does not start where the last ended");
        position += entry[13];
        at += data[header + 13] * 256;
        header += 14;
    }
    check(system[0xE2] * 16u + system[0xE1] == position, "the first free sector is wrong");
}

void fuzzTrack(DiskModel& model, int drive, const uint8_t* data, size_t size)
{
    check(model.createDisk(drive, 2, 2) == 0, "no disk");
    DiskImage& disk = model.drives[drive];
    const size_t bytes = std::min<size_t>(size, TrackStride);
    std::memcpy(disk.trackData[3], data, bytes);
    model.selectTrack(drive, 1, 1, true);
    const CurrentTrack& t = model.currentTrack;
    check(t.sectorCount >= 0 && t.sectorCount <= MaxSectorTable, "a sector count out of range");
    for (int k = 0; k < t.sectorCount; ++k) {
        const SectorInfo& s = model.sectorTable[k];
        check(s.idField >= t.data + 2 && s.idField + 6 <= t.data + t.length, "an ID outside the track");
        if (s.data)
            check(s.data >= t.data && s.data + s.dataLength + 2 <= t.data + t.length, "data outside the track");
    }
    const std::string copy = dir + "/track.trd";
    check(model.saveTrd(copy.c_str(), drive) == 0, "a disk did not save");
    disk.changed = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/dev/shm/disk_fuzz.XXXXXX";
    char pattern2[] = "/tmp/disk_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        made = mkdtemp(pattern2);
    check(made != nullptr, "no scratch folder");
    dir = made;
    settings = Settings::defaults();
    // The program's own reports would drown libFuzzer's.
    check(freopen("/dev/null", "w", stdout) != nullptr, "no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] & 3;
    settings.interleave = (data[0] >> 2) & 3;
    const int drive = (data[0] >> 4) & 3;
    ++data;
    --size;
    DiskModel model;
    const std::string path = dir + (mode == 1 ? "/in.scl" : "/in.trd");
    check(writeFile(path, data, size), "cannot write the input");
    switch (mode) {
    case 0: fuzzTrd(model, drive, path, data, size); break;
    case 1: fuzzScl(model, drive, path, data, size); break;
    default: fuzzTrack(model, drive, data, size); break;
    }
    return 0;
}
