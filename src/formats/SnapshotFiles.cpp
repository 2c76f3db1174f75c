// Opening and saving .z80 and .szx files: the file, the bytes of
// Z80Snapshot.cpp and Szx.cpp, and the machine.

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "formats/Snapshots.h"
#include "io/InputFile.h"
#include "io/SafeWrite.h"
#include "machine/Computer.h"

int loadZ80(Computer& c, const char* path)
{
    printf("Loading %s: ", path);
    const FileContents file = readFileUpTo(path, MaxSnapshotFile);
    if (!file) {
        puts(file.fault == FileContents::Fault::TooLarge ? "Wrong file! (too large for a snapshot)" : "failed!");
        return 1;
    }
    MachineImage image;
    std::string why;
    if (!readZ80(file.bytes, image, why)) {
        printf("Wrong file! (%s)\n", why.c_str());
        return 1;
    }
    if (!applyImage(c, image)) {
        puts("Wrong file! (a paging state the machine does not take)");
        return 1;
    }
    puts("Ok!");
    return 0;
}

int saveZ80(Computer& c, const char* path)
{
    printf("Saving %s : ", path);
    const MachineImage image = captureMachine(c);
    std::vector<uint8_t> out;
    std::string why;
    if (!writeZ80(image, out, why)) {
        printf("Failed! %s\n", why.c_str());
        return 1;
    }
    SafeWrite file;
    if (!file.open(path) || !file.write(out.data(), out.size()) || !file.commit()) {
        puts("Failed!");
        return 1;
    }
    const std::string lost = imageLosses(image, {Memory::pagesOf(image.model), true, true, false, false});
    if (lost.empty())
        puts("Ok!");
    else
        puts(lost.c_str());
    return 0;
}

int loadSzx(Computer& c, const char* path)
{
    printf("Loading %s: ", path);
    const FileContents file = readFileUpTo(path, MaxSnapshotFile);
    if (!file) {
        puts(file.fault == FileContents::Fault::TooLarge ? "Wrong file! (too large for a snapshot)" : "failed!");
        return 1;
    }
    MachineImage image;
    std::string why;
    if (!readSzx(file.bytes, image, why)) {
        printf("Wrong file! (%s)\n", why.c_str());
        return 1;
    }
    if (!applyImage(c, image)) {
        puts("Wrong file! (a paging state the machine does not take)");
        return 1;
    }
    puts("Ok!");
    // The disks the snapshot names, in the drives that do not hold them yet.
    for (int drive = 0; drive < 4; ++drive) {
        const std::string& disk = image.diskPaths[size_t(drive)];
        if (disk.empty() || disk == c.betaDisk.disks.imageName[size_t(drive)])
            continue;
        const bool scl = disk.size() >= 4 && strcasecmp(disk.c_str() + disk.size() - 4, ".scl") == 0;
        if (scl)
            loadScl(c.betaDisk.disks, disk.c_str(), drive);
        else
            loadTrd(c.betaDisk.disks, disk.c_str(), drive);
    }
    return 0;
}

int saveSzx(Computer& c, const char* path)
{
    printf("Saving %s : ", path);
    const MachineImage image = captureMachine(c);
    std::vector<uint8_t> out;
    writeSzx(image, out);
    SafeWrite file;
    if (!file.open(path) || !file.write(out.data(), out.size()) || !file.commit()) {
        puts("Failed!");
        return 1;
    }
    puts("Ok!");
    return 0;
}
