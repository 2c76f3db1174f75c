#pragma once
// What every emulated peripheral offers the machine: reset, the port bus and
// a way to draw its state.

#include <cstdint>

class Computer;
class FrameBuffer;
class IOManager;

class Device {
public:
    // Registers with the bus; the destructor deregisters, so the bus must
    // outlive the device.
    Device(Computer* owner, IOManager& bus, bool late);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual void reset() = 0;
    // Stores the byte and returns true when this device answers the read.
    virtual bool readPort(uint16_t port, uint8_t* value) = 0;
    // Returns false when this device consumed the write.
    virtual bool writePort(uint16_t port, uint8_t value) = 0;
    // running: small indicators over the picture; otherwise a state panel.
    virtual void showState(FrameBuffer& gfx, bool running) = 0;

    Computer* computer;

private:
    IOManager& bus_;
    bool late_;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Present output levels; span is the T-states since the previous update.
    virtual void render(int* left, int* right, int span) = 0;
};

class TimetricDevice {
public:
    virtual ~TimetricDevice() = default;
    virtual void startFrame() = 0;
    virtual void update(int ticks) = 0;
    virtual void endFrame() = 0;
};

// Told by the memory before the shown screen changes: a write to its first
// 6912 bytes, or another page shown.
class ScreenWatcher {
public:
    virtual ~ScreenWatcher() = default;
    virtual void beforeScreenChange() = 0;
};
