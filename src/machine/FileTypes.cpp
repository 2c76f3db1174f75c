#include "machine/FileTypes.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>

#include "machine/Computer.h"

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// What a disk image's extension asks for.
struct DiskTarget {
    bool valid;      // false: a drive number outside 0-3, said in reason
    int drive;
    std::string reason;
};

// ".trd" alone or ".trd:N" (N as a C integer, decimal, 0x hex or 0 octal,
// anything after it ignored): the drive, 0 without a number; nothing when the
// extension is something else.
std::optional<DiskTarget> diskTarget(const std::string& ext, const char* kind)
{
    const std::string k(kind);
    if (ext == k)
        return DiskTarget{true, 0, {}};
    if (ext.compare(0, k.size() + 1, k + ":") != 0)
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

int openFile(Computer& computer, const char* path)
{
    const std::string p(path);
    const size_t dot = p.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower(p.substr(dot));
    if (ext == ".sna")
        return computer.loadSnapshot(path);
    for (const char* kind : {".trd", ".scl"}) {
        const std::optional<DiskTarget> target = diskTarget(ext, kind);
        if (!target)
            continue;
        const std::string image = p.substr(0, dot + 4);
        if (!target->valid) {
            printf("Loading %s : %s, nothing loaded\n", image.c_str(), target->reason.c_str());
            return 1;
        }
        DiskModel& disks = computer.betaDisk;
        return kind[1] == 't' ? disks.loadTrd(image.c_str(), target->drive)
                              : disks.loadScl(image.c_str(), target->drive);
    }
    printf("Unknown filetype %s\n", ext.c_str());
    return 1;
}

SaveKind saveKind(const char* path)
{
    const std::string ext = saveExtension(path);
    if (ext == ".sna")
        return SaveKind::Snapshot;
    if (ext == ".trd")
        return SaveKind::DiskImage;
    return SaveKind::None;
}

std::string saveRefusal(const char* path)
{
    if (saveKind(path) != SaveKind::None)
        return {};
    return saveExtension(path).empty() ? "not a .sna or .trd name (it has no extension)" : "not a .sna or .trd name";
}

int saveFile(Computer& computer, const char* path)
{
    switch (saveKind(path)) {
    case SaveKind::Snapshot: return computer.saveSnapshot(path);
    case SaveKind::DiskImage: return computer.betaDisk.saveTrd(path, 0);
    case SaveKind::None: break;
    }
    printf("Saving %s : %s, nothing saved\n", path, saveRefusal(path).c_str());
    return 1;
}
