#pragma once
// Small helpers for the text in file names and typed input.

#include <string>

// Letters in lower case by the C locale's rules; every other byte, those of
// UTF-8 included, stays as it is.
std::string lower(std::string s);
