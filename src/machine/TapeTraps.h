#pragma once
// What the tape traps know of a ROM.

#include <cstdint>

// The 48K BASIC ROM's LD-BYTES, whose loads the traps take and which a typed
// LOAD "" runs, is in this 16 KB ROM image.
bool romLoadsTapes(const uint8_t* rom);
