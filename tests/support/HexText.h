#pragma once
// Bytes as a test message shows them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace support {

// "DD 7E 05 ": each byte in two hex digits and a blank.
inline std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes) {
        char buf[4];
        snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

}  // namespace support
