// Opening and saving .z80 and .szx files: the file, the bytes of
// Z80Snapshot.cpp and Szx.cpp, and the machine.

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
Outcome loadImage(Computer& c, const char* path, Reader read, MachineImage& image)
{
    const std::string head = "Loading " + std::string(path) + ": ";
    const FileContents file = readFileUpTo(path, MaxSnapshotFile);
    if (!file) {
        if (file.fault == FileContents::Fault::TooLarge)
            return Outcome::refused(head + "Wrong file! (too large for a snapshot)");
        return Outcome::refused(head + "failed! (" + file.reason() + ")");
    }
    std::string why;
    if (!read(file.bytes, image, why))
        return Outcome::refused(head + "Wrong file! (" + why + ")");
    Outcome loaded = Outcome::done(head + "Ok!");
    readLinkedTape(path, image, loaded.notes);
    const bool emptyDeck = image.tape == std::nullopt && !loaded.notes.empty();
    if (!applyImage(c, image, &why))
        return Outcome::refused(head + "Wrong file! (" + why + ")");
    if (emptyDeck)
        c.tape.eject();
    return loaded;
}

// Writes the bytes through the safe writer; true when the file is whole.
bool writeFile(const char* path, const std::vector<uint8_t>& bytes)
{
    SafeWrite file;
    return file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit();
}

}  // namespace

Outcome loadZ80(Computer& c, const char* path)
{
    MachineImage image;
    return loadImage(c, path, readZ80, image);
}

Outcome saveZ80(Computer& c, const char* path)
{
    const std::string head = "Saving " + std::string(path) + " : ";
    const MachineImage image = captureMachine(c);
    std::vector<uint8_t> out;
    std::string why;
    if (!writeZ80(image, out, why))
        return Outcome::refused(head + "Failed! " + why);
    if (!writeFile(path, out))
        return Outcome::refused(head + "Failed!");
    // Saved, but what the format cannot hold is not in the file.
    const std::string lost = imageLosses(image, {Memory::pagesOf(image.model), true, true, false, false});
    return lost.empty() ? Outcome::done(head + "Ok!") : Outcome{Outcome::Partial, head + lost, {}, {}};
}

Outcome loadSzx(Computer& c, const char* path)
{
    MachineImage image;
    Outcome loaded = loadImage(c, path, readSzx, image);
    if (loaded.kind == Outcome::Refused)
        return loaded;
    // The disks the snapshot names, in the drives that do not hold them yet.
    for (int drive = 0; drive < 4; ++drive) {
        if (image.diskPaths[size_t(drive)].empty())
            continue;
        const std::string disk = besideSnapshot(path, image.diskPaths[size_t(drive)]);
        if (disk != c.betaDisk.disks.imageName[size_t(drive)])
            loaded.addNotes(loadDiskImage(c, disk.c_str(), drive));
    }
    return loaded;
}

Outcome saveSzx(Computer& c, const char* path)
{
    const std::string head = "Saving " + std::string(path) + " : ";
    std::vector<uint8_t> out;
    const MachineImage image = captureMachine(c);
    writeSzx(image, out);
    if (!writeFile(path, out))
        return Outcome::refused(head + "Failed!");
    if (image.ownState.empty())
        return Outcome::done(head + "Ok!");
    // Other programs stop at a chunk they do not know: to them the file holds the machine in part.
    std::string what;
    for (size_t k = 0; k < image.ownState.size(); ++k)
        what += (k == 0 ? "" : k + 1 == image.ownState.size() ? " and " : ", ") + image.ownState[k];
    return {Outcome::Partial, head + "Ok! (" + what + " in Tovel's own chunks: other programs may refuse the file)", {}, {}};
}
