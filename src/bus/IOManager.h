#pragma once
// The I/O port bus: two ordered lists of devices, offered each access in turn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bus/Device.h"

class FrameBuffer;

// A port matches when (port & mask) == value.
struct PortMatch {
    uint16_t mask;
    uint16_t value;
};

// The ports of one direction that a device may act on: the bus offers it
// only those, which spares calls and never changes who answers, as long as
// the device does nothing with the others (reads none, consumes no write).
class PortDecode {
public:
    static constexpr int MaxMatches = 3;

    // Every port.
    PortDecode() : PortDecode({PortMatch{0, 0}}) {}
    // Any of the matches.
    PortDecode(std::initializer_list<PortMatch> matches);
    static PortDecode none()
    {
        PortDecode d;
        d.count_ = 0;
        return d;
    }

    bool matches(uint16_t port) const
    {
        for (int i = 0; i < count_; ++i)
            if ((port & matches_[i].mask) == matches_[i].value)
                return true;
        return false;
    }

private:
    std::array<PortMatch, MaxMatches> matches_{};
    int count_ = 0;
};

class IOManager {
public:
    // Appends the device to the late or the normal list, offered every port.
    void addDevice(Device* device, bool late);
    void addDevice(Device* device, bool late, PortDecode reads, PortDecode writes);
    // The first occurrence on the chosen list; nothing when it is not there.
    void removeDevice(Device* device, bool late);

    void reset();
    // 0xFF when no device answers.
    uint8_t readPort(uint16_t port)
    {
        uint8_t value = 0xFF;
        for (uint32_t m = callees(reads_, port); m; m &= m - 1)
            if (order_[__builtin_ctz(m)]->readPort(port, &value))
                return value;
        return 0xFF;
    }
    void writePort(uint16_t port, uint8_t value)
    {
        for (uint32_t m = callees(writes_, port); m; m &= m - 1)
            if (!order_[__builtin_ctz(m)]->writePort(port, value))
                return;
    }
    void showState(FrameBuffer& gfx, bool running);

    std::vector<Device*> normalDevices() const { return devicesOf(normal); }
    std::vector<Device*> lateDevices() const { return devicesOf(late_); }

private:
    struct Entry {
        Device* device;
        PortDecode reads;
        PortDecode writes;
    };
    static std::vector<Device*> devicesOf(const std::vector<Entry>& list);
    // Bit n: the n-th device of the normal list, then the late one, decodes
    // the port. Worked out at a port's first access and kept until the
    // lists change: a port access then costs only the calls it needs.
    static constexpr uint32_t Decoded = 0x80000000u;
    static constexpr size_t MaxDevices = 31;
    uint32_t callees(std::vector<uint32_t>& table, uint16_t port)
    {
        if (table.empty())
            return 0;
        if (!table[port])
            decode(port);
        return table[port] & ~Decoded;
    }
    void decode(uint16_t port);
    void listsChanged();

    std::vector<Entry> normal;
    std::vector<Entry> late_;
    std::vector<Device*> order_;
    std::vector<uint32_t> reads_;
    std::vector<uint32_t> writes_;
};
