#pragma once
// Reader and writer of INI files: headings in brackets, "name=value" keys.
//
// A handle indexes the whole file at open. Reads hand out values by heading
// and key; writes are appended to an in-memory working copy and the real file
// is rewritten once, at close or flush, in a fixed aligned layout (comments
// and spacing of the original are not kept; untouched values are).
//
// Results are 0 for success and -1 for failure unless a function says
// otherwise. Nothing here throws.

#include <cstddef>

struct ini_t;

// mode: "r" read-only, "w" create when missing, "a" update (file must exist),
// optionally followed by "b" (keep the working copy as <name with last
// character replaced by '~'> after a write-back) and "i" (names compare
// exactly), each at most once. comment: the comment token, matched as a whole
// sequence; null or "" means no comments. Returns null on failure.
ini_t* ini_openFile(const char* fileName, const char* mode, const char* comment);

// Writes the file back when modified, then releases the handle whatever the
// result. -1 when the write-back failed; the file on disk is then untouched.
int ini_closeFile(ini_t* ini);
// Writes the file back when modified and keeps the handle open.
int ini_flushFile(ini_t* ini);

// Selecting. A name that is not found becomes the pending heading or key, so
// that a following write creates it.
int ini_findHeading(ini_t* ini, const char* name);
int ini_findKey(ini_t* ini, const char* name);

// Name of the selected heading or key (pending ones included); null if none.
const char* ini_headingName(ini_t* ini);
const char* ini_keyName(ini_t* ini);
// Length of the selected value after trimming (or of the next list element).
int ini_valueLength(ini_t* ini);

// Readers. They fail without touching the output when no real key is selected
// or the value does not parse.
// Copies at most size - 1 raw bytes of the value (blanks around it included),
// then terminates and trims them; returns the number of bytes taken before
// trimming.
int ini_getText(ini_t* ini, char* buffer, int size);
int ini_getInt(ini_t* ini, int* value);     // decimal, like "%d"
int ini_getLong(ini_t* ini, long* value);   // like "%ld"
int ini_getReal(ini_t* ini, double* value); // like "%lf", always with a '.'
int ini_getBool(ini_t* ini, int* value);    // 0/1, true/false, on/off, yes/no

// Writers: set the selected key's value, creating a pending heading and key.
int ini_putText(ini_t* ini, const char* text);
int ini_putInt(ini_t* ini, int value);
int ini_putLong(ini_t* ini, long value);
int ini_putReal(ini_t* ini, double value);  // "%f", always with a '.'
int ini_putBool(ini_t* ini, int value);     // "true" or "false"; only 0 or 1

// Removal of the selected key, the selected heading, or everything.
int ini_removeKey(ini_t* ini);
int ini_removeHeading(ini_t* ini);
int ini_removeAll(ini_t* ini);

// Writes every key of every heading of `from` into `ini`.
int ini_copyFrom(ini_t* ini, ini_t* from);

// List mode: while delimiters are set (null or "" clears them), each read
// returns the next element of the selected value. A run of blank delimiters
// counts as one separator, blanks around another delimiter belong to it.
int ini_setListDelimiters(ini_t* ini, const char* delimiters);
int ini_listCount(ini_t* ini);               // elements of the selected value
int ini_listSelect(ini_t* ini, int index);   // next element to read, from 0
