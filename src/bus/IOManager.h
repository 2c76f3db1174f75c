#pragma once
// The I/O port bus: two ordered lists of devices, offered each access in turn.

#include <cstdint>
#include <vector>

class Device;
class FrameBuffer;

class IOManager {
public:
    void addDevice(Device* device, bool late);
    void removeDevice(Device* device, bool late);

    void reset();
    // 0xFF when no device answers.
    uint8_t readPort(uint16_t port);
    void writePort(uint16_t port, uint8_t value);
    void showState(FrameBuffer& gfx, bool running);

    const std::vector<Device*>& normalDevices() const { return normal; }
    const std::vector<Device*>& lateDevices() const { return late_; }

private:
    std::vector<Device*> normal;
    std::vector<Device*> late_;
};
