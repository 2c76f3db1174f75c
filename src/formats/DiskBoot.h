#pragma once
// A disk opened into drive A boots, as it would on the real machine when the
// user reset into TR-DOS: TR-DOS starting afresh runs the disk's "boot"
// program. A disk without one that holds BASIC programs runs one of them as
// the user would, with RUN "name" typed at TR-DOS's prompt.

class Computer;
struct Outcome;

// What booting an opened disk came to: nothing to say (off, or booted),
// no TR-DOS ROM to boot from, or the disk has no boot (a program run by
// its name, or TR-DOS left at its prompt). The window shows the last two.
enum class Boot { Quiet, NoTrDosRom, NoBoot };

// Whether a TR-DOS ROM went into its slot: the slot stays blank otherwise.
bool hasTrDosRom(Computer& computer);

// Called after a disk went into drive A. With BETA/AutoBoot on, resets the
// machine into TR-DOS; when the disk has no boot program, types RUN and the
// name of its only BASIC program, or of the one the disks' host asks for
// among several. Without a TR-DOS ROM says so and leaves the machine as it
// was. Off, does nothing. What it has to say goes into the opening's notes.
Boot bootOpenedDisk(Computer& computer, Outcome& opening);
