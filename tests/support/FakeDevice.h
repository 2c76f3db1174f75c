#pragma once
// A device that does what a test tells it and records what the bus offers
// it. By default it answers no read and consumes no write.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bus/Device.h"

class FakeDevice : public Device {
public:
    struct Access {
        uint16_t port;
        uint8_t value;
        uint32_t ticks;  // the clock's reading, 0 without one
    };

    // With a log, every call adds "name:reset", "name:read", "name:write",
    // "name:led" or "name:panel" to it.
    explicit FakeDevice(std::string name = "fake", std::vector<std::string>* log = nullptr)
        : name_(std::move(name)), log_(log)
    {
    }

    // The value of an answered read; null: no read is answered.
    std::function<bool(uint16_t port, uint8_t* value)> answer;
    std::function<bool(uint16_t port)> consumes = [](uint16_t) { return false; };
    std::function<void()> onReset;
    const uint32_t* clock = nullptr;

    int resets = 0;
    std::vector<Access> reads;   // the answered ones
    std::vector<Access> writes;  // every one offered

    // Answers reads of one port with one value.
    void answerPort(uint16_t only, uint8_t value)
    {
        answer = [only, value](uint16_t port, uint8_t* out) {
            if (port != only)
                return false;
            *out = value;
            return true;
        };
    }

    void reset() override
    {
        note("reset");
        ++resets;
        if (onReset)
            onReset();
    }
    bool readPort(uint16_t port, uint8_t* value) override
    {
        note("read");
        if (!answer || !answer(port, value))
            return false;
        reads.push_back({port, *value, ticks()});
        return true;
    }
    bool writePort(uint16_t port, uint8_t value) override
    {
        note("write");
        writes.push_back({port, value, ticks()});
        return !consumes(port);
    }
    void showState(FrameBuffer&, bool running) override { note(running ? "led" : "panel"); }

private:
    void note(const char* what)
    {
        if (log_)
            log_->push_back(name_ + ":" + what);
    }
    uint32_t ticks() const { return clock ? *clock : 0; }

    std::string name_;
    std::vector<std::string>* log_;
};
