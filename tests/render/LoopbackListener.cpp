#include "LoopbackListener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace render {

TLoopbackListener::TLoopbackListener() : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // Each failing step closes the socket before throwing, since no destructor runs for an object
    // whose constructor threw.
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(FSocket, 16) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (FSocket >= 0) {
            close(FSocket);
        }
        throw std::runtime_error("cannot listen on a loopback port");
    }
    FPort = ntohs(address.sin_port);
}

TLoopbackListener::~TLoopbackListener() {
    close(FSocket);
}

std::string TLoopbackListener::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort);
}

bool TLoopbackListener::ConnectionWaiting() const {
    pollfd waiting{FSocket, POLLIN, 0};
    // A zero timeout returns at once; a readable listening socket means a completed connection is
    // waiting in the backlog.
    return poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

} // namespace render
