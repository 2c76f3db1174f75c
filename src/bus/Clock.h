#pragma once
// The emulated time in T-states, read where the CPU keeps it: the completed
// frames and the place in this one.

#include <cstdint>

struct Clock {
    const uint64_t* completedFrames = nullptr;
    const uint32_t* frameTicks = nullptr;

    uint64_t now() const { return completedFrames ? *completedFrames + *frameTicks : 0; }
};
