#pragma once
// The Kempston mouse on #FADF (buttons), #FBDF (X) and #FFDF (Y), and the
// Kempston joystick on every other port with address bit 5 clear.

#include <cstdint>

#include "bus/Device.h"
#include "config/Settings.h"

class Mouse : public Device {
public:
    // Joins the late list, so the keyboard and the disk ports answer first.
    Mouse();
    LedPosition led{64, 8};

    void reset() override {}
    bool readPort(uint16_t port, uint8_t* value) override;
    bool writePort(uint16_t, uint8_t) override { return true; }
    void showState(FrameBuffer& gfx, bool running) override;
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    // Button bits of the host mouse state.
    static constexpr int ButtonLeft = 1;
    static constexpr int ButtonMiddle = 2;
    static constexpr int ButtonRight = 4;

    // Once a frame: window coordinates, host button bits, and the host
    // key-state array indexed by SDL 1.2 key symbols.
    void update(int windowX, int windowY, int hostButtons, const uint8_t* keys);

    int accessed = 0;
    int x = 0;
    int y = 0;
    int buttons = 0xFF;  // a bit cleared per pressed button
    int joystick = 0;    // bit 0 right, 1 left, 2 down, 3 up, 4 fire; set = pressed
};
