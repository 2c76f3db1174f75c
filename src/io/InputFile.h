#pragma once
// Every file the program reads goes through here, and only a regular file
// gets through: a FIFO or a terminal would block the open or the first read
// until someone writes to it, a folder reads nothing and /dev/zero never ends.

#include <cstdio>

// A descriptor open for reading, or -1 with errno set (EISDIR for a folder,
// EINVAL for anything else that is not a regular file). Never blocks.
int openRegularFile(const char* path);

// The same as a stdio stream for binary reading, or null.
FILE* fopenRegularFile(const char* path);
