#include <gtest/gtest.h>

#include "app/FrameRate.h"

namespace {

TEST(FrameRate, TenFramesIn200msIsFiftyFramesPerSecond)
{
    FrameRate rate;
    EXPECT_EQ(rate.fpsTenths(), 0u);
    rate.measure(1000, 1);
    rate.measure(201000, 1);
    EXPECT_EQ(rate.fpsTenths(), 500u);
    rate.measure(201000, 1);  // same microsecond: keeps the last figure
    EXPECT_EQ(rate.fpsTenths(), 500u);
    rate.measure(0xFFFFFFFFu - 99999, 1);
    rate.measure(100000, 1);  // the clock wrapped between the two
    EXPECT_EQ(rate.fpsTenths(), 500u);
    rate.measure(300000, 32);  // fast mode counts the skipped frames
    EXPECT_EQ(rate.fpsTenths(), 16000u);
    // A wake-up a little late or early still reads 50.0.
    for (uint32_t delta : {200099u, 199901u}) {
        rate.measure(1000000, 1);
        rate.measure(1000000 + delta, 1);
        EXPECT_EQ(rate.fpsTenths(), 500u) << delta;
    }
}

}  // namespace
