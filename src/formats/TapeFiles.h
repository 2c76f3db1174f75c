#pragma once
// Opening a tape: the file into the deck, and the load started by itself.

class Computer;

// The largest tape file opened: far beyond any real one.
inline constexpr unsigned long long MaxTapeFile = 64ull << 20;

// Reads path as the tape its extension names and puts it in the deck;
// "Loading path: Ok!" or why not, the deck as it was. A LoadResult.
int loadTape(Computer& computer, const char* path);

// With TAPE/AutoStart on, resets into a ROM that can load the tape in the
// deck and has the deck type what starts the load; says what it did, or that
// no ROM in the slots can load a tape, in the deck's news.
void startOpenedTape(Computer& computer);
