#pragma once
// Opening a tape: the file into the deck, and the load started by itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "io/Outcome.h"
#include "tape/TapeImage.h"

class Computer;

// A tape format's reader: the image, or nothing with why naming the block at fault.
using TapeParser = std::optional<TapeImage> (*)(std::span<const uint8_t> file, std::string& why);

// The largest tape file opened: far beyond any real one.
inline constexpr unsigned long long MaxTapeFile = 64ull << 20;

// The reader of a tape file's kind (".tap", ".tzx", ".csw", in lower case), or null.
TapeParser tapeParserFor(const std::string& extension);

// A tape file's bytes as a tape that keeps them (see TapeImage::file), or
// nothing with why.
std::optional<TapeImage> readTapeFile(const std::string& extension, std::vector<uint8_t> bytes, std::string& why);

// Reads path by its kind (its extension) and puts the tape in the deck; "Loading path: Ok!"
// or why not, the deck as it was.
Outcome loadTape(Computer& computer, const char* path);

// With TAPE/AutoStart on, resets into the 128K menu's Tape Loader or 48K
// BASIC and has the deck type what starts the load, LOAD "" as that ROM's
// editor takes it; a loader the traps do not know loads in real time. Says
// what it did, or that no ROM in the slots can load a tape, in the deck's news.
void startOpenedTape(Computer& computer);
