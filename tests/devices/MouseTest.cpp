/*
 * Checks how Mouse turns host coordinates, buttons and held keys into the bytes a program reads
 * from its ports. Tests feed it through update, or set its fields directly, and then read through
 * the bus or the device itself. Its state lasts from one update to the next, which matters for the
 * button steps. Other tests cover which device answers first on a shared bus and when the
 * on-screen indicator appears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bus/IOManager.h"
#include "config/Settings.h"
#include "devices/KeyMap.h"
#include "devices/Keyboard.h"
#include "devices/Mouse.h"
#include "support/FakeDevice.h"
#include "support/Scratch.h"
#include "video/FrameBuffer.h"

namespace {

using Keys = std::array<uint8_t, KeyStateSize>;

class MouseTest : public ::testing::Test {
protected:
    MouseTest() { bus_.addDevice(&mouse_, true); }
    // keyMap is shared by the whole program and one test overwrites entries in it, so it is
    // restored after each test here.
    void TearDown() override { restoreDefaultKeyMap(); }

    // Host key codes index the key array directly, and keys not listed in held count as released.
    void move(int x, int y, int buttons, std::initializer_list<int> held = {})
    {
        Keys keys{};
        for (int k : held)
            keys[k] = 1;
        mouse_.update(x, y, buttons, keys.data());
    }

    IOManager bus_;
    Mouse mouse_;
};

// What a program reads from the mouse's ports: no button at first, and a
// place that only the host mouse moves. A reset of the machine or a write
// to those ports (passed on to the devices after it) leaves both as they
// were.
TEST_F(MouseTest, OnlyTheHostMouseChangesWhatTheMachineReads)
{
    auto read = [this] {
        return std::array<uint8_t, 3>{bus_.readPort(0xFADF), bus_.readPort(0xFBDF), bus_.readPort(0xFFDF)};
    };
    auto resetAndWrite = [this] {
        bus_.reset();
        for (uint16_t port : {0xFADF, 0xFBDF, 0xFFDF})
            EXPECT_TRUE(mouse_.writePort(port, 0x5A)) << port;
    };
    const auto start = read();
    EXPECT_EQ(start[0], 0xFF);
    resetAndWrite();
    EXPECT_EQ(read(), start);

    move(10, 20, Mouse::ButtonLeft);
    // A pressed button clears its bit, so left gives 0xFE. The vertical value counts upwards: 255
    // - 20 = 235.
    const std::array<uint8_t, 3> moved{0xFE, 10, 235};
    EXPECT_EQ(read(), moved);
    resetAndWrite();
    EXPECT_EQ(read(), moved);
}

TEST_F(MouseTest, PortDecode)
{
    // Setting the fields directly keeps update and the key map out of this test.
    mouse_.x = 0x12;
    mouse_.y = 0x34;
    mouse_.buttons = 0xFE;
    mouse_.joystick = 0x10;
    struct Case {
        uint16_t port;
        bool answered;
        uint8_t value;
        bool accessed;
    };
    // The mouse answers where bit 5 of the port is clear. With low byte 0xDF, bits 8 and 10
    // choose: both clear gives the buttons, bit 8 alone x, both set y, and bit 10 alone the
    // joystick. Joystick reads do not count as mouse access, and unanswered ports leave 0xAA in
    // place.
    const Case cases[] = {
        {0xFADF, true, 0xFE, true}, {0xFBDF, true, 0x12, true}, {0xFFDF, true, 0x34, true},
        {0x00DF, true, 0xFE, true}, {0x01DF, true, 0x12, true}, {0x05DF, true, 0x34, true},
        {0x04DF, true, 0x10, false}, {0x001F, true, 0x10, false}, {0xFEDF, true, 0x10, false},
        {0x00C0, true, 0x10, false}, {0x003F, false, 0xAA, false}, {0xFBFF, false, 0xAA, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        mouse_.accessed = 0;
        uint8_t v = 0xAA;
        EXPECT_EQ(mouse_.readPort(c.port, &v), c.answered);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(mouse_.accessed != 0, c.accessed);
    }
}

TEST_F(MouseTest, ButtonsStayClearedUntilAllAreReleased)
{
    struct Step {
        int host;
        uint8_t expected;
    };
    // The steps build on each other. Going from both buttons to right alone keeps 0xFC, and right
    // after middle gives 0xF9, with both bits clear. Only a state with no known button restores
    // 0xFF.
    const Step steps[] = {
        {Mouse::ButtonLeft, 0xFE},
        {Mouse::ButtonLeft | Mouse::ButtonRight, 0xFC},
        {Mouse::ButtonRight, 0xFC},
        {0, 0xFF},
        {Mouse::ButtonMiddle, 0xFB},
        {Mouse::ButtonRight, 0xF9},
        {0x08, 0xFF},  // wheel and other bits are no button
    };
    for (const auto& s : steps) {
        move(100, 100, s.host);
        EXPECT_EQ(bus_.readPort(0xFADF), s.expected) << s.host;
    }
}

TEST_F(MouseTest, CoordinatesWrapAndYGrowsUpwards)
{
    struct Case {
        int wx, wy;
        uint8_t x, y;
    };
    // Both axes keep the low 8 bits: x 639 becomes 639 - 512 = 127, and y 479 becomes 255 - (479 -
    // 256) = 32.
    const Case cases[] = {
        {250, 0, 250, 255}, {260, 1, 4, 254}, {639, 255, 127, 0}, {0, 256, 0, 255}, {300, 479, 44, 32},
    };
    for (const auto& c : cases) {
        move(c.wx, c.wy, 0);
        EXPECT_EQ(bus_.readPort(0xFBDF), c.x) << c.wx;
        EXPECT_EQ(bus_.readPort(0xFFDF), c.y) << c.wy;
    }
}

TEST_F(MouseTest, JoystickByteFromTheKeyMap)
{
    struct Case {
        std::vector<int> held;
        uint8_t expected;
    };
    // Keypad 4 right, 6 left, 2 down, 8 up, 5 fire.
    const std::vector<Case> cases = {
        {{}, 0x00},    {{261}, 0x10},      {{260}, 0x01},  {{262}, 0x02},
        {{258}, 0x04}, {{264}, 0x08},      {{'q', 13}, 0x00}, {{264, 262, 261}, 0x1A},
    };
    for (const auto& c : cases) {
        Keys keys{};
        for (int k : c.held)
            keys[k] = 1;
        mouse_.update(0, 0, 0, keys.data());
        EXPECT_EQ(bus_.readPort(0x001F), c.expected);
    }

    // A second target counts too, and matrix codes are the keyboard's.
    keyMap[0] = {'a', ZX_SPC, KFIRE};
    keyMap[1] = {'b', KUP, KRIGHT};
    keyMap[2] = {400, KDOWN, 0};
    keyMap[3].host = -1;
    Keys keys;
    keys.fill(1);
    mouse_.update(0, 0, 0, keys.data());
    // All keys are held, and 0x19 is fire 0x10, up 0x08 and right 0x01. Down's 0x04 is missing, so
    // the entry with host code 400 adds nothing.
    EXPECT_EQ(mouse_.joystick, 0x19);
}

TEST_F(MouseTest, DevicesAheadOnTheBusAnswerFirst)
{
    // Stands in for the disk interface, whose port #1F shadows the joystick.
    bool open = false;
    FakeDevice disk;
    // The lambda holds open by reference, so changing the variable later changes how the disk
    // answers.
    disk.answer = [&open](uint16_t port, uint8_t* value) {
        if (!open || (port & 0x1F) != 0x1F)
            return false;
        *value = 0x80;
        return true;
    };
    Keyboard kbd;
    bus_.addDevice(&disk, false);
    bus_.addDevice(&kbd, false);
    move(0, 0, 0, {261});
    EXPECT_EQ(bus_.readPort(0x001F), 0x10);
    open = true;
    EXPECT_EQ(bus_.readPort(0x001F), 0x80);
    // An even port is the keyboard's, even with bit 5 clear.
    EXPECT_EQ(bus_.readPort(0x00DE), 0xFF);
}

TEST_F(MouseTest, IndicatorOnlyAfterAMousePortWasRead)
{
    mouse_.led = {64, 8};
    FrameBuffer expected;
    expected.printOutlined(64, 8, "mouse", 0x0000FF, 0x000000);
    auto same = [](const FrameBuffer& a, const FrameBuffer& b) {
        return std::equal(a.frameBuffer(), a.frameBuffer() + FrameBuffer::Width * FrameBuffer::Height,
                          b.frameBuffer());
    };

    FrameBuffer blank;
    bus_.readPort(0x001F);
    FrameBuffer a;
    mouse_.showState(a, true);
    EXPECT_TRUE(same(a, blank));

    bus_.readPort(0xFBDF);
    // With false nothing is drawn and the access stays noted, so the next call with true still
    // shows it. That call then clears it, and the indicator needs a new port read to return.
    mouse_.showState(a, false);
    EXPECT_TRUE(same(a, blank));
    mouse_.showState(a, true);
    EXPECT_TRUE(same(a, expected));
    EXPECT_EQ(mouse_.accessed, 0);

    FrameBuffer b;
    mouse_.showState(b, true);
    EXPECT_TRUE(same(b, blank));

    // A negative position hides the indicator even after a mouse port was read.
    mouse_.led = {-1, 8};
    bus_.readPort(0xFADF);
    mouse_.showState(b, true);
    EXPECT_TRUE(same(b, blank));
}

}  // namespace
