#pragma once
// The kinds of file the programs open, as their --help text lists them,
// from the formats' table.

#include <string>

// Lines of "  EXTENSIONS  what they are", one for each kind of file, each
// ending in a newline.
std::string formatListText();
