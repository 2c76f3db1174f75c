#include "formats/FileFormats.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "disk/DiskFiles.h"
#include "formats/Archive.h"
#include "formats/DiskBoot.h"
#include "formats/TapeFiles.h"
#include "io/Text.h"
#include "machine/Computer.h"

// A load's outcome is its LoadResult.
static_assert(int(Outcome::Done) == LoadedWhole && int(Outcome::Refused) == NotLoaded &&
              int(Outcome::Partial) == LoadedInPart);

namespace {

const FileFormat formats[] = {
    {".sna", FileKind::Snapshot, [](Computer& c, const char* path, int) { return loadSna(c, path); },
     [](Computer& c, const char* path) { return saveSna(c, path); }, "Snapshots", "Snapshot", nullptr, nullptr},
    {".z80", FileKind::Snapshot, [](Computer& c, const char* path, int) { return loadZ80(c, path); },
     [](Computer& c, const char* path) { return saveZ80(c, path); }, "Z80 snapshots", "Z80 snapshot", nullptr, nullptr},
    {".szx", FileKind::Snapshot, [](Computer& c, const char* path, int) { return loadSzx(c, path); },
     [](Computer& c, const char* path) { return saveSzx(c, path); }, "zx-state snapshots", "zx-state snapshot", nullptr,
     nullptr},
    {".trd", FileKind::DiskImage, [](Computer& c, const char* path, int drive) { return loadTrd(c.betaDisk.disks, path, drive); },
     [](Computer& c, const char* path) { return saveTrd(c.betaDisk.disks, path, 0); }, "TR-Dos", "Disk A",
     "BetaDisk images", "Betadisk images"},
    {".scl", FileKind::DiskImage, [](Computer& c, const char* path, int drive) { return loadScl(c.betaDisk.disks, path, drive); },
     nullptr, "TR-Dos", nullptr, "SCL files", nullptr},
    {".$?", FileKind::DiskImage, [](Computer& c, const char* path, int drive) { return loadHobeta(c.betaDisk.disks, path, drive); },
     nullptr, "Hobeta", nullptr, "Hobeta files", nullptr},
    {".tap", FileKind::Tape, [](Computer& c, const char* path, int) { return loadTape(c, path); }, nullptr,
     "Tapes", nullptr, nullptr, nullptr},
    {".tzx", FileKind::Tape, [](Computer& c, const char* path, int) { return loadTape(c, path); }, nullptr,
     "TZX tapes", nullptr, nullptr, nullptr},
    {".csw", FileKind::Tape, [](Computer& c, const char* path, int) { return loadTape(c, path); }, nullptr,
     "CSW recordings", nullptr, nullptr, nullptr},
};

// What a disk image's extension asks for.
struct DiskTarget {
    bool valid;      // false: a drive number outside 0-3, said in reason
    int drive;
    std::string reason;
};

// The row that saves names with this extension, or null.
const FileFormat* savedAs(const std::string& ext)
{
    for (const FileFormat& f : formats)
        if (f.save && ext == f.extension)
            return &f;
    return nullptr;
}

// ".trd" alone or ".trd:N" (N as a C integer, decimal, 0x hex or 0 octal,
// anything after it ignored): the drive, 0 without a number; nothing when the
// extension is something else.
std::optional<DiskTarget> diskTarget(const std::string& ext, const char* kind)
{
    const std::string k(kind);
    // The extension's first k.size() characters match kind, '?' any one.
    auto begins = [&] {
        if (ext.size() < k.size())
            return false;
        for (size_t i = 0; i < k.size(); ++i)
            if (k[i] != '?' && k[i] != ext[i])
                return false;
        return true;
    };
    if (!begins())
        return std::nullopt;
    if (ext.size() == k.size())
        return DiskTarget{true, 0, {}};
    if (ext[k.size()] != ':')
        return std::nullopt;
    const char* number = ext.c_str() + k.size() + 1;
    char* end = nullptr;
    errno = 0;
    const long drive = strtol(number, &end, 0);
    if (end == number)
        return std::nullopt;
    if (errno == ERANGE || drive < 0 || drive >= DriveCount)
        return DiskTarget{false, 0, std::string("drive ") + number + " is not 0 to 3 (A to D)"};
    return DiskTarget{true, int(drive), {}};
}

// The extension of the file name, from its last dot, in lower case; empty
// when the name has none. A dot in a folder's name is no extension.
std::string saveExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return lower(path.substr(dot));
}

}  // namespace

