#pragma once
// The Spectrum's 8 x 5 key matrix, fed from the host keys through the key
// map, with eight indicators showing which half-rows the program scanned.

#include <cstdint>
#include <string>

#include "bus/Device.h"
#include "config/Settings.h"

struct KeyboardOptions {
    // What bit 6 of #FE reads while no tape plays: 3 as issue 3 boards,
    // 2 as issue 2 boards, otherwise always 1.
    int earBit = 0;
    LedPosition led{32, 8};
    bool operator==(const KeyboardOptions&) const = default;
};

class Keyboard : public Device {
public:
    Keyboard();
    KeyboardOptions options;

    void reset() override { lastOut = 0; }
    bool readPort(uint16_t port, uint8_t* value) override;
    // Keeps what the program last wrote to #FE, and passes it on.
    bool writePort(uint16_t port, uint8_t value) override
    {
        if (!(port & 0x0001))
            lastOut = value;
        return true;
    }
    void showState(FrameBuffer& gfx, bool running) override;
    void saveState(StateWriter& out) const override;
    bool loadState(StateReader& in) override;

    // Once a frame: the mouse arguments are not used; keys is the host
    // key-state array indexed by SDL 1.2 key symbols (KeyStateSize entries).
    void update(int x, int y, int buttons, const uint8_t* keys);

    // Replaces the key map from a layout file: 0 when read, 1 when the file
    // cannot be opened (the map is then kept).
    static int loadLayout(const std::string& fileName);
    // Holds one more matrix key down for this frame, over what update set.
    void press(int code)
    {
        if (code > 0 && code <= 255)
            rows[code >> 5] &= uint8_t(~(code & 31));
    }

    // Indicator bit of each half-row: they form a picture of the keyboard,
    // left and right halves of the four key rows from the digits down.
    static constexpr uint8_t ledBit[8] = {0x40, 0x10, 0x04, 0x01, 0x02, 0x08, 0x20, 0x80};

    // Told of every read of the port before it is answered: the tape deck
    // hears a loader by its reads.
    void (*readWatch)(void*) = nullptr;
    void* watchTarget = nullptr;

    // Bit 6 of the read, the EAR input, while a tape plays: 0 or 0x40. Null
    // while none plays, when INPUT/EarBit says what the bit reads.
    uint8_t (*earSource)(void*) = nullptr;
    void* earTarget = nullptr;
    // The last byte written to #FE: on Sinclair's boards its MIC and speaker
    // bits leak into the EAR input.
    uint8_t lastOut = 0;

    int ledBits = 0;
    uint8_t rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // bit clear: pressed

private:
    // Bit 6 of a read, 0 or 0x40.
    uint8_t ear() const;
};
