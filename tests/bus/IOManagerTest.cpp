#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/Device.h"
#include "bus/IOManager.h"
#include "video/FrameBuffer.h"

namespace {

// A device that answers or consumes one port and records what it saw.
class Probe : public Device {
public:
    Probe(IOManager& bus, bool late, std::string name, std::vector<std::string>& log, int answerPort = -1,
          uint8_t answer = 0, bool consumes = false)
        : Device(nullptr, bus, late), name_(std::move(name)), log_(log), answerPort_(answerPort), answer_(answer),
          consumes_(consumes)
    {
    }
    void reset() override { log_.push_back(name_ + ":reset"); }
    bool readPort(uint16_t port, uint8_t* value) override
    {
        log_.push_back(name_ + ":read");
        if (port != answerPort_)
            return false;
        *value = answer_;
        return true;
    }
    bool writePort(uint16_t port, uint8_t) override
    {
        log_.push_back(name_ + ":write");
        return !(consumes_ && port == answerPort_);
    }
    void showState(FrameBuffer&, bool running) override { log_.push_back(name_ + (running ? ":led" : ":panel")); }

private:
    std::string name_;
    std::vector<std::string>& log_;
    int answerPort_;
    uint8_t answer_;
    bool consumes_;
};

using Log = std::vector<std::string>;

TEST(IOManager, UnansweredReadGivesFFAfterAskingEveryDeviceNormalListFirst)
{
    IOManager bus;
    Log log;
    Probe late(bus, true, "late", log);
    Probe normal(bus, false, "normal", log);
    EXPECT_EQ(bus.readPort(0x1234), 0xFF);
    EXPECT_EQ(log, (Log{"normal:read", "late:read"}));
}

TEST(IOManager, FirstAnsweringDeviceEndsTheRead)
{
    IOManager bus;
    Log log;
    Probe a(bus, false, "a", log, 0xFE, 0x1F);
    Probe b(bus, false, "b", log, 0xFE, 0x00);
    Probe mouse(bus, true, "mouse", log, 0xFE, 0x55);
    EXPECT_EQ(bus.readPort(0xFE), 0x1F);
    EXPECT_EQ(log, (Log{"a:read"}));
}

TEST(IOManager, LateListAnswersOnlyWhatNormalListLeft)
{
    IOManager bus;
    Log log;
    Probe a(bus, false, "a", log, 0xFE, 0x1F);
    Probe mouse(bus, true, "mouse", log, 0xDF, 0x42);
    EXPECT_EQ(bus.readPort(0xDF), 0x42);
}

TEST(IOManager, ObserversAllSeeAWriteUntilOneConsumesIt)
{
    IOManager bus;
    Log log;
    Probe ula(bus, false, "ula", log);
    Probe beeper(bus, false, "beeper", log);
    Probe memory(bus, false, "memory", log, 0x7FFD, 0, true);
    Probe ay(bus, true, "ay", log);

    bus.writePort(0x00FE, 7);
    EXPECT_EQ(log, (Log{"ula:write", "beeper:write", "memory:write", "ay:write"}));
    log.clear();
    bus.writePort(0x7FFD, 7);
    EXPECT_EQ(log, (Log{"ula:write", "beeper:write", "memory:write"}));
}

TEST(IOManager, ResetAndShowStateVisitBothListsInOrder)
{
    IOManager bus;
    Log log;
    Probe late(bus, true, "late", log);
    Probe first(bus, false, "first", log);
    Probe second(bus, false, "second", log);
    FrameBuffer gfx;
    bus.reset();
    bus.showState(gfx, true);
    bus.showState(gfx, false);
    EXPECT_EQ(log, (Log{"first:reset", "second:reset", "late:reset", "first:led", "second:led", "late:led",
                        "first:panel", "second:panel", "late:panel"}));
}

TEST(IOManager, DevicesLeaveTheBusWhenDestroyedAndUnknownRemovalsChangeNothing)
{
    IOManager bus;
    Log log;
    Probe stays(bus, false, "stays", log);
    {
        Probe goes(bus, true, "goes", log);
        EXPECT_EQ(bus.lateDevices().size(), 1u);
    }
    EXPECT_TRUE(bus.lateDevices().empty());
    bus.removeDevice(&stays, true);  // wrong list: not there
    EXPECT_EQ(bus.normalDevices().size(), 1u);
}

}  // namespace
