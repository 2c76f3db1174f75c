#include "remote/DzrpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace dzrptest {

Bytes frame(uint8_t seq, uint8_t command, const Bytes& payload)
{
    const uint32_t n = uint32_t(payload.size());
    Bytes b(6 + payload.size());
    for (int k = 0; k < 4; ++k)
        b[size_t(k)] = uint8_t(n >> (8 * k));
    b[4] = seq;
    b[5] = command;
    std::copy(payload.begin(), payload.end(), b.begin() + 6);
    return b;
}

bool takeMessage(Bytes& buffer, Message& out)
{
    if (buffer.size() < 5)
        return false;
    const uint32_t n = uint32_t(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | uint32_t(buffer[3]) << 24);
    if (n < 1 || buffer.size() - 4 < n)
        return false;
    out.seq = buffer[4];
    out.data.assign(buffer.begin() + 5, buffer.begin() + 4 + long(n));
    buffer.erase(buffer.begin(), buffer.begin() + 4 + long(n));
    return true;
}

uint16_t word(const Bytes& b, size_t at) { return at + 1 < b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0; }

Bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

bool readRegisters(const Bytes& d, Registers& r)
{
    if (d.size() < 29 || d.size() != 29u + d[28])
        return false;
    uint16_t* pairs[] = {&r.pc, &r.sp, &r.af, &r.bc, &r.de, &r.hl, &r.ix, &r.iy, &r.af2, &r.bc2, &r.de2, &r.hl2};
    for (size_t i = 0; i < 12; ++i)
        *pairs[i] = word(d, 2 * i);
    r.r = d[24];
    r.i = d[25];
    r.im = d[26];
    r.slots.assign(d.begin() + 29, d.end());
    return true;
}

bool readPause(const Message& m, Pause& p)
{
    const Bytes& d = m.data;
    if (m.seq != 0 || d.size() < 6 || d[0] != 1 || d.back() != 0)
        return false;
    p.reason = d[1];
    p.address = word(d, 2);
    p.bankPlus1 = d[4];
    p.text.assign(d.begin() + 5, d.end() - 1);
    return true;
}

SocketClient::~SocketClient()
{
    if (fd_ >= 0)
        close(fd_);
}

bool SocketClient::connectTo(int port, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            fd_ = fd;
            return true;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SocketClient::sendRaw(const Bytes& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

bool SocketClient::receive(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    uint8_t buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    in_.insert(in_.end(), buffer, buffer + n);
    return true;
}

Message SocketClient::command(uint8_t command, const Bytes& payload, int timeoutMs)
{
    seq_ = uint8_t(seq_ % 254 + 1);
    sendRaw(frame(seq_, command, payload));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Message m;
        while (takeMessage(in_, m)) {
            if (m.seq == 0)
                notes_.push_back(m);
            else
                return m;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !receive(int(left.count())))
            return {0xFF, {}};
    }
}

Message SocketClient::notification(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Message m;
        while (takeMessage(in_, m)) {
            if (m.seq == 0)
                notes_.push_back(m);
        }
        if (!notes_.empty()) {
            m = notes_.front();
            notes_.pop_front();
            return m;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !receive(int(left.count())))
            return {0xFF, {}};
    }
}

bool SocketClient::closedByServer(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            uint8_t buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
    }
    return false;
}

int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace dzrptest
