#pragma once

#include <string>

namespace render {

// A TCP socket listening on a free loopback port that never accepts: a test points a URL at it and then asks
// whether anyone tried to connect. A connection the kernel completed waits in the backlog, so the question
// can be answered without waiting once the suspect is done.
class TLoopbackListener {
public:
    TLoopbackListener();
    ~TLoopbackListener();
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    // "http://127.0.0.1:PORT"
    std::string Url() const;
    bool ConnectionWaiting() const;

private:
    int FSocket = -1;
    int FPort = 0;
};

} // namespace render
