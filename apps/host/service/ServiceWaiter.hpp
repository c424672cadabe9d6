#pragma once

#include "host/core/Clock.hpp"

#include <csignal>

namespace hostapp {

// How the service passes the time between its operations, and learns that it is to stop.
class IServiceWaiter {
public:
    virtual ~IServiceWaiter() = default;
    // Waits until the monotonic clock reaches `deadline`; false when the service is to stop.
    virtual bool WaitUntil(host::TMonotonicTime deadline) = 0;
    // Whether a stop was asked for since the last wait; asked between the items of one operation.
    virtual bool StopRequested() = 0;
};

// Waits for a stop signal: SIGTERM, SIGINT, SIGHUP (a closed terminal, a reload by habit) or SIGQUIT. All are
// blocked from construction on, in this thread and every thread it starts later, so that a signal never cuts
// an operation short: it is taken at the next wait, when the operation under way has finished (an upload is
// never left in doubt by a stop). Construct it before any thread is started.
class TSignalWaiter : public IServiceWaiter {
public:
    TSignalWaiter();
    bool WaitUntil(host::TMonotonicTime deadline) override;
    bool StopRequested() override;

private:
    sigset_t FSignals;
    bool FStopped = false;
};

} // namespace hostapp
