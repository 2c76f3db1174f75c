#pragma once
// Tapes made in the tests: blocks that play in the order given.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tape/Tap.h"
#include "tape/TapeImage.h"

namespace support {

inline TapeImage tapeOf(std::vector<TapeBlock> blocks)
{
    TapeImage t;
    for (uint32_t i = 0; i < blocks.size(); ++i)
        t.order.push_back(i);
    t.blocks = std::move(blocks);
    return t;
}

// A .tap file of a BASIC program as the ROM saves it: its header block
// (the name, the length, the line it runs from) and the program.
inline std::vector<uint8_t> basicTap(const std::string& name, const std::vector<uint8_t>& program,
                                     uint16_t autostartLine)
{
    const uint16_t length = uint16_t(program.size());
    std::vector<uint8_t> header = {0x00};
    std::string padded = name;
    padded.resize(10, ' ');
    header.insert(header.end(), padded.begin(), padded.end());
    for (uint16_t w : {length, autostartLine, length}) {
        header.push_back(uint8_t(w));
        header.push_back(uint8_t(w >> 8));
    }
    std::vector<uint8_t> tap = tapBlock(0x00, header);
    const std::vector<uint8_t> data = tapBlock(0xFF, program);
    tap.insert(tap.end(), data.begin(), data.end());
    return tap;
}

}  // namespace support
