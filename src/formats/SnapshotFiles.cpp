// Opening and saving .z80 and .szx files: the file, the bytes of
// Z80Snapshot.cpp and Szx.cpp, and the machine.

#include <cstdio>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "formats/Snapshots.h"
#include "formats/TapeFiles.h"
#include "io/InputFile.h"
#include "io/SafeWrite.h"
#include "machine/Computer.h"

namespace {

using Reader = bool (*)(const std::vector<uint8_t>& bytes, MachineImage& image, std::string& why);

// A file a snapshot names, from the snapshot's folder when relative.
std::string besideSnapshot(const char* snapshot, const std::string& name)
{
    const std::string s(snapshot);
    const size_t slash = s.rfind('/');
    if (name.starts_with('/') || slash == std::string::npos)
        return name;
    return s.substr(0, slash + 1) + name;
}

// A tape the snapshot only names is read now; gone, the deck comes out
// empty and says so.
void readLinkedTape(const char* path, MachineImage& image, std::vector<std::string>& notes)
{
    if (!image.tape || !image.tape->file.empty())
        return;
    const std::string tape = besideSnapshot(path, image.tape->path);
    FileContents file = readFileUpTo(tape.c_str(), MaxTapeFile);
    if (!file) {
        notes.push_back("Tape " + tape + " is not there (" + file.reason() + "): the deck is empty");
        image.tape.reset();
        return;
    }
    image.tape->file = std::move(file.bytes);
}

// Reads the whole file into an image first: a file that does not fit leaves
// the machine as it was.
bool loadImage(Computer& c, const char* path, Reader read, MachineImage& image)
{
    printf("Loading %s: ", path);
    const FileContents file = readFileUpTo(path, MaxSnapshotFile);
    if (!file) {
        if (file.fault == FileContents::Fault::TooLarge)
            puts("Wrong file! (too large for a snapshot)");
        else
            printf("failed! (%s)\n", file.reason().c_str());
        return false;
    }
    std::string why;
    if (!read(file.bytes, image, why)) {
        printf("Wrong file! (%s)\n", why.c_str());
        return false;
    }
    std::vector<std::string> notes;
    readLinkedTape(path, image, notes);
    const bool emptyDeck = image.tape == std::nullopt && !notes.empty();
    if (!applyImage(c, image, &why)) {
        printf("Wrong file! (%s)\n", why.c_str());
        return false;
    }
    if (emptyDeck)
        c.tape.eject();
    puts("Ok!");
    for (const std::string& note : notes)
        puts(note.c_str());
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
        if (image.diskPaths[size_t(drive)].empty())
            continue;
        const std::string disk = besideSnapshot(path, image.diskPaths[size_t(drive)]);
        if (disk != c.betaDisk.disks.imageName[size_t(drive)])
            loadDiskImage(c, disk.c_str(), drive);
    }
    return 0;
}

int saveSzx(Computer& c, const char* path)
{
    printf("Saving %s : ", path);
    std::vector<uint8_t> out;
    const MachineImage image = captureMachine(c);
    writeSzx(image, out);
    if (!writeFile(path, out))
        return 1;
    if (image.ownState.empty()) {
        puts("Ok!");
        return 0;
    }
    // Other programs stop at a chunk they do not know.
    std::string what;
    for (size_t k = 0; k < image.ownState.size(); ++k)
        what += (k == 0 ? "" : k + 1 == image.ownState.size() ? " and " : ", ") + image.ownState[k];
    printf("Ok! (%s in Tovel's own chunks: other programs may refuse the file)\n", what.c_str());
    return 0;
}
