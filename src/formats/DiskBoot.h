#pragma once
// A disk opened into drive A boots, as it would on the real machine when the
// user reset into TR-DOS: TR-DOS starting afresh runs the disk's "boot"
// program, or waits at its prompt when the disk has none.

class Computer;

// The first words of what bootOpenedDisk prints when there is no TR-DOS ROM
// to boot from; the window shows that line on its status line.
inline constexpr const char NoTrDosRomNote[] = "No TR-DOS ROM";

// Whether a TR-DOS ROM went into its slot: the slot stays blank otherwise.
bool hasTrDosRom(Computer& computer);

// Called after a disk went into drive A. With BETA/AutoBoot on, resets the
// machine into TR-DOS; without a TR-DOS ROM says so and leaves the machine
// as it was. Off, does nothing.
void bootOpenedDisk(Computer& computer);
