#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "bus/IOManager.h"
#include "support/FakeDevice.h"
#include "video/FrameBuffer.h"

namespace {

using Log = std::vector<std::string>;

// Fake devices on one bus, all logging into one log.
struct Bench {
    FakeDevice& add(const std::string& name, bool late, PortDecode reads = {}, PortDecode writes = {})
    {
        FakeDevice& d = devices.emplace_back(name, &log);
        bus.addDevice(&d, late, reads, writes);
        return d;
    }
    IOManager bus;
    Log log;
    std::deque<FakeDevice> devices;
};

TEST(IOManager, UnansweredReadGivesFFAfterAskingEveryDeviceNormalListFirst)
{
    Bench b;
    b.add("late", true);
    b.add("normal", false);
    EXPECT_EQ(b.bus.readPort(0x1234), 0xFF);
    EXPECT_EQ(b.log, (Log{"normal:read", "late:read"}));
}

TEST(IOManager, FirstAnsweringDeviceEndsTheRead)
{
    Bench b;
    b.add("a", false).answerPort(0xFE, 0x1F);
    b.add("b", false).answerPort(0xFE, 0x00);
    b.add("mouse", true).answerPort(0xFE, 0x55);
    EXPECT_EQ(b.bus.readPort(0xFE), 0x1F);
    EXPECT_EQ(b.log, (Log{"a:read"}));
}

TEST(IOManager, LateListAnswersOnlyWhatNormalListLeft)
{
    Bench b;
    b.add("a", false).answerPort(0xFE, 0x1F);
    b.add("mouse", true).answerPort(0xDF, 0x42);
    EXPECT_EQ(b.bus.readPort(0xDF), 0x42);
}

TEST(IOManager, ObserversAllSeeAWriteUntilOneConsumesIt)
{
    Bench b;
    b.add("ula", false);
    b.add("beeper", false);
    b.add("memory", false).consumes = [](uint16_t port) { return port == 0x7FFD; };
    b.add("ay", true);

    b.bus.writePort(0x00FE, 7);
    EXPECT_EQ(b.log, (Log{"ula:write", "beeper:write", "memory:write", "ay:write"}));
    b.log.clear();
    b.bus.writePort(0x7FFD, 7);
    EXPECT_EQ(b.log, (Log{"ula:write", "beeper:write", "memory:write"}));
}

TEST(IOManager, ResetAndShowStateVisitBothListsInOrder)
{
    Bench b;
    b.add("late", true);
    b.add("first", false);
    b.add("second", false);
    FrameBuffer gfx;
    b.bus.reset();
    b.bus.showState(gfx, true);
    b.bus.showState(gfx, false);
    EXPECT_EQ(b.log, (Log{"first:reset", "second:reset", "late:reset", "first:led", "second:led", "late:led",
                          "first:panel", "second:panel", "late:panel"}));
}

TEST(IOManager, RemovalTakesTheDeviceOffItsOwnListOnly)
{
    Bench b;
    FakeDevice& stays = b.add("stays", false);
    FakeDevice& goes = b.add("goes", true);
    b.bus.removeDevice(&goes, true);
    EXPECT_TRUE(b.bus.lateDevices().empty());
    b.bus.removeDevice(&stays, true);  // wrong list: not there
    EXPECT_EQ(b.bus.normalDevices(), std::vector<Device*>{&stays});
}

// A port outside a device's decode never reaches it: a read passes on to
// the next device, and so does a write, even past a device that would have
// consumed it.
TEST(IOManager, OnlyThePortsOfTheDecodeReachTheDevice)
{
    Bench b;
    FakeDevice& disk = b.add("disk", false, {{0x001F, 0x001F}}, {{0x001F, 0x001F}});
    disk.answer = [](uint16_t, uint8_t* v) {
        *v = 0x80;
        return true;
    };
    disk.consumes = [](uint16_t) { return true; };
    FakeDevice& rest = b.add("rest", true);
    rest.answerPort(0x00FE, 0x1E);

    EXPECT_EQ(b.bus.readPort(0x00FE), 0x1E);
    EXPECT_EQ(b.bus.readPort(0x3F3F), 0x80);
    b.bus.writePort(0x00FE, 1);
    b.bus.writePort(0x001F, 2);
    EXPECT_EQ(b.log, (Log{"rest:read", "disk:read", "rest:write", "disk:write"}));
}

TEST(IOManager, ADecodeMatchesAnyOfItsPairsOrNothing)
{
    const PortDecode covox{{0x00AF, 0x000F}, {0x00FF, 0x00DD}};
    struct Case {
        uint16_t port;
        bool matches;
    };
    for (const Case c : {Case{0x000F, true}, Case{0xFF5F, true}, Case{0x00DD, true}, Case{0x01DD, true},
                         Case{0x00DF, false}, Case{0x001E, false}, Case{0x00FB, false}})
        EXPECT_EQ(covox.matches(c.port), c.matches) << std::hex << c.port;
    EXPECT_TRUE(PortDecode().matches(0x1234));
    EXPECT_FALSE(PortDecode::none().matches(0x1234));
}

}  // namespace
