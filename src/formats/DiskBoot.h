#pragma once
// A disk opened into drive A boots, as it would on the real machine when the
// user reset into TR-DOS: TR-DOS starting afresh runs the disk's "boot"
// program. A disk without one that holds BASIC programs runs one of them as
// the user would, with RUN "name" typed at TR-DOS's prompt.

class Computer;

// The first words of what bootOpenedDisk prints when there is no TR-DOS ROM
// to boot from, and when it runs a program other than the boot; the window
// shows those lines on its status line.
inline constexpr const char NoTrDosRomNote[] = "No TR-DOS ROM";
inline constexpr const char NoBootNote[] = "No boot on the disk";

// Whether a TR-DOS ROM went into its slot: the slot stays blank otherwise.
bool hasTrDosRom(Computer& computer);

// Called after a disk went into drive A. With BETA/AutoBoot on, resets the
// machine into TR-DOS; when the disk has no boot program, types RUN and the
// name of its only BASIC program, or of the one the disks' host asks for
// among several. Without a TR-DOS ROM says so and leaves the machine as it
// was. Off, does nothing.
void bootOpenedDisk(Computer& computer);
