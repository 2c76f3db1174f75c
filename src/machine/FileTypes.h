#pragma once
// Which loader or saver a file name asks for.

class Computer;

// By the extension from the last '.', in any letter case: ".sna" loads a
// snapshot (result 1); ".trd" and ".scl", optionally followed by ":N" for
// drive N, are disk images; anything else is reported and changes nothing
// (result 0).
int openFile(Computer& computer, const char* path);

// A name containing ".sna" saves a snapshot, else one containing ".trd"
// saves drive A; any other name saves nothing. 0 when saved or nothing to
// do, 1 when the save failed.
int saveFile(Computer& computer, const char* path);
