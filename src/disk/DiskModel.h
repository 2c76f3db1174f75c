#pragma once
// The disks in the four Beta Disk drives, held the way a drive head sees
// them: every track a raw stream of gaps, sync bytes, ID and data fields and
// their CRCs, plus one mark bit per byte that tells the address-mark sync
// bytes (written with missing clock bits on a real disk) from plain data.
// The controller searches, reads and writes these streams; the file code
// converts them to and from TRD images and SCL archives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Settings.h"

class HostUi;

constexpr int DriveCount = 4;
constexpr unsigned MaxCylinders = 86;
constexpr unsigned MaxTracks = MaxCylinders * 2;  // indexed cylinder * 2 + side
constexpr unsigned TrackBytes = 6912;
constexpr unsigned TrackMarkBytes = TrackBytes / 8;
constexpr unsigned TrackStride = TrackBytes + TrackMarkBytes;  // a new disk's track and its marks
constexpr int MaxSectorTable = 256;
constexpr size_t TrdSectorSize = 256;
constexpr size_t TrdSize = 2560 * TrdSectorSize;  // 80 cylinders, 2 sides, 16 sectors

// CRC-16/CCITT (0x1021, MSB first) as every field on a track carries it. The
// default start is the state after the three 0xA1 sync bytes from 0xFFFF, so
// a field's CRC covers its address mark and the bytes after it.
uint16_t diskCrc(const uint8_t* data, size_t size, uint16_t crc = 0xCDB4);

struct DiskImage {
    std::unique_ptr<uint8_t[]> buffer;  // every track of the disk; null: the drive is empty
    uint32_t bufferSize = 0;
    uint32_t cylinders = 0;
    uint32_t sides = 0;
    uint32_t changed = 0;  // bit 0: a sector was written; bit 1: a track was written
    std::array<uint32_t, MaxTracks> trackLength{};
    std::array<uint8_t*, MaxTracks> trackData{};
    std::array<uint8_t*, MaxTracks> trackMarks{};  // bit (i & 7) of byte i / 8 belongs to track byte i
};

struct CurrentTrack {
    int32_t drive = -1;  // -1 makes the next selectTrack load afresh
    uint32_t cylinder = 0;
    uint32_t side = 0;
    uint32_t cylinders = 0;
    uint32_t sides = 0;
    uint32_t length = 0;
    uint8_t* data = nullptr;  // null: no track under the head
    uint8_t* marks = nullptr;
    uint32_t byteTime = 0;  // T-states per byte, one revolution in a fifth of a second
    int32_t sectorCount = 0;
    int32_t withTable = 0;

    bool isMark(uint32_t i) const { return (marks[i >> 3] >> (i & 7)) & 1; }
    // One byte with its mark bit; i must be below length.
    void put(uint32_t i, uint8_t value, bool mark)
    {
        data[i] = value;
        const uint8_t bit = uint8_t(1u << (i & 7));
        marks[i >> 3] = mark ? uint8_t(marks[i >> 3] | bit) : uint8_t(marks[i >> 3] & ~bit);
    }
};

struct SectorInfo {
    std::array<uint8_t, 4> id{};  // cylinder, head, sector, size code N
    std::array<uint8_t, 2> idCrc{};
    uint8_t idCrcOk = 0;
    uint8_t dataCrcOk = 0;
    uint8_t* data = nullptr;  // null: no data field
    uint8_t* idField = nullptr;
    int32_t dataLength = 0;  // 128 << N, or 0 without data field
};

struct SectorSpec {
    std::array<uint8_t, 4> id{};
    uint16_t idCrc = 0;  // written high byte first when idCrcMode is 1
    uint8_t idCrcMode = 0;  // 0 computed, 1 idCrc, 2 computed with both bytes inverted
    uint8_t dataCrcMode = 0;
    const uint8_t* dataSource = nullptr;  // null: no data field; zeros() or the bytes to copy
    uint32_t dataCrc = 0;  // low 16 bits, written high byte first when dataCrcMode is 1

