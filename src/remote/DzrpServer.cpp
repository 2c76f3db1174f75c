#include "remote/DzrpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dzrp {

namespace {

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

Server::~Server()
{
    session_.reset();
    if (client_ >= 0)
        close(client_);
    if (listener_ >= 0)
        close(listener_);
}

bool Server::listen(int port, bool anyHost, std::string* why)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = strerror(errno);
        return false;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(anyHost ? INADDR_ANY : INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        *why = strerror(errno);
        close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    setNonBlocking(fd);
    listener_ = fd;
    if (anyHost)
        printf("DZRP: listening on port %d of every network address: other hosts can connect and control the machine\n",
               port_);
    else
        printf("DZRP: listening on 127.0.0.1 port %d\n", port_);
    fflush(stdout);
    return true;
}

void Server::accept()
{
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (client_ >= 0) {
        // One client at a time: the second is turned away at once.
        close(fd);
        return;
    }
    setNonBlocking(fd);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    session_ = std::make_unique<Session>(*computer_);
    puts("DZRP: a client connected; the machine is paused for it");
    fflush(stdout);
}

void Server::drop(const std::string& why)
{
    if (client_ < 0)
        return;
    flush();
    close(client_);
    client_ = -1;
    session_.reset();
    clientLeft_ = true;
    printf("DZRP: connection closed: %s\n", why.c_str());
    fflush(stdout);
}

void Server::setMachine(Computer* computer)
{
    drop("the machine was replaced");
    computer_ = computer;
}

void Server::flush()
{
    if (client_ < 0 || !session_ || !session_->hasOutput())
        return;
    const std::vector<uint8_t> out = session_->takeOutput();
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = send(client_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client reads slowly: wait for room rather than lose a reply.
            pollfd p{client_, POLLOUT, 0};
            if (::poll(&p, 1, 5000) > 0)
                continue;
        }
        const int client = client_;
        client_ = -1;
        close(client);
        session_.reset();
        clientLeft_ = true;
        puts("DZRP: connection closed: the client stopped reading");
        fflush(stdout);
        return;
    }
}

void Server::poll(int waitMs)
{
    if (listener_ < 0 || !computer_)
        return;
    pollfd fds[2] = {{listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    const nfds_t count = client_ >= 0 ? 2 : 1;
    if (::poll(fds, count, waitMs) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        accept();
    if (count < 2 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = recv(client_, buffer, sizeof buffer, 0);
        if (n == 0) {
            drop("the client went away");
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                drop(strerror(errno));
            break;
        }
        if (!session_->receive(buffer, size_t(n))) {
            const bool closed = session_->closed();
            drop(closed ? "the client closed the session" : "bad message: " + session_->why());
            return;
        }
        flush();
        if (client_ < 0)
            return;
    }
    flush();
}

}  // namespace dzrp