std::span<const FileFormat> fileFormats() { return formats; }

std::string nameFilter(const char* name, const char* extension)
{
    std::string upper(extension);
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    if (upper == extension)  // ".$?" has no letters
        return std::string(name) + " (*" + extension + ")";
    return std::string(name) + " (*" + extension + " *" + upper + ")";
}

Outcome openOutcome(Computer& computer, const char* path, Boot* boot)
{
    if (boot)
        *boot = Boot::Quiet;
    if (isArchive(path))
        return openArchive(computer, path, {}, boot);
    const std::string p(path);
    const size_t dot = p.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower(p.substr(dot));
    for (const FileFormat& f : formats) {
        if (f.kind != FileKind::DiskImage) {
            if (ext == f.extension)
                return f.load(computer, path, 0);
            continue;
        }
        const std::optional<DiskTarget> target = diskTarget(ext, f.extension);
        if (!target)
            continue;
        const std::string image = p.substr(0, dot + strlen(f.extension));
        if (!target->valid)
            return Outcome::refused("Loading " + image + ": " + target->reason + ", nothing loaded");
        Outcome loaded = f.load(computer, image.c_str(), target->drive);
        if (loaded.kind != Outcome::Refused && target->drive == 0) {
            const Boot booted = bootOpenedDisk(computer, loaded);
            if (boot)
                *boot = booted;
        }
        return loaded;
    }
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return Outcome::refused("Loading " + p + ": failed to open! (Is a directory)");
    if (ext.empty() || ext.find('/') != std::string::npos)
        return Outcome::refused("Unknown filetype: " + p + " has no extension");
    return Outcome::refused("Unknown filetype " + ext);
}

int openFile(Computer& computer, const char* path) { return printLoad(openOutcome(computer, path)); }

Outcome loadDiskImage(Computer& computer, const char* path, int drive)
{
    const std::string p(path);
    const size_t dot = p.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower(p.substr(dot));
    for (const FileFormat& f : formats)
        if (f.kind == FileKind::DiskImage && ext.size() == strlen(f.extension) && diskTarget(ext, f.extension))
            return f.load(computer, path, drive);
    // Anything else would go into the drive as a disk, and a save of that
    // disk would overwrite the file.
    return Outcome::refused("Loading " + p + ": not a disk image (.trd, .scl or Hobeta), the drive left as it was");
}

SaveKind saveKind(const char* path)
{
    const FileFormat* f = savedAs(saveExtension(path));
    return f ? f->kind : SaveKind::None;
}

std::string saveRefusal(const char* path)
{
    if (saveKind(path) != SaveKind::None)
        return {};
    // ".sna or .trd", or ".a, .b or .c" for more.
    std::vector<const char*> saved;
    for (const FileFormat& f : formats)
        if (f.save)
            saved.push_back(f.extension);
    std::string names;
    for (size_t i = 0; i < saved.size(); ++i)
        names += (i == 0 ? "" : i + 1 == saved.size() ? " or " : ", ") + std::string(saved[i]);
    const std::string refusal = "not a " + names + " name";
    return saveExtension(path).empty() ? refusal + " (it has no extension)" : refusal;
}

Outcome saveOutcome(Computer& computer, const char* path)
{
    if (const FileFormat* f = savedAs(saveExtension(path)))
        return f->save(computer, path);
    return Outcome::refused("Saving " + std::string(path) + " : " + saveRefusal(path) + ", nothing saved");
}

int saveFile(Computer& computer, const char* path) { return printSave(saveOutcome(computer, path)); }
