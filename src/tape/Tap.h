#pragma once
// .tap files: the ROM's blocks one after another, each its length (two
// bytes, low first) and its bytes (flag, data, checksum), played with the
// ROM's own timings and a second of silence after each.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tape/TapeImage.h"

// The tape a .tap file holds, or nothing with why naming the block at fault.
std::optional<TapeImage> parseTap(std::span<const uint8_t> file, std::string& why);

// One .tap block of the flag and the data: its length, the bytes and the
// checksum the ROM would write.
std::vector<uint8_t> tapBlock(uint8_t flag, std::span<const uint8_t> data);