    // Enough zeros for the largest sector.
    static const uint8_t* zeros();
};

// The three orders of sector numbers around a track, chosen by
// BETA/Interleave; any other value lays tracks down in order.
const std::array<uint8_t, 16>& interleaveOrder(int interleave);

// What the loaders return. With NotLoaded nothing of the file is in the
// drive and the drive has no image name from it.
enum LoadResult : int { LoadedWhole = 0, NotLoaded = 1, LoadedInPart = 2 };

// How the Beta Disk interface behaves.
struct DiskOptions {
    int interleave = 0;       // the sector order of new disks (interleaveOrder)
    bool keepDelays = true;   // the drive's step, settle and rotation delays
    bool traps = true;        // the TR-DOS ROM's sector routines done at once
    bool autoBoot = true;     // a disk opened into drive A boots
    std::array<int, 4> writeProtect{};
    LedPosition led{528, 8};
    bool operator==(const DiskOptions&) const = default;
};

class DiskModel {
public:
    DiskOptions options;
    // T-states a frame (20 ms): the disks turn five times a second.
    uint32_t ticksPerFrame = 71680;

    DiskModel();
    // Asks nobody and writes nothing: a program offers changed disks with
    // saveChangedDisks while it can still show its questions.
    virtual ~DiskModel();
    DiskModel(const DiskModel&) = delete;
    DiskModel& operator=(const DiskModel&) = delete;

    // Who answers the eject prompt; null puts back the headless answers.
    // The host must outlive the model or be replaced before it goes.
    void setHostUi(HostUi* ui);
    HostUi& hostUi() const { return *hostUi_; }

    // Makes the track under drive's head current; with withTable the sector
    // table is built for it (at most MaxSectorTable entries, later ID marks
    // are left out).
    void selectTrack(int drive, unsigned cylinder, unsigned side, bool withTable);
    // Lays out a whole track with n sectors; a size code above 5 or a layout
    // longer than the track ends the program with status 2.
    void formatTrack(int drive, unsigned cylinder, unsigned side, int n, const SectorSpec* specs);
    // A blank unformatted disk; 1 when the old one stayed (eject cancelled
    // or its saving failed).
    int createDisk(int drive, unsigned cylinders, unsigned sides);
    // 0 when the drive is now empty, 1 when it was left as it was. A changed
    // disk is offered for saving first.
    int ejectDisk(int drive);
    // Asks whether to save drive's disk when it was changed, and saves it
    // under the name given; a saved disk then goes by that name. False when
    // the disk is to stay as it is: Cancel, no name given, or a save that
    // failed (said through the host).
    bool offerChanges(int drive);
    // Before the program ends: offers every changed disk in turn. False as
    // soon as one is to stay, which keeps the program running.
    bool saveChangedDisks();

    // The file formats' functions under their old names; each calls the
    // free function of formats/FileFormats.h.

    // The whole file; nothing when it cannot be read or is larger than any
    // disk image can be. Reports on standard output after "Loading %s: ".
    static std::optional<std::vector<uint8_t>> readWholeFile(const char* path);
    // A LoadResult, or for saveTrd 0 on success and 1 on failure; reported
    // on standard output. The drive is taken & 3.
    int loadTrd(const char* path, int drive);
    int saveTrd(const char* path, int drive);
    // LoadedInPart when some of the archive's files could not be added: the
    // drive holds the others, under the archive's name, and the reasons name
    // the files left out.
    int loadScl(const char* path, int drive);
    // One archived file: its 14-byte header and its sectors (as many as the
    // header's last byte says). 0 when added, 1 when it does not fit.
    int addSclFile(int drive, const uint8_t* header, const uint8_t* data);

    std::array<DiskImage, DriveCount> drives;
    CurrentTrack currentTrack;
    std::array<SectorInfo, MaxSectorTable> sectorTable;
    std::array<std::string, DriveCount> imageName;  // the file last loaded into each drive

private:
    HostUi* hostUi_;
};
