#pragma once
// The .z80 and .szx snapshot files as bytes: read into a MachineImage, or
// made from one. The load and save functions of FileFormats.h put these
// between the file and the machine; the tests and the fuzz targets use them
// directly.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/MachineImage.h"

// False with the reason in why when the bytes are no snapshot this program
// can open; the image is then unspecified.
bool readZ80(const std::vector<uint8_t>& file, MachineImage& image, std::string& why);
bool readSzx(const std::vector<uint8_t>& file, MachineImage& image, std::string& why);

// False with the reason when the format cannot hold the image's model.
bool writeZ80(const MachineImage& image, std::vector<uint8_t>& file, std::string& why);
// Our own chunks go in for what the standard ones cannot hold (the image's
// ownState), or always with whole: a state that must come back exactly.
void writeSzx(const MachineImage& image, std::vector<uint8_t>& file, bool whole = false);

// The .z80 files' run-length packing. unpackZ80 fills out exactly, reading
// no more than size bytes; it returns the bytes read, or -1 when the data
// ends first or a run reaches past out.
std::vector<uint8_t> packZ80(const uint8_t* data, size_t size);
long unpackZ80(const uint8_t* data, size_t size, uint8_t* out, size_t outSize);

// The largest snapshot file either loader reads.
constexpr uint64_t MaxSnapshotFile = 16u << 20;
