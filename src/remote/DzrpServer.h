#pragma once
// The DZRP socket: listens on one TCP port, takes one client at a time and
// carries its bytes to and from a Session. Plain POSIX sockets, never
// blocking the caller beyond the wait it asks for.

#include <cstdint>
#include <memory>
#include <string>

#include "remote/DzrpSession.h"

class Computer;

namespace dzrp {

class Server {
public:
    explicit Server(Computer& computer) : computer_(&computer) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1, or on every address when anyHost; says so on
    // standard output. False with the reason when the port cannot be had.
    bool listen(int port, bool anyHost, std::string* why);
    // The port listened on (the one given, or the one the system chose for 0).
    int port() const { return port_; }

    // Takes a waiting client, reads what has come and sends what is due.
    // Waits up to waitMs for something to happen on the sockets; 0 returns
    // at once, -1 waits until something does.
    void poll(int waitMs);
    // Sends what the session has to say, without waiting.
    void flush();

    // The connected client's session; null while none is.
    Session* session() { return session_.get(); }
    // A client has come and gone since the server started.
    bool clientLeft() const { return clientLeft_; }

    // Another machine in place of the one served, or none: the client, if
    // any, goes.
    void setMachine(Computer* computer);

private:
    void accept();
    void drop(const std::string& why);

    Computer* computer_;
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
    bool clientLeft_ = false;
    std::unique_ptr<Session> session_;
};

}  // namespace dzrp
