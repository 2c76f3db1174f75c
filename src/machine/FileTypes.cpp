#include "machine/FileTypes.h"

#include <cctype>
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

// ".trd" alone or ".trd:N": the drive number, 0 without one; nothing when
// the extension is something else. The number is passed on as read.
std::optional<int> diskDrive(const std::string& ext, const char* kind)
{
    const std::string k(kind);
    if (ext == k)
        return 0;
    int drive = 0;
    if (ext.compare(0, k.size() + 1, k + ":") == 0 && sscanf(ext.c_str() + k.size() + 1, "%i", &drive) == 1)
        return drive;
    return std::nullopt;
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
        if (const std::optional<int> drive = diskDrive(ext, kind)) {
            printf("Disk images are not supported yet: %s (drive %i) not loaded\n", p.substr(0, dot + 4).c_str(),
                   *drive);
            return 1;
        }
    }
    printf("Unknown filetype %s\n", ext.c_str());
    return 1;
}

SaveKind saveKind(const char* path)
{
    const std::string name = lower(path);
    if (name.find(".sna") != std::string::npos)
        return SaveKind::Snapshot;
    if (name.find(".trd") != std::string::npos)
        return SaveKind::DiskImage;
    return SaveKind::None;
}

int saveFile(Computer& computer, const char* path)
{
    switch (saveKind(path)) {
    case SaveKind::Snapshot: return computer.saveSnapshot(path);
    case SaveKind::DiskImage: printf("Disk images are not supported yet: %s not saved\n", path); return 1;
    case SaveKind::None: break;
    }
    return 0;
}
