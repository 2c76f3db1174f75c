#include "devices/Mouse.h"

#include "bus/DeviceState.h"

#include <cstdlib>

#include "config/Settings.h"
#include "devices/KeyMap.h"
#include "video/FrameBuffer.h"

Mouse::Mouse()
{
    x = std::rand() % 255;
    y = std::rand() % 255;
}

void Mouse::update(int windowX, int windowY, int hostButtons, const uint8_t* keys)
{
    // The counters run and wrap as a real mouse's; Kempston Y grows upwards.
    x = windowX & 0xFF;
    y = ~windowY & 0xFF;

    if (hostButtons & (ButtonLeft | ButtonMiddle | ButtonRight)) {
        if (hostButtons & ButtonLeft)
            buttons &= ~0x01;
        if (hostButtons & ButtonRight)
            buttons &= ~0x02;
        if (hostButtons & ButtonMiddle)
            buttons &= ~0x04;
    } else {
        buttons = 0xFF;
    }

    joystick = 0;
    forEachHeldEntry(keys, [this](const KeyMapEntry& e) {
        if (e.first > 255)
            joystick |= 1 << (e.first & 7);
        if (e.second > 255)
            joystick |= 1 << (e.second & 7);
    });
}

bool Mouse::readPort(uint16_t port, uint8_t* value)
{
    if (port & 0x0020)
        return false;
    switch (uint16_t(port | 0xFA00)) {
    case 0xFADF:
        *value = uint8_t(buttons);
        break;
    case 0xFBDF:
        *value = uint8_t(x);
        break;
    case 0xFFDF:
        *value = uint8_t(y);
        break;
    default:
        *value = uint8_t(joystick);
        return true;
    }
    accessed = 1;
    return true;
}

void Mouse::showState(FrameBuffer& gfx, bool running)
{
    const LedPosition pos = led;
    if (!running || !accessed || pos.x == -1)
        return;
    gfx.printOutlined(pos.x, pos.y, "mouse", 0x0000FF, 0x000000);
    accessed = 0;
}

namespace {

template <class Self, class IO>
void describeMouse(Self& mouse, IO& io)
{
    for (auto* v : {&mouse.accessed, &mouse.x, &mouse.y, &mouse.buttons, &mouse.joystick})
        io.u32(*v);
}

}  // namespace

void Mouse::saveState(StateWriter& out) const { describeMouse(*this, out); }

bool Mouse::loadState(StateReader& in)
{
    describeMouse(*this, in);
    return !in.failed();
}
