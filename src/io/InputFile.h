#pragma once
// Every file the program reads goes through here, and only a regular file
// gets through: a FIFO or a terminal would block the open or the first read
// until someone writes to it, a folder reads nothing and /dev/zero never ends.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A descriptor open for reading, or -1 with errno set (EISDIR for a folder,
// EINVAL for anything else that is not a regular file). Never blocks.
int openRegularFile(const char* path);

// The same as a stdio stream for binary reading, or null.
FILE* fopenRegularFile(const char* path);

// Why openRegularFile failed with this errno: strerror's words, or "not a
// regular file".
std::string openFailure(int error);

// What readFileUpTo found. Each reader says what went wrong in its own words.
struct FileContents {
    enum class Fault { None, Open, Read, Shorter, TooLarge, NoMemory };
    Fault fault = Fault::None;
    int error = 0;      // errno with Open, Read and NoMemory
    uint64_t size = 0;  // the file's size when it was opened
    // The whole file. With TooLarge its first `limit` bytes, for the readers
    // that want only a part of a larger file; empty when even those could
    // not be read.
    std::vector<uint8_t> bytes;

    explicit operator bool() const { return fault == Fault::None; }
    // strerror of error, "not a regular file" or "the file got shorter".
    std::string reason() const;
};

// Reads a regular file of at most `limit` bytes whole, to its end. Larger than
// `limit` by its size when opened or by what it holds is TooLarge; ending
// before the size it had when opened is Shorter.
FileContents readFileUpTo(const char* path, uint64_t limit);
