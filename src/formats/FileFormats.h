#pragma once
// The file formats the program opens and saves, in one table. Opening,
// saving (F2, --save), the file dialogs' lists and tovel-headless all read
// it: a new format is one row and its load and save functions.

#include <span>
#include <string>

class Computer;

// What a file holds: a whole machine, a disk for a drive, or a tape for the deck.
enum class FileKind { Snapshot, DiskImage, Tape, None };
// What a save name asks for.
using SaveKind = FileKind;

struct FileFormat {
    const char* extension;  // in lower case, with its dot: ".trd"; '?' stands for any one character
    FileKind kind;          // a disk image's name may end in ":N" for drive N
    // A LoadResult, the reason printed. drive is 0 to 3; a snapshot ignores it.
    int (*load)(Computer& computer, const char* path, int drive);
    // What F2 does with a name of this format: 0 when saved, 1 when not.
    // Null when the format is only read.
    int (*save)(Computer& computer, const char* path);
    // How each file dialog lists the format, before its patterns; null
    // leaves it out of that list.
    const char* openName;       // F3's open dialog
    const char* saveName;       // F2's save dialog
    const char* driveName;      // the options dialog's drive buttons
    const char* diskSaveName;   // the prompt that saves a changed disk
};

// The rows, in the order the dialogs list them.
std::span<const FileFormat> fileFormats();

// "Name (*.ext *.EXT)": one entry of a file dialog's list.
std::string nameFilter(const char* name, const char* extension);

// By the extension from the last '.', in any letter case: ".sna", ".z80"
// and ".szx" load a snapshot; ".trd" and ".scl", optionally followed by ":N" for drive N (0 to
// 3, A to D; any other number is refused), are disk images; anything else is
// reported and changes nothing; a .zip or .gz opens the first file inside
// that one of these names would open. A LoadResult: LoadedWhole, NotLoaded, or
// LoadedInPart for an archive of which some files could not be added; the
// reason is printed.
int openFile(Computer& computer, const char* path);
// Loads a disk image into the drive by the row its extension names, without
// booting it; a name no row takes is refused.
int loadDiskImage(Computer& computer, const char* path, int drive);

// What a save name asks for, by the extension of the file name alone (from
// its last dot, in any letter case): ".sna", ".z80" or ".szx" a snapshot, ".trd" drive A's
// disk image. A dot in a folder's name counts for nothing.
SaveKind saveKind(const char* path);

// Why a name cannot be saved ("not a .sna, .z80, .szx or .trd name"); empty when it can.
std::string saveRefusal(const char* path);

// Saves what saveKind names. 0 when saved; 1 when the save failed or the
// name asks for nothing (then nothing is written and the reason printed).
int saveFile(Computer& computer, const char* path);

// The snapshot formats' own functions, over the machine they fill; each
// reports on standard output as its thin entry on Computer says. The disk
// images' are in disk/DiskFiles.h.
int loadSna(Computer& computer, const char* path);
int saveSna(Computer& computer, const char* path);
int loadZ80(Computer& computer, const char* path);
int saveZ80(Computer& computer, const char* path);
int loadSzx(Computer& computer, const char* path);
int saveSzx(Computer& computer, const char* path);
