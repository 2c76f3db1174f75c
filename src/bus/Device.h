#pragma once
// What every emulated peripheral offers the machine: reset, the port bus, a
// way to draw its state, and its state for a snapshot. A device knows
// nothing of the bus it sits on: whoever builds the machine puts it there.

#include <cstdint>

class FrameBuffer;
class LevelSteps;
class StateReader;
class StateWriter;

class Device {
public:
    Device() = default;
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual void reset() = 0;
    // Stores the byte and returns true when this device answers the read.
    virtual bool readPort(uint16_t port, uint8_t* value) = 0;
    // Returns false when this device consumed the write.
    virtual bool writePort(uint16_t port, uint8_t value) = 0;
    // running: small indicators over the picture; otherwise a state panel.
    virtual void showState(FrameBuffer& gfx, bool running) = 0;

    // What the device needs to go on where it was, after the settings and
    // the files it holds: none by default. A load that finds the data short
    // or out of range returns false; the machine then puts back the state it
    // had, so a device need not undo its own partial load. The reader
    // knows the record's version, from 1 up to stateVersion: raise that
    // when the record gains a field, which older records then lack.
    virtual void saveState(StateWriter&) const {}
    virtual bool loadState(StateReader&) { return true; }
    virtual int stateVersion() const { return 1; }
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Present output levels; span is the T-states since the previous update.
    virtual void render(int* left, int* right, int span) = 0;
    // The band-limited path: as render, and besides it tells `steps` when
    // within the span the level changed. A device that does not know gives
    // its level at the span's end, where the change is then taken to be.
    virtual void renderSteps(int* left, int* right, int span, LevelSteps&) { render(left, right, span); }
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
    // Before a write to the byte at this offset of the shown page.
    virtual void beforeScreenWrite(unsigned /*offset*/) { beforeScreenChange(); }
};
