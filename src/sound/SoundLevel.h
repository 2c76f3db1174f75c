#pragma once
// What every sound device's levels share.

#include <algorithm>
#include <cstdint>

// The range every device holds its levels to: an eighth of an int's.
inline int clampLevel(int64_t level)
{
    return int(std::clamp<int64_t>(level, INT32_MIN / 8, INT32_MAX / 8));
}
