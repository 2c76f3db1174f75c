#pragma once
// Tapes made in the tests: blocks that play in the order given.

#include <cstdint>
#include <utility>
#include <vector>

#include "formats/TapeImage.h"

namespace support {

inline TapeImage tapeOf(std::vector<TapeBlock> blocks)
{
    TapeImage t;
    for (uint32_t i = 0; i < blocks.size(); ++i)
        t.order.push_back(i);
    t.blocks = std::move(blocks);
    return t;
}

}  // namespace support
