#pragma once

#include "host/core/Clock.hpp"

#include <csignal>
#include <vector>

namespace hostapp {

// How the service passes the time between its operations, and learns that it is to stop.
class IServiceWaiter {
public:
    virtual ~IServiceWaiter() = default;
    // Waits until the monotonic clock reaches `deadline`, or until one of the watched descriptors can be read
    // (something the service was waiting for happened); false when the service is to stop.
    virtual bool WaitUntil(host::TMonotonicTime deadline) = 0;
    // Whether a stop was asked for since the last wait; asked between the items of one operation.
    virtual bool StopRequested() = 0;
    // The descriptors whose readiness ends a wait early (the outbox's watch, the database's notices); a
    // waiter that cannot watch any (a test's simulated time) ignores them, and the service then looks on its
    // own at every deadline.
    virtual void Watch(std::vector<int> descriptors) { static_cast<void>(descriptors); }
};

// Waits for a stop signal: SIGTERM, SIGINT, SIGHUP (a closed terminal, a reload by habit) or SIGQUIT. All are
// blocked from construction on, in this thread and every thread it starts later, so that a signal never cuts
// an operation short: it is taken at the next wait, when the operation under way has finished (an upload is
// never left in doubt by a stop). Construct it before any thread is started.
class TSignalWaiter : public IServiceWaiter {
public:
    TSignalWaiter();
    ~TSignalWaiter() override;
    TSignalWaiter(const TSignalWaiter&) = delete;
    TSignalWaiter& operator=(const TSignalWaiter&) = delete;

    bool WaitUntil(host::TMonotonicTime deadline) override;
    bool StopRequested() override;
    void Watch(std::vector<int> descriptors) override { FWatched = std::move(descriptors); }

private:
    // Takes a pending stop signal; true when there was one.
    bool TakeSignal();

    sigset_t FSignals;
    int FSignalDescriptor;
    std::vector<int> FWatched;
    bool FStopped = false;
};

} // namespace hostapp
