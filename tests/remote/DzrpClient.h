#pragma once
// A DZRP client as DeZog is one, written from the protocol's description:
// commands framed as length (of the payload), sequence number, command and
// payload; responses as length (from the sequence number on), sequence
// number and payload; notifications as responses with sequence number 0.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace dzrptest {

using Bytes = std::vector<uint8_t>;

Bytes frame(uint8_t seq, uint8_t command, const Bytes& payload);

// A response or a notification: its sequence number and what follows it.
struct Message {
    uint8_t seq = 0;
    Bytes data;
};

// Takes the first whole message off the front of buffer.
bool takeMessage(Bytes& buffer, Message& out);

uint16_t word(const Bytes& b, size_t at);
Bytes le16(uint16_t v);

// CMD_GET_REGISTERS' answer, read.
struct Registers {
    uint16_t pc, sp, af, bc, de, hl, ix, iy, af2, bc2, de2, hl2;
    uint8_t r, i, im;
    std::vector<uint8_t> slots;
};
bool readRegisters(const Bytes& data, Registers& out);

// NTF_PAUSE, read.
struct Pause {
    uint8_t reason = 0xEE;
    uint16_t address = 0;
    uint8_t bankPlus1 = 0;
    std::string text;
};
bool readPause(const Message& m, Pause& out);

// A connection to a server over TCP.
class SocketClient {
public:
    ~SocketClient();
    // Tries until the server listens or the time is up.
    bool connectTo(int port, int timeoutMs);
    // Sends a command and waits for its answer; notifications that come
    // first are kept for notification(). An empty answer with seq 0xFF
    // stands for none in time.
    Message command(uint8_t command, const Bytes& payload = {}, int timeoutMs = 10000);
    // The next notification, or seq 0xFF when none comes in time.
    Message notification(int timeoutMs = 10000);
    void sendRaw(const Bytes& bytes);
    // True when the server closes the connection within the time.
    bool closedByServer(int timeoutMs);

private:
    bool receive(int timeoutMs);
    int fd_ = -1;
    uint8_t seq_ = 0;
    Bytes in_;
    std::deque<Message> notes_;
};

// A TCP port on 127.0.0.1 that nothing listens on just now.
int freePort();

}  // namespace dzrptest
