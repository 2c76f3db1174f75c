#pragma once
// The 256-byte sectors of TR-DOS disks, as the TRD and SCL code find and
// fill them on the raw tracks.

#include <cstdint>
#include <string>

#include "disk/DiskModel.h"

// A blank 86-cylinder double-sided disk of sixteen empty sectors a track in
// the BETA/Interleave order; 1 when the disk in the drive stayed.
int createTrDosDisk(DiskModel& model, int drive);
// The same, its system sector saying freeSectors free from logical track 1:
// the system sector, or null with why (when asked).
uint8_t* createEmptyTrDosDisk(DiskModel& model, int drive, unsigned freeSectors, std::string* why = nullptr);

// The data of the first sector numbered `sector` in the current track's
// table, if it is a 256-byte sector of `cylinder` with a data field; else null.
uint8_t* trdSector(DiskModel& model, unsigned cylinder, unsigned sector);

// The sector at TRD position (logical track * 16 + sector - 1) of drive, or null.
uint8_t* trdSectorAt(DiskModel& model, int drive, unsigned position);

// Puts the CRC after a 256-byte sector's data right again.
void rewriteDataCrc(uint8_t* data);
