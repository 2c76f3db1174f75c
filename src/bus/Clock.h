#pragma once
// The emulated time for a device that keeps no clock of its own: the
// T-states of the completed frames plus those of the frame that runs, read
// where the machine keeps them.

#include <cstdint>

struct Clock {
    // Until the machine hands over its own, the time stands at 0.
    static constexpr uint64_t NoTicks = 0;
    static constexpr uint32_t NoFrameTicks = 0;

    const uint64_t* completedFrames = &NoTicks;
    const uint32_t* thisFrame = &NoFrameTicks;

    uint64_t now() const { return *completedFrames + *thisFrame; }
};
