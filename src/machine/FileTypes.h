#pragma once
// Which loader or saver a file name asks for.

#include <string>

class Computer;

// By the extension from the last '.', in any letter case: ".sna" loads a
// snapshot; ".trd" and ".scl", optionally followed by ":N" for drive N (0 to
// 3, A to D; any other number is refused), are disk images; anything else is
// reported and changes nothing. A LoadResult: LoadedWhole, NotLoaded, or
// LoadedInPart for an archive of which some files could not be added; the
// reason is printed.
int openFile(Computer& computer, const char* path);

// What a save name asks for, by the extension of the file name alone (from
// its last dot, in any letter case): ".sna" a snapshot, ".trd" drive A's
// disk image. A dot in a folder's name counts for nothing.
enum class SaveKind { Snapshot, DiskImage, None };
SaveKind saveKind(const char* path);

// Why a name cannot be saved ("not a .sna or .trd name"); empty when it can.
std::string saveRefusal(const char* path);

// Saves what saveKind names. 0 when saved; 1 when the save failed or the
// name asks for nothing (then nothing is written and the reason printed).
int saveFile(Computer& computer, const char* path);
