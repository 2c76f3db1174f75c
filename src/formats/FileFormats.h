#pragma once
// The file formats the program opens and saves, in one table. Opening,
// saving (F2, --save), the file dialogs' lists and tovel-headless all read
// it: a new format is one row and its load and save functions.

#include <span>
#include <string>

#include "formats/DiskBoot.h"
#include "io/Outcome.h"

class Computer;

// What a file holds: a whole machine, a disk for a drive, or a tape for the deck.
enum class FileKind { Snapshot, DiskImage, Tape, None };
// What a save name asks for.
using SaveKind = FileKind;

struct FileFormat {
    const char* extension;  // in lower case, with its dot: ".trd"; '?' stands for any one character
    FileKind kind;          // a disk image's name may end in ":N" for drive N
    // drive is 0 to 3; a snapshot ignores it.
    Outcome (*load)(Computer& computer, const char* path, int drive);
    // What F2 does with a name of this format; null when the format is only read.
    Outcome (*save)(Computer& computer, const char* path);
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
// that one of these names would open. Partial for an SCL archive of which
// some files could not be added. A disk opened into drive A boots; what
// the boot came to goes into *boot when given.
Outcome openOutcome(Computer& computer, const char* path, Boot* boot = nullptr);
// The same printed: a LoadResult.
int openFile(Computer& computer, const char* path);
// Loads a disk image into the drive by the row its extension names, without
// booting it; a name no row takes is refused.
Outcome loadDiskImage(Computer& computer, const char* path, int drive);

// What a save name asks for, by the extension of the file name alone (from
// its last dot, in any letter case): ".sna", ".z80" or ".szx" a snapshot, ".trd" drive A's
// disk image. A dot in a folder's name counts for nothing.
SaveKind saveKind(const char* path);

// Why a name cannot be saved ("not a .sna, .z80, .szx or .trd name"); empty when it can.
std::string saveRefusal(const char* path);

// Saves what saveKind names; a name that asks for nothing is refused and
// nothing is written. A save that leaves something out is Partial.
Outcome saveOutcome(Computer& computer, const char* path);
// The same printed: 0 when saved, 1 when not.
int saveFile(Computer& computer, const char* path);

// The snapshot formats' own functions, over the machine they fill; their thin
// entries on Computer print what they return. The disk images' are in
// disk/DiskFiles.h.
Outcome loadSna(Computer& computer, const char* path);
Outcome saveSna(Computer& computer, const char* path);
Outcome loadZ80(Computer& computer, const char* path);
Outcome saveZ80(Computer& computer, const char* path);
Outcome loadSzx(Computer& computer, const char* path);
Outcome saveSzx(Computer& computer, const char* path);
