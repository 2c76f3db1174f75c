#include "app/FrameRate.h"

#include <sys/time.h>

uint32_t microsNow()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return uint32_t(uint64_t(tv.tv_sec) * 1000000u + uint64_t(tv.tv_usec));
}
