#pragma once
// TZX tape files, version 1.x: every block of the file becomes one
// TapeBlock (information and control blocks too, as silent ones, so that
// block numbers in jumps and calls index the list as they index the file),
// and the jumps, loops and calls are followed here into the play order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tape/TapeImage.h"

// A whole .tzx file; on refusal nullopt, and why names the block, e.g.
// "block 5 (0x11) runs past the end of the file".
std::optional<TapeImage> parseTzx(std::span<const uint8_t> file, std::string& why);
