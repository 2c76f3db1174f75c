#pragma once
// Which loader or saver a file name asks for.

class Computer;

// By the extension from the last '.', in any letter case: ".sna" loads a
// snapshot; ".trd" and ".scl", optionally followed by ":N" for drive N (0 to
// 3, A to D; any other number is refused), are disk images; anything else is
// reported and changes nothing. 0 when the
// file was loaded, 1 when not; either way the reason is printed.
int openFile(Computer& computer, const char* path);

// What a save name asks for: a name containing ".sna" a snapshot, else one
// containing ".trd" drive A's disk image, in any letter case.
enum class SaveKind { Snapshot, DiskImage, None };
SaveKind saveKind(const char* path);

// Saves what saveKind names; a name that asks for nothing saves nothing.
// 0 when saved or nothing to do, 1 when the save failed.
int saveFile(Computer& computer, const char* path);
