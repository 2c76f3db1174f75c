#pragma once
// Number reading in the manner of scanf's "%d", "%i", "%lx" and "%lf", but
// without undefined behaviour on overflow and without the C locale's say
// over the decimal point. Each skips leading white space, advances `p` past
// the number on success and leaves `p` and `out` alone on failure.

#include <cstdint>
#include <string>

bool scanDecimal(const char*& p, long long lo, long long hi, long long& out);  // "%d", "%ld"
bool scanInteger(const char*& p, int& out);       // "%i": decimal, 0x hex or 0 octal
bool scanHex(const char*& p, uint32_t& out);      // "%lx", 32 bits
bool scanReal(const char*& p, double& out);       // "%lf"

// Reads up to `count` numbers separated by commas from the left; stops at the
// first one that does not parse. Returns how many were stored.
int scanIntegerList(const char* text, int* fields, int count);
int scanHexList(const char* text, uint32_t* fields, int count);

// "%f" with a '.' whatever the locale.
std::string formatReal(double value);
