// The marks behind the frame loop's check: a breakpoint and the one-time stop
// on the same address, and the word to the frame loop when checking starts.

#include "machine/Breakpoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// An address is marked for both at once, and losing one leaves the other.
TEST(Breakpoints, ABreakpointAndTheStopShareAnAddressWithoutLosingEachOther)
{
    struct Case {
        const char* what;
        std::function<void(Breakpoints&)> set;
        std::vector<bool> stops;  // check(0x8000) again and again
    };
    const Case cases[] = {
        {"the stop alone is used up", [](Breakpoints& b) { b.setStop(0x8000); }, {true, false}},
        {"a breakpoint removed keeps the stop",
         [](Breakpoints& b) {
             b.toggle(0x8000);
             b.setStop(0x8000);
             b.toggle(0x8000);
         },
         {true, false}},
        {"the stop moved away keeps the breakpoint",
         [](Breakpoints& b) {
             b.setStop(0x8000);
             b.toggle(0x8000);
             b.setStop(0x9000);
         },
         {true, true}},
        {"the stop cleared keeps the breakpoint",
         [](Breakpoints& b) {
             b.toggle(0x8000);
             b.setStop(0x8000);
             b.setStop(Breakpoints::NoStop);
         },
         {true, true}},
        {"the stop moved away from its address", [](Breakpoints& b) {
             b.setStop(0x8000);
             b.setStop(0x8001);
         },
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Breakpoints b;
        c.set(b);
        for (size_t i = 0; i < c.stops.size(); ++i)
            EXPECT_EQ(b.check(0x8000), c.stops[i]) << "check " << i;
        EXPECT_FALSE(b.check(0x8002)) << "nothing else is marked";
    }
}

// The frame loop runs unchecked until told: it must hear of the first mark,
// whenever it comes, and may be told again only after everything was gone.
TEST(Breakpoints, TheFrameLoopHearsWhenTheFirstAddressIsMarked)
{
    Breakpoints b;
    int told = 0;
    b.onArmed = [](void* count) { ++*static_cast<int*>(count); };
    b.armedTarget = &told;

    b.setStop(Breakpoints::NoStop);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(b.armed());
    Breakpoints::stopAt(&b, 0x8000);  // the processor's stop instruction
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(b.armed());
    b.toggle(0x4000);
    b.setStop(0x8001);
    EXPECT_EQ(told, 1) << "already checking";

    b.toggle(0x4000);
    EXPECT_TRUE(b.armed()) << "the stop is still set";
    EXPECT_TRUE(b.check(0x8001));
    EXPECT_FALSE(b.armed()) << "the stop was used up";
    b.toggle(0x4000);
    EXPECT_EQ(told, 2);
}

}  // namespace
