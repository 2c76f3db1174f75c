// Opening and saving .z80 and .szx files: the file, the bytes of
// Z80Snapshot.cpp and Szx.cpp, and the machine.

#include <cstdio>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "formats/Snapshots.h"
#include "io/InputFile.h"
#include "io/SafeWrite.h"
#include "machine/Computer.h"

namespace {

using Reader = bool (*)(const std::vector<uint8_t>& bytes, MachineImage& image, std::string& why);

// Reads the whole file into an image first: a file that does not fit leaves
// the machine as it was.
bool loadImage(Computer& c, const char* path, Reader read, MachineImage& image)
{
    printf("Loading %s: ", path);
    const FileContents file = readFileUpTo(path, MaxSnapshotFile);
    if (!file) {
        puts(file.fault == FileContents::Fault::TooLarge ? "Wrong file! (too large for a snapshot)" : "failed!");
        return false;
    }
    std::string why;
    if (!read(file.bytes, image, why)) {
        printf("Wrong file! (%s)\n", why.c_str());
        return false;
    }
    if (!applyImage(c, image)) {
        puts("Wrong file! (a machine state this program does not take)");
        return false;
    }
    puts("Ok!");
    return true;
}

// Writes the bytes through the safe writer; true when the file is whole.
bool writeFile(const char* path, const std::vector<uint8_t>& bytes)
{
    SafeWrite file;
    if (!file.open(path) || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
        puts("Failed!");
        return false;
    }
    return true;
}

}  // namespace

int loadZ80(Computer& c, const char* path)
{
    MachineImage image;
    return loadImage(c, path, readZ80, image) ? 0 : 1;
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
    if (!writeFile(path, out))
        return 1;
    const std::string lost = imageLosses(image, {Memory::pagesOf(image.model), true, true, false, false});
    puts(lost.empty() ? "Ok!" : lost.c_str());
    return 0;
}

int loadSzx(Computer& c, const char* path)
{
    MachineImage image;
    if (!loadImage(c, path, readSzx, image))
        return 1;
    // The disks the snapshot names, in the drives that do not hold them yet.
    for (int drive = 0; drive < 4; ++drive) {
        const std::string& disk = image.diskPaths[size_t(drive)];
        if (!disk.empty() && disk != c.betaDisk.disks.imageName[size_t(drive)])
            loadDiskImage(c, disk.c_str(), drive);
    }
    return 0;
}

int saveSzx(Computer& c, const char* path)
{
    printf("Saving %s : ", path);
    std::vector<uint8_t> out;
    writeSzx(captureMachine(c), out);
    if (!writeFile(path, out))
        return 1;
    puts("Ok!");
    return 0;
}
